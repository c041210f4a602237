// Live sessions in real time: motion-to-sound latency and CPU, printed beside their targets.
// The sound goes to SDL's dummy driver (set here unless SDL_AUDIODRIVER says otherwise), whose
// callback takes one buffer per buffer's time.
#include "live/AudioOut.h"
#include "live/LiveMotion.h"
#include "live/LiveSession.h"
#include "live/LiveView.h"
#include "live/ViewServer.h"
#include "live/OscHands.h"
#include "live/OscSender.h"
#include "platform/hands/HandModel.h"
#include "runtime/motion/MotionSource.h"
#include "runtime/records/ViewFrame.h"
#include "runtime/session/RunSession.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <deque>
#include <filesystem>
#include <random>
#include <thread>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

LiveOptions BenchOptions(const std::string& scene, double seconds) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    LiveOptions o;
    o.scenePath = SONOTOUCH_SOURCE_DIR "/scenes/" + scene + ".json";
    o.outDir = (fs::temp_directory_path() / ("sonotouch_live_bench_" + scene)).string();
    o.duration = seconds;
    o.now = LocalDateTime::Parse("2026-01-02T03:04:05", "--now");
    o.terminal = false;
    return o;
}

/// From a tracker frame's arrival to the device callback that first hands out a sample of the
/// frame that used it: 10 000 frames sent at 90 Hz with a random phase, into Baseline_Cube.
void BM_MotionToSound(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    std::vector<double> latencies;
    for (auto _ : state) {
        LiveOptions o = BenchOptions("Baseline_Cube", frames / 90.0 + 0.5);
        o.hands = "osc:127.0.0.1:0";
        std::jthread sender;
        o.opened = [&](const std::string& source) {
            const int port = std::stoi(source.substr(source.rfind(':') + 1));
            sender = std::jthread([port, frames](std::stop_token stop) {
                UdpSocket s = UdpSocket::SendTo({"127.0.0.1", port}, "bench");
                std::unique_ptr<MotionSource> m = OpenMotion(SONOTOUCH_SOURCE_DIR "/motions/demo.json", "bench");
                std::mt19937 random(1);
                std::uniform_int_distribution<int> phase(0, 11000);
                OscWriter w;
                const auto start = Clock::now();
                for (int i = 0; i < frames && !stop.stop_requested(); ++i) {
                    // A tracker's own clock: 90 Hz, each frame at a random point of its period.
                    std::this_thread::sleep_until(start + std::chrono::microseconds(11111LL * i + phase(random)));
                    const double t = std::fmod(i / 90.0, 9.0);
                    WriteTrackerFrame(w, 1000 + static_cast<std::uint64_t>(i), {m->Sample(0, t), m->Sample(1, t)}, {});
                    s.Send(w.packet());
                }
            });
        };
        std::deque<std::pair<Clock::time_point, std::uint64_t>> waiting; // arrival, device position of the frame
        std::optional<Clock::time_point> lastArrival;
        o.afterStep = [&](RunSession& session, LiveMotion& motion, AudioOut* device) {
            if (device == nullptr) return;
            auto* osc = dynamic_cast<OscHands*>(&motion.feed());
            const auto arrival = osc->lastArrivals()[0];
            const int k = session.frame() - 1;
            if (arrival && arrival != lastArrival) {
                lastArrival = arrival;
                waiting.emplace_back(*arrival, device->origin() + static_cast<std::uint64_t>(k * 44100LL / 90));
            }
            while (!waiting.empty() && device->devicePosition() > waiting.front().second) {
                const Clock::time_point reached = device->ReachedAt(waiting.front().second);
                if (reached != Clock::time_point{}) latencies.push_back(std::chrono::duration<double, std::milli>(reached - waiting.front().first).count());
                waiting.pop_front();
            }
        };
        RunLive(o);
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))]; };
    state.counters["frames_measured"] = static_cast<double>(latencies.size());
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = at(1.0);
    state.counters["target_p99_ms"] = 25;
}
BENCHMARK(BM_MotionToSound)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// CPU of a live Mesh_final_2 session at 90 fps on its demo motion (all threads of the
/// process), as a share of one core.
void BM_MeshFinal2LiveCpu(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    double share = 0.0;
    for (auto _ : state) {
        LiveOptions o = BenchOptions("Mesh_final_2", seconds);
        o.hands = "motion:" SONOTOUCH_SOURCE_DIR "/motions/mesh_final_hammer.json";
        double cpu0 = 0.0;
        Clock::time_point wall0;
        o.opened = [&](const std::string&) {
            cpu0 = ProcessCpuSeconds();
            wall0 = Clock::now();
        };
        RunLive(o);
        share = (ProcessCpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - wall0).count();
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * share;
    state.counters["target_percent"] = 5;
}
BENCHMARK(BM_MeshFinal2LiveCpu)->Arg(11)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// What the live view adds to a frame of the frame loop, with one client watching (a
/// WebSocket client on a thread of its own reading every frame it gets): the view frame made
/// from the scene, its JSON, and the handoff. The scene steps on its demo motion between
/// frames, outside the timing. Mean, 99th percentile and the largest, in ms, beside the 1 ms
/// target.
void BM_LiveViewPerFrame(benchmark::State& state, const char* scene, const char* motion) {
    namespace beast = boost::beast;
    using tcp = boost::asio::ip::tcp;
    RunOptions r;
    r.scenePath = SONOTOUCH_SOURCE_DIR "/scenes/" + std::string(scene) + ".json";
    r.motionPath = SONOTOUCH_SOURCE_DIR "/motions/" + std::string(motion) + ".json";
    r.outDir = (fs::temp_directory_path() / ("sonotouch_view_bench_" + std::string(scene))).string();
    r.now = LocalDateTime::Parse("2026-01-02T03:04:05", "--now");
    r.audio = false;
    r.duration = 1e5;
    RunSession session(r);
    session.Open();
    ViewServer::Options v;
    v.files = LiveViewFiles("{}");
    ViewServer server(std::move(v));
    server.Serve(LiveSceneGlb(session.scene()));
    const LiveViewFrames frames(session.scene());
    std::atomic<long long> received{0};
    std::jthread watcher([port = server.port(), &received](std::stop_token stop) {
        boost::asio::io_context io;
        beast::websocket::stream<tcp::socket> ws(io);
        boost::asio::connect(ws.next_layer(), tcp::resolver(io).resolve("127.0.0.1", std::to_string(port)));
        ws.handshake("127.0.0.1", "/ws");
        beast::flat_buffer buffer;
        while (!stop.stop_requested()) {
            beast::error_code ec;
            ws.read(buffer, ec);
            if (ec) return;
            buffer.consume(buffer.size());
            received.fetch_add(1);
        }
    });
    while (!server.watched()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.Step();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        if (server.watched()) {
            std::string json = ViewFrameJson(frames.Frame(session.frame() - 1, static_cast<double>(session.frame() - 1) / 90.0));
            bytes = json.size();
            server.Publish(std::move(json));
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        state.PauseTiming();
        // At the frame rate, as the loop publishes: the client reads what it gets.
        std::this_thread::sleep_for(std::chrono::microseconds(2000));
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (double m : ms) sum += m;
    state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
    state.counters["target_ms"] = 1.0;
    state.counters["frame_bytes"] = static_cast<double>(bytes);
    state.counters["frames_received"] = static_cast<double>(received.load());
    server.Stop();
    session.EndHere();
    session.Finish();
    fs::remove_all(r.outDir);
}
BENCHMARK_CAPTURE(BM_LiveViewPerFrame, Baseline_Cube, "Baseline_Cube", "demo")->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LiveViewPerFrame, Mesh_final_2, "Mesh_final_2", "mesh_final_hammer")->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace sonotouch

BENCHMARK_MAIN();
