#include "platform/scene/BoxCollider.h"

#include "platform/math/Math.h"
#include "platform/physics/Gjk.h"
#include "platform/scene/ColliderQueries.h"
#include "platform/scene/FieldVisitor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace sonotouch {

using namespace collider_queries;

namespace {

// Any unit vector perpendicular to `u` (unit).
glm::vec3 Perpendicular(glm::vec3 u) {
    glm::vec3 other = std::abs(u.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::normalize(glm::cross(u, other));
}

/// Slab test of a ray against the box [-e, e] given in box coordinates; entry t and the face
/// axis it enters through. Origin inside or the box behind: nothing.
struct SlabEntry {
    float t;
    int axis;
};
std::optional<SlabEntry> EnterSlabs(glm::vec3 o, glm::vec3 d, glm::vec3 e, float maxDistance) {
    float enter = -kInf, exit = kInf;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0f) {
            if (std::abs(o[i]) > e[i]) return std::nullopt;
            continue;
        }
        float t1 = (-e[i] - o[i]) / d[i], t2 = (e[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > enter) {
            enter = t1;
            axis = i;
        }
        exit = std::min(exit, t2);
    }
    if (axis < 0 || !(enter <= exit) || !(enter >= 0.0f) || !(enter <= maxDistance)) return std::nullopt;
    return SlabEntry{enter, axis};
}

/// A box in world space: centre and its three half-axes (columns of the placement times the
/// half size; they may be zero or, under a sheared parent, not perpendicular).
struct WorldBox {
    glm::vec3 center;
    glm::vec3 half[3];
};

WorldBox WorldBoxOf(const BoxCollider& box) {
    Placement p = PlacementOf(box);
    glm::vec3 h = glm::abs(box.size) * 0.5f;
    return {Apply(p, box.center), {p.linear[0] * h.x, p.linear[1] * h.y, p.linear[2] * h.z}};
}

/// An orthonormal frame for the box with its extents when the half-axes are perpendicular
/// (zero ones are completed), else nothing.
struct BoxFrame {
    glm::vec3 axis[3];
    glm::vec3 extent;
};
std::optional<BoxFrame> FrameOf(const WorldBox& b) {
    BoxFrame f{};
    int zero[3], nz = 0;
    for (int i = 0; i < 3; ++i) {
        float len = glm::length(b.half[i]);
        f.extent[i] = len;
        if (len > 0.0f) {
            f.axis[i] = b.half[i] / len;
        } else {
            zero[nz++] = i;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (f.extent[i] > 0.0f && f.extent[j] > 0.0f && std::abs(glm::dot(f.axis[i], f.axis[j])) > 1e-5f) {
                return std::nullopt;
            }
        }
    }
    if (nz == 3) {
        f.axis[0] = {1, 0, 0};
        f.axis[1] = {0, 1, 0};
        f.axis[2] = {0, 0, 1};
    } else if (nz == 2) {
        int k = 3 - zero[0] - zero[1];
        f.axis[zero[0]] = Perpendicular(f.axis[k]);
        f.axis[zero[1]] = glm::cross(f.axis[k], f.axis[zero[0]]);
    } else if (nz == 1) {
        int i = (zero[0] + 1) % 3, j = (zero[0] + 2) % 3;
        f.axis[zero[0]] = glm::cross(f.axis[i], f.axis[j]);
    }
    return f;
}

glm::dvec3 BoxSupport(const WorldBox& b, glm::dvec3 d) {
    glm::dvec3 p(b.center);
    for (const glm::vec3& h : b.half) {
        glm::dvec3 hd(h);
        p += glm::dot(d, hd) >= 0.0 ? hd : -hd;
    }
    return p;
}

} // namespace

void BoxCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("center", center);
    v.Field("size", size);
}

glm::vec3 BoxCollider::ClosestPoint(glm::vec3 worldPoint) const {
    // The kept box: hand distances ask a standing box 24 times per hand and frame.
    const BoxCache& k = KeptBox();
    if (k.framed) {
        glm::vec3 d = worldPoint - k.worldCenter;
        float local[3];
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
            float x = glm::dot(d, k.axis[i]);
            local[i] = std::clamp(x, -k.extent[i], k.extent[i]);
            if (!(std::abs(x) <= k.extent[i])) inside = false;
        }
        // Rebuilding an inside point from its coordinates would round it; the point itself is exact.
        if (inside) return worldPoint;
        return k.worldCenter + k.axis[0] * local[0] + k.axis[1] * local[1] + k.axis[2] * local[2];
    }
    if (!Finite(worldPoint)) return worldPoint;
    const WorldBox b{k.worldCenter, {k.half[0], k.half[1], k.half[2]}};
    return glm::vec3(GjkClosestPoint([&b](glm::dvec3 d) { return BoxSupport(b, d); }, glm::dvec3(worldPoint)));
}

