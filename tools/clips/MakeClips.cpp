// Writes the sound clips of the standard audio sources: short one-shots and seamless loops,
// 16-bit PCM mono at 44 100 Hz. Everything is computed (no randomness beyond a fixed-seed
// generator), so running it again gives the same files.
#include "platform/math/PortableMath.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace pmath = sonotouch::pmath;

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kPeak = 0.8f; // a little headroom below full scale

using Wave = std::vector<float>;

Wave Silence(double seconds) { return Wave(static_cast<size_t>(std::lround(seconds * kRate)), 0.0f); }

/// A plucked bell-like note: fundamental plus softer partials, fast attack, exponential decay.
void AddNote(Wave& w, double at, double hz, double seconds, double decay, double gain = 1.0) {
    const size_t begin = static_cast<size_t>(at * kRate);
    const size_t n = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < n && begin + i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        // The level falls to about 37% every `decay` seconds; with 0.09, a 0.4 s note ends near
        // 1%.
        const double env = attack * pmath::Exp(-t / decay);
        const double s = pmath::Sin(kTwoPi * hz * t) + 0.35 * pmath::Sin(kTwoPi * 2.0 * hz * t) +
                         0.12 * pmath::Sin(kTwoPi * 3.0 * hz * t);
        // Adds to what is there, so overlapping notes mix. The sum may pass 1.0 because Write
        // rescales the finished clip by its peak.
        w[begin + i] += static_cast<float>(gain * env * s);
    }
}

/// A short knock: decaying resonances with a tiny noise transient at the start.
void AddKnock(Wave& w, double at, std::initializer_list<double> modes, double decay, std::uint32_t seed) {
    const size_t begin = static_cast<size_t>(at * kRate);
    std::uint32_t state = seed;
    double k = 0.0;
    for (double hz : modes) {
        // Mode number k sets both loudness (1/k) and time constant (decay/k), so later modes are
        // quieter and die sooner. For wood_tap, decay 0.06 gives 60, 30 and 20 ms.
        k += 1.0;
        for (size_t i = 0; begin + i < w.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = pmath::Exp(-t / (decay / k));
            // The envelope only falls, so the rest of the mode is inaudible after about 9.2 time
            // constants: 0.18 s for the 20 ms one.
            if (env < 1e-4) break;
            w[begin + i] += static_cast<float>(env * pmath::Sin(kTwoPi * hz * t) / k);
        }
    }
    for (size_t i = 0; i < 200 && begin + i < w.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones of such a generator, and maps the other 24
        // to [-1, 1): 0 gives -1 and 2^23 gives 0.
        const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        w[begin + i] += static_cast<float>(0.5 * noise * (1.0 - static_cast<double>(i) / 200.0));
    }
}

/// One second of a soft tone under a tremolo; integer frequencies make it loop seamlessly.
Wave ToneLoop(int hz, int tremoloHz, double depth) {
    Wave w = Silence(1.0);
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Swings between 1 and 1 - depth, so depth 0.3 dips to 0.7. A whole tremoloHz completes
        // its cycles within the second, so level and tone wrap together.
        const double trem = 1.0 - depth * 0.5 * (1.0 - pmath::Cos(kTwoPi * tremoloHz * t));
        const double s = pmath::Sin(kTwoPi * hz * t) + 0.25 * pmath::Sin(kTwoPi * 3.0 * hz * t);
        w[i] = static_cast<float>(trem * s);
    }
    return w;
}

/// One second of beeps (on for `duty` of each of `beeps` periods), raised-cosine edged.
Wave BeepLoop(int hz, int beeps, double duty) {
    Wave w = Silence(1.0);
    const double period = 1.0 / beeps;
    const double on = duty * period;
    const double edge = 0.01;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double inPeriod = std::fmod(t, period);
        double env = 0.0;
        // The smallest of the three gives a trapezoid: a linear 10 ms rise, a flat top at 1 and a
        // linear fall. It reaches 1 only if `on` is at least 0.02 s; four beeps at duty 0.5 give
        // 0.125 s.
        if (inPeriod < on) env = std::min({1.0, inPeriod / edge, (on - inPeriod) / edge});
        w[i] = static_cast<float>(env * pmath::Sin(kTwoPi * hz * t));
    }
    return w;
}

