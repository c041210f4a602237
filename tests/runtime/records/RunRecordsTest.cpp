// hands.csv, events.tsv with events.json, and trials.csv of small runs whose every value is
// known: a ball the left index tip pushes into, a right hand that loses its tracking, an edge
// sound and a colour a driver changes, and two presses of the trial key.
#include "runtime/records/RunRecords.h"

#include "RunTestSupport.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/GeneratedClip.h"
#include "platform/base/Errors.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/scene/Renderer.h"
#include "runtime/output/OutputError.h"
#include "runtime/records/EventsRecord.h"
#include "runtime/records/HandsRecord.h"
#include "runtime/records/TrialsRecord.h"
#include "runtime/session/RunSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>

namespace sonotouch {
namespace {

using namespace sonotouch::test;

const std::string kRoot = SONOTOUCH_SOURCE_DIR;

/// What the scene's components do to sources and colours, frame by frame (fps 10):
/// frame 1 starts the edge sound at volume 0.5, frame 2 starts it again while it plays,
/// frame 4 stops it, frame 5 turns the ball blue, frame 8 starts it at volume 0.
class Driver : public ComponentOf<Driver, Behaviour> {
public:
    static constexpr const char* kTypeName = "Driver";
    void Update() override {
        AudioSource& edge = *scene().Find("Audio_edge_left_0529")->GetComponent<AudioSource>();
        Renderer& ball = *scene().Find("Ball")->GetComponent<Renderer>();
        switch (scene().time().frameCount) {
        case 1: edge.SetVolume(0.5f); edge.Play(); break;
        case 2: edge.Play(); break;
        case 4: edge.Stop(); break;
        case 5: ball.material->color = {0, 0, 1, 1}; break;
        case 8: edge.SetVolume(0.0f); edge.Play(); break;
        default: break;
        }
    }
};

/// A source left alone between its changes: frame 1 starts the edge sound, 0.25 s long, at
/// volume 0.25; frame 2 raises it to 0.75, frame 3 lowers it to 0.5; the clip ends on its own.
class Fader : public ComponentOf<Fader, Behaviour> {
public:
    static constexpr const char* kTypeName = "Fader";
    void Update() override {
        AudioSource& edge = *scene().Find("Audio_edge_left_0529")->GetComponent<AudioSource>();
        switch (scene().time().frameCount) {
        case 1:
            edge.clip = MakeGeneratedClip("tone:440:0.25");
            edge.SetVolume(0.25f);
            edge.Play();
            break;
        case 2: edge.SetVolume(0.75f); break;
        case 3: edge.SetVolume(0.5f); break;
        default: break;
        }
    }
};

// The left index tip moves from 0.3 m before the ball's centre (0, 1, 0.5), radius 0.1, to
// 0.05 m inside it by 0.5 s and stays: its signed distance is 0.2 - 0.5 t, then -0.05. The left
// wrist, and so every other bone, stays half a metre away. The right hand is far; it loses its
// confidence at 0.3 s and its bones at 0.6 s.
const char* kMotion = R"({"duration": 1,
  "left": [{"t": 0, "wrist": [-0.5, 1, 0], "bones": {"Hand_IndexTip": [0, 1, 0.2]}},
           {"t": 0.5, "wrist": [-0.5, 1, 0], "bones": {"Hand_IndexTip": [0, 1, 0.45]}}],
  "right": [{"t": 0, "wrist": [0.5, 1, 0]},
            {"t": 0.3, "wrist": [0.5, 1, 0], "confident": false},
            {"t": 0.6, "wrist": [0.5, 1, 0], "initialised": false}],
  "events": [{"t": 0.2, "key": "space"}, {"t": 0.7, "key": "space"}]})";

class RunRecordsTest : public ::testing::Test {
protected:
    RunRecordsTest() { Write(dir / "in" / "m.json", kMotion); }

