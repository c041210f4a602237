/*
 * Checks the state a source keeps for itself, how it is filled through a field visitor, how it
 * behaves inside a scene, and how its changes are collected in a list. The first tests use a bare
 * source with no mixer. The scene tests leave registration to the scene and look at the mix or at
 * copied components. The change list tests watch sources under numeric keys, empty the list once
 * because watching itself makes an entry, and then see which keys later calls add.
 */
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/GeneratedClip.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace sonotouch;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// Writes the given floats and bools into matching keys, as the scene loader would, and
/// records every key it was offered.
class WritingVisitor : public FieldVisitor {
public:
    // Values to hand out by key. A key that is not in the map leaves the source's field as it was.
    std::map<std::string, float> floats;
    std::map<std::string, bool> bools;
    std::shared_ptr<AudioClip> clipValue;
    std::vector<std::string> keys;

    void Field(std::string_view n, float& v) override {
        keys.emplace_back(n);
        if (auto it = floats.find(std::string(n)); it != floats.end()) v = it->second;
    }
    void Field(std::string_view n, bool& v) override {
        keys.emplace_back(n);
        if (auto it = bools.find(std::string(n)); it != bools.end()) v = it->second;
    }
    // Unlike the floats and bools, the clip is written whatever the key is, so an unset clipValue
    // would clear the source's clip.
    void Field(std::string_view n, std::shared_ptr<AudioClip>& v) override {
        keys.emplace_back(n);
        v = clipValue;
    }
    // The remaining overloads note the key and leave the value alone, so that a field of an
    // unexpected type would still show up in keys.
    void Field(std::string_view n, int&) override { keys.emplace_back(n); }
    void Field(std::string_view n, std::string&) override { keys.emplace_back(n); }
    void Field(std::string_view n, glm::vec3&) override { keys.emplace_back(n); }
    void Field(std::string_view n, glm::vec4&) override { keys.emplace_back(n); }
    void Field(std::string_view n, std::vector<float>&) override { keys.emplace_back(n); }
    void Field(std::string_view n, std::vector<int>&) override { keys.emplace_back(n); }
    void Field(std::string_view n, std::vector<glm::vec3>&) override { keys.emplace_back(n); }
    void Field(std::string_view n, std::shared_ptr<const TextAsset>&) override { keys.emplace_back(n); }
    void Field(std::string_view n, Ref<FloatVariable>&) override { keys.emplace_back(n); }
    void Field(std::string_view n, Ref<GameObject>&) override { keys.emplace_back(n); }
    void Field(std::string_view n, std::shared_ptr<Mesh>&) override { keys.emplace_back(n); }
    void Field(std::string_view n, std::shared_ptr<Material>&) override { keys.emplace_back(n); }
};

} // namespace

// startsThisFrame counts calls to Play(), not actual starts: it goes 1, 2, 3 although the second
// call changes nothing else. The playhead is moved to 1234 by hand so that a wrong reset would be
// seen, and only Play() after Stop() takes it back to 0.
TEST(AudioSource, PlayRestartsOnlyAStoppedSource) {
    AudioSource s;
    s.Play();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_TRUE(s.startedInBlock);
    s.playhead = 1234.0;
    s.startedInBlock = false;

    s.Play(); // already playing: goes on undisturbed, but the request is counted
    EXPECT_EQ(s.playhead, 1234.0);
    EXPECT_FALSE(s.startedInBlock);
    EXPECT_EQ(s.startsThisFrame, 2);

    s.Stop();
    EXPECT_FALSE(s.isPlaying());
    s.Play();
    EXPECT_EQ(s.playhead, 0.0);
    EXPECT_TRUE(s.startedInBlock);
    EXPECT_EQ(s.startsThisFrame, 3);
}

