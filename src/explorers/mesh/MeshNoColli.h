#pragma once

#include "core/SceneBinding.h"
#include "core/SceneNames.h"
#include "explorers/common/Explorer.h"
#include "geometry/VertexIndex.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Ref.h"
#include "platform/scene/TextLabel.h"

#include <array>
#include <vector>

namespace sonotouch {

/// How a member measures a hand none of whose fingertips is inside.
enum class NoColliOutside {
    NearestVertex, ///< smallest fingertip distance to the shape's mesh vertices
    Fixed,         ///< a fixed distance
};

/// One row of the family's member table: what a member changes of Mesh_nocolli_g3, and the
/// numbers its settings start from (`fixedDistance`, `contactDistance`, `shapePosition`). A
/// row names only what differs.
struct MeshNoColliMember {
    const char* name = "";
    NoColliOutside outside = NoColliOutside::NearestVertex;
    float fixedDistance = 0.0f; // metres, for NoColliOutside::Fixed
    double contact = 0.0001;    // touching while the hand distance is not greater (double compare)
    const char* nohand[2] = {names::kNohandLeft, names::kNohandRight};         // bound, never played
    const char* edge[2] = {names::kEdgeLeft0529, names::kEdgeRight0529};       // bound, never played
    const char* corner[2] = {names::kCornerLeft0529, names::kCornerRight0529}; // bound, never played
    bool highScore = false; // writes the HighScore label once at scene start
    glm::vec3 position{0.0f, 1.0f, 0.4f}; // where scene start puts the shape object, world metres
};

inline constexpr MeshNoColliMember kMeshNoColliMembers[] = {
    {.name = "Mesh_nocolli_g3"},
    {.name = "Mesh_nocolli",
     .outside = NoColliOutside::Fixed,
     .fixedDistance = 0.4f,
     .contact = 0.01,
     .nohand = {names::kHandLeft, names::kHandRight},
     .edge = {names::kEdgeLeft1, names::kEdgeRight1},
     .corner = {names::kCornerLeft1, names::kCornerRight1},
     .highScore = true},
};

/// The ray-parity explorer: every frame, per confidently tracked hand, each fingertip is tested
/// inside the shape's own collider by ray parity (no trigger events); a fingertip inside gives
/// the touch sound, otherwise the guidance sound follows the member's outside distance. The
/// trial timer runs on the space bar. Each member is its own component over this one
/// implementation, its differences in its row of kMeshNoColliMembers. Main thread only.
class MeshNoColli : public Explorer {
public:
    static constexpr float kStartDistance = 100000.0f;
    static constexpr float kTouchVolume = 0.75f;

    virtual const MeshNoColliMember& member() const = 0;

    void Start() override;
    void Update() override;
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// Distance of a fingertip that is outside, by the member's rule.
    float OutsideDistance(glm::vec3 p);

    // Settings.
    Ref<TextLabel> HighScore{"HighScore"};
    // The numbers of the member's laws and checks, from its row unless the scene gives others.
    glm::vec3 shapePosition{0.0f};
    float fixedDistance = 0.0f;    // the Fixed members' outside distance, metres
    double contactDistance = 0.0;  // touching at or below, metres (compared in double)
    float touchVolume = kTouchVolume;

    // State.
    Ref<Collider> m_collider{"m_collider"};
    AudioPair audio_guide;
    AudioPair audio_nohand;
    AudioPair audio_trigger;
    AudioPair audio_edge;
    AudioPair audio_corner;
    std::vector<int> bones_exploring;
    HandPair<float> disToShape{kStartDistance, kStartDistance};
    HandPair<int> guide_on{1, 1};
    bool record_time = false;
    float starttime = 0.0f;
    float deltatime = 0.0f;

private:
    void HandStep(HandSide h);
    MeshVertexIndex m_vertices; // the shape's vertices, indexed once per mesh
};

/// Gives a member its row and its copy.
template <class Derived>
class MeshNoColliOf : public ComponentOf<Derived, MeshNoColli> {
public:
    MeshNoColliOf() {
        const MeshNoColliMember& row = member();
        this->shapePosition = row.position;
        this->fixedDistance = row.fixedDistance;
        this->contactDistance = row.contact;
    }
    const MeshNoColliMember& member() const override { return kMeshNoColliMembers[Derived::kRow]; }
};

#define SONOTOUCH_MESH_NOCOLLI_MEMBER(Name, Row)                                \
    class Name : public MeshNoColliOf<Name> {                                   \
    public:                                                                     \
        static constexpr int kRow = Row;                                        \
        static constexpr const char* kTypeName = kMeshNoColliMembers[Row].name; \
    };

SONOTOUCH_MESH_NOCOLLI_MEMBER(Mesh_nocolli_g3, 0)
SONOTOUCH_MESH_NOCOLLI_MEMBER(Mesh_nocolli, 1)

#undef SONOTOUCH_MESH_NOCOLLI_MEMBER

} // namespace sonotouch
