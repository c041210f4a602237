#include "experiment/handaudio.h"

#include "core/BoneId.h"
#include "platform/scene/GameObject.h"

namespace sonotouch {

void handaudio::Start() {
    BindHands(scene(), m_hands);
    audioSource = gameObject().GetComponent<AudioSource>();
}

void handaudio::Update() {
    // The right hand is asked only when the left one does not pinch.
    if (IsPinching(m_hands[kLeft], kMiddleFinger) || IsPinching(m_hands[kRight], kMiddleFinger)) audioSource->Play();
}

} // namespace sonotouch
