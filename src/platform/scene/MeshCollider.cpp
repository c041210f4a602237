#include "platform/scene/MeshCollider.h"

#include "platform/base/Errors.h"
#include "platform/physics/ConvexHull.h"
#include "platform/physics/Gjk.h"
#include "platform/physics/TriangleBvh.h"
#include "platform/scene/ColliderQueries.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

using namespace collider_queries;

void MeshCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("mesh", sharedMesh);
    v.Field("convex", convex);
}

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

    /// Starts over for a new mesh, its version or kind: checks it, builds the hull or the tree.
    void Rebuild(const std::shared_ptr<Mesh>& newMesh, bool isConvex, std::string fault);
    /// The hull's corners and planes at this placement; widens b by the corners.
    void PlaceHull(const Placement& pl, Bounds& b);
    /// The tree's frame at this placement: the mesh frame, or a world tree when too flat to invert.
    void PlaceTree(const Placement& pl, const Mesh& m, Bounds& b);
    void PlaceMeshFrame(const Placement& pl, const glm::mat3& inverse, Bounds& b);
    void PlaceWorldTree(const Placement& pl, const Mesh& m, float det, Bounds& b);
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
        p.Rebuild(sharedMesh, convex, MeshFault(*this, mesh));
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
        p.PlaceHull(pl, b);
    } else {
        p.PlaceTree(pl, mesh, b);
    }
    if (p.empty) b = {pl.translation, pl.translation};
    p.bounds = b;
    p.transformVersion = version;
    p.placed = true;
    return p;
}

void MeshCollider::Prepared::Rebuild(const std::shared_ptr<Mesh>& newMesh, bool isConvex, std::string fault) {
    const Mesh& m = *newMesh;
    *this = Prepared{};
    mesh = newMesh;
    meshVersion = m.version;
    convex = isConvex;
    malformed = std::move(fault);
    if (convex && malformed.empty()) localHull = BuildConvexHull(m.vertices);
    if (!convex && malformed.empty()) {
        localFinite = AllFinite(m.vertices);
        // A cached copy's tree saves the build, most of a large mesh's start.
        const bool adopted = localFinite && m.tree && m.tree->meshVersion == m.version &&
                             localTree.Adopt(m.tree->words, m.vertices, m.triangles);
        if (localFinite && !adopted) localTree.Build(m.vertices, m.triangles);
    }
    built = true;
}

void MeshCollider::Prepared::PlaceHull(const Placement& pl, Bounds& b) {
    const auto& verts = localHull.vertices;
    hullX.resize(verts.size());
    hullY.resize(verts.size());
    hullZ.resize(verts.size());
    for (std::size_t i = 0; i < verts.size(); ++i) {
        glm::vec3 w = Apply(pl, verts[i]);
        outOfRange = outOfRange || !Finite(w);
        hullX[i] = w.x;
        hullY[i] = w.y;
        hullZ[i] = w.z;
        b.min = glm::min(b.min, w);
        b.max = glm::max(b.max, w);
    }
    hullPlanes.clear();
    planeX.clear();
    planeY.clear();
    planeZ.clear();
    planeW.clear();
    float det = glm::determinant(pl.linear);
    float scale3 = pl.scale.x * pl.scale.y * pl.scale.z;
    if (!outOfRange && localHull.solid() && std::abs(det) > 1e-9f * scale3 && det != 0.0f) {
        // Planes map with the inverse transpose; dividing by its length keeps them unit.
        glm::mat3 normalMap = glm::transpose(glm::inverse(pl.linear));
        for (glm::vec4 plane : localHull.planes) {
            glm::vec3 m = normalMap * glm::vec3(plane);
            float len = glm::length(m);
            if (!(len > 0.0f) || !std::isfinite(len)) continue;
            glm::vec4 world(m / len, (plane.w + glm::dot(m, pl.translation)) / len);
            if (!Finite(glm::vec3(world)) || !std::isfinite(world.w)) continue;
            hullPlanes.push_back(world);
            planeX.push_back(world.x);
            planeY.push_back(world.y);
            planeZ.push_back(world.z);
            planeW.push_back(world.w);
        }
    }
    empty = verts.empty() || outOfRange;
}

