#include "import/OneEuroFilter.h"

#include <cmath>
#include <numbers>

namespace sonotouch {

namespace {

double Alpha(double cutoff, double dt) {
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

} // namespace

double OneEuroFilter::Filter(double t, double x) {
    if (!m_started || !(t > m_t)) {
        // The first sample, or one at the same time (nothing to learn a speed from).
        if (!m_started) m_dx = 0.0;
        m_started = true;
        m_t = t;
        m_x = x;
        return x;
    }
    const double dt = t - m_t;
    const double dx = (x - m_x) / dt;
    m_dx += Alpha(m_s.dCutoff, dt) * (dx - m_dx);
    const double cutoff = m_s.minCutoff + m_s.beta * std::abs(m_dx);
    m_x += Alpha(cutoff, dt) * (x - m_x);
    m_t = t;
    return m_x;
}

} // namespace sonotouch
