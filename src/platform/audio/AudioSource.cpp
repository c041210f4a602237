#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioMixer.h"
#include "platform/base/BitCast.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace sonotouch {

namespace {

float ClampOr(float v, float lo, float hi, float nanValue) {
    if (std::isnan(v)) return nanValue;
    return std::clamp(v, lo, hi);
}

} // namespace

// The base is not copied: a copy belongs to no object until it is attached.
AudioSource::AudioSource(const AudioSource& o)
    : ComponentOf(), clip(o.clip), loop(o.loop), playOnAwake(o.playOnAwake), panStereo(o.panStereo),
      m_volume(o.m_volume), m_pitch(o.m_pitch), m_isCopy(true) {}

AudioSource::~AudioSource() {
    AudioMixer::ForgetSource(*this);
    if (m_changes != nullptr) m_changes->Forget(*this);
}

AudioSourceChanges::~AudioSourceChanges() {
    for (AudioSource* s : m_watched) {
        s->m_changes = nullptr;
        s->m_changeReported = false;
    }
}

void AudioSourceChanges::Watch(AudioSource& source, std::size_t key) {
    if (source.m_changes != nullptr) source.m_changes->Forget(source);
    source.m_changes = this;
    source.m_changeKey = key;
    m_watched.push_back(&source);
    Mark(source);
}

void AudioSourceChanges::Mark(AudioSource& source) {
    source.m_changeReported = true;
    m_changed.push_back(&source);
}

void AudioSourceChanges::Forget(AudioSource& source) {
    std::erase(m_watched, &source);
    std::erase(m_changed, &source);
    source.m_changes = nullptr;
    source.m_changeReported = false;
}

void AudioSourceChanges::Take(std::vector<std::size_t>& out) {
    out.clear();
    for (AudioSource* s : m_changed) {
        out.push_back(s->m_changeKey);
        s->m_changeReported = false;
    }
    m_changed.clear();
}

void AudioSource::Play() {
    ++startsThisFrame;
    ReportChange();
    // The scene says whether a playing source goes on undisturbed (the default) or starts over.
    const bool restart = attached() && scene().playWhilePlaying == PlayWhilePlaying::Restart;
    if (m_playing && !restart) return;
    m_playing = true;
    playhead = 0.0;
    startedInBlock = true;
    m_streamNext = 0;
}

void AudioSource::Stop() {
    if (m_playing) ReportChange();
    m_playing = false;
}

void AudioSource::SetVolume(float v) {
    const float volume = ClampOr(v, 0.0f, 1.0f, 0.0f);
    // Conditions set their volumes every frame, mostly to the value they had.
    if (BitCast<std::uint32_t>(volume) != BitCast<std::uint32_t>(m_volume)) ReportChange();
    m_volume = volume;
}

void AudioSource::SetPitch(float p) { m_pitch = ClampOr(p, -3.0f, 3.0f, 0.0f); }

void AudioSource::Reflect(FieldVisitor& v) {
    v.Field("clip", clip);
    float vol = m_volume;
    v.Field("volume", vol);
    SetVolume(vol);
    float p = m_pitch;
    v.Field("pitch", p);
    SetPitch(p);
    v.Field("loop", loop);
    v.Field("playOnAwake", playOnAwake);
    v.Field("pan", panStereo);
    panStereo = ClampOr(panStereo, -1.0f, 1.0f, 0.0f);
}

void AudioSource::OnAttach() {
    if (AudioMixer* mixer = scene().audio()) mixer->Register(this);
    // Sources of the scene file wait for the engine's scene start; run-time copies start now.
    if (m_isCopy && playOnAwake) Play();
}

} // namespace sonotouch
