/*
 * Builds a closed, ball-shaped triangle mesh whose bumps are the same for equal arguments, because
 * the generator starts from a fixed seed.
 */
#pragma once

#include "platform/assets/Mesh.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

namespace sonotouch::bench {

/// A latitude-longitude sphere of radius 0.5 with about 2 * n * n triangles, counter-clockwise
/// from outside; `noise` roughens the radius like a scanned surface.
inline std::shared_ptr<Mesh> SphereMesh(int n, float noise) {
    auto mesh = std::make_shared<Mesh>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> jitter(-noise, noise);
    const float pi = 3.14159265f;
    for (int i = 0; i <= n; ++i) {
        float theta = pi * static_cast<float>(i) / static_cast<float>(n);
        for (int j = 0; j < n; ++j) {
            float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(n);
            // Each pole is n vertices at one spot, so jitter there would tear the tip open.
            // Elsewhere a noise of 0.1 gives radii from 0.45 to 0.55.
            float r = 0.5f * (1.0f + (i == 0 || i == n ? 0.0f : jitter(rng)));
            mesh->vertices.emplace_back(r * std::sin(theta) * std::cos(phi), r * std::cos(theta),
                                        r * std::sin(theta) * std::sin(phi));
        }
    }
    // The modulo joins the last column to the first: with n = 8, at(2, 8) is 16, not 24.
    auto at = [n](int i, int j) { return static_cast<std::uint32_t>(i * n + (j % n)); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            mesh->triangles.insert(mesh->triangles.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
            // In the last row this triangle has two corners at the pole and practically no area,
            // as the one above has in the first row.
            mesh->triangles.insert(mesh->triangles.end(), {at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
        }
    }
    return mesh;
}

} // namespace sonotouch::bench
