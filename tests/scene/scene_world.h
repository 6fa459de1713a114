// A whole drive for the drawing tests and benchmarks: one shipped map with
// every model of the synthetic game folder loaded into a scene, and the
// simulation that runs on it.
#pragma once

#include <memory>
#include <random>

#include "gamedata/fs.h"
#include "gamedata/text.h"
#include "gamedata/vdd.h"
#include "scene/scene.h"
#include "sim/traffic.h"
#include "tests/support/shipped_maps.h"
#include "tests/support/test_support.h"

namespace kvr::test {

class World {
public:
    // Loads the map with the given index (1 to 4) as the game does: the
    // scene with the map's scenery, the vehicles and the pedestrians, then
    // the simulation with the scene's vehicle sizes and colours.
    World(Renderer& renderer, int map_index, std::uint32_t seed = 7)
        : fs(synthetic_game_dir()), vdd(parse_vdd(read_text(fs.need("QV.vdd")))), map(shipped_map(map_index).map) {
        std::mt19937 rng(seed);
        scene = std::make_unique<Scene>(renderer, fs, vdd);
        scene->load_map(map, rng);
        scene->load_cars(rng);
        scene->load_people();
        Sim::Config config;
        config.max_ai_cars = 11;
        config.seed = seed;
        for (const auto& group : scene->people_colors())
            config.pedestrian_colors.push_back(group);
        sim = std::make_unique<Sim>(map, scene->car_params(), scene->car_colors(rng), config);
    }
    ~World() {
        // The scene goes first: the game releases it before the simulation.
        scene.reset();
        sim.reset();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Runs the simulation and the camera for `seconds` in steps of 1/60 s.
    void run(double seconds) {
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0) {
            sim->update(1.0 / 60.0, DriveInput{});
            scene->update(1.0 / 60.0);
            scene->update_camera(*sim, 1.0 / 60.0);
        }
    }

    GameFs fs;
    VddNode vdd;
    MapData map;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Sim> sim;
};

}  // namespace kvr::test
