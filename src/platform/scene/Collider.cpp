#include "platform/scene/Collider.h"

#include "platform/physics/ConvexHull.h"
#include "platform/base/Errors.h"
#include "platform/scene/Fields.h"
#include "platform/scene/GameObject.h"
#include "platform/math/Math.h"
#include "platform/physics/Gjk.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Renderer.h"
#include "platform/math/ShapeMath.h"
#include "platform/physics/TriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace sonotouch {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// The ray with a unit direction, or nothing when origin, direction or length are unusable.
std::optional<Ray> Usable(const Ray& ray, float maxDistance) {
    if (!Finite(ray.origin) || !Finite(ray.direction) || !(maxDistance >= 0.0f)) return std::nullopt;
    float len = glm::length(ray.direction);
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    return Ray{ray.origin, ray.direction / len};
}

struct Placement {
    glm::mat3 linear;
    glm::vec3 translation;
    glm::vec3 scale; // lengths of the linear part's columns
};

Placement PlacementOf(const Component& c) {
    const glm::mat4& m = c.transform().localToWorldMatrix();
    Placement p{glm::mat3(m), glm::vec3(m[3]), glm::vec3(0.0f)};
    for (int i = 0; i < 3; ++i) p.scale[i] = glm::length(p.linear[i]);
    return p;
}

glm::vec3 Apply(const Placement& p, glm::vec3 local) { return p.linear * local + p.translation; }

// Any unit vector perpendicular to `u` (unit).
glm::vec3 Perpendicular(glm::vec3 u) {
    glm::vec3 other = std::abs(u.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::normalize(glm::cross(u, other));
}

/// First entry t >= 0 of a ray (unit direction) into a sphere; nothing when the origin is
/// strictly inside or the ray misses.
std::optional<float> EnterSphere(glm::vec3 o, glm::vec3 d, glm::vec3 c, float r) {
    glm::vec3 oc = o - c;
    float b = glm::dot(oc, d);
    float cc = glm::dot(oc, oc) - r * r;
    if (cc < 0.0f) return std::nullopt;
    float disc = b * b - cc;
    if (disc < 0.0f) return std::nullopt;
    float t = -b - std::sqrt(disc);
    if (!(t >= 0.0f)) return std::nullopt;
    return t;
}

RaycastHit MakeHit(const Collider* c, const Ray& ray, float t, glm::vec3 normal) {
    float len = glm::length(normal);
    return {const_cast<Collider*>(c), ray.origin + ray.direction * t, len > 0.0f ? normal / len : -ray.direction, t};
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

// --- box ---------------------------------------------------------------------------------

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

// --- capsule -----------------------------------------------------------------------------

void CheckAxis(const CapsuleCollider& c) {
    if (c.direction < 0 || c.direction > 2) {
        throw IndexError("CapsuleCollider.direction: axis " + std::to_string(c.direction) + " outside 0..2");
    }
}

} // namespace

// --- fields -------------------------------------------------------------------------------

void Collider::ReflectBase(FieldVisitor& v) {
    v.Field("isTrigger", isTrigger);
    v.Field("enabled", enabled);
    v.Field("rigidbody", rigidbody);
}

void Collider::Reflect(FieldVisitor& v) { ReflectBase(v); }

void BoxCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("center", center);
    v.Field("size", size);
}

// Radii and heights in local units; beyond this they only make non-finite world bounds.
constexpr float kMaxColliderSize = 1e4f;

void SphereCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("center", center);
    v.Field("radius", radius, 0.0f, kMaxColliderSize);
}

void CapsuleCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("center", center);
    v.Field("radius", radius, 0.0f, kMaxColliderSize);
    v.Field("height", height, 0.0f, kMaxColliderSize);
    static constexpr std::string_view kAxes[] = {"x", "y", "z"};
    v.Field("direction", direction, kAxes);
}

void MeshCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("mesh", sharedMesh);
    v.Field("convex", convex);
}

// --- box ----------------------------------------------------------------------------------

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

float Collider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    return glm::length(worldPoint - ClosestPoint(worldPoint));
}

float BoxCollider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    const BoxCache& k = KeptBox();
    if (!Finite(worldPoint)) return std::numeric_limits<float>::quiet_NaN();
    const glm::vec3 d = worldPoint - k.worldCenter;
    if (k.framed) {
        // Per axis, how far beyond its face pair the point lies (negative inside), as
        // ClosestPoint measures the coordinates.
        glm::vec3 beyond;
        for (int i = 0; i < 3; ++i) beyond[i] = std::abs(glm::dot(d, k.axis[i])) - k.extent[i];
        const float outside = glm::length(glm::max(beyond, glm::vec3(0.0f)));
        return outside + std::min(std::max({beyond.x, beyond.y, beyond.z}), 0.0f);
    }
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

