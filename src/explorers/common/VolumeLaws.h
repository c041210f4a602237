#pragma once

namespace sonotouch {

// The distance-to-volume laws of the distance-field conditions. x and m are signed
// distances in metres (negative inside); min_inner_dis is a grid's innermost node value in
// grid units (negative). Results are volumes before the source clamps them to [0, 1].

/// A hand counts as outside the shape above this distance (metres).
inline constexpr double kContactDistance = 0.0001;
/// Guidance is heard only nearer than this (metres).
inline constexpr double kGuideRange = 0.5;

/// Fingertip tone: 0 outside; 0.8 on the surface, fading as e^(-500 x / min_inner_dis) to
/// 0.8 e^-5 at the innermost node.
float ExpTipVolume(float x, float min_inner_dis);

/// Guidance: e^(-10 m), 1 at the surface.
float ExpGuideVolume(float m);

/// Edge and corner sounds: 0.4 + 0.6 e^(-5 x / area), 1 on the feature, about 0.404 at
/// x = area.
float ExpFeatureVolume(float x, float area);

/// Fourth-root touch law: 0.2 + 0.8 (1.47287 - (0.05 + m / min_inner_dis * 50 * 9.312)^(1/4)),
/// 1 on the surface, 0.2 at the innermost node.
float RootTouchVolume(float m, float min_inner_dis);

/// Fourth-root feature law: max(0, 0.5 (1.87287 - (0.05 + x * 25 * 9.312)^(1/4))), 0.7 on the
/// feature, 0.2 at 2 cm.
float RootFeatureVolume(float x);

/// Fourth-root guidance: 1.47287 - (0.05 + 9.312 m)^(1/4), in double; 1 at the surface and 0
/// at 0.5 m.
double RootGuideVolume(float m);

/// The collider and ray-parity conditions' guidance G: 1.4728699922561646 − (0.05 + 9.312 d)^(1/4)
/// for d < 0.5, else 0. The inner term in float, the root and the difference in double, the
/// result rounded to float: G(0) ≈ 1, G(0.1) ≈ 0.478, G(0.4) ≈ 0.0790, 0 from 0.5 m. Its top is
/// the float nearest 1.47287 (widened), not RootGuideVolume's double 1.47287.
float HullGuideVolume(float d);

} // namespace sonotouch
