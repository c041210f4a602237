/*
 * Drives a TraceWriter over a small in-memory scene and compares the CSV text it leaves on disk.
 * Most tests go through Run, which updates the scene's behaviours, writes one row per frame,
 * closes the trace and returns the file's lines; tests of rejected requests only construct the
 * writer and read the InputError. The fixture's scene is shared by successive calls within one
 * test, so its state carries on from one Run to the next. Other tests cover start counts, writing
 * through an OutputWorker, and a write failure that surfaces at Close.
 */
#include "runtime/records/TraceWriter.h"

#include "RunTestSupport.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Errors.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/TextLabel.h"
#include "runtime/output/OutputError.h"
#include "runtime/output/OutputWorker.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

using namespace sonotouch::test;

/// A cube with a renderer, a label and the probe, a second object of the same path, and a
/// shared value: one of each kind of column.
class TraceWriterTest : public ::testing::Test {
protected:
    TraceWriterTest() {
        GameObject& cube = scene.CreateObject("Cube");
        cube.AddComponent<Renderer>();
        label = &cube.AddComponent<TextLabel>();
        probe = &cube.AddComponent<StateProbe>();
        // A second object of the same name is addressed as "Cube#2" in a request. Its level starts
        // at 9 where the first probe starts at 0.25, so a lookup that picked the wrong cube would
        // show in the value.
        GameObject& twin = scene.CreateObject("Cube");
        twin.AddComponent<StateProbe>().level = 9.0f;
        scene.AddVariable("gain", 0.5f);
    }

    std::vector<std::string> Run(const std::vector<LoadedScene::TraceRequest>& requests, int frames,
                                 OutputWorker* worker = nullptr) {
        const fs::path path = dir / "trace.csv";
        {
            TraceWriter trace(path.string(), scene, requests, worker);
            for (int k = 0; k < frames; ++k) {
                // Behaviours update before the row is written, so row k holds the state after k +
                // 1 updates: count is already 1 in frame 0.
                for (const auto& c : scene.allComponents()) {
                    if (auto* b = dynamic_cast<Behaviour*>(c)) b->Update();
                }
                // The comma in the first text forces the cell to be quoted; "far" has none and is
                // written bare. The change at frame 2 shows that text is read anew for each row.
                label->text = k < 2 ? "near, 0.5" : "far";
                trace.WriteRow(k, static_cast<double>(k) / 90.0);
            }
            // Closing comes before the read below, as rows may still be on their way to the file,
            // above all with a worker.
            trace.Close();
        }
        return Lines(ReadAll(path));
    }

    std::string Error(const std::string& column) {
        try {
            TraceWriter trace((dir / "bad.csv").string(), scene, {{column, "scenes/x.json: /trace/0"}});
        } catch (const InputError& e) {
            return e.what();
        }
        // Reached only when the constructor accepted the column. FAIL() would not compile here,
        // since it returns void from a function that returns a string; the empty result then fails
        // the caller's comparisons too.
        ADD_FAILURE() << "no error for " << column;
        return {};
    }

    TempDir dir;
    Scene scene;
    TextLabel* label = nullptr;
    StateProbe* probe = nullptr;
};

TEST_F(TraceWriterTest, BuiltInColumnsComeFirstThenTheRequestedOnesInOrder) {
    const auto lines = Run({{"Cube.StateProbe.count", "t/0"}, {"Cube#2.StateProbe.level", "t/1"}, {"Cube.StateProbe.tip", "t/2"},
                            {"Cube.StateProbe.corners[1].y", "t/3"}, {"Cube.StateProbe.ids[1]", "t/4"}},
                           1);
    ASSERT_EQ(lines.size(), 2u);
    // A vec3 requested whole, like tip, spreads over .x, .y and .z columns, while corners[1].y
    // gives just one. Scene variables close the built-in part, ahead of the requests.
    EXPECT_EQ(lines[0], "frame,time,Cube.r,Cube.g,Cube.b,Cube.a,Cube.enabled,Cube.text,var.gain,"
                        "Cube.StateProbe.count,Cube#2.StateProbe.level,Cube.StateProbe.tip.x,Cube.StateProbe.tip.y,"
                        "Cube.StateProbe.tip.z,Cube.StateProbe.corners[1].y,Cube.StateProbe.ids[1]");
    // The twin's 9.5 is its starting 9 plus the 0.5 that one update adds.
    EXPECT_EQ(lines[1], "0,0,1,1,1,1,1,\"near, 0.5\",0.5,1,9.5,1,1,3,1,20");
}

