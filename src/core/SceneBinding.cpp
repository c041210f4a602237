/*
 * Resolves scene object names to audio sources; the pair look-up runs the single one twice, left
 * first, so when both objects are missing the error names the left one.
 */
#include "core/SceneBinding.h"

#include "platform/base/Errors.h"
#include "platform/scene/Scene.h"

#include <string>

namespace sonotouch {

AudioSource* FindSource(Scene& scene, const char* name) {
    GameObject* o = scene.Find(name);
    if (o == nullptr) throw NullReferenceError(std::string("scene object \"") + name + "\" not found");
    return o->GetComponent<AudioSource>();
}

AudioPair FindPair(Scene& scene, const char* leftName, const char* rightName) {
    AudioPair pair;
    pair[0] = FindSource(scene, leftName);
    pair[1] = FindSource(scene, rightName);
    return pair;
}

} // namespace sonotouch
