// Every shipped scene's records agree with themselves and with what the condition did: the
// contact and tracking spans of events.tsv are the runs of hands.csv, and no hand that starts
// clear of the shape is "in contact" from the first frame to the last.
#include "ShippedRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

using Row = std::map<std::string, std::string>;

std::vector<Row> Table(const std::string& text, char separator) {
    std::vector<Row> rows;
    std::stringstream in(text);
    std::string line;
    std::getline(in, line);
    auto split = [&](const std::string& l) {
        std::vector<std::string> cells;
        std::stringstream s(l);
        for (std::string cell; std::getline(s, cell, separator);) cells.push_back(cell);
        if (!l.empty() && l.back() == separator) cells.emplace_back();
        return cells;
    };
    const std::vector<std::string> header = split(line);
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split(line);
        Row row;
        for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

/// Frames [begin, end) of a span, with the value it carried.
struct Span {
    long long begin, end;
    std::string value;
    bool operator==(const Span& o) const { return begin == o.begin && end == o.end && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Span& s) { return os << "[" << s.begin << ", " << s.end << ") " << s.value; }

/// Runs of frames with the same non-empty state, in frame order.
std::vector<Span> Runs(const std::vector<std::string>& states) {
    std::vector<Span> spans;
    for (std::size_t k = 0; k < states.size(); ++k) {
        if (states[k].empty()) continue;
        const auto frame = static_cast<long long>(k);
        if (!spans.empty() && spans.back().end == frame && spans.back().value == states[k]) {
            spans.back().end = frame + 1;
        } else {
            spans.push_back({frame, frame + 1, states[k]});
        }
    }
    return spans;
}

class RecordsShippedTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordsShippedTest, EventSpansAreTheRunsOfTheHandRows) {
    test::ShippedRun run(GetParam(), "2026-01-02T03:04:05.678", "records");
    ASSERT_EQ(run.result.exitCode, 0);
    const int fps = nlohmann::json::parse(run.File("run.json"))["fps"];
    const std::vector<Row> hands = Table(run.File("hands.csv"), ',');
    const std::vector<Row> events = Table(run.File("events.tsv"), '\t');
    ASSERT_FALSE(hands.empty());

    long long lastOnsetFrame = 0;
    std::map<std::string, std::vector<Span>> contact, lost; // by hand
    for (const Row& e : events) {
        const long long frame = std::stoll(e.at("frame"));
        EXPECT_EQ(std::llround(std::stod(e.at("onset")) * fps), frame) << "onset and frame agree";
        EXPECT_GE(frame, lastOnsetFrame) << "rows in onset order";
        lastOnsetFrame = frame;
        const long long end = frame + std::llround(std::stod(e.at("duration")) * fps);
        if (e.at("trial_type") == "contact") contact[e.at("hand")].push_back({frame, end, "contact"});
        if (e.at("trial_type") == "tracking_lost") lost[e.at("hand")].push_back({frame, end, e.at("value")});
    }
    for (const char* hand : {"left", "right"}) {
        SCOPED_TRACE(hand);
        std::vector<std::string> touching, tracking;
        const Row* first = nullptr;
        for (const Row& r : hands) {
            if (r.at("hand") != hand) continue;
            if (first == nullptr) first = &r;
            touching.push_back(r.at("contact") == "1" ? "contact" : "");
            tracking.push_back(r.at("tracked") == "0" ? "not_tracked" : r.at("confident") == "0" ? "not_confident" : "");
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(contact[hand], Runs(touching));
        EXPECT_EQ(lost[hand], Runs(tracking));
        // A hand whose fingertips all start clear of the shape (by more than a capsule's
        // radius) is not touching it in the first frame, nor in every frame of the run.
        if (!first->at("distance").empty() && std::stof(first->at("distance")) > 0.02f) {
            EXPECT_EQ(first->at("contact"), "0");
            EXPECT_NE(Runs(touching), (std::vector<Span>{{0, static_cast<long long>(touching.size()), "contact"}}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, RecordsShippedTest, ::testing::ValuesIn(test::ShippedScenes()), [](const auto& p) {
    std::string name = p.param;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

/// The first frame's time at which a hand's rows satisfy `test`; -1 when none does.
template <class Test>
double FirstTime(const std::vector<Row>& hands, const std::string& hand, Test test) {
    for (const Row& r : hands) {
        if (r.at("hand") == hand && test(r)) return std::stod(r.at("time"));
    }
    return -1.0;
}

// The guidance sphere's hands touch at about 1.85 s (left) and 3.95 s (right). The fingertip
// reaches the surface then; its capsule, 7 mm around it, meets the sphere a few frames before.
TEST(RecordsShipped, GuidanceSphereContactsStartWhenTheFingertipsArrive) {
    test::ShippedRun run("Guidance_Sphere", "2026-01-02T03:04:05.678", "records");
    const std::vector<Row> hands = Table(run.File("hands.csv"), ',');
    struct Case {
        const char* hand;
        double arrives;
    };
    for (const Case& c : {Case{"left", 1.85}, Case{"right", 3.95}}) {
        SCOPED_TRACE(c.hand);
        const double touches = FirstTime(hands, c.hand, [](const Row& r) { return r.at("contact") == "1"; });
        const double reaches = FirstTime(hands, c.hand, [](const Row& r) {
            return !r.at("distance").empty() && std::stof(r.at("distance")) <= 0.0f;
        });
        EXPECT_NEAR(reaches, c.arrives, 0.02);
        EXPECT_NEAR(touches, c.arrives, 0.1);
        EXPECT_LE(touches, reaches);
    }
}

// The baseline cube plays each hand's tone while a bone of that hand is in the cube: every frame
// with a hand's tone audible is a frame of contact of that hand.
TEST(RecordsShipped, BaselineCubeTonesSoundOnlyInContact) {
    test::ShippedRun run("Baseline_Cube", "2026-01-02T03:04:05.678", "records");
    const std::vector<Row> hands = Table(run.File("hands.csv"), ',');
    struct Case {
        const char* hand;
        const char* source;
    };
    for (const Case& c : {Case{"left", "Audio/Audio_trigger_left"}, Case{"right", "Audio/Audio_trigger_right"}}) {
        SCOPED_TRACE(c.hand);
        std::vector<const Row*> rows;
        for (const Row& r : hands) {
            if (r.at("hand") == c.hand) rows.push_back(&r);
        }
        ASSERT_EQ(rows.size(), run.rows.size());
        int audible = 0;
        for (std::size_t k = 0; k < run.rows.size(); ++k) {
            if (run.Cell(k, std::string(c.source) + ".playing") == 0.0f || run.Cell(k, std::string(c.source) + ".volume") <= 0.0f) {
                continue;
            }
            ++audible;
            EXPECT_EQ(rows[k]->at("contact"), "1") << "frame " << k;
        }
        EXPECT_GT(audible, 100) << "the tone sounds";
    }
}

// The demo's trial: the space bar at 0.5 s and 10.5 s, as the explorer's timer measures it.
TEST(RecordsShipped, DemoTrialIsTheTimersTrial) {
    test::ShippedRun run("Mesh_final_2", "2026-01-02T03:04:05.678", "records");
    const std::vector<Row> trials = Table(run.File("trials.csv"), ',');
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].at("start_time"), "0.5");
    EXPECT_EQ(trials[0].at("end_time"), "10.5");
    EXPECT_EQ(trials[0].at("duration"), "10");
    EXPECT_EQ(trials[0].at("stopped"), "1");
    // The left hand lands on the head, slides along its front edge to the corner and pushes its
    // fingertips 5 mm in: one contact, one corner cue. The right hand loses its tracking for 0.7 s.
    EXPECT_EQ(trials[0].at("left_contacts"), "1");
    EXPECT_EQ(trials[0].at("left_corner_cues"), "1");
    EXPECT_NEAR(std::stof(trials[0].at("left_min_distance")), -0.005f, 1e-4f);
    EXPECT_EQ(trials[0].at("right_lost_time"), "0.699999988");
}

} // namespace
} // namespace sonotouch