// Volume is kept in 0..1 and pitch in -3..3, so 7 becomes 1 and 3. NaN becomes 0 for both, while
// infinity goes to the upper limit like other large values.
TEST(AudioSource, VolumeAndPitchAreClamped) {
    struct Case {
        const char* name;
        float given;
        float volume;
        float pitch;
    };
    const Case cases[] = {
        {"Inside", 0.5f, 0.5f, 0.5f},       {"Negative", -0.2f, 0.0f, -0.2f}, {"AboveOne", 2.0f, 1.0f, 2.0f},
        {"FarAbove", 7.0f, 1.0f, 3.0f},     {"FarBelow", -9.0f, 0.0f, -3.0f}, {"NaN", kNaN, 0.0f, 0.0f},
        {"Infinity", INFINITY, 1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource s;
        s.SetVolume(c.given);
        s.SetPitch(c.given);
        EXPECT_EQ(s.volume(), c.volume);
        EXPECT_EQ(s.pitch(), c.pitch);
    }
}

// The visitor writes through references and so bypasses the setters; Reflect() has to limit the
// values after the visit. Volume 4 ends as 1 and pan -5 as -1, while pitch 0.75 is in range and
// stays. The key for panStereo is "pan".
TEST(AudioSource, ReflectOffersTheSceneKeysAndClampsWhatItReads) {
    AudioSource s;
    WritingVisitor w;
    w.floats = {{"volume", 4.0f}, {"pitch", 0.75f}, {"pan", -5.0f}};
    w.bools = {{"loop", true}, {"playOnAwake", true}};
    w.clipValue = MakeGeneratedClip("silence:0.1");
    s.Reflect(w);
    EXPECT_EQ(w.keys, (std::vector<std::string>{"clip", "volume", "pitch", "loop", "playOnAwake", "pan"}));
    EXPECT_EQ(s.volume(), 1.0f);
    EXPECT_EQ(s.pitch(), 0.75f);
    EXPECT_EQ(s.panStereo, -1.0f);
    EXPECT_TRUE(s.loop);
    EXPECT_TRUE(s.playOnAwake);
    EXPECT_EQ(s.clip, w.clipValue);
}

/// One object with a source in a scene with a mixer, as the runner sets it up.
struct SceneSourceFixture : ::testing::Test {
    std::vector<float> mix;
    AudioMixer mixer{[this](std::span<const float> s) { mix.insert(mix.end(), s.begin(), s.end()); }};
    Scene scene;
    GameObject* object = nullptr;
    AudioSource* source = nullptr;

    void SetUp() override {
        scene.SetAudio(&mixer);
        object = &scene.CreateObject("Audio_enter");
        source = &object->AddComponent<AudioSource>();
        // With every sample at 1, a mixed value is simply the sum of the gains of the sources
        // playing.
        source->clip = AudioClip::FromSamples("ones", 1, 44100, std::vector<float>(100, 1.0f));
        source->playOnAwake = true;
    }
};

TEST_F(SceneSourceFixture, LoadedSourceWaitsForSceneStartButRunTimeCopyStarts) {
    EXPECT_FALSE(source->isPlaying()); // the engine starts it after every Start
    // Gives the template a start count of 1. A copy that took the count over and then started
    // itself would show 2.
    source->Play();
    GameObject& copy = scene.Instantiate(*object, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    AudioSource* copied = copy.GetComponent<AudioSource>();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->isPlaying());
    EXPECT_EQ(copied->startsThisFrame, 1); // its own start, not the template's count

    // With the flag off and the template stopped, the copy must stay stopped too, yet it refers to
    // the very same clip object.
    source->playOnAwake = false;
    source->Stop();
    AudioSource* quiet = scene.Instantiate(*object, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
                             .GetComponent<AudioSource>();
    EXPECT_FALSE(quiet->isPlaying());
    EXPECT_EQ(quiet->clip, source->clip);
}

// The test never calls Register(), so being heard at all shows that the scene did it for both
// sources. The template adds 1.0 and the copy, started by playOnAwake, adds 0.5; the first left
// and last right sample of the 4 frames must both be 1.5.
TEST_F(SceneSourceFixture, AttachedSourcesPlayIntoTheScenesMixer) {
    source->Play();
    AudioSource* copied = scene.Instantiate(*object, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
                              .GetComponent<AudioSource>();
    copied->SetVolume(0.5f);
    mixer.QueueBlock(4);
    mixer.Finish();
    ASSERT_EQ(mix.size(), 8u);
    EXPECT_EQ(mix[0], 1.5f); // both registered: the template and its copy
    EXPECT_EQ(mix[7], 1.5f);
}

namespace {

// Take() also empties the list, so two calls in a row give the keys and then nothing.
std::vector<std::size_t> Taken(AudioSourceChanges& changes) {
    std::vector<std::size_t> keys;
    changes.Take(keys);
    return keys;
}

} // namespace

TEST(AudioSourceChanges, ListsEachSourceThatChangedOnceInTheOrderItFirstChanged) {
    AudioSource a, b, c;
    a.SetVolume(0.5f);
    b.Play();
    AudioSourceChanges changes;
    changes.Watch(a, 10);
    changes.Watch(b, 11);
    changes.Watch(c, 12);
    // Watching reads each once, whatever it did before.
    EXPECT_EQ(Taken(changes), (std::vector<std::size_t>{10, 11, 12}));
    EXPECT_TRUE(Taken(changes).empty());

    struct Case {
        const char* name;
        bool playing; // before the change
        void (*change)(AudioSource&);
        bool listed;
    };
    const Case cases[] = {
        {"Play", false, [](AudioSource& s) { s.Play(); }, true},
        {"PlayWhilePlaying", true, [](AudioSource& s) { s.Play(); }, true}, // counts a start
        {"Stop", true, [](AudioSource& s) { s.Stop(); }, true},
        {"StopWhenStopped", false, [](AudioSource& s) { s.Stop(); }, false},
        {"NewVolume", false, [](AudioSource& s) { s.SetVolume(0.25f); }, true},
        {"SameVolume", false, [](AudioSource& s) { s.SetVolume(0.75f); }, false},
        {"NanVolumeIsZero", false, [](AudioSource& s) { s.SetVolume(std::nanf("")); }, true},
        {"Pitch", true, [](AudioSource& s) { s.SetPitch(2.0f); }, false}, // not what the list is for
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AudioSource s;
        s.SetVolume(0.75f);
        if (k.playing) s.Play();
        AudioSourceChanges list;
        list.Watch(s, 3);
        // Watching puts the source on the list, so that entry is taken off first; what remains
        // afterwards comes from the change alone. The volume of 0.75 set above is what makes the
        // same-volume case a change to an equal value.
        Taken(list);
        k.change(s);
        EXPECT_EQ(Taken(list), k.listed ? std::vector<std::size_t>{3} : std::vector<std::size_t>{});
    }

    c.Play();
    a.Stop(); // not playing: no change
    b.Stop();
    c.SetVolume(0.0f);
    a.Play();
    // The source with key 12 comes first for its Play(), and its later volume change adds no
    // second entry. Stopping the idle first source counts for nothing; otherwise 10 would stand
    // before 11.
    EXPECT_EQ(Taken(changes), (std::vector<std::size_t>{12, 11, 10}));
}

// Moving through the clip is no change, so the first 50 frames list nothing. The next block passes
// the end at frame 100 and the source is listed as soon as QueueBlock() returns, before Finish().
TEST(AudioSourceChanges, TheMixersStopAtTheClipsEndIsAChange) {
    std::vector<float> mix;
    AudioMixer mixer([&](std::span<const float> s) { mix.insert(mix.end(), s.begin(), s.end()); });
    AudioSource s;
    s.clip = AudioClip::FromSamples("clip", 1, 44100, std::vector<float>(100, 1.0f));
    mixer.Register(&s);
    s.Play();
    AudioSourceChanges changes;
    changes.Watch(s, 0);
    Taken(changes);
    mixer.QueueBlock(50);
    EXPECT_TRUE(Taken(changes).empty());
    mixer.QueueBlock(100);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(Taken(changes), std::vector<std::size_t>{0});
    mixer.Finish();
    mixer.Unregister(&s);
}

// The unique_ptrs let the test choose which side dies first. A source destroyed after a change
// must take its pending entry with it, or the list would still report key 1.
TEST(AudioSourceChanges, EitherMayGoFirstAndASourceReportsToOneListAtATime) {
    auto list = std::make_unique<AudioSourceChanges>();
    auto first = std::make_unique<AudioSource>();
    AudioSource second;
    list->Watch(*first, 1);
    list->Watch(second, 2);
    first->Play();
    first.reset(); // a destroyed source leaves the list, changed or not
    second.Play();
    EXPECT_EQ(Taken(*list), std::vector<std::size_t>{2});

    AudioSourceChanges other;
    other.Watch(second, 7); // moves: the first list no longer hears of it
    // Clears the entry made by watching, so that the key 7 seen below can only come from Stop().
    Taken(other);
    second.Stop();
    EXPECT_TRUE(Taken(*list).empty());
    EXPECT_EQ(Taken(other), std::vector<std::size_t>{7});

    list.reset();
    AudioSource third;
    {
        // The inner scope destroys the list while the source it watched lives on, the reverse of
        // the case above.
        AudioSourceChanges brief;
        brief.Watch(third, 0);
    }
    third.Play(); // the list is gone: nothing to report to, and no harm
    EXPECT_EQ(third.startsThisFrame, 1);
}