float BoxCollider::FramedDistance(const BoxCache& k, glm::vec3 worldPoint) {
    if (!Finite(worldPoint)) return std::numeric_limits<float>::quiet_NaN();
    const glm::vec3 d = worldPoint - k.worldCenter;
    // Per axis, how far beyond its face pair the point lies (negative inside), as
    // ClosestPoint measures the coordinates.
    glm::vec3 beyond;
    for (int i = 0; i < 3; ++i) beyond[i] = std::abs(glm::dot(d, k.axis[i])) - k.extent[i];
    const float outside = glm::length(glm::max(beyond, glm::vec3(0.0f)));
    return outside + std::min(std::max({beyond.x, beyond.y, beyond.z}), 0.0f);
}

void BoxCollider::SignedDistances(std::span<const glm::vec3> points, std::span<float> out) const {
    const BoxCache& k = KeptBox();
    for (std::size_t i = 0; i < points.size() && i < out.size(); ++i) {
        out[i] = k.framed ? FramedDistance(k, points[i]) : SignedDistanceBelow(points[i], std::numeric_limits<float>::infinity());
    }
}

float BoxCollider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    const BoxCache& k = KeptBox();
    if (k.framed) return FramedDistance(k, worldPoint);
    if (!Finite(worldPoint)) return std::numeric_limits<float>::quiet_NaN();
    const glm::vec3 d = worldPoint - k.worldCenter;
    const glm::vec3 closest = ClosestPoint(worldPoint);
    if (closest != worldPoint) return glm::length(worldPoint - closest);
    // Inside a sheared box: each face pair is a plane pair across the half-axis it leaves out.
    double depth = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        const glm::dvec3 n = glm::cross(glm::dvec3(k.half[(i + 1) % 3]), glm::dvec3(k.half[(i + 2) % 3]));
        const double len = glm::length(n);
        if (!(len > 0.0)) return 0.0f; // flat: no inside, the point is on it
        const glm::dvec3 u = n / len;
        depth = std::min(depth, std::abs(glm::dot(glm::dvec3(k.half[i]), u)) - std::abs(glm::dot(glm::dvec3(d), u)));
    }
    return -static_cast<float>(std::max(depth, 0.0));
}

std::optional<RaycastHit> BoxCollider::Raycast(const Ray& rayIn, float maxDistance) const {
    auto ray = Usable(rayIn, maxDistance);
    if (!ray) return std::nullopt;
    WorldBox b = WorldBoxOf(*this);
    glm::vec3 rel = ray->origin - b.center;
    if (auto f = FrameOf(b)) {
        glm::vec3 o(glm::dot(rel, f->axis[0]), glm::dot(rel, f->axis[1]), glm::dot(rel, f->axis[2]));
        glm::vec3 d(glm::dot(ray->direction, f->axis[0]), glm::dot(ray->direction, f->axis[1]),
                    glm::dot(ray->direction, f->axis[2]));
        auto e = EnterSlabs(o, d, f->extent, maxDistance);
        if (!e) return std::nullopt;
        return MakeHit(this, *ray, e->t, f->axis[e->axis] * (d[e->axis] > 0.0f ? -1.0f : 1.0f));
    }
    // Sheared box: in the box's own coordinates it is the cube [-1, 1]^3 and t is unchanged.
    glm::mat3 a(b.half[0], b.half[1], b.half[2]);
    float det = glm::determinant(a);
    if (!(std::abs(det) > 1e-12f)) return std::nullopt; // flat and sheared: no volume to enter
    glm::mat3 inv = glm::inverse(a);
    glm::vec3 d = inv * ray->direction;
    auto e = EnterSlabs(inv * rel, d, glm::vec3(1.0f), maxDistance);
    if (!e) return std::nullopt;
    glm::vec3 n = glm::transpose(inv)[e->axis] * (d[e->axis] > 0.0f ? -1.0f : 1.0f);
    return MakeHit(this, *ray, e->t, n);
}

