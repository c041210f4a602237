#pragma once

namespace sonotouch {

/// The one-euro filter (Casiez, Roussel and Vogel, CHI 2012): a low-pass filter whose cutoff
/// rises with speed, smoothing jitter at rest while following fast moves. One value.
class OneEuroFilter {
public:
    struct Settings {
        double minCutoff = 1.0; // Hz
        double beta = 0.007;    // cutoff per unit of speed
        double dCutoff = 1.0;   // Hz, for the speed estimate
    };

    explicit OneEuroFilter(Settings s) : m_s(s) {}
    /// The filtered value of `x` at time `t` (seconds, increasing); the first call returns x.
    double Filter(double t, double x);
    /// Forgets the past (a gap in the recording).
    void Reset() { m_started = false; }

private:
    Settings m_s;
    bool m_started = false;
    double m_t = 0.0;
    double m_x = 0.0;
    double m_dx = 0.0;
};

} // namespace sonotouch
