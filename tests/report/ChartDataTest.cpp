/*
 * Feeds trace CSV text through the reader and the digest into the chart JSON, then parses that
 * JSON and compares it with what the trace says. One test checks that thinning a long run loses no
 * playing frame and no start request; the other checks which sources get a lane and how the
 * remaining ones are explained in the note. No hand records or motion are supplied, so the charts
 * rest on the trace alone.
 */
#include "report/ChartData.h"

#include "report/ChartText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace sonotouch {
namespace {

/// A thinned run's chart series still hold every frame of playing and every start request.
TEST(ChartData, ThinnedSeriesKeepEveryPlayingFrameAndStart) {
    const int frames = 20000;
    std::ostringstream csv;
    csv << "frame,time,Audio/Audio_guide_left.playing,Audio/Audio_guide_left.volume,Audio/Audio_guide_left.starts,Cube.r,Cube.g,Cube.b\n";
    std::vector<int> playing(frames), starts(frames);
    long long requests = 0;
    for (int k = 0; k < frames; ++k) {
        // Seven silent frames alternate with fourteen playing ones, and multiples of 1009 are
        // silent too. Frame 8072 is such a gap: 8072 / 7 = 1153 and 1153 % 3 = 1 would make it
        // play, so a single silent frame sits between two playing ones.
        playing[static_cast<std::size_t>(k)] = (k / 7) % 3 != 0 && k % 1009 != 0;
        // Every 13th frame has one request if even and two if odd, whether or not the source
        // plays: frame 0 has a request but is silent.
        starts[static_cast<std::size_t>(k)] = k % 13 == 0 ? 1 + k % 2 : 0;
        requests += starts[static_cast<std::size_t>(k)];
        csv << k << "," << k / 90.0 << "," << playing[static_cast<std::size_t>(k)] << "," << (k % 100) / 100.0 << ","
            << starts[static_cast<std::size_t>(k)] << ",1,1,1\n";
    }
    RunFolder run;
    run.manifest.fps = 90;
    TraceReader reader = TraceReader::FromText(csv.str(), "t.csv");
    const TraceDigest trace = DigestTrace(reader, frames, false);
    const nlohmann::json d = nlohmann::json::parse(ChartDataJson(run, trace, HandRecords{}, MeasureHands(trace, HandRecords{}, 90), std::nullopt));
    // Without a bucket of several frames nothing would have been thinned, and the checks below
    // would prove little.
    ASSERT_GT(d["bucket"].get<int>(), 1);
    const nlohmann::json& source = d["sources"][0];
    ASSERT_EQ(source["name"], "Audio/Audio_guide_left");
    EXPECT_LT(source["segments"].size(), static_cast<std::size_t>(frames / 4)) << "thinned";
    std::vector<int> covered(frames, 0);
    for (const auto& s : source["segments"]) {
        // Segments are half-open, from s[0] up to but not including s[1]. Spreading them over
        // single frames catches both lost frames and silent frames wrongly covered.
        for (int k = s[0].get<int>(); k < s[1].get<int>(); ++k) covered[static_cast<std::size_t>(k)] = 1;
    }
    EXPECT_EQ(covered, playing);
    std::vector<int> started(frames, 0);
    long long counted = 0;
    for (const auto& r : source["starts"]) {
        for (int k = r[0].get<int>(); k < r[1].get<int>(); ++k) started[static_cast<std::size_t>(k)] = 1;
        // The third entry is the number of requests in the range, so a frame with two requests
        // must add two to the total.
        counted += r[2].get<long long>();
    }
    for (int k = 0; k < frames; ++k) ASSERT_EQ(started[static_cast<std::size_t>(k)], starts[static_cast<std::size_t>(k)] > 0) << k;
    EXPECT_EQ(counted, requests);
    EXPECT_TRUE(d["keys"].is_null()) << "no motion, no key lane";
}

/// Lanes are drawn for the sources heard at some point; the others are named once, by why.
TEST(ChartData, LanesForTheSourcesHeardOnly) {
    // Heard is audible in frame 1 only, as its volume drops to 0 in frame 2. NoVolume plays in
    // frame 0 and has no volume column, which must not count as silence, whereas a volume of nan
    // is treated like 0.
    const char* trace =
        "frame,time,Audio/Heard.playing,Audio/Heard.volume,Audio/AtZero.playing,Audio/AtZero.volume,"
        "Audio/Started.playing,Audio/Started.volume,Audio/Started.starts,Audio/Never.playing,Audio/Never.volume,"
        "Audio/NoVolume.playing,Audio/NanVolume.playing,Audio/NanVolume.volume\n"
        "0,0,0,0.5,1,0,0,1,0,0,1,1,1,nan\n"
        "1,0.1,1,0.5,1,0,0,1,1,0,1,0,1,nan\n"
        "2,0.2,1,0,1,0,0,1,0,0,1,0,0,nan\n";
    RunFolder run;
    run.manifest.fps = 10;
    TraceReader reader = TraceReader::FromText(trace, "t.csv");
    const TraceDigest digest = DigestTrace(reader, 3, false);
    const nlohmann::json d = nlohmann::json::parse(ChartDataJson(run, digest, HandRecords{}, MeasureHands(digest, HandRecords{}, 10), std::nullopt));
    std::vector<std::string> lanes;
    for (const auto& s : d["sources"]) lanes.push_back(s["name"].get<std::string>() + " as " + s["label"].get<std::string>());
    EXPECT_EQ(lanes, (std::vector<std::string>{"Audio/Heard as Heard", "Audio/NoVolume as NoVolume"}));
    EXPECT_EQ(InaudibleSources(digest),
              "<p class=\"note\" id=\"inaudible-sources\">Never audible, so not drawn (4 of 6 sources): played only at volume 0: "
              "<code>Audio/AtZero</code>, <code>Audio/NanVolume</code>; started but never played: <code>Audio/Started</code>; "
              "neither played nor started: <code>Audio/Never</code>.</p>\n");
}

} // namespace
} // namespace sonotouch
