#pragma once
// A mesh collider's world triangles as an Embree scene, the peer our ray casts are timed
// against. Benchmarks only.
#ifdef SONOTOUCH_BENCH_EMBREE

#include "platform/scene/GameObject.h"
#include "platform/scene/MeshCollider.h"

#include <embree3/rtcore.h>

#include <glm/glm.hpp>

#include <optional>

namespace sonotouch::bench {

class EmbreeMesh {
public:
    /// With `frontOnly`, a filter drops hits on faces seen from behind, so that the nearest hit
    /// is where the ray enters the solid, as our mesh collider reports.
    EmbreeMesh(const MeshCollider& c, bool frontOnly) {
        const Mesh& mesh = *c.sharedMesh;
        glm::mat4 m = c.transform().localToWorldMatrix();
        m_device = rtcNewDevice(nullptr);
        m_scene = rtcNewScene(m_device);
        RTCGeometry geom = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                              3 * sizeof(float), mesh.vertices.size()));
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            glm::vec3 w = glm::vec3(m * glm::vec4(mesh.vertices[i], 1.0f));
            v[3 * i] = w.x;
            v[3 * i + 1] = w.y;
            v[3 * i + 2] = w.z;
        }
        auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                   3 * sizeof(unsigned), mesh.triangleCount()));
        for (std::size_t i = 0; i < mesh.triangles.size(); ++i) idx[i] = mesh.triangles[i];
        if (frontOnly) rtcSetGeometryIntersectFilterFunction(geom, &RejectBackFaces);
        rtcCommitGeometry(geom);
        rtcAttachGeometry(m_scene, geom);
        rtcReleaseGeometry(geom);
        rtcCommitScene(m_scene);
        rtcInitIntersectContext(&m_context);
    }
    EmbreeMesh(const EmbreeMesh&) = delete;
    EmbreeMesh& operator=(const EmbreeMesh&) = delete;
    ~EmbreeMesh() {
        rtcReleaseScene(m_scene);
        rtcReleaseDevice(m_device);
    }

    /// Distance of the nearest hit within [0, tMax], if any.
    std::optional<float> Intersect(glm::vec3 origin, glm::vec3 direction, float tMax) {
        RTCRayHit rh{};
        rh.ray.org_x = origin.x;
        rh.ray.org_y = origin.y;
        rh.ray.org_z = origin.z;
        rh.ray.dir_x = direction.x;
        rh.ray.dir_y = direction.y;
        rh.ray.dir_z = direction.z;
        rh.ray.tnear = 0.0f;
        rh.ray.tfar = tMax;
        rh.ray.mask = ~0u;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(m_scene, &m_context, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return std::nullopt;
        return rh.ray.tfar;
    }

private:
    // Embree's geometric normal is the counter-clockwise one, (v1 - v0) x (v2 - v0).
    static void RejectBackFaces(const RTCFilterFunctionNArguments* args) {
        for (unsigned i = 0; i < args->N; ++i) {
            if (args->valid[i] != -1) continue;
            float d = RTCRayN_dir_x(args->ray, args->N, i) * RTCHitN_Ng_x(args->hit, args->N, i) +
                      RTCRayN_dir_y(args->ray, args->N, i) * RTCHitN_Ng_y(args->hit, args->N, i) +
                      RTCRayN_dir_z(args->ray, args->N, i) * RTCHitN_Ng_z(args->hit, args->N, i);
            if (!(d < 0.0f)) args->valid[i] = 0;
        }
    }

    RTCDevice m_device = nullptr;
    RTCScene m_scene = nullptr;
    RTCIntersectContext m_context{};
};

} // namespace sonotouch::bench

#endif