bool KeptAnswer::Fresh() const { return valid && version == transform->version(); }

void KeptAnswer::Stamp(const Transform& t) {
    valid = true;
    transform = &t;
    version = t.version();
}

// --- sphere -------------------------------------------------------------------------------

void WorldSphere(const SphereCollider& s, glm::vec3& c, float& r) {
    SphereCollider::SphereCache& k = s.m_sphere;
    // Bit for bit: the same settings and an unchanged transform give the same sphere.
    if (!(k.Fresh() && SameBits(k.center, s.center) && SameBits(k.radius, s.radius))) {
        const Transform& t = s.transform();
        Placement p = PlacementOf(s);
        k.worldCenter = Apply(p, s.center);
        k.worldRadius = std::abs(s.radius) * std::max({p.scale.x, p.scale.y, p.scale.z});
        k.Stamp(t);
        k.center = s.center;
        k.radius = s.radius;
    }
    c = k.worldCenter;
    r = k.worldRadius;
}

glm::vec3 SphereCollider::ClosestInBall(glm::vec3 p, glm::vec3 c, float r) {
    const glm::vec3 d = p - c;
    const float len = glm::length(d);
    if (!(len > r)) return p;
    return c + d * (r / len);
}

glm::vec3 SphereCollider::ClosestPoint(glm::vec3 worldPoint) const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return ClosestInBall(worldPoint, c, r);
}

float SphereCollider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return glm::length(worldPoint - c) - r;
}

std::optional<RaycastHit> SphereCollider::Raycast(const Ray& rayIn, float maxDistance) const {
    auto ray = Usable(rayIn, maxDistance);
    if (!ray) return std::nullopt;
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    auto t = EnterSphere(ray->origin, ray->direction, c, r);
    if (!t || *t > maxDistance) return std::nullopt;
    return MakeHit(this, *ray, *t, ray->origin + ray->direction * *t - c);
}

Bounds SphereCollider::WorldBounds() const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return {c - r, c + r};
}

glm::vec3 SphereCollider::Support(glm::vec3) const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return c;
}

float SphereCollider::Margin() const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return r;
}

// --- capsule ------------------------------------------------------------------------------

const CapsuleCollider::SegmentCache* CapsuleCollider::KeptSegment() const {
    const SegmentCache& cache = m_segment;
    // Bit for bit: the same settings and an unchanged transform give the same segment. A kept
    // axis passed CheckAxis when it was kept.
    if (cache.Fresh() && cache.direction == direction && SameBits(cache.center, center) && SameBits(cache.radius, radius) &&
        SameBits(cache.height, height)) {
        return &cache;
    }
    return nullptr;
}

void CapsuleCollider::WorldSegment(glm::vec3& a, glm::vec3& b, float& r) const {
    if (const SegmentCache* kept = KeptSegment()) {
        a = kept->a;
        b = kept->b;
        r = kept->r;
        return;
    }
    CheckAxis(*this);
    Placement p = PlacementOf(*this);
    int k = direction, i = (k + 1) % 3, j = (k + 2) % 3;
    r = std::abs(radius) * std::max(p.scale[i], p.scale[j]);
    float half = std::abs(height) * 0.5f * p.scale[k];
    float core = std::max(0.0f, half - r);
    glm::vec3 c = Apply(p, center);
    glm::vec3 axis = p.scale[k] > 0.0f ? p.linear[k] / p.scale[k] : glm::vec3(0.0f);
    a = c - axis * core;
    b = c + axis * core;
    Remember(a, b, r);
}

void CapsuleCollider::KeepWorldSegment(const glm::vec3& a, const glm::vec3& b, float r) {
    CheckAxis(*this);
    Remember(a, b, r);
}

void CapsuleCollider::Remember(const glm::vec3& a, const glm::vec3& b, float r) const {
    SegmentCache& cache = m_segment;
    const Transform& t = transform();
    cache.Stamp(t);
    cache.center = center;
    cache.radius = radius;
    cache.height = height;
    cache.direction = direction;
    cache.a = a;
    cache.b = b;
    cache.r = r;
    cache.bounds = {glm::min(a, b) - r, glm::max(a, b) + r};
}

glm::vec3 CapsuleCollider::ClosestPoint(glm::vec3 worldPoint) const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return SphereCollider::ClosestInBall(worldPoint, ClosestOnSegmentWeighted(worldPoint, a, b).point, r);
}

float CapsuleCollider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return glm::length(worldPoint - ClosestOnSegmentWeighted(worldPoint, a, b).point) - r;
}