    /// The scene with the ball as a trigger or not, named as the explored shape by `explored`
    /// (a JSON value; empty: no "explored").
    void WriteScene(bool trigger, const std::string& explored = "\"Ball\"") {
        Write(dir / "in" / "s.json", std::string(R"({"name": "Records", "motion": "m.json",)") +
                                         (explored.empty() ? "" : "\"explored\": " + explored + ",") + R"(
            "objects": [
              {"include": ")" + kRoot + R"(/scenes/common/hand_rig.json"},
              {"name": "Ball", "position": [0, 1, 0.5], "components": [
                {"type": "SphereCollider", "radius": 0.1, "isTrigger": )" +
                                         (trigger ? "true" : "false") + R"(},
                {"type": "MeshRenderer", "material": {"color": [1, 1, 1, 1]}}]},
              {"name": "Audio_edge_left_0529", "components": [{"type": "AudioSource", "clip": "tone:440:2"}]}]})");
    }

    /// `fader`: the scene's sources follow Fader rather than Driver.
    RunResult Run(const std::string& out, bool fader = false) {
        RunOptions o;
        o.scenePath = (dir / "in" / "s.json").string();
        o.outDir = (dir / out).string();
        o.fps = 10;
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        o.load = [fader](const std::string& path, AudioMixer* mixer) {
            LoadedScene l = LoadSceneFile(path, DefaultRegistry(), mixer);
            if (fader) {
                l.scene->Find("Ball")->AddComponent<Fader>();
            } else {
                l.scene->Find("Ball")->AddComponent<Driver>();
            }
            return l;
        };
        return RunScene(o);
    }

    /// A CSV file as rows of cells by column name.
    std::vector<std::map<std::string, std::string>> Table(const fs::path& file, char separator = ',') {
        std::vector<std::map<std::string, std::string>> rows;
        const std::vector<std::string> lines = Lines(ReadAll(file));
        auto split = [&](const std::string& line) {
            std::vector<std::string> cells;
            std::stringstream s(line);
            for (std::string cell; std::getline(s, cell, separator);) cells.push_back(cell);
            if (!line.empty() && line.back() == separator) cells.emplace_back();
            return cells;
        };
        const std::vector<std::string> header = split(lines.at(0));
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> cells = split(lines[i]);
            EXPECT_EQ(cells.size(), header.size()) << lines[i];
            std::map<std::string, std::string> row;
            for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
            rows.push_back(row);
        }
        return rows;
    }

    TempDir dir;
};

TEST_F(RunRecordsTest, HandsRowsGiveEachHandsPointsContactAndNearestTip) {
    WriteScene(false);
    Run("out");
    EXPECT_EQ(Lines(ReadAll(dir / "out" / "hands.csv")).at(0),
              "frame,time,hand,tracked,confident,wrist_x,wrist_y,wrist_z,thumb_x,thumb_y,thumb_z,index_x,index_y,"
              "index_z,middle_x,middle_y,middle_z,ring_x,ring_y,ring_z,pinky_x,pinky_y,pinky_z,contact,nearest_tip,"
              "distance,shape");
    const auto rows = Table(dir / "out" / "hands.csv");
    ASSERT_EQ(rows.size(), 20u) << "ten frames, left then right";
    // The index tip's capsule (radius 7 mm) meets the ball once the tip is within 7 mm of it.
    struct Case {
        int frame;
        const char* contact;
        float distance;
    };
    const Case left[] = {{0, "0", 0.2f}, {1, "0", 0.15f}, {2, "0", 0.1f}, {3, "0", 0.05f},
                         {4, "1", 0.0f}, {5, "1", -0.05f}, {9, "1", -0.05f}};
    for (const Case& c : left) {
        SCOPED_TRACE(c.frame);
        const auto& row = rows.at(static_cast<std::size_t>(2 * c.frame));
        EXPECT_EQ(row.at("frame"), std::to_string(c.frame));
        EXPECT_EQ(row.at("hand"), "left");
        EXPECT_EQ(row.at("tracked"), "1");
        EXPECT_EQ(row.at("confident"), "1");
        EXPECT_EQ(row.at("contact"), c.contact);
        EXPECT_EQ(row.at("nearest_tip"), "index");
        EXPECT_NEAR(std::stof(row.at("distance")), c.distance, 1e-5f);
        EXPECT_EQ(row.at("shape"), "Ball");
        EXPECT_NEAR(std::stof(row.at("index_z")), 0.2f + 0.5f * std::min(0.1f * static_cast<float>(c.frame), 0.5f), 1e-5f);
        EXPECT_NEAR(std::stof(row.at("wrist_x")), -0.5f, 1e-5f);
    }
    // The right hand: tracked and confident, then not confident (still measured), then without
    // bones: no points, no distance, and no contact.
    const auto& confident = rows.at(1);
    EXPECT_EQ(confident.at("hand"), "right");
    EXPECT_EQ(confident.at("confident"), "1");
    EXPECT_EQ(confident.at("contact"), "0");
    const auto& unsure = rows.at(2 * 3 + 1);
    EXPECT_EQ(unsure.at("tracked"), "1");
    EXPECT_EQ(unsure.at("confident"), "0");
    EXPECT_FALSE(unsure.at("distance").empty());
    const auto& gone = rows.at(2 * 6 + 1);
    EXPECT_EQ(gone.at("tracked"), "0");
    EXPECT_EQ(gone.at("confident"), "0");
    for (const char* column : {"wrist_x", "index_z", "pinky_y", "nearest_tip", "distance", "shape"}) {
        EXPECT_EQ(gone.at(column), "") << column;
    }
    EXPECT_EQ(gone.at("contact"), "0");
}