TEST_F(TraceWriterTest, EveryStateKindIsWrittenAndFollowsTheFrames) {
    const auto lines = Run({{"Cube.StateProbe.level", "t"}, {"Cube.StateProbe.touching", "t"},
                            {"Cube.StateProbe.pitch", "t"},
                            {"Cube.StateProbe.tip.y", "t"}, {"Cube.StateProbe.distances[0]", "t"},
                            {"Cube.StateProbe.distances[2]", "t"}, {"Cube.StateProbe.corners[0].z", "t"}},
                           3);
    ASSERT_EQ(lines.size(), 4u);
    // Times have single precision at nine significant digits: 1/90 prints as 0.0111111114, where a
    // double would give 0.0111111111.
    const std::string prefix[] = {"0,0,1,1,1,1,1,\"near, 0.5\",0.5,", "1,0.0111111114,1,1,1,1,1,\"near, 0.5\",0.5,",
                                  "2,0.0222222228,1,1,1,1,1,far,0.5,"};
    // Level grows by 0.5 per update from 0.25, giving 0.75, 1.25 and 1.75.
    const std::string state[] = {"0.75,0,440,1,0.100000001,2.5,0", "1.25,1,440,2,0.200000003,2.5,0",
                                 "1.75,0,440,3,0.300000012,2.5,0"};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[static_cast<std::size_t>(k) + 1], prefix[k] + state[k]);
}

/// A list that shrinks after scene start leaves its cells empty; the other cells go on.
TEST_F(TraceWriterTest, ShrunkListGivesEmptyCells) {
    probe->shrinkAt = 1;
    const auto lines = Run({{"Cube.StateProbe.ids[0]", "t"}, {"Cube.StateProbe.corners[1].x", "t"},
                            {"Cube.StateProbe.count", "t"}},
                           3);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].ends_with(",10,1,1")) << lines[1];
    // Both list cells are empty but keep their commas, so count stays in its own column.
    EXPECT_TRUE(lines[2].ends_with(",,,2")) << lines[2];
    EXPECT_TRUE(lines[3].ends_with(",,,3")) << lines[3];
}

TEST_F(TraceWriterTest, OutputThreadWritesTheSameBytes) {
    const std::vector<LoadedScene::TraceRequest> requests = {{"Cube.StateProbe.level", "t"}, {"Cube.StateProbe.tip", "t"}};
    const auto direct = Run(requests, 1000);
    // The first Run left the probes 1000 updates on, with level at 500.25 for the first. Without
    // restoring the starting values the second Run would trace different numbers, and the
    // comparison would say nothing about the thread.
    for (const auto& c : scene.allComponents()) {
        if (auto* p = dynamic_cast<StateProbe*>(c)) {
            p->count = 0;
            p->level = p == probe ? 0.25f : 9.0f;
            p->counter = 7;
            p->tip = {1.0f, 2.0f, 3.0f};
            p->distances = {0.5f, 1.5f, 2.5f};
        }
    }
    OutputWorker worker;
    const auto threaded = Run(requests, 1000, &worker);
    // One header and 1000 rows.
    EXPECT_EQ(threaded.size(), 1001u);
    EXPECT_EQ(threaded, direct);
}