std::optional<RaycastHit> CapsuleCollider::Raycast(const Ray& rayIn, float maxDistance) const {
    auto ray = Usable(rayIn, maxDistance);
    if (!ray) return std::nullopt;
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    glm::vec3 o = ray->origin, d = ray->direction;
    glm::vec3 nearest = ClosestOnSegmentWeighted(o, a, b).point;
    if (glm::length(o - nearest) < r) return std::nullopt; // starts inside
    // The capsule is the union of two balls and a cylinder; from outside, the first entry
    // into the union is the first entry into any of them.
    float best = kInf;
    glm::vec3 normal(0.0f);
    for (glm::vec3 c : {a, b}) {
        if (auto t = EnterSphere(o, d, c, r); t && *t < best) {
            best = *t;
            normal = o + d * *t - c;
        }
    }
    glm::vec3 ab = b - a;
    float len = glm::length(ab);
    if (len > 0.0f) {
        glm::vec3 u = ab / len;
        glm::vec3 oc = o - a;
        glm::vec3 dPerp = d - u * glm::dot(d, u);
        glm::vec3 ocPerp = oc - u * glm::dot(oc, u);
        float qa = glm::dot(dPerp, dPerp), qb = glm::dot(ocPerp, dPerp), qc = glm::dot(ocPerp, ocPerp) - r * r;
        float disc = qb * qb - qa * qc;
        if (qa > 0.0f && disc >= 0.0f) {
            float t = (-qb - std::sqrt(disc)) / qa;
            float s = glm::dot(oc + d * t, u);
            if (t >= 0.0f && s >= 0.0f && s <= len && t < best) {
                best = t;
                normal = ocPerp + dPerp * t;
            }
        }
    }
    if (!(best <= maxDistance)) return std::nullopt;
    return MakeHit(this, *ray, best, normal);
}

Bounds CapsuleCollider::WorldBounds() const {
    if (const SegmentCache* kept = KeptSegment()) return kept->bounds;
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return m_segment.bounds;
}

glm::vec3 CapsuleCollider::Support(glm::vec3 dir) const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return glm::dot(dir, b - a) >= 0.0f ? b : a;
}

float CapsuleCollider::Margin() const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return r;
}

// --- mesh ---------------------------------------------------------------------------------

/// What a mesh collider queries. A convex one keeps the Qhull hull of its vertices, placed in
/// world space at each pose. A non-convex one keeps its triangles in a tree in the mesh's own
/// frame, built once per mesh: a query maps into that frame and back, so a pose change costs
/// a matrix inverse, not a pass over the triangles. Only a placement too flat to invert
/// (a zero scale) keeps a world-space tree, rebuilt at each such pose.
struct MeshCollider::Prepared {
    std::shared_ptr<Mesh> mesh;
    unsigned meshVersion = 0;
    bool convex = false;
    bool built = false;
    unsigned transformVersion = 0;
    bool placed = false;

    ConvexHull localHull;
    std::vector<float> hullX, hullY, hullZ; // world hull corners, split for a fast support loop
    std::vector<glm::vec4> hullPlanes;      // world planes; empty when the hull is flat in world space
    // The same planes in double, split by component: the trigger step tests each bone's core
    // against all of them every frame.
    std::vector<double> planeX, planeY, planeZ, planeW;

    TriangleBvh localTree; // mesh frame, the mesh's own winding; built with the mesh
    bool localFinite = false;
    TriangleBvh worldTree;                    // flat placements only
    std::vector<std::uint32_t> worldIndices; // their winding, flipped when the placement mirrors
    bool flat = false;                        // the world tree answers at this pose

    // The tree's frame at this pose: world = toWorld · x + origin, x = toTree · (world − origin).
    glm::mat3 toWorld{1.0f};
    glm::mat3 toTree{1.0f};
    glm::vec3 origin{0.0f};
    // Inverse transpose of toWorld: it keeps an outer normal outer, mirrors included, and a
    // ray entering the solid in the mesh's frame enters it in the world, so front faces need
    // no flipping there.
    glm::mat3 normalToWorld{1.0f};

    const TriangleBvh& tree() const { return flat ? worldTree : localTree; }
    bool unturned = true; // toWorld is the identity: the frame only moves (a placed, unturned shape)
    glm::vec3 ToTree(glm::vec3 world) const { return unturned ? world - origin : toTree * (world - origin); }
    glm::vec3 ToTreeDirection(glm::vec3 d) const { return unturned ? d : toTree * d; }
    glm::vec3 ToWorld(glm::vec3 x) const { return unturned ? x + origin : toWorld * x + origin; }

