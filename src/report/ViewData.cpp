/*
 * Prepares what the page's 3D view needs from a run. ReadViewFiles loads the scene and the capsule
 * records and checks them in stages, from presence through reading to format, stopping at the
 * first problem with a note for the reader instead of an exception. ViewDataJson is independent of
 * those files: it turns the digest's colour changes and audible spans into JSON, pairing each
 * digest entry with the layout entry at the same index.
 */
#include "report/ViewData.h"

#include "report/ChartData.h"
#include "runtime/records/ViewRecord.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sonotouch {

namespace {

namespace fs = std::filesystem;

bool ReadBytes(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Copies the bytes because the position may not be aligned for a 32-bit read. Nothing is checked
// here: the caller must make sure that at + 4 does not exceed the size.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

/// Why capsules.bin is not one the run wrote for `frames` frames; empty when it is.
std::string CapsulesProblem(const std::string& bytes, long long frames) {
    using R = ViewRecord;
    // The 32-byte minimum also covers the header words read below, the last of which ends at byte
    // 28.
    if (bytes.size() < 32 || std::memcmp(bytes.data(), R::kMagic, sizeof(R::kMagic)) != 0) return "it does not start with SONOCAPS";
    if (Word(bytes, 8) != R::kVersion) return "version " + std::to_string(Word(bytes, 8)) + ", expected " + std::to_string(R::kVersion);
    if (Word(bytes, 12) != R::kHeaderBytes || Word(bytes, 20) != R::kFrameBytes || Word(bytes, 24) != kBoneCount) {
        return "its header does not give the layout this report reads";
    }
    // The size is compared first, as the unsigned subtraction would wrap around for a file shorter
    // than its header.
    if (bytes.size() < R::kHeaderBytes || (bytes.size() - R::kHeaderBytes) % R::kFrameBytes != 0) return "it does not hold whole frame records";
    const auto records = static_cast<long long>((bytes.size() - R::kHeaderBytes) / R::kFrameBytes);
    if (records != frames) {
        return "it holds " + std::to_string(records) + " frame records, expected " + std::to_string(frames) + " (run.json: /framesRun)";
    }
    return {};
}

} // namespace

ViewFiles ReadViewFiles(const std::string& dir, long long frames) {
    ViewFiles v;
    const fs::path d(dir);
    std::vector<std::string> missing;
    for (const char* name : {"scene.glb", "capsules.bin"}) {
        std::error_code ec;
        // With an error code passed in, a failed lookup does not throw; it counts as a missing
        // file.
        if (!fs::is_regular_file(d / name, ec)) missing.emplace_back(name);
    }
    if (!missing.empty()) {
        v.note = "This folder has no " + (missing.size() == 2 ? missing[0] + " or " + missing[1] : missing[0]) +
                 " (a run made before the 3D view's files were written, or with the records off), so the 3D view is not shown.";
        return v;
    }
    // From here on a failed check can return with bytes already in glb or capsules, so callers
    // must go by present and not by whether these are empty.
    if (!ReadBytes(d / "scene.glb", v.glb) || !ReadBytes(d / "capsules.bin", v.capsules)) {
        v.note = "scene.glb or capsules.bin could not be read, so the 3D view is not shown.";
        return v;
    }
    // A binary glTF file opens with three 32-bit words: magic, version and total length. Comparing
    // the length with the bytes read refuses a file that was cut short.
    if (v.glb.size() < 12 || Word(v.glb, 0) != 0x46546C67 || Word(v.glb, 4) != 2 || Word(v.glb, 8) != v.glb.size()) {
        v.note = "scene.glb is not binary glTF 2.0 as the run writes it, so the 3D view is not shown.";
        return v;
    }
    if (const std::string problem = CapsulesProblem(v.capsules, frames); !problem.empty()) {
        v.note = "capsules.bin is not this run's (" + problem + "), so the 3D view is not shown.";
        return v;
    }
    v.present = true;
    return v;
}

std::string ViewDataJson(const TraceDigest& trace) {
    using json = nlohmann::ordered_json;
    json colours = json::array();
    for (std::size_t i = 0; i < trace.renderers.size(); ++i) {
        json changes = json::array();
        for (const auto& [frame, c] : trace.renderers[i].changes) {
            json row = json::array({frame});
            // JSON has no NaN or infinity, so such a component becomes null and the row keeps its
            // seven entries.
            for (const float x : c) row.push_back(std::isfinite(x) ? json(ShortestDecimal(x)) : json(nullptr));
            changes.push_back(std::move(row));
        }
        colours.push_back({{"path", trace.layout.renderers[i].path}, {"changes", std::move(changes)}});
    }
    json tones = json::array();
    for (std::size_t i = 0; i < trace.sources.size(); ++i) {
        const TraceLayout::Source& s = trace.layout.sources[i];
        // Only touch and guidance sources tied to a hand become tones, and those that were never
        // audible are left out, so positions in this list do not match source indices.
        if (s.hand == HandOf::None || (s.role != SourceRole::Touch && s.role != SourceRole::Guidance)) continue;
        if (trace.sources[i].audible.empty()) continue;
        json spans = json::array();
        for (const FrameSpan& f : trace.sources[i].audible) spans.push_back({f.begin, f.end});
        tones.push_back({{"hand", s.hand == HandOf::Left ? "left" : "right"}, {"finger", s.finger}, {"spans", std::move(spans)}});
    }
    return json{{"colours", std::move(colours)}, {"tones", std::move(tones)}}.dump();
}

} // namespace sonotouch
