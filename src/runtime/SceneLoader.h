#pragma once

#include "platform/Scene.h"

#include <memory>
#include <string>

namespace sonotouch {

class AudioMixer;
class ComponentRegistry;

/// A scene read from its file, not yet started.
struct LoadedScene {
    std::unique_ptr<Scene> scene;
    std::string path;
    /// The scene's default motion file, resolved against the scene file; empty when none.
    std::string motionPath;
};

/// Reads a scene file and its includes (see docs/scenes.md). `mixer` may be null (no audio).
/// Every malformed value is an InputError naming the file, the JSON path and what was expected.
LoadedScene LoadSceneFile(const std::string& path, const ComponentRegistry& registry, AudioMixer* mixer);

/// The registry of every component type a scene file may name.
const ComponentRegistry& DefaultRegistry();

} // namespace sonotouch