    Bounds bounds;
    bool empty = true;
    /// Why the mesh cannot be used (malformed indices); empty when it can.
    std::string malformed;
    /// Some world vertex is not finite: the collider has no shape at this placement.
    bool outOfRange = false;
};

void MeshCollider::PreparedDeleter::operator()(Prepared* p) const { delete p; }

MeshCollider::MeshCollider() = default;
MeshCollider::MeshCollider(const MeshCollider& other)
    : ComponentOf(other), sharedMesh(other.sharedMesh), convex(other.convex) {}
MeshCollider::~MeshCollider() = default;

void MeshCollider::OnSettingsApplied() {
    if (sharedMesh) return;
    if (auto* filter = gameObject().GetComponent<MeshFilter>()) sharedMesh = filter->sharedMesh;
}

void MeshCollider::OnAttach() { OnSettingsApplied(); }

namespace {

std::string Describe(const MeshCollider& c) { return "MeshCollider on '" + c.gameObject().Path() + "'"; }

/// Why the mesh's indices cannot be used; empty when they can.
std::string MeshFault(const MeshCollider& c, const Mesh& mesh) {
    if (mesh.triangles.size() % 3 != 0) {
        return Describe(c) + ": mesh '" + mesh.name + "' has " + std::to_string(mesh.triangles.size()) +
               " triangle indices, not a multiple of 3";
    }
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        if (mesh.triangles[i] >= mesh.vertices.size()) {
            return Describe(c) + ": mesh '" + mesh.name + "' triangle index " + std::to_string(mesh.triangles[i]) +
                   " at " + std::to_string(i) + " outside " + std::to_string(mesh.vertices.size()) + " vertices";
        }
    }
    return {};
}

bool AllFinite(const std::vector<glm::vec3>& points) {
    return std::all_of(points.begin(), points.end(), [](glm::vec3 v) { return Finite(v); });
}

// Ray directions for the parity test, irregular so that rays from round coordinates do not
// run through the edges and corners of axis-aligned models; the majority of three decides.
const glm::vec3 kParityDirections[3] = {glm::normalize(glm::vec3(0.4172f, 0.7361f, 0.5331f)),
                                        glm::normalize(glm::vec3(-0.6231f, 0.2597f, -0.7378f)),
                                        glm::normalize(glm::vec3(0.1534f, -0.9127f, 0.3786f))};

} // namespace

const MeshCollider::Prepared& MeshCollider::Prepare() const {
    // Every query asks; almost always nothing has changed since the last one.
    if (const Prepared* ready = m_prepared.get(); ready != nullptr && ready->built && ready->placed && sharedMesh &&
                                                   ready->mesh == sharedMesh && ready->meshVersion == sharedMesh->version &&
                                                   ready->convex == convex &&
                                                   ready->transformVersion == transform().version()) {
        return *ready;
    }
    return Update();
}

