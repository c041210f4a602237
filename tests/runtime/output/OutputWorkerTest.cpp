#include "runtime/output/OutputWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace sonotouch;

namespace {

// Tasks that record their order; some sleep, so that Submit finds every slot taken and
// waits, and the output thread goes idle between bursts and has to be woken.
struct WorkerFixture : ::testing::Test {
    std::vector<int> ran; // written on the output thread, read after Wait
    void Burst(OutputWorker& w, int from, int count, std::chrono::microseconds sleep) {
        for (int k = from; k < from + count; ++k) {
            w.Submit([this, k, sleep] {
                if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
                ran.push_back(k);
            });
        }
    }
    static std::vector<int> Upto(int n) {
        std::vector<int> v;
        for (int k = 0; k < n; ++k) v.push_back(k);
        return v;
    }
};

} // namespace

/// Woken for each task or once four wait: lone tasks still run by Wait, and in order.
TEST_F(WorkerFixture, TasksRunInOrderThroughFullQueuesAndIdleSpells) {
    for (const std::size_t wakeAt : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE("woken at " + std::to_string(wakeAt));
        ran.clear();
        OutputWorker w(wakeAt);
        Burst(w, 0, 40, std::chrono::microseconds(200)); // far more than kMaxPending, each slow
        w.Wait();
        EXPECT_EQ(ran, Upto(40));
        for (int round = 0; round < 20; ++round) { // the thread sleeps between these
            Burst(w, 40 + round, 1, std::chrono::microseconds(0));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        w.Wait();
        EXPECT_EQ(ran, Upto(60));
        EXPECT_EQ(w.failure(), "");
        Burst(w, 60, 1, std::chrono::microseconds(0)); // left for the destructor
    }
    EXPECT_EQ(ran, Upto(61));
}

TEST_F(WorkerFixture, DestructorRunsWhatIsStillQueued) {
    {
        OutputWorker w;
        Burst(w, 0, 12, std::chrono::microseconds(300));
    }
    EXPECT_EQ(ran, Upto(12));
}

TEST_F(WorkerFixture, FirstThrowingTaskIsKeptAndLaterTasksStillRun) {
    OutputWorker w;
    Burst(w, 0, 2, std::chrono::microseconds(0));
    w.Submit([] { throw std::runtime_error("disk gone"); });
    w.Submit([] { throw 7; });
    Burst(w, 2, 2, std::chrono::microseconds(0));
    w.Wait();
    EXPECT_EQ(ran, Upto(4));
    EXPECT_EQ(w.failure(), "output thread: disk gone");
}