TEST_F(RunRecordsTest, ATriggerBallAndASolidOneGiveTheSameRecords) {
    WriteScene(true);
    Run("trigger");
    WriteScene(false);
    Run("solid");
    for (const char* f : {"hands.csv", "events.tsv", "trials.csv"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ReadAll(dir / "trigger" / f), ReadAll(dir / "solid" / f));
    }
}

TEST_F(RunRecordsTest, EventsAreBidsRowsInOnsetOrder) {
    WriteScene(false);
    Run("out");
    // Spans from their first frame to the frame after their last; those open at the end end
    // with the run (1 s). Same onsets: keys, tracking, contact, starts, cues, audible, colours.
    const std::string expected =
        "onset\tduration\ttrial_type\thand\tsource\tvalue\tframe\n"
        "0\t0.5\tcolour\tn/a\tBall\t1 1 1 1\t0\n"
        "0.100000001\t0\tstart\tleft\tAudio_edge_left_0529\t1\t1\n"
        "0.100000001\t0\tedge_cue\tleft\tAudio_edge_left_0529\tn/a\t1\n"
        "0.100000001\t0.300000012\taudible\tleft\tAudio_edge_left_0529\t0.5\t1\n"
        "0.200000003\t0\tkey\tn/a\tn/a\tspace\t2\n"
        "0.200000003\t0\tstart\tleft\tAudio_edge_left_0529\t1\t2\n"
        "0.300000012\t0.300000012\ttracking_lost\tright\tn/a\tnot_confident\t3\n"
        "0.400000006\t0.600000024\tcontact\tleft\tn/a\tn/a\t4\n"
        "0.5\t0.5\tcolour\tn/a\tBall\t0 0 1 1\t5\n"
        "0.600000024\t0.400000006\ttracking_lost\tright\tn/a\tnot_tracked\t6\n"
        "0.699999988\t0\tkey\tn/a\tn/a\tspace\t7\n"
        "0.800000012\t0\tstart\tleft\tAudio_edge_left_0529\t1\t8\n"
        "0.800000012\t0\tedge_cue\tleft\tAudio_edge_left_0529\tn/a\t8\n";
    EXPECT_EQ(ReadAll(dir / "out" / "events.tsv"), expected);

    const nlohmann::json sidecar = nlohmann::json::parse(ReadAll(dir / "out" / "events.json"));
    for (const char* column : {"onset", "duration", "trial_type", "hand", "source", "value", "frame"}) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(sidecar.contains(column));
        EXPECT_TRUE(sidecar[column].contains("Description"));
    }
    EXPECT_EQ(sidecar["onset"]["Units"], "s");
    for (const char* kind : {"key", "tracking_lost", "contact", "start", "edge_cue", "corner_cue", "audible", "colour"}) {
        EXPECT_TRUE(sidecar["trial_type"]["Levels"].contains(kind)) << kind;
    }
}

TEST_F(RunRecordsTest, AnAudibleSpanKeepsItsLoudestVolumeAndEndsWhenTheClipDoes) {
    WriteScene(false);
    Run("out", true);
    std::vector<std::string> sound;
    for (const std::string& row : Lines(ReadAll(dir / "out" / "events.tsv"))) {
        if (row.find("Audio_edge_left_0529") != std::string::npos) sound.push_back(row);
    }
    // The clip plays from 0.1 s to 0.35 s: heard in frames 1 to 3, stopped when frame 4 is read.
    EXPECT_EQ(sound, (std::vector<std::string>{"0.100000001\t0\tstart\tleft\tAudio_edge_left_0529\t1\t1",
                                               "0.100000001\t0\tedge_cue\tleft\tAudio_edge_left_0529\tn/a\t1",
                                               "0.100000001\t0.300000012\taudible\tleft\tAudio_edge_left_0529\t0.75\t1"}));
}