const MeshCollider::Prepared& MeshCollider::Update() const {
    if (!m_prepared) m_prepared.reset(new Prepared);
    Prepared& p = *m_prepared;
    if (!sharedMesh) {
        p = Prepared{};
        return p;
    }
    const Mesh& mesh = *sharedMesh;
    if (!p.built || p.mesh != sharedMesh || p.meshVersion != mesh.version || p.convex != convex) {
        p = Prepared{};
        p.mesh = sharedMesh;
        p.meshVersion = mesh.version;
        p.convex = convex;
        p.malformed = MeshFault(*this, mesh);
        if (convex && p.malformed.empty()) p.localHull = BuildConvexHull(mesh.vertices);
        if (!convex && p.malformed.empty()) {
            p.localFinite = AllFinite(mesh.vertices);
            if (p.localFinite) p.localTree.Build(mesh.vertices, mesh.triangles);
        }
        p.built = true;
    }
    unsigned version = transform().version();
    if (p.placed && p.transformVersion == version) return p;

    Placement pl = PlacementOf(*this);
    Bounds b{glm::vec3(kInf), glm::vec3(-kInf)};
    // Infinite or NaN world coordinates never reach the hull planes or the tree: at such a
    // placement the collider has no shape (the tree keeps its last finite state for a refit).
    p.outOfRange = false;
    if (!p.malformed.empty()) {
        p.empty = true;
    } else if (convex) {
        const auto& verts = p.localHull.vertices;
        p.hullX.resize(verts.size());
        p.hullY.resize(verts.size());
        p.hullZ.resize(verts.size());
        for (std::size_t i = 0; i < verts.size(); ++i) {
            glm::vec3 w = Apply(pl, verts[i]);
            p.outOfRange = p.outOfRange || !Finite(w);
            p.hullX[i] = w.x;
            p.hullY[i] = w.y;
            p.hullZ[i] = w.z;
            b.min = glm::min(b.min, w);
            b.max = glm::max(b.max, w);
        }
        p.hullPlanes.clear();
        p.planeX.clear();
        p.planeY.clear();
        p.planeZ.clear();
        p.planeW.clear();
        float det = glm::determinant(pl.linear);
        float scale3 = pl.scale.x * pl.scale.y * pl.scale.z;
        if (!p.outOfRange && p.localHull.solid() && std::abs(det) > 1e-9f * scale3 && det != 0.0f) {
            // Planes map with the inverse transpose; dividing by its length keeps them unit.
            glm::mat3 normalMap = glm::transpose(glm::inverse(pl.linear));
            for (glm::vec4 plane : p.localHull.planes) {
                glm::vec3 m = normalMap * glm::vec3(plane);
                float len = glm::length(m);
                if (!(len > 0.0f) || !std::isfinite(len)) continue;
                glm::vec4 world(m / len, (plane.w + glm::dot(m, pl.translation)) / len);
                if (!Finite(glm::vec3(world)) || !std::isfinite(world.w)) continue;
                p.hullPlanes.push_back(world);
                p.planeX.push_back(world.x);
                p.planeY.push_back(world.y);
                p.planeZ.push_back(world.z);
                p.planeW.push_back(world.w);
            }
        }
        p.empty = verts.empty() || p.outOfRange;
    } else {
        const float det = glm::determinant(pl.linear);
        const float scale3 = pl.scale.x * pl.scale.y * pl.scale.z;
        const glm::mat3 inverse = glm::inverse(pl.linear);
        bool invertible = det != 0.0f && std::abs(det) > 1e-9f * scale3 && std::isfinite(det);
        for (int c = 0; c < 3 && invertible; ++c) invertible = Finite(inverse[c]);
        p.outOfRange = !p.localFinite;
        p.flat = !invertible;
        if (!p.outOfRange && !p.flat) {
            p.toWorld = pl.linear;
            p.toTree = inverse;
            p.origin = pl.translation;
            p.normalToWorld = glm::transpose(inverse);
            p.unturned = pl.linear == glm::mat3(1.0f);
            // The box around the placed tree box holds every placed vertex.
            const Bounds lb = p.localTree.bounds();
            glm::mat3 absLinear;
            for (int c = 0; c < 3; ++c) absLinear[c] = glm::abs(pl.linear[c]);
            const glm::vec3 centre = p.ToWorld(0.5f * lb.min + 0.5f * lb.max);
            const glm::vec3 half = absLinear * (0.5f * lb.max - 0.5f * lb.min);
            b = {centre - half, centre + half};
            p.outOfRange = !Finite(b.min) || !Finite(b.max);
        } else if (!p.outOfRange) {
            // Too flat to map back: the placed triangles themselves, in world space.
            std::vector<glm::vec3> positions(mesh.vertices.size());
            for (std::size_t i = 0; i < mesh.vertices.size(); ++i) positions[i] = Apply(pl, mesh.vertices[i]);
            p.outOfRange = !AllFinite(positions);
            if (!p.outOfRange) {
                // A mirroring placement turns counter-clockwise faces clockwise; flip them back
                // so that front faces stay the outer ones.
                p.worldIndices = mesh.triangles;
                if (det < 0.0f) {
                    for (std::size_t t = 0; t + 2 < p.worldIndices.size(); t += 3) {
                        std::swap(p.worldIndices[t + 1], p.worldIndices[t + 2]);
                    }
                }
                p.worldTree.Build(positions, p.worldIndices);
                p.toWorld = p.toTree = p.normalToWorld = glm::mat3(1.0f);
                p.unturned = true;
                p.origin = glm::vec3(0.0f);
                b = p.worldTree.bounds();
            }
        }
        p.empty = p.outOfRange || p.tree().empty();
    }
    if (p.empty) b = {pl.translation, pl.translation};
    p.bounds = b;
    p.transformVersion = version;
    p.placed = true;
    return p;
}

namespace {

glm::dvec3 HullSupport(const std::vector<float>& xs, const std::vector<float>& ys, const std::vector<float>& zs,
                       glm::dvec3 d) {
    std::size_t best = 0;
    double bestDot = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < xs.size(); ++i) {
        double v = xs[i] * d.x + ys[i] * d.y + zs[i] * d.z;
        if (v > bestDot) {
            bestDot = v;
            best = i;
        }
    }
    return {xs[best], ys[best], zs[best]};
}

bool InsidePlanes(const std::vector<glm::vec4>& planes, glm::vec3 p) {
    for (const glm::vec4& pl : planes) {
        if (glm::dot(glm::vec3(pl), p) > pl.w) return false;
    }
    return true;
}