/// One second of low-passed noise with a slow swell, looped by crossfading its tail into its head.
Wave RubLoop(std::uint32_t seed) {
    const size_t length = kRate;
    const size_t fade = kRate / 10;
    // The 4410 extra samples continue the noise past the loop's end and feed the crossfade.
    Wave noise(length + fade);
    std::uint32_t state = seed;
    double low = 0.0;
    double band = 0.0;
    for (float& v : noise) {
        state = state * 1664525u + 1013904223u;
        const double white = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        // Two one-pole low-pass filters in a row; subtracting the slower from the faster keeps a
        // middle band and removes slow drift.
        low += 0.18 * (white - low);
        band += 0.05 * (low - band);
        v = static_cast<float>(low - band);
    }
    Wave w(length);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double s = noise[i];
        if (i < fade) {
            const double a = static_cast<double>(i) / fade;
            // At i = 0 the output is noise[length], the sample that follows the loop's last one,
            // noise[length - 1], so the wrap is continuous. By i = fade the head has taken over
            // fully.
            s = a * noise[i] + (1.0 - a) * noise[length + i];
        }
        w[i] = static_cast<float>(s * (0.75 + 0.25 * pmath::Sin(kTwoPi * 3.0 * t)));
    }
    return w;
}

// Takes the clip by value because it scales and fades its own copy. The directory must already
// exist, as it is not created here.
bool Write(const std::string& dir, const std::string& name, Wave w, bool loop) {
    float peak = 0.0f;
    for (float v : w) peak = std::max(peak, std::fabs(v));
    if (peak > 0.0f) {
        for (float& v : w) v *= kPeak / peak;
    }
    if (!loop) {
        // End every one-shot at silence so it never clicks off.
        const size_t tail = std::min<size_t>(w.size(), kRate / 100);
        // i counts back from the end: the last sample is multiplied by 0, and the gain climbs to
        // 440/441 over 10 ms. Loops skip this, as the fade would leave a dip at every wrap.
        for (size_t i = 0; i < tail; ++i) w[w.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(tail);
    }
    const std::string path = dir + "/" + name;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "%s: cannot write audio: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t n = static_cast<sf_count_t>(w.size());
    const bool ok = sf_writef_float(f, w.data(), n) == n;
    sf_close(f);
    if (!ok) std::fprintf(stderr, "%s: cannot write audio\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_clips OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Clip {
        const char* name;
        std::function<Wave()> make;
        bool loop;
    };
    const Clip clips[] = {
        {"enter.wav", [] { Wave w = Silence(0.4); AddNote(w, 0.0, 659.26, 0.4, 0.09); AddNote(w, 0.1, 880.0, 0.3, 0.1); return w; }, false},
        {"exit.wav", [] { Wave w = Silence(0.4); AddNote(w, 0.0, 880.0, 0.4, 0.09); AddNote(w, 0.1, 587.33, 0.3, 0.1); return w; }, false},
        {"edge.wav", [] { Wave w = Silence(0.12); AddKnock(w, 0.0, {1500.0, 3100.0}, 0.03, 11u); return w; }, false},
        {"corner.wav", [] { Wave w = Silence(0.22); AddKnock(w, 0.0, {2000.0, 4100.0}, 0.025, 12u); AddKnock(w, 0.09, {2000.0, 4100.0}, 0.03, 13u); return w; }, false},
        {"edge_alt.wav", [] { Wave w = Silence(0.15); AddNote(w, 0.0, 987.77, 0.15, 0.03); return w; }, false},
        {"corner_alt.wav", [] { Wave w = Silence(0.25); AddNote(w, 0.0, 1318.5, 0.1, 0.025); AddNote(w, 0.1, 1318.5, 0.15, 0.03); return w; }, false},
        {"diagcheck.wav", [] {
             Wave w = Silence(1.0);
             const double notes[] = {523.25, 659.26, 783.99, 1046.5};
             // Each note starts 0.1 s later and is 0.1 s shorter than the one before, so all four
             // run to the end of the clip.
             for (int i = 0; i < 4; ++i) AddNote(w, 0.1 * i, notes[i], 1.0 - 0.1 * i, 0.25, 0.8);
             return w;
         }, false},
        {"touch_loop_left.wav", [] { return ToneLoop(440, 4, 0.3); }, true},
        {"touch_loop_right.wav", [] { return ToneLoop(660, 5, 0.3); }, true},
        {"guide_loop_left.wav", [] { return BeepLoop(330, 4, 0.5); }, true},
        {"guide_loop_right.wav", [] { return BeepLoop(495, 4, 0.5); }, true},
        {"nohand_loop_left.wav", [] { return BeepLoop(220, 2, 0.25); }, true},
        {"nohand_loop_right.wav", [] { return BeepLoop(262, 2, 0.25); }, true},
        {"wood_tap.wav", [] { Wave w = Silence(0.25); AddKnock(w, 0.0, {520.0, 1180.0, 2250.0}, 0.06, 21u); return w; }, false},
        {"wood_rub_loop.wav", [] { return RubLoop(31u); }, true},
    };
    bool ok = true;
    // Write stands before && so that it still runs after an earlier failure; the other order would
    // skip the remaining clips.
    for (const Clip& c : clips) ok = Write(dir, c.name, c.make(), c.loop) && ok;
    return ok ? 0 : 1;
}
