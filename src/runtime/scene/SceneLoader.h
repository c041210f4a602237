#pragma once

#include "platform/scene/Scene.h"

#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

class AudioMixer;
class ComponentRegistry;

/// A scene read from its file, not yet started.
struct LoadedScene {
    std::unique_ptr<Scene> scene;
    std::string path;
    /// The scene's default motion file, resolved against the scene file; empty when none.
    std::string motionPath;
    /// Where the scene names it ("scenes/x.json: /motion"), for LoadMotion's messages.
    std::string motionOrigin;
    /// The root file's one-line "description"; empty when none.
    std::string description;
    /// Component fields the scene asks to trace ("trace": column names such as
    /// "Cube.Baseline_Cube.m_isStaying_l[20]"), each with where it was named for messages
    /// ("scenes/x.json: /trace/0").
    struct TraceRequest {
        std::string column;
        std::string origin;
    };
    std::vector<TraceRequest> trace;
    /// Objects the scene names as its explored shape ("explored"), each with where it was
    /// named ("scenes/x.json: /explored/0"); empty: the objects that carry a condition.
    struct ExploredRequest {
        std::string path;
        std::string origin;
    };
    std::vector<ExploredRequest> explored;
    /// Component errors the scene expects (substrings of errors.log lines), for scenes that
    /// show a failure on purpose.
    std::vector<std::string> expectedErrors;
    /// Every file the loader read (the scene, its includes, meshes, texts, clips), in the order
    /// first read, for the run manifest.
    std::vector<std::string> inputs;
};

/// Reads a scene file and its includes (see docs/scenes.md). `mixer` may be null (no audio).
/// Every malformed value is an InputError naming the file, the JSON path and what was expected;
/// a file named by the scene that fails (include, mesh, text, clip) also names the entry.
/// `overridesPath`, when given, is a JSON file of overrides applied to the scene's objects as
/// an include's "overrides" are, with the last word (a study's condition settings).
LoadedScene LoadSceneFile(const std::string& path, const ComponentRegistry& registry, AudioMixer* mixer,
                          const std::string& overridesPath = {});

/// The registry of every component type a scene file may name.
const ComponentRegistry& DefaultRegistry();

} // namespace sonotouch