/// Parity is kept by any affine map, so the world directions are mapped into the tree's frame.
bool InsideByParity(const TriangleBvh& tree, const glm::mat3& toTree, glm::vec3 p) {
    int odd = 0;
    for (glm::vec3 d : kParityDirections) odd += tree.CountCrossings(p, toTree * d) % 2;
    return odd >= 2;
}

} // namespace

const MeshCollider::Prepared& MeshCollider::Queryable() const {
    if (!sharedMesh) throw NullReferenceError(Describe(*this) + ": no mesh is set");
    const Prepared& p = Prepare();
    if (!p.malformed.empty()) throw FormatError(p.malformed);
    if (p.outOfRange) {
        throw FormatError(Describe(*this) + ": mesh '" + sharedMesh->name +
                          "' has world vertices that are not finite (a vertex, position or scale beyond the float range)");
    }
    if (p.empty) throw NullReferenceError(Describe(*this) + ": mesh '" + sharedMesh->name + "' is empty");
    return p;
}

glm::vec3 MeshCollider::ClosestPoint(glm::vec3 worldPoint) const {
    const Prepared& p = Queryable();
    if (!Finite(worldPoint)) return worldPoint;
    if (convex) {
        if (!p.hullPlanes.empty() && InsidePlanes(p.hullPlanes, worldPoint)) return worldPoint;
        auto support = [&p](glm::dvec3 d) { return HullSupport(p.hullX, p.hullY, p.hullZ, d); };
        return glm::vec3(GjkClosestPoint(support, glm::dvec3(worldPoint)));
    }
    // A point whose offset overflows in the mesh's frame counts as outside (no ray from it is finite).
    if (InsideByParity(p.tree(), p.toTree, p.ToTree(worldPoint))) return worldPoint;
    auto c = p.flat ? p.worldTree.ClosestPoint(worldPoint) : p.localTree.ClosestPointPlaced(worldPoint, p.toWorld, p.origin);
    return c ? c->point : worldPoint;
}

float MeshCollider::SignedDistanceBelow(glm::vec3 worldPoint, float below) const {
    const Prepared& p = Queryable();
    if (!Finite(worldPoint)) return std::numeric_limits<float>::quiet_NaN();
    // Outside the box around the placed vertices no point is inside, and the box's distance
    // bounds the surface's from below.
    const glm::vec3 out = glm::max(glm::max(p.bounds.min - worldPoint, worldPoint - p.bounds.max), glm::vec3(0.0f));
    const float boxGap = glm::length(out);
    // A placement that only moves the mesh is searched in the mesh's frame, without placing
    // each corner met (the same distances to float rounding of the offset).
    auto nearest = [&](float bound) {
        if (p.flat) return p.worldTree.ClosestPoint(worldPoint, bound);
        if (p.unturned) return p.localTree.ClosestPoint(p.ToTree(worldPoint), bound);
        return p.localTree.ClosestPointPlaced(worldPoint, p.toWorld, p.origin, bound);
    };
    if (boxGap > 0.0f) {
        if (!(boxGap < below)) return boxGap;
        if (convex) return glm::length(worldPoint - ClosestPoint(worldPoint));
        const auto surface = nearest(below);
        return surface ? std::sqrt(surface->distanceSquared) : below;
    }
    if (convex) {
        const glm::vec3 closest = ClosestPoint(worldPoint);
        if (closest != worldPoint) return glm::length(worldPoint - closest);
        // Inside a convex solid the nearest surface point lies on the nearest face plane.
        if (p.hullPlanes.empty()) return 0.0f;
        float depth = -kInf;
        for (const glm::vec4& pl : p.hullPlanes) depth = std::max(depth, glm::dot(glm::vec3(pl), worldPoint) - pl.w);
        return std::min(depth, 0.0f);
    }
    // ClosestPoint's inside test; outside, only a surface nearer than `below` is looked for.
    const bool inside = InsideByParity(p.tree(), p.toTree, p.ToTree(worldPoint));
    const auto surface = nearest(inside ? TriangleBvh::kNoBound : below);
    if (inside) return surface ? -std::sqrt(surface->distanceSquared) : 0.0f;
    return surface ? std::sqrt(surface->distanceSquared) : below;
}

