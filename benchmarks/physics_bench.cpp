// One physics frame of a busy map: 16 cars driving in circles on a ground box
// and over a static triangle-mesh hump.
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "sim/vehicle.h"
#include "sim/world.h"
#include "tests/support/physics_fixture.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// A low hump of n x n cells, 2 units each, centred on the origin.
void add_hump(kvr::Physics& physics, int n) {
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;
    const float half = n;  // cells of 2 units
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) {
            const float fx = 2.0f * x - half;
            const float fz = 2.0f * z - half;
            const float edge = std::min(std::min(x, n - x), std::min(z, n - z));
            vertices.push_back({fx, 0.05f * edge - 0.01f, fz});
        }
    }
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const int a = z * (n + 1) + x;
            const int b = a + 1;
            const int c = a + n + 1;
            const int d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    physics.add_static_trimesh(vertices, indices);
}

void BM_PhysicsFrame16Cars(benchmark::State& state) {
    kvr::Physics physics;
    kvr::test::add_ground(physics);
    add_hump(physics, 16);
    std::vector<std::unique_ptr<kvr::OdeCar>> cars;
    for (int i = 0; i < 16; ++i) {
        const float x = -36.0f + 24.0f * (i % 4);
        const float z = -36.0f + 24.0f * (i / 4);
        auto car = std::make_unique<kvr::OdeCar>(physics, kvr::test::standard_car(),
                                                 glm::vec3(x, kvr::test::kStandardRideHeight, z),
                                                 glm::vec3(1, 0, 0));
        car->driving = true;
        car->set_kmh(30.0f + i);
        car->steer_target = 0.15f;
        cars.push_back(std::move(car));
    }
    int collisions = 0;
    physics.on_collision = [&](dBodyID, dBodyID, float) { ++collisions; };
    const auto before_step = [&] {
        for (auto& car : cars) {
            car->update_joints();
        }
    };
    for (int i = 0; i < 120; ++i) {  // let the cars settle and get rolling
        physics.advance(kFrame, before_step);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        physics.advance(kFrame, before_step);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(collisions);
    const double per_frame = spent.count() / static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = per_frame * 1e6;
    state.counters["x_realtime"] = kFrame / per_frame;  // simulated frames per real frame time
}
BENCHMARK(BM_PhysicsFrame16Cars)->Unit(benchmark::kMicrosecond);

}  // namespace
