/*
 * Builds, copies and searches the object tree, and keeps the scene's variables and component list.
 * A root is owned by the scene and a child by its parent, so both creation paths end in
 * CreateObject, which picks the owning list. Instantiate fills a new object from an existing one
 * recursively, then places it. Lookups walk the tree depth-first from the roots, so the first
 * match in scene order wins.
 */
#include "platform/scene/Scene.h"

#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/SphereCollider.h"

#include <stdexcept>

namespace sonotouch {

// Physics only stores the scene's address here, so it may be built before the members declared
// after it.
Scene::Scene() : m_physics(*this) {}
Scene::~Scene() = default;

GameObject& Scene::CreateObject(std::string objectName, GameObject* parent) {
    auto object = std::make_unique<GameObject>(*this, std::move(objectName));
    // Taken before the move: the unique_ptr changes hands but the object keeps its heap address,
    // so the reference stays valid.
    GameObject& ref = *object;
    if (parent != nullptr) {
        if (&parent->scene() != this) throw std::logic_error("Scene::CreateObject(): parent of another scene");
        object->m_parent = parent;
        parent->m_children.push_back(std::move(object));
    } else {
        m_roots.push_back(std::move(object));
    }
    return ref;
}

GameObject& Scene::CreatePrimitive(PrimitiveType type) {
    GameObject& o = CreateObject(PrimitiveName(type));
    auto& filter = o.AddComponent<MeshFilter>();
    // Set before the collider is chosen, since the cylinder case below reads the mesh back from
    // the filter.
    filter.sharedMesh = Mesh::Primitive(type);
    o.AddComponent<Renderer>();
    switch (type) {
    case PrimitiveType::Cube: o.AddComponent<BoxCollider>(); break;
    case PrimitiveType::Sphere: o.AddComponent<SphereCollider>(); break;
    case PrimitiveType::Capsule: o.AddComponent<CapsuleCollider>(); break;
    case PrimitiveType::Cylinder: {
        // A cylinder gets a convex mesh collider of its own mesh.
        auto& mc = o.AddComponent<MeshCollider>();
        mc.sharedMesh = filter.sharedMesh;
        mc.convex = true;
        break;
    }
    }
    return o;
}

namespace {

// Copies one object's own state, then its components, then recurses into new children, so the tree
// keeps its shape and sibling order.
void CopyInto(const GameObject& from, GameObject& to) {
    to.SetActive(from.activeSelf());
    to.layer = from.layer;
    to.transform().SetLocal(from.transform().localPosition(), from.transform().localRotation(),
                            from.transform().localScale());
    for (const auto& c : from.components()) to.AddComponent(c->Clone());
    for (const auto& child : from.children()) CopyInto(*child, to.AddChild(child->name()));
}

} // namespace

GameObject& Scene::Instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation, GameObject* parent) {
    GameObject& copy = CreateObject(original.name() + "(Clone)", parent);
    CopyInto(original, copy);
    // The world pose comes last because CopyInto has written the original's local pose; the local
    // scale stays as copied.
    copy.transform().SetPosition(position);
    copy.transform().SetRotation(rotation);
    return copy;
}

namespace {

GameObject* FindByPath(const std::vector<std::unique_ptr<GameObject>>& level, std::string_view path) {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (const auto& o : level) {
        if (o->name() != head) continue;
        if (slash == std::string_view::npos) return o.get();
        // A failed branch does not end the search: for "A/B" with two roots named A, where only
        // the second has a child B, the loop moves on and finds it.
        if (GameObject* found = FindByPath(o->children(), path.substr(slash + 1))) return found;
    }
    return nullptr;
}

GameObject* FindByName(const std::vector<std::unique_ptr<GameObject>>& level, std::string_view name) {
    for (const auto& o : level) {
        // Skips the whole subtree, so a match found from the roots has only active ancestors.
        if (!o->activeSelf()) continue;
        if (o->name() == name) return o.get();
        if (GameObject* found = FindByName(o->children(), name)) return found;
    }
    return nullptr;
}

void Visit(const std::vector<std::unique_ptr<GameObject>>& level, const std::function<void(GameObject&)>& fn) {
    // Indexes and rereads the size on each pass, so `fn` may append objects to this level; they
    // are visited too.
    for (size_t i = 0; i < level.size(); ++i) {
        GameObject& o = *level[i];
        fn(o);
        Visit(o.children(), fn);
    }
}

} // namespace

GameObject* Scene::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
        GameObject* o = FindByPath(m_roots, nameOrPath);
        // Only the first object matching the path is considered; if it is inactive, the result is
        // null.
        return o != nullptr && o->activeInHierarchy() ? o : nullptr;
    }
    return FindByName(m_roots, nameOrPath);
}

GameObject* Scene::FindPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return FindByPath(m_roots, path);
}

void Scene::ForEachObject(const std::function<void(GameObject&)>& fn) const { Visit(m_roots, fn); }

FloatVariable& Scene::AddVariable(const std::string& variableName, float value) {
    if (Variable(variableName) != nullptr) throw std::logic_error("Scene::AddVariable(): duplicate " + variableName);
    // Held by pointer so that returned references survive growth of the vector.
    m_variables.push_back(std::make_unique<FloatVariable>(FloatVariable{variableName, value}));
    return *m_variables.back();
}

FloatVariable* Scene::Variable(std::string_view variableName) const {
    for (const auto& v : m_variables) {
        if (v->name == variableName) return v.get();
    }
    return nullptr;
}

// Appending keeps creation order, and the growing count tells Physics to collect its colliders
// again.
void Scene::OnComponentAdded(Component& c) { m_components.push_back(&c); }

} // namespace sonotouch