TEST_F(TraceWriterTest, BadRequestsNameTheOriginAndWhatWasExpected) {
    struct Case {
        const char* column;
        const char* expected;
    };
    const Case cases[] = {
        {"Cueb.StateProbe.count", "\"Cueb.StateProbe.count\": expected <object path>.<Component type>.<field>, and no object"},
        {"Cube.Nope.count", "expected a component type of \"Cube\" (MeshRenderer, TextLabel, StateProbe), not \"Nope\""},
        {"Cube.StateProbe", "expected a field after the component type"},
        {"Cube.MeshRenderer.r", "MeshRenderer has no computed state to trace"},
        {"Cube.StateProbe.nope", "expected a state of StateProbe (level, count, touching, counter, pitch, tip, distances, ids, corners), not \"nope\""},
        {"Cube.StateProbe.distances", "\"distances\" is a list: name an element, as \"distances[0]\""},
        {"Cube.StateProbe.level[0]", "\"level\" is a number, not a list"},
        {"Cube.StateProbe.distances[3]", "index 3 is outside \"distances\", which holds 3 values at scene start"},
        {"Cube.StateProbe.ids[-1]", "expected a list element as <field>[<index from 0>]"},
        {"Cube.StateProbe.ids[1", "expected a list element as <field>[<index from 0>]"},
        {"Cube.StateProbe.corners[0].w", "expected .x, .y or .z after \"corners[0]\", not \".w\""},
        {"Cube.StateProbe.count.x", "\".x\", \".y\" and \".z\" name parts of a vec3, and \"count\" is a whole number"},
        {"Cube.StateProbe.distances[0].x", "\".x\", \".y\" and \".z\" name parts of a vec3, and \"distances\" is a list"},
        {"Cube.StateProbe.counter", "\"counter\" is advanced by the audio thread, so its value at a frame is not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const std::string message = Error(c.column);
        // rfind with position 0 matches only at the start, so the message must open with the
        // request's origin and the quoted column.
        EXPECT_EQ(message.rfind(std::string("scenes/x.json: /trace/0: \"") + c.column + "\": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(dir / "bad.csv")) << "a bad request creates no file";
}

TEST_F(TraceWriterTest, AColumnTracedTwiceIsRejected) {
    try {
        // The first request already expands to tip.x, tip.y and tip.z, so the second collides with
        // one of them, and the error carries the second request's origin.
        TraceWriter trace((dir / "t.csv").string(), scene, {{"Cube.StateProbe.tip", "a: /trace/0"}, {"Cube.StateProbe.tip.y", "a: /trace/1"}});
        FAIL() << "no throw";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), "a: /trace/1: \"Cube.StateProbe.tip.y\": traced twice");
    }
}

TEST_F(TraceWriterTest, StartCountsAreClearedAfterEachRow) {
    GameObject& speaker = scene.CreateObject("Speaker");
    AudioSource& source = speaker.AddComponent<AudioSource>();
    TraceWriter trace((dir / "t.csv").string(), scene);
    // Set by hand, without playing the source, so the row shows 2 starts beside playing 0.
    source.startsThisFrame = 2;
    trace.WriteRow(0, 0.0);
    EXPECT_EQ(source.startsThisFrame, 0);
    trace.WriteRow(1, 1.0 / 90);
    trace.Close();
    const auto lines = Lines(ReadAll(dir / "t.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("Speaker.playing,Speaker.volume,Speaker.pitch,Speaker.starts,var.gain")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(",0,1,1,2,0.5")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(",0,1,1,0,0.5")) << lines[2];
}

TEST_F(TraceWriterTest, FullDiskIsKeptAndReportedAtClose) {
    // On Linux, /dev/full opens normally but fails each write with "No space left on device".
    fs::create_symlink("/dev/full", dir / "full.csv");
    // Declared before the trace, so it is destroyed after it and outlives the writer that uses it.
    OutputWorker worker;
    TraceWriter trace((dir / "full.csv").string(), scene, {}, &worker);
    for (int k = 0; k < 300; ++k) EXPECT_NO_THROW(trace.WriteRow(k, k / 90.0));
    // The failure happens on the worker's thread; failed() is asked only once the queued writes
    // have been attempted.
    worker.Wait();
    EXPECT_TRUE(trace.failed());
    try {
        trace.Close();
        FAIL() << "no throw";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "full.csv").string() + ": cannot write: No space left on device");
    }
}

} // namespace
} // namespace sonotouch