const BoxCollider::BoxCache& BoxCollider::KeptBox() const {
    BoxCache& k = m_box;
    // Bit for bit: the same settings and an unchanged transform give the same box.
    if (k.Fresh() && SameBits(k.center, center) && SameBits(k.size, size)) return k;
    const Transform& t = transform();
    const WorldBox b = WorldBoxOf(*this);
    glm::vec3 r = glm::abs(b.half[0]) + glm::abs(b.half[1]) + glm::abs(b.half[2]);
    k.worldCenter = b.center;
    for (int i = 0; i < 3; ++i) k.half[i] = b.half[i];
    k.bounds = {b.center - r, b.center + r};
    const std::optional<BoxFrame> frame = FrameOf(b);
    k.framed = frame.has_value();
    if (frame) {
        for (int i = 0; i < 3; ++i) k.axis[i] = frame->axis[i];
        k.extent = frame->extent;
    }
    k.Stamp(t);
    k.center = center;
    k.size = size;
    return k;
}

Bounds BoxCollider::WorldBounds() const { return KeptBox().bounds; }

bool BoxCollider::SurelyContains(glm::vec3 worldPoint) const {
    const BoxCache& k = KeptBox();
    if (!k.framed) return false;
    const glm::vec3 d = worldPoint - k.worldCenter;
    // The axes are unit and perpendicular only to about 1e-5 and each coordinate is off by a
    // few float steps of the largest value in play: a point must clear the faces by more.
    auto largest = [](glm::vec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); };
    const float scale = 1.0f + std::max({largest(worldPoint), largest(k.worldCenter), largest(k.extent)});
    const float slack = 1e-4f * scale;
    for (int i = 0; i < 3; ++i) {
        if (!(std::abs(glm::dot(d, k.axis[i])) <= k.extent[i] - slack)) return false;
    }
    return true;
}

std::optional<double> BoxCollider::SegmentDistance(glm::vec3 a, glm::vec3 b) const {
    const BoxCache& k = KeptBox();
    if (!k.framed) return std::nullopt;
    // In the box's frame the squared distance of a + t (b - a) is a convex sum of per-axis
    // squares, each quadratic between the parameters where that coordinate crosses a face:
    // minimise it exactly on each piece.
    double p0[3], d[3], e[3];
    for (int i = 0; i < 3; ++i) {
        const glm::dvec3 axis(k.axis[i]);
        p0[i] = glm::dot(glm::dvec3(a) - glm::dvec3(k.worldCenter), axis);
        d[i] = glm::dot(glm::dvec3(b) - glm::dvec3(a), axis);
        e[i] = k.extent[i];
        if (!std::isfinite(p0[i]) || !std::isfinite(d[i])) return std::nullopt;
    }
    double cuts[8];
    int n = 0;
    // A segment with an end inside meets the box: most bones of a touching hand.
    auto inside = [&](double t) {
        for (int i = 0; i < 3; ++i) {
            if (!(std::abs(p0[i] + t * d[i]) <= e[i])) return false;
        }
        return true;
    };
    if (inside(0.0) || inside(1.0)) return 0.0;
    cuts[n++] = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0) continue;
        for (double face : {-e[i], e[i]}) {
            const double t = (face - p0[i]) / d[i];
            if (!(t > 0.0 && t < 1.0)) continue;
            // At most eight cuts: insertion keeps them in order.
            int j = n++;
            for (; j > 0 && cuts[j - 1] > t; --j) cuts[j] = cuts[j - 1];
            cuts[j] = t;
        }
    }
    cuts[n++] = 1.0;
    auto gap2 = [&](double t) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double x = p0[i] + t * d[i];
            const double out = std::abs(x) - e[i];
            if (out > 0.0) sum += out * out;
        }
        return sum;
    };
    double best = gap2(0.0);
    for (int j = 0; j + 1 < n; ++j) {
        const double lo = cuts[j], hi = cuts[j + 1];
        if (!(hi > lo)) continue;
        // Which face each coordinate lies beyond on this piece decides its quadratic.
        const double mid = 0.5 * (lo + hi);
        double num = 0.0, den = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double x = p0[i] + mid * d[i];
            if (std::abs(x) <= e[i]) continue;
            const double face = x > 0.0 ? e[i] : -e[i];
            num += (p0[i] - face) * d[i];
            den += d[i] * d[i];
        }
        const double t = den > 0.0 ? std::clamp(-num / den, lo, hi) : lo;
        best = std::min({best, gap2(t), gap2(hi)});
    }
    if (!std::isfinite(best)) return std::nullopt;
    return std::sqrt(best);
}

glm::vec3 BoxCollider::Support(glm::vec3 direction) const {
    const BoxCache& k = KeptBox();
    return glm::vec3(BoxSupport(WorldBox{k.worldCenter, {k.half[0], k.half[1], k.half[2]}}, glm::dvec3(direction)));
}

} // namespace sonotouch