TEST_F(RunRecordsTest, TrialsHoldTheFramesFromTheirStartPressToTheirStopPress) {
    WriteScene(false);
    Run("out");
    EXPECT_EQ(Lines(ReadAll(dir / "out" / "trials.csv")).at(0),
              "trial,start_time,end_time,duration,start_frame,end_frame,stopped,left_contacts,left_contact_time,"
              "left_first_contact,left_min_distance,left_lost_time,left_edge_cues,left_corner_cues,right_contacts,"
              "right_contact_time,right_first_contact,right_min_distance,right_lost_time,right_edge_cues,"
              "right_corner_cues");
    const auto rows = Table(dir / "out" / "trials.csv");
    ASSERT_EQ(rows.size(), 1u);
    const auto& t = rows[0];
    // Frames 2 to 6: the left hand touches in 4, 5 and 6; the right one is unsure from 3 and
    // without bones from 6; the edge cue of frame 1 came before the trial, that of 8 after it.
    const std::map<std::string, std::string> expected = {
        {"trial", "1"},           {"start_time", "0.200000003"}, {"end_time", "0.699999988"},
        {"duration", "0.5"},      {"start_frame", "2"},          {"end_frame", "7"},
        {"stopped", "1"},         {"left_contacts", "1"},        {"left_contact_time", "0.300000012"},
        {"left_first_contact", "0.200000003"},                   {"left_lost_time", "0"},
        {"left_edge_cues", "0"},  {"left_corner_cues", "0"},     {"right_contacts", "0"},
        {"right_contact_time", "0"}, {"right_first_contact", ""}, {"right_lost_time", "0.400000006"},
        {"right_edge_cues", "0"}, {"right_corner_cues", "0"},
    };
    for (const auto& [column, value] : expected) EXPECT_EQ(t.at(column), value) << column;
    EXPECT_NEAR(std::stof(t.at("left_min_distance")), -0.05f, 1e-5f);
    EXPECT_GT(std::stof(t.at("right_min_distance")), 0.3f);
}

TEST_F(RunRecordsTest, ATrialStillRunningEndsWithTheRun) {
    Write(dir / "in" / "m.json", R"({"duration": 1, "left": [{"t": 0, "wrist": [-0.5, 1, 0]}],
        "events": [{"t": 0.3, "key": "space"}]})");
    WriteScene(false);
    Run("out");
    const auto rows = Table(dir / "out" / "trials.csv");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("end_frame"), "10");
    EXPECT_EQ(rows[0].at("end_time"), "1");
    EXPECT_EQ(rows[0].at("stopped"), "0");
    EXPECT_EQ(rows[0].at("right_contacts"), "0") << "a hand without keyframes is a hand of the scene";
    EXPECT_EQ(rows[0].at("right_lost_time"), "0.699999988");
}

TEST_F(RunRecordsTest, WithoutAShapeContactAndDistancesAreEmpty) {
    WriteScene(false, ""); // no condition, nothing named
    Run("out");
    const auto rows = Table(dir / "out" / "hands.csv");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("contact"), "");
        EXPECT_EQ(row.at("distance"), "");
    }
    EXPECT_EQ(ReadAll(dir / "out" / "events.tsv").find("contact"), std::string::npos);
    EXPECT_EQ(ReadAll(dir / "out" / "events.tsv").find("colour"), std::string::npos) << "no shape, no shape colour";
}

TEST_F(RunRecordsTest, EveryObjectAtANamedPathIsMeasuredAndANameThatIsNoneIsBadInput) {
    WriteScene(false, R"(["Ball", "Audio_edge_left_0529"])");
    EXPECT_EQ(Run("out").exitCode, 0) << "an object without colliders adds nothing";
    const std::string scene = (dir / "in" / "s.json").string();
    WriteScene(false, R"(["Ball", "Nope/Ball"])");
    EXPECT_EQ(MessageOf<InputError>([&] { Run("bad"); }),
              scene + ": /explored/1: \"Nope/Ball\": expected the path of an object of the scene (\"/\"-separated from "
                      "a root object), and none has it at scene start");
}

TEST_F(RunRecordsTest, SameInputsSameBytes) {
    WriteScene(false);
    Run("a");
    Run("b");
    for (const char* f : RunRecords::kFiles) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ReadAll(dir / "a" / f), ReadAll(dir / "b" / f));
    }
}

} // namespace
} // namespace sonotouch
