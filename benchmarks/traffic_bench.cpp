// One 1/60 s frame of the traffic simulation on a generated town: a 5 x 5
// grid of crossroads with traffic lights, all sixteen vehicle slots active
// and pedestrians on the walkways. The time is per frame; "x_realtime" is
// how many times faster than real time the simulation runs.
#include <benchmark/benchmark.h>

#include "tests/support/traffic_map.h"

namespace {

using kvr::test::MapBuilder;

kvr::MapData town() {
    constexpr int kSide = 5;
    constexpr float kBlock = 60.0f;
    MapBuilder b;
    int n[kSide][kSide];
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) n[i][j] = b.node(kBlock * static_cast<float>(i), kBlock * static_cast<float>(j));
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            if (i + 1 < kSide) b.road(n[i][j], n[i + 1][j]);
            if (j + 1 < kSide) b.road(n[i][j], n[i][j + 1]);
        }
    const int ns = b.light_group({kvr::test::phase(true, false, false, 8000), kvr::test::phase(false, false, true, 8000)});
    const int ew = b.light_group({kvr::test::phase(false, false, true, 8000), kvr::test::phase(true, false, false, 8000)});
    for (int i = 1; i + 1 < kSide; ++i)
        for (int j = 1; j + 1 < kSide; ++j) {
            b.light(n[i][j], n[i][j - 1], ns);
            b.light(n[i][j], n[i][j + 1], ns);
            b.light(n[i][j], n[i - 1][j], ew);
            b.light(n[i][j], n[i + 1][j], ew);
        }
    for (int i = 0; i < kSide; ++i) b.walkway(n[i][0], n[i][1]);
    // The player's car (slot 2) waits in the middle of the town, so that
    // every computer car stays within reach of it.
    b.place(2, n[2][2], n[2][3], 20.0f, 0.0f);
    int cell = 0;
    for (int slot = 0; slot < kvr::Sim::kSlots; ++slot) {
        if (slot == 2) continue;
        if (cell == 2 * kSide + 2) ++cell;
        const int i = cell / kSide;
        const int j = cell % kSide;
        ++cell;
        b.place(slot, n[i][j], j + 1 < kSide ? n[i][j + 1] : n[i][j - 1], 20.0f, 0.0f);
    }
    return b.build();
}

void BM_SimUpdateFrame(benchmark::State& state) {
    const kvr::MapData map = town();
    kvr::Sim::Config config = kvr::test::test_config(1, kvr::Sim::kSlots - 1);
    config.pedestrian_colors = {{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}};
    kvr::Sim sim(map, kvr::test::test_fleet(), {}, config);
    const kvr::DriveInput input;
    for (int i = 0; i < 120; ++i) sim.update(1.0 / 60.0, input);
    for (auto _ : state) {
        sim.update(1.0 / 60.0, input);
        benchmark::DoNotOptimize(sim.total);
    }
    int active = 0;
    for (const auto& c : sim.cars) active += c.active ? 1 : 0;
    state.counters["active_cars"] = active;
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimUpdateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
