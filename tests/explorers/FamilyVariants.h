#pragma once

// What the family tests share: their cases are the family's members plus every shipped scene
// that gives a member other numbers (a variant), found by reading the scenes; each member's
// expectations come from the test's own table, and a missing row says which table to fill.

#include "ShippedRun.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "runtime/scene/SceneLoader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch::test {

/// One case of a family test: a member as the code makes it, or a shipped variant of it.
struct FamilyCase {
    std::string name;   // the test's name: the member's, or "scenes/" and the variant scene's
    std::string member; // the component type
    std::string scene;  // a variant's scene below scenes/ without ".json"; empty for the member
    nlohmann::json settings = nlohmann::json::object(); // the numbers the variant gives the member
};

inline void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

/// A gtest name from a case name (letters and digits only).
inline std::string TestName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

namespace detail {

/// A number, or a list of numbers (a point): the numbers of a member's laws and checks. A
/// scene's other settings wire the member into it (files, shared values, labels, flags,
/// preset corners) and make no variant.
inline bool IsNumberSetting(const nlohmann::json& value) {
    if (value.is_number()) return true;
    if (!value.is_array() || value.empty()) return false;
    for (const auto& v : value) {
        if (!v.is_number()) return false;
    }
    return true;
}

/// The number settings the file gives a component of type `member`: components listed with
/// their "type", and override entries addressed by the type's name.
inline void CollectSettings(const nlohmann::json& j, const std::string& member, nlohmann::json& out) {
    auto take = [&](const nlohmann::json& settings) {
        for (const auto& [key, value] : settings.items()) {
            if (key != "type" && IsNumberSetting(value)) out[key] = value;
        }
    };
    if (j.is_object()) {
        if (j.value("type", "") == member) take(j);
        if (j.contains("components") && j["components"].is_object() && j["components"].contains(member)) {
            take(j["components"][member]);
        }
        for (const auto& [key, value] : j.items()) CollectSettings(value, member, out);
    } else if (j.is_array()) {
        for (const auto& value : j) CollectSettings(value, member, out);
    }
}

} // namespace detail

/// The members, then each shipped scene (conditions and examples) that gives one of them
/// numbers of its own (a variant), in scene order.
inline std::vector<FamilyCase> FamilyCases(std::span<const std::string> members) {
    std::vector<FamilyCase> cases;
    for (const std::string& m : members) cases.push_back({m, m, "", nlohmann::json::object()});
    const std::filesystem::path root = std::filesystem::path(SONOTOUCH_SOURCE_DIR) / "scenes";
    for (const std::string& scene : ShippedScenes()) {
        std::ifstream in(root / (scene + ".json"));
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_discarded()) continue; // the scene tests report a malformed scene
        for (const std::string& m : members) {
            nlohmann::json settings = nlohmann::json::object();
            detail::CollectSettings(j, m, settings);
            if (!settings.empty()) cases.push_back({"scenes/" + scene, m, scene, settings});
        }
    }
    return cases;
}

/// The member of a case as a component to add: a variant's is read from its scene file by the
/// scene loader (so it carries exactly the settings the scene gives), `loaded` keeping that
/// scene alive for what its settings point at.
inline std::unique_ptr<Component> MakeMember(const FamilyCase& c, const ComponentRegistry& registry,
                                             LoadedScene& loaded) {
    if (c.scene.empty()) return registry.Create(c.member);
    const std::filesystem::path path = std::filesystem::path(SONOTOUCH_SOURCE_DIR) / "scenes" / (c.scene + ".json");
    loaded = LoadSceneFile(path.string(), DefaultRegistry(), nullptr);
    std::unique_ptr<Component> found;
    loaded.scene->ForEachObject([&](GameObject& o) {
        for (const auto& component : o.components()) {
            if (!found && component->TypeName() == c.member) found = component->Clone();
        }
    });
    EXPECT_NE(found, nullptr) << c.scene << " has no " << c.member;
    return found;
}

/// `file` below the source folder, as a reader finds it.
inline std::string SourcePath(const char* file) {
    const std::string f = file, root = std::string(SONOTOUCH_SOURCE_DIR) + "/";
    return f.rfind(root, 0) == 0 ? f.substr(root.size()) : f;
}

/// The test's own expectation for a member into `out`, or a failure that names the table to
/// fill: ASSERT_TRUE(FindExpectation(...)).
template <class Expect>
::testing::AssertionResult FindExpectation(const std::map<std::string, Expect>& table, const std::string& member,
                                           const char* tableName, const char* file, Expect& out) {
    const auto it = table.find(member);
    if (it != table.end()) {
        out = it->second;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no expectation for the member " << member << ": add its row to "
                                         << tableName << " in " << SourcePath(file)
                                         << ", written from the member's description (docs/conditions.md), not "
                                            "from the code's table";
}

/// A setting a variant gives that the family test has no expectation for.
inline void UnknownVariantSetting(const FamilyCase& c, const std::string& key, const char* function,
                                  const char* file) {
    ADD_FAILURE() << c.scene << " gives " << c.member << " the setting \"" << key
                  << "\", which the family test does not follow: teach " << function << " in " << SourcePath(file)
                  << " what it changes, or test it beside the member's own rules";
}

} // namespace sonotouch::test