std::optional<RaycastHit> MeshCollider::Raycast(const Ray& rayIn, float maxDistance) const {
    // Scene casts come with unit directions; normalizing them again would only cost time.
    Ray ray = rayIn;
    if (const float d2 = glm::dot(ray.direction, ray.direction);
        !(std::abs(d2 - 1.0f) <= 4.0f * std::numeric_limits<float>::epsilon()) || !Finite(ray.origin) ||
        !(maxDistance >= 0.0f)) {
        auto usable = Usable(rayIn, maxDistance);
        if (!usable) return std::nullopt;
        ray = *usable;
    }
    if (!sharedMesh) return std::nullopt;
    const Prepared& p = Prepare();
    if (!p.malformed.empty()) throw FormatError(p.malformed);
    if (p.empty) return std::nullopt;
    if (!convex) {
        // Back faces (clockwise seen from the ray) are passed through: a ray leaving the solid
        // gives no hit there, and the nearest front face is where it enters.
        // Affine maps keep the ray's parameter, so t in the tree's frame is the world distance.
        auto hit = p.tree().RaycastFront(p.ToTree(ray.origin), p.ToTreeDirection(ray.direction), maxDistance);
        if (!hit) return std::nullopt;
        glm::vec3 normal = hit->normal; // unit already when the frame only moves
        if (!p.unturned) {
            normal = p.normalToWorld * normal;
            const float len = glm::length(normal);
            normal = len > 0.0f && std::isfinite(len) ? normal / len : -ray.direction;
            if (glm::dot(normal, ray.direction) > 0.0f) normal = -normal;
        }
        return RaycastHit{const_cast<MeshCollider*>(this), ray.origin + ray.direction * hit->t, normal, hit->t};
    }
    // Convex hull: clip the ray by every face plane; a flat hull has no volume to enter.
    if (p.hullPlanes.empty()) return std::nullopt;
    float enter = -kInf, exit = kInf;
    glm::vec3 normal(0.0f);
    for (const glm::vec4& pl : p.hullPlanes) {
        glm::vec3 n(pl);
        float dist = glm::dot(n, ray.origin) - pl.w;
        float denom = glm::dot(n, ray.direction);
        if (denom == 0.0f) {
            if (dist > 0.0f) return std::nullopt;
            continue;
        }
        float t = -dist / denom;
        if (denom < 0.0f) {
            if (t > enter) {
                enter = t;
                normal = n;
            }
        } else {
            exit = std::min(exit, t);
        }
    }
    constexpr float kGrazeSlack = 1e-6f;
    if (!(enter >= 0.0f) || !(enter <= exit + kGrazeSlack) || !(enter <= maxDistance)) return std::nullopt;
    return MakeHit(this, ray, enter, normal);
}

bool MeshCollider::HasShape() const { return sharedMesh && !Prepare().empty; }

std::optional<bool> MeshCollider::SurelyMeetsSegment(glm::vec3 a, glm::vec3 b, float r) const {
    if (!convex || !sharedMesh) return std::nullopt;
    const Prepared& p = Prepare();
    if (p.empty || p.hullPlanes.empty() || !Finite(a) || !Finite(b) || !std::isfinite(r)) return std::nullopt;
    // Planes and corners of the hull agree only to float rounding of the largest coordinate in
    // play: every sure answer clears them by more (as BoxCollider::SurelyContains does).
    auto largest = [](glm::vec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); };
    const double scale = 1.0 + std::max({largest(a), largest(b), largest(p.bounds.min), largest(p.bounds.max)});
    const double slack = 1e-4 * scale;
    const double beyond = double(r) + Physics::kTouchTolerance + slack;
    // Clip the segment to the hull shrunk by the slack (Cyrus-Beck); what is left lies inside.
    // A face with the whole segment beyond it separates; a face no point clears leaves only
    // GJK to answer. Neither depends on the order of the faces, so the loop keeps no branch
    // per face (the side a bone lies on is hard to predict).
    const std::size_t n = p.planeX.size();
    const double* nx = p.planeX.data();
    const double* ny = p.planeY.data();
    const double* nz = p.planeZ.data();
    const double* nw = p.planeW.data();
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    // As glm::dot sums: (x + y) + z.
    auto clears = [&](std::size_t i, double x, double y, double z) {
        return (nx[i] * x + ny[i] * y) + nz[i] * z - nw[i] <= -slack;
    };
    // Most bones of a touching hand have an end inside: then no face separates or blocks, and
    // the clipped segment keeps that end, so the answer is true without clipping.
    for (const bool atA : {true, false}) {
        std::size_t i = 0;
        while (i < n && (atA ? clears(i, ax, ay, az) : clears(i, bx, by, bz))) ++i;
        if (i == n) return true;
    }
    bool separated = false, blocked = false;
    double enter = 0.0, exit = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double f0 = (nx[i] * ax + ny[i] * ay) + nz[i] * az - nw[i];
        const double f1 = (nx[i] * bx + ny[i] * by) + nz[i] * bz - nw[i];
        separated |= (f0 > beyond) & (f1 > beyond);
        const bool out0 = f0 > -slack, out1 = f1 > -slack;
        blocked |= out0 & out1;
        const bool entering = out0 & !out1, leaving = !out0 & out1;
        // Where the ends lie on two sides of the shrunk face, f0 != f1.
        const double t = (f0 + slack) / ((entering | leaving) ? f0 - f1 : 1.0);
        enter = entering ? std::max(enter, t) : enter;
        exit = leaving ? std::min(exit, t) : exit;
    }
    if (separated) return false;
    if (!blocked && enter <= exit) return true;
    return std::nullopt;
}

