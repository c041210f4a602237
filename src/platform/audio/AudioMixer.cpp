#include "platform/audio/AudioMixer.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SpscRing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <semaphore.h>

namespace sonotouch {

/// What the mixer thread keeps of a source between blocks: the last stream frame it read,
/// held while the playhead has not yet reached the next one. Mixer thread only.
struct AudioVoice {
    float held[2] = {0.0f, 0.0f};
};

namespace {

// Blocks published between two wake-ups of the mixer thread. Each wake-up costs a system
// call on the main thread and a sleep and wake on the mixer's; at 16 they were about a tenth
// of the process, at 128 they are lost in the mixing. The audio is the same at any batch:
// the block contents alone decide it.
constexpr int kWakeEvery = 128;
// Twice the blocks of one wake-up: the main thread fills the second half while the mixer
// renders the first. About 1 MB of blocks at 90 fps.
constexpr std::uint32_t kBlockSlots = 2 * kWakeEvery;

/// One source's state for one block, copied on the main thread.
struct Voice {
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<AudioVoice> state;
    double start = 0.0; // playhead at the block's first sample, in [0, length)
    double rate = 0.0;  // clip frames per output frame; 0 holds the playhead
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    bool loop = false;
    bool fresh = false;
    // Streams: the clip frames to read in this block, counted from the start of this pass
    // (negative: the tail of the previous pass).
    long long firstRead = 0;
    long long readCount = 0;
};

/// A voice's numbers as QueueBlock works them out.
struct VoiceNumbers {
    double start = 0.0;
    double rate = 0.0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    bool loop = false;
    bool fresh = false;
};

struct Block {
    int frames = 0;
    std::vector<Voice> voices;
    std::vector<float> out;     // interleaved stereo, frames × 2
    std::vector<float> scratch; // stream frames read for one voice
};

/// A counting semaphore (POSIX): Post never blocks and makes no system call while nobody
/// sleeps; Wait takes one post, sleeping until there is one.
class WakeSemaphore {
public:
    WakeSemaphore() {
        if (sem_init(&m_sem, 0, 0) != 0) throw std::system_error(errno, std::generic_category(), "AudioMixer: sem_init");
    }
    ~WakeSemaphore() { sem_destroy(&m_sem); }
    WakeSemaphore(const WakeSemaphore&) = delete;
    WakeSemaphore& operator=(const WakeSemaphore&) = delete;
    void Post() { sem_post(&m_sem); }
    void Wait() {
        while (sem_wait(&m_sem) != 0 && errno == EINTR) {
        }
    }

private:
    sem_t m_sem;
};

/// True when a voice of `clip` at these gains would leave the mix as it is: a clip in memory
/// at zero gain adds only zeros of either sign, which leave every sum as it is (it starts at
/// +0 and can never become -0). A stream is always read, to keep its callbacks' position.
/// The one rule for leaving a voice out: QueueBlock leaves such a voice out of its block
/// (unless it starts there), Render skips one that is in.
bool RendersNothing(const AudioClip& clip, float gainLeft, float gainRight) {
    return !clip.isStreamed() && gainLeft == 0.0f && gainRight == 0.0f;
}

float Sanitised(float v, float lo, float hi) { return std::isnan(v) ? 0.0f : std::clamp(v, lo, hi); }

long long FloorMod(long long a, long long m) {
    const long long r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

struct AudioMixer::Impl {
    explicit Impl(Rendering r) : rendering(r), ring(r == Rendering::Inline ? 1 : kBlockSlots) {}
    Rendering rendering;
    Sink sink;
    // Inline, a block is rendered as it is queued and drained before the next: one slot does.
    SpscRing<Block> ring;
    std::vector<AudioSource*> sources;
    // Wake-ups for the mixer thread. A semaphore sleeps in the kernel at once, where waiting on
    // an atomic spins through sched_yield first: with blocks arriving every few microseconds
    // that spinning cost more than the mixing.
    WakeSemaphore wake;
    // Blocks published since the mixer thread was last woken (main thread only; kWakeEvery).
    int unsignalled = 0;
    void Signal() {
        unsignalled = 0;
        wake.Post();
    }
    std::atomic<bool> stop{false};
    std::atomic<long long> failedReads{0};
    std::thread thread;

    void Run();
    void Render(Block& b);
    void RenderSampled(const Voice& v, int frames, float* out);
    void RenderStream(const Voice& v, int frames, float* out, std::vector<float>& scratch);
    void WaitForProgress();

    // QueueBlock's stages (main thread).
    /// A free slot, draining and waiting for the mixer thread while every slot is in flight.
    Block& AcquireSlot(AudioMixer& owner);
    /// The source's playhead at the block's start, after a clip swap and a wrap; nullopt when
    /// a clip that does not loop has ended (the source stops).
    static std::optional<double> StartOfBlock(AudioSource& s);
    /// Moves the playhead past the block; returns the passes completed when looping.
    static long long AdvancePlayhead(AudioSource& s, double start, double rate, int frames);
    /// Overwrites a slot's voice with the source's clip and state and the numbers of `values`
    /// (no stream reads yet).
    static void WriteVoice(Voice& v, const AudioSource& s, const VoiceNumbers& values);
    /// Sets the stream frames the voice reads in this block; returns the scratch floats needed.
    static std::size_t PlanStreamRead(AudioSource& s, Voice& v, int frames, long long wraps);
};

// ---- mixer thread: no locks, no allocation, no throwing ----

void AudioMixer::Impl::Run() {
    for (;;) {
        while (Block* b = ring.Pending()) {
            Render(*b);
            ring.Processed();
        }
        if (stop.load(std::memory_order_acquire)) return;
        wake.Wait(); // idle until the main thread queues a block (a post after the check above counts)
    }
}

void AudioMixer::Impl::Render(Block& b) {
    float* out = b.out.data();
    std::fill(out, out + 2 * static_cast<size_t>(b.frames), 0.0f);
    for (const Voice& v : b.voices) {
        if (v.fresh) v.state->held[0] = v.state->held[1] = 0.0f;
        if (v.rate <= 0.0 || RendersNothing(*v.clip, v.gainLeft, v.gainRight)) continue;
        if (v.clip->isStreamed()) {
            RenderStream(v, b.frames, out, b.scratch);
        } else {
            RenderSampled(v, b.frames, out);
        }
    }
}

namespace {

/// Samples [0, end) of a block where the playhead lies in [0, length - 1): there the general
/// loop neither wraps, clamps nor stops, and its next frame is the one after. The playhead
/// start + i·rate only grows with i (each rounding is monotonic), so the span is a prefix.
int SpanBeforeLastFrame(double start, double rate, long long length, int frames) {
    const double last = static_cast<double>(length - 1);
    auto inside = [&](int i) {
        const double p = start + i * rate;
        return p >= 0.0 && p < last;
    };
    if (frames <= 0 || !inside(0)) return 0;
    // A guess from the division, then stepped to the exact edge of the test itself.
    const double guess = std::floor((last - start) / rate);
    int end = guess >= static_cast<double>(frames) ? frames : std::max(1, static_cast<int>(guess));
    while (end < frames && inside(end)) ++end;
    while (end > 1 && !inside(end - 1)) --end;
    return end;
}

/// The general loop's sums for samples [0, end) of the span above: the same interpolation
/// with nothing to test. A mono clip's right side is its left one (the same sums).
template <bool kMono>
void MixSpan(const float* d, std::size_t ch, std::size_t right, double start, double rate, float gainLeft,
             float gainRight, int end, float* out) {
    for (int i = 0; i < end; ++i) {
        const double p = start + i * rate;
        const long long i0 = static_cast<long long>(p);
        const float frac = static_cast<float>(p - static_cast<double>(i0));
        const float* a = d + static_cast<size_t>(i0) * ch;
        const float* c = a + ch;
        const float left = a[0] + frac * (c[0] - a[0]);
        const float rightValue = kMono ? left : a[right] + frac * (c[right] - a[right]);
        out[2 * i] += left * gainLeft;
        out[2 * i + 1] += rightValue * gainRight;
    }
}

/// MixSpan at rate 1 from a whole-numbered playhead, for a clip whose samples are moderate
/// (AudioClip::hasModerateSamples): the fraction is then exactly 0, so each interpolation
/// a + 0·(c − a) is a itself, or +0 for a = −0. That zero's sign cannot show: a mix sum starts
/// at +0 and never becomes −0, so adding +0 or −0 leaves it as it is. Same bytes, without the
/// playhead's conversions and the interpolation.
template <bool kMono>
void MixSpanAligned(const float* d, std::size_t ch, std::size_t right, long long start, float gainLeft,
                    float gainRight, int end, float* out) {
    const float* a = d + static_cast<std::size_t>(start) * ch;
    for (int i = 0; i < end; ++i) {
        const float left = a[static_cast<std::size_t>(i) * ch];
        const float rightValue = kMono ? left : a[static_cast<std::size_t>(i) * ch + right];
        out[2 * i] += left * gainLeft;
        out[2 * i + 1] += rightValue * gainRight;
    }
}

} // namespace

void AudioMixer::Impl::RenderSampled(const Voice& v, int frames, float* out) {
    const AudioClip& clip = *v.clip;
    const std::vector<float>& d = clip.data();
    const long long length = clip.samples();
    const size_t ch = static_cast<size_t>(clip.channels());
    const size_t right = ch > 1 ? 1 : 0; // a mono clip feeds both sides; beyond two channels only the first two
    if (d.size() < static_cast<size_t>(length) * ch) return;
    // Most of a block lies before the clip's last frame: that part goes through a loop without
    // tests, the rest (a wrap, the end) through the general one.
    const int span = SpanBeforeLastFrame(v.start, v.rate, length, frames);
    if (v.rate == 1.0 && v.start == std::floor(v.start) && clip.hasModerateSamples()) {
        const auto start = static_cast<long long>(v.start);
        if (ch == 1) {
            MixSpanAligned<true>(d.data(), ch, right, start, v.gainLeft, v.gainRight, span, out);
        } else {
            MixSpanAligned<false>(d.data(), ch, right, start, v.gainLeft, v.gainRight, span, out);
        }
    } else if (ch == 1) {
        MixSpan<true>(d.data(), ch, right, v.start, v.rate, v.gainLeft, v.gainRight, span, out);
    } else {
        MixSpan<false>(d.data(), ch, right, v.start, v.rate, v.gainLeft, v.gainRight, span, out);
    }
    for (int i = span; i < frames; ++i) {
        double p = v.start + i * v.rate;
        if (v.loop) {
            // fmod is exact, so a position already within the clip is its own remainder.
            if (!(p >= 0.0 && p < static_cast<double>(length))) p = std::fmod(p, static_cast<double>(length));
        } else if (p >= static_cast<double>(length)) {
            break;
        }
        const long long i0 = std::clamp(static_cast<long long>(p), 0LL, length - 1);
        long long i1 = i0 + 1;
        if (i1 >= length) i1 = v.loop ? 0 : i0;
        const float frac = static_cast<float>(p - static_cast<double>(i0));
        const float* a = &d[static_cast<size_t>(i0) * ch];
        const float* c = &d[static_cast<size_t>(i1) * ch];
        const float left = a[0] + frac * (c[0] - a[0]);
        const float rightValue = a[right] + frac * (c[right] - a[right]);
        out[2 * i] += left * v.gainLeft;
        out[2 * i + 1] += rightValue * v.gainRight;
    }
}

void AudioMixer::Impl::RenderStream(const Voice& v, int frames, float* out, std::vector<float>& scratch) {
    const AudioClip& clip = *v.clip;
    const long long length = clip.samples();
    const size_t ch = static_cast<size_t>(clip.channels());
    const size_t right = ch > 1 ? 1 : 0;
    const long long count = v.readCount;
    if (static_cast<size_t>(count) * ch > scratch.size()) return; // sized by the main thread; never happens

    // Reads the frames in order, split where a pass begins: set-position 0 comes first there.
    for (long long idx = v.firstRead, end = v.firstRead + count; idx < end;) {
        const long long inPass = FloorMod(idx, length);
        const long long segmentEnd = std::min(end, idx + (length - inPass));
        std::span<float> segment(scratch.data() + static_cast<size_t>(idx - v.firstRead) * ch,
                                 static_cast<size_t>(segmentEnd - idx) * ch);
        try {
            if (inPass == 0) clip.SetPosition(0);
            clip.Read(segment);
        } catch (...) {
            std::fill(segment.begin(), segment.end(), 0.0f);
            failedReads.fetch_add(1, std::memory_order_relaxed);
        }
        idx = segmentEnd;
    }

    AudioVoice& state = *v.state;
    // At rate 1 from the first frame read, sample i is frame i of the read ones (the playhead's
    // sums are exact whole numbers) and none ends the clip: the same sums without the
    // playhead, up to the last frame read.
    int i = 0;
    if (v.rate == 1.0 && v.start == static_cast<double>(v.firstRead)) {
        i = static_cast<int>(std::min<long long>(frames, count));
        if (ch == 1) {
            MixSpanAligned<true>(scratch.data(), ch, right, 0, v.gainLeft, v.gainRight, i, out);
        } else {
            MixSpanAligned<false>(scratch.data(), ch, right, 0, v.gainLeft, v.gainRight, i, out);
        }
    }
    for (; i < frames; ++i) {
        const double p = v.start + i * v.rate;
        if (!v.loop && p >= static_cast<double>(length)) break;
        // p >= 0 (start >= 0, rate > 0): truncation is the floor, without a library call.
        const long long k = static_cast<long long>(p) - v.firstRead;
        float left = state.held[0];
        float rightValue = state.held[1];
        if (k >= 0 && k < count) {
            const float* f = &scratch[static_cast<size_t>(k) * ch];
            left = f[0];
            rightValue = f[right];
        }
        out[2 * i] += left * v.gainLeft;
        out[2 * i + 1] += rightValue * v.gainRight;
    }
    if (count > 0) {
        const float* last = &scratch[static_cast<size_t>(count - 1) * ch];
        state.held[0] = last[0];
        state.held[1] = last[right];
    }
}

// ---- main thread ----

AudioMixer::AudioMixer(Sink sink, Rendering rendering) : m_impl(std::make_unique<Impl>(rendering)) {
    m_impl->sink = std::move(sink);
    if (rendering == Rendering::OwnThread) m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

AudioMixer::~AudioMixer() {
    if (m_impl->thread.joinable()) {
        m_impl->stop.store(true, std::memory_order_release);
        m_impl->wake.Post();
        m_impl->thread.join();
    }
    for (AudioSource* s : m_impl->sources) s->m_mixer = nullptr;
}

void AudioMixer::ForgetSource(AudioSource& source) {
    if (source.m_mixer != nullptr) source.m_mixer->Unregister(&source);
}

void AudioMixer::Register(AudioSource* source) {
    if (source == nullptr) throw std::logic_error("AudioMixer::Register(): null source");
    if (source->m_mixer == this) return;
    if (source->m_mixer != nullptr) throw std::logic_error("AudioMixer::Register(): source plays in another mixer");
    source->m_mixer = this;
    m_impl->sources.push_back(source);
}

void AudioMixer::Unregister(AudioSource* source) {
    auto& list = m_impl->sources;
    list.erase(std::remove(list.begin(), list.end(), source), list.end());
    if (source != nullptr && source->m_mixer == this) source->m_mixer = nullptr;
}

void AudioMixer::Impl::WaitForProgress() {
    if (rendering == Rendering::Inline) throw std::logic_error("AudioMixer: an inline mixer waited for a block it did not render");
    if (unsignalled > 0) Signal(); // the mixer must know of every block before anyone waits on it
    const std::uint32_t seen = ring.processedCounter().load(std::memory_order_acquire);
    if (ring.Finished() == nullptr) ring.processedCounter().wait(seen, std::memory_order_acquire);
}

Block& AudioMixer::Impl::AcquireSlot(AudioMixer& owner) {
    Block* b = ring.TryAcquire();
    while (b == nullptr) {
        owner.Drain();
        b = ring.TryAcquire();
        if (b == nullptr) WaitForProgress();
    }
    return *b;
}

std::optional<double> AudioMixer::Impl::StartOfBlock(AudioSource& s) {
    const AudioClip& clip = *s.clip;
    if (&clip != s.m_lastClip) {
        // A clip swapped under a playing source plays from its beginning.
        if (s.m_lastClip != nullptr && !s.startedInBlock) {
            s.playhead = 0.0;
            s.m_streamNext = 0;
            s.startedInBlock = true;
        }
        s.m_lastClip = &clip;
    }
    const double length = clip.samples();
    double start = s.playhead;
    if (!std::isfinite(start) || start < 0.0) start = 0.0;
    if (start >= length) {
        if (!s.loop) {
            s.EndPlaying();
            return std::nullopt;
        }
        start = std::fmod(start, length);
    }
    return start;
}

long long AudioMixer::Impl::AdvancePlayhead(AudioSource& s, double start, double rate, int frames) {
    const double length = s.clip->samples();
    double next = start + frames * rate;
    long long wraps = 0;
    if (s.loop) {
        wraps = static_cast<long long>(std::floor(next / length));
        next -= static_cast<double>(wraps) * length;
        if (next < 0.0) {
            next += length;
            --wraps;
        }
        if (next >= length) {
            next = 0.0;
            ++wraps;
        }
    } else if (next >= length) {
        next = length;
        s.EndPlaying();
    }
    s.playhead = next;
    return wraps;
}

std::size_t AudioMixer::Impl::PlanStreamRead(AudioSource& s, Voice& v, int frames, long long wraps) {
    const long long length = s.clip->samples();
    long long lastIndex = static_cast<long long>(std::floor(v.start + (frames - 1) * v.rate));
    if (!s.loop) lastIndex = std::min(lastIndex, length - 1);
    v.firstRead = s.m_streamNext;
    v.readCount = std::max(0LL, lastIndex - v.firstRead + 1);
    s.m_streamNext = std::max(v.firstRead, lastIndex + 1) - wraps * length;
    return static_cast<std::size_t>(v.readCount) * static_cast<std::size_t>(s.clip->channels());
}

void AudioMixer::Impl::WriteVoice(Voice& v, const AudioSource& s, const VoiceNumbers& values) {
    // Pointers assigned only when they change: see QueueBlock.
    if (v.clip != s.clip) v.clip = s.clip;
    if (v.state != s.m_voice) v.state = s.m_voice;
    v.start = values.start;
    v.rate = values.rate;
    v.gainLeft = values.gainLeft;
    v.gainRight = values.gainRight;
    v.loop = values.loop;
    v.fresh = values.fresh;
    v.firstRead = 0;
    v.readCount = 0;
}

void AudioMixer::QueueBlock(int frames) {
    if (frames < 0) throw std::logic_error("AudioMixer::QueueBlock(): negative frame count " + std::to_string(frames));
    if (frames == 0) return;
    Impl& m = *m_impl;
    Block& b = m.AcquireSlot(*this);
    b.frames = frames;
    // The slot's voices of its last block are overwritten in place: the same sources mostly
    // play the same clips, and a shared pointer left as it is costs no count change. Counting
    // (an atomic write) on blocks the mixer thread reads made each frame wait for the cache
    // line it shared with the clip.
    std::size_t count = 0;
    std::size_t scratchNeeded = 0;
    for (AudioSource* s : m.sources) {
        if (!s->m_playing || !s->clip) continue;
        const std::optional<double> start = Impl::StartOfBlock(*s);
        if (!start) continue;
        if (!s->m_voice) s->m_voice = std::make_shared<AudioVoice>();

        const AudioClip& clip = *s->clip;
        const double rate = std::max(0.0, static_cast<double>(s->m_pitch) * clip.frequency() / kSampleRate);
        const float pan = Sanitised(s->panStereo, -1.0f, 1.0f);
        const float gainLeft = s->m_volume * (pan > 0.0f ? 1.0f - pan : 1.0f);
        const float gainRight = s->m_volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
        const bool fresh = s->startedInBlock;
        s->startedInBlock = false;
        // A voice that renders nothing and starts nothing is left out; its playhead moves on here.
        Voice* v = nullptr;
        if (fresh || !RendersNothing(clip, gainLeft, gainRight)) {
            if (count == b.voices.size()) b.voices.emplace_back();
            v = &b.voices[count++];
            Impl::WriteVoice(*v, *s, VoiceNumbers{.start = *start, .rate = rate, .gainLeft = gainLeft,
                                                  .gainRight = gainRight, .loop = s->loop, .fresh = fresh});
        }
        if (rate <= 0.0) {
            s->playhead = *start;
            continue;
        }
        const long long wraps = Impl::AdvancePlayhead(*s, *start, rate, frames);
        // A stream is never left out (RendersNothing), so v is set here.
        if (clip.isStreamed()) scratchNeeded = std::max(scratchNeeded, Impl::PlanStreamRead(*s, *v, frames, wraps));
    }
    b.voices.erase(b.voices.begin() + static_cast<std::ptrdiff_t>(count), b.voices.end());
    if (b.scratch.size() < scratchNeeded) b.scratch.resize(scratchNeeded);
    b.out.resize(2 * static_cast<size_t>(frames));

    m.ring.Publish();
    if (m.rendering == Rendering::Inline) {
        m.Render(*m.ring.Pending());
        m.ring.Processed();
    } else if (++m.unsignalled >= kWakeEvery) {
        m.Signal();
    }
}

void AudioMixer::Drain() {
    Impl& m = *m_impl;
    while (Block* b = m.ring.Finished()) {
        if (m.sink) m.sink(std::span<const float>(b->out.data(), 2 * static_cast<size_t>(b->frames)));
        // The voices stay for the slot's next block; a clip no voice holds any more is
        // released on this thread then, or when the mixer goes.
        m.ring.Recycle();
    }
}

void AudioMixer::Finish() {
    for (;;) {
        Drain();
        if (m_impl->ring.Empty()) return;
        m_impl->WaitForProgress();
    }
}

long long AudioMixer::failedReads() const { return m_impl->failedReads.load(std::memory_order_relaxed); }

} // namespace sonotouch