void MeshCollider::Prepared::PlaceTree(const Placement& pl, const Mesh& m, Bounds& b) {
    const float det = glm::determinant(pl.linear);
    const float scale3 = pl.scale.x * pl.scale.y * pl.scale.z;
    const glm::mat3 inverse = glm::inverse(pl.linear);
    bool invertible = det != 0.0f && std::abs(det) > 1e-9f * scale3 && std::isfinite(det);
    for (int c = 0; c < 3 && invertible; ++c) invertible = Finite(inverse[c]);
    outOfRange = !localFinite;
    flat = !invertible;
    if (!outOfRange && !flat) {
        PlaceMeshFrame(pl, inverse, b);
    } else if (!outOfRange) {
        PlaceWorldTree(pl, m, det, b);
    }
    empty = outOfRange || tree().empty();
}

void MeshCollider::Prepared::PlaceMeshFrame(const Placement& pl, const glm::mat3& inverse, Bounds& b) {
    toWorld = pl.linear;
    toTree = inverse;
    origin = pl.translation;
    normalToWorld = glm::transpose(inverse);
    unturned = pl.linear == glm::mat3(1.0f);
    // The box around the placed tree box holds every placed vertex.
    const Bounds lb = localTree.bounds();
    glm::mat3 absLinear;
    for (int c = 0; c < 3; ++c) absLinear[c] = glm::abs(pl.linear[c]);
    const glm::vec3 centre = ToWorld(0.5f * lb.min + 0.5f * lb.max);
    const glm::vec3 half = absLinear * (0.5f * lb.max - 0.5f * lb.min);
    b = {centre - half, centre + half};
    outOfRange = !Finite(b.min) || !Finite(b.max);
}

void MeshCollider::Prepared::PlaceWorldTree(const Placement& pl, const Mesh& m, float det, Bounds& b) {
    // Too flat to map back: the placed triangles themselves, in world space.
    std::vector<glm::vec3> positions(m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) positions[i] = Apply(pl, m.vertices[i]);
    outOfRange = !AllFinite(positions);
    if (outOfRange) return;
    // A mirroring placement turns counter-clockwise faces clockwise; flip them back
    // so that front faces stay the outer ones.
    worldIndices = m.triangles;
    if (det < 0.0f) {
        for (std::size_t t = 0; t + 2 < worldIndices.size(); t += 3) {
            std::swap(worldIndices[t + 1], worldIndices[t + 2]);
        }
    }
    worldTree.Build(positions, worldIndices);
    toWorld = toTree = normalToWorld = glm::mat3(1.0f);
    unturned = true;
    origin = glm::vec3(0.0f);
    b = worldTree.bounds();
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

float MeshCollider::KnownSideDistanceBelow(glm::vec3 worldPoint, bool inside, float below) const {
    if (convex) return SignedDistanceBelow(worldPoint, below);
    const Prepared& p = Queryable();
    if (!Finite(worldPoint)) return std::numeric_limits<float>::quiet_NaN();
    // As SignedDistanceBelow finds a point outside or inside.
    const glm::vec3 out = glm::max(glm::max(p.bounds.min - worldPoint, worldPoint - p.bounds.max), glm::vec3(0.0f));
    const float boxGap = glm::length(out);
    if (boxGap > 0.0f && (inside || !(boxGap < below))) return SignedDistanceBelow(worldPoint, below);
    auto nearest = [&](float bound) {
        if (p.flat) return p.worldTree.ClosestPoint(worldPoint, bound);
        if (p.unturned) return p.localTree.ClosestPoint(p.ToTree(worldPoint), bound);
        return p.localTree.ClosestPointPlaced(worldPoint, p.toWorld, p.origin, bound);
    };
    if (!inside) {
        const auto surface = nearest(below);
        return surface ? std::sqrt(surface->distanceSquared) : below;
    }
    auto surface = nearest(below);
    if (!surface) surface = nearest(TriangleBvh::kNoBound); // the bound was short
    return surface ? -std::sqrt(surface->distanceSquared) : 0.0f;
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