Bounds MeshCollider::WorldBounds() const {
    if (!sharedMesh) {
        glm::vec3 at = transform().position();
        return {at, at};
    }
    return Prepare().bounds;
}

glm::vec3 MeshCollider::Support(glm::vec3 direction) const {
    if (!sharedMesh) return transform().position();
    const Prepared& p = Prepare();
    if (p.empty) return p.bounds.min;
    if (convex) return glm::vec3(HullSupport(p.hullX, p.hullY, p.hullZ, glm::dvec3(direction)));
    // Non-convex: the support of all vertices, that is of their hull; toWorldᵀ carries the
    // direction into the mesh's frame.
    const glm::vec3 local = glm::transpose(p.toWorld) * direction;
    const std::vector<glm::vec3>& vertices = p.mesh->vertices;
    glm::vec3 best = vertices.front();
    float bestDot = -kInf;
    const bool flat = p.flat;
    const Placement pl = PlacementOf(*this);
    for (glm::vec3 v : vertices) {
        float d = flat ? glm::dot(Apply(pl, v), direction) : glm::dot(v, local);
        if (d > bestDot) {
            bestDot = d;
            best = v;
        }
    }
    return flat ? Apply(pl, best) : p.ToWorld(best);
}

bool MeshCollider::OverlapsConvex(const Collider& other) const {
    if (convex) return Physics::Overlap(*this, other);
    if (!other.IsConvex() || !other.HasShape() || !HasShape()) return false;
    const Prepared& p = Prepare();
    const auto kTouch = static_cast<float>(Physics::kTouchTolerance);
    Bounds ob = other.WorldBounds();
    ob.min -= kTouch;
    ob.max += kTouch;
    double margin = other.Margin();
    auto otherSupport = [&other](glm::dvec3 d) { return glm::dvec3(other.Support(glm::vec3(d))); };
    const Bounds worldBox = ob;
    // The world box into the tree's frame: the box around its mapped corners.
    {
        glm::mat3 absToTree;
        for (int c = 0; c < 3; ++c) absToTree[c] = glm::abs(p.toTree[c]);
        const glm::vec3 centre = p.ToTree(0.5f * ob.min + 0.5f * ob.max);
        glm::vec3 half = absToTree * (0.5f * ob.max - 0.5f * ob.min);
        half += (glm::abs(centre) + half) * (16.0f * std::numeric_limits<float>::epsilon());
        ob = {centre - half, centre + half};
    }
    bool touches = p.tree().AnyInBox(ob, [&](glm::vec3 la, glm::vec3 lb, glm::vec3 lc) {
        const glm::vec3 a = p.ToWorld(la), b = p.ToWorld(lb), c = p.ToWorld(lc);
        // The mapped box is looser than the world one: the triangle's own box decides.
        const glm::vec3 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
        if (glm::any(glm::greaterThan(lo, worldBox.max)) || glm::any(glm::lessThan(hi, worldBox.min))) return false;
        auto triSupport = [a, b, c](glm::dvec3 d) {
            double da = glm::dot(d, glm::dvec3(a)), db = glm::dot(d, glm::dvec3(b)), dc = glm::dot(d, glm::dvec3(c));
            return glm::dvec3(da >= db && da >= dc ? a : (db >= dc ? b : c));
        };
        GjkResult r = GjkDistance(triSupport, otherSupport, glm::dvec3(other.WorldBounds().center() - a));
        return r.overlap || r.distance - margin <= kTouch;
    });
    if (touches) return true;
    // No surface contact: one solid may hold the other whole.
    glm::vec3 core = other.Support(glm::vec3(1.0f, 0.0f, 0.0f));
    const Bounds& mb = p.bounds;
    bool inBounds = glm::all(glm::greaterThanEqual(core, mb.min)) && glm::all(glm::lessThanEqual(core, mb.max));
    if (inBounds && InsideByParity(p.tree(), p.toTree, p.ToTree(core))) return true;
    glm::vec3 v = Apply(PlacementOf(*this), p.mesh->vertices.at(p.mesh->triangles.at(0)));
    return other.ClosestPoint(v) == v;
}

} // namespace sonotouch
