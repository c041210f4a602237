// The tone stream's sample callback against a bare sinf loop over the same buffer: the
// callback's counter and pitch handling should cost at most half again the sines themselves.
#include "audio/ToneStream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kBuffer = 1024;

void BareSinLoop(benchmark::State& state) {
    std::vector<float> buffer(kBuffer);
    std::int32_t c = 0;
    const float step = 440.0f * 6.2831855f;
    for (auto _ : state) {
        for (float& v : buffer) {
            v = std::sin((step * static_cast<float>(c)) / 44100.0f);
            ++c;
        }
        if (c > (1 << 20)) c = 0;
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(kBuffer));
}
BENCHMARK(BareSinLoop);

void ToneStreamCallback(benchmark::State& state) {
    std::vector<float> buffer(kBuffer);
    sonotouch::SharedPitch pitch{440.0f};
    sonotouch::SampleCounter counter{0};
    const std::int32_t samplerate = 44100;
    for (auto _ : state) {
        sonotouch::FillToneSamples(buffer, pitch, counter, samplerate);
        if (counter.value() > (1 << 20)) counter.Set(0); // same phase range as the bare loop
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(kBuffer));
}
BENCHMARK(ToneStreamCallback);

} // namespace

BENCHMARK_MAIN();
