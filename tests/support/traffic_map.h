// Small road maps built in code for the traffic tests, and the vehicle
// parameters the simulation gets from the scene in the game.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "gamedata/mapdata.h"
#include "sim/traffic.h"
#include "sim/vehicle.h"
#include "tests/support/physics_fixture.h"

namespace kvr::test {

// A passenger car of plausible size that stands on its wheels when placed.
inline CarParams test_car_params() { return car_params({4.0f, 1.8f, 1.2f}, 0.35f, {0.0f, 0.3f, -0.8f}, {0.0f, 0.3f, 0.8f}); }

inline std::vector<CarParams> test_fleet() { return std::vector<CarParams>(Sim::kSlots, test_car_params()); }

inline MapLightPhase phase(bool red, bool yellow, bool green, int ms) {
    MapLightPhase p;
    p.red = red;
    p.yellow = yellow;
    p.green = green;
    p.duration = ms;
    return p;
}

// Builds a MapData: nodes on the ground plane, roads that fill the nodes'
// neighbour slots by compass direction (slot 0 towards -Z, 1 towards +X,
// 2 towards +Z, 3 towards -X, so that the slot after the arrival slot is the
// road to the driver's left), lights, signs, walkways and car placements.
// The finished map gets one ground box under all its nodes.
class MapBuilder {
public:
    explicit MapBuilder(int index = 2) { map_.index = index; }

    int node(float x, float z, float y = 0.0f) {
        MapNode n;
        n.x = x;
        n.y = y;
        n.z = z;
        map_.nodes.push_back(n);
        return static_cast<int>(map_.nodes.size()) - 1;
    }

    int road(int a, int b, float width = 8.0f, bool a_to_b = true, bool b_to_a = true) {
        MapRoad r;
        r.a = a;
        r.b = b;
        r.width = width;
        const MapNode& na = map_.nodes.at(static_cast<std::size_t>(a));
        const MapNode& nb = map_.nodes.at(static_cast<std::size_t>(b));
        r.len = std::hypot(nb.x - na.x, nb.z - na.z);
        r.a_to_b = a_to_b;
        r.b_to_a = b_to_a;
        link(a, b);
        link(b, a);
        map_.roads.push_back(r);
        map_.conn_kind.push_back(kConnRoad);
        map_.conn_index.push_back(static_cast<int>(map_.roads.size()) - 1);
        return static_cast<int>(map_.roads.size()) - 1;
    }

    int light_group(std::vector<MapLightPhase> phases) {
        map_.light_groups.push_back(std::move(phases));
        return static_cast<int>(map_.light_groups.size()) - 1;
    }

    int light(int on, int toward, int group) {
        MapLight l;
        l.on = on;
        l.toward = toward;
        l.group = group;
        l.dist = 5.0f;
        map_.lights.push_back(l);
        return static_cast<int>(map_.lights.size()) - 1;
    }

    void sign(std::string kind, int on, int toward, bool via_connection = false) {
        MapSign s;
        s.kind = std::move(kind);
        s.on = on;
        s.toward = toward;
        s.via_connection = via_connection;
        map_.signs.push_back(std::move(s));
    }

    void walkway(int a, int b) {
        MapSidewalk w;
        w.a = a;
        w.b = b;
        w.width = 2.0f;
        map_.sidewalks.push_back(w);
        map_.conn_kind.push_back(1);
        map_.conn_index.push_back(static_cast<int>(map_.sidewalks.size()) - 1);
    }

    void place(int slot, int a, int b, float dist, float start_kmh = 0.0f) {
        MapCarPlacement p;
        p.car = slot;
        p.a = a;
        p.b = b;
        p.dist_from_a = dist;
        p.start_kmh = start_kmh;
        map_.car_placement.push_back(p);
    }

    // The player's car, standing on a short road of its own at (x, z), away
    // from the roads of a test but close enough to keep its traffic.
    void player_aside(float x, float z) {
        const int a = node(x, z);
        const int b = node(x, z + 10.0f);
        road(a, b);
        place(2, a, b, 2.0f, 0.0f);
    }

    MapData build() const {
        MapData m = map_;
        float lo_x = 0, hi_x = 0, lo_z = 0, hi_z = 0;
        for (const MapNode& n : m.nodes) {
            lo_x = std::min(lo_x, n.x);
            hi_x = std::max(hi_x, n.x);
            lo_z = std::min(lo_z, n.z);
            hi_z = std::max(hi_z, n.z);
        }
        MapStaticBox ground;
        ground.center = {0.5f * (lo_x + hi_x), -0.5f, 0.5f * (lo_z + hi_z)};
        ground.size = {hi_x - lo_x + 200.0f, 1.0f, hi_z - lo_z + 200.0f};
        ground.facing = {0.0f, 0.0f, 1.0f};
        m.static_boxes.push_back(ground);
        return m;
    }

    MapData& raw() { return map_; }

private:
    void link(int from, int to) {
        MapNode& n = map_.nodes.at(static_cast<std::size_t>(from));
        const MapNode& t = map_.nodes.at(static_cast<std::size_t>(to));
        const float dx = t.x - n.x;
        const float dz = t.z - n.z;
        int slot = 0;
        if (std::abs(dx) > std::abs(dz))
            slot = dx > 0 ? 1 : 3;
        else
            slot = dz > 0 ? 2 : 0;
        n.nb[static_cast<std::size_t>(slot)] = to;
    }

    MapData map_;
};

// Four roads meeting at a centre node at (0, centre_z): south and north
// along Z, west and east along X, each `arm` metres long.
struct Crossroads {
    MapBuilder b;
    int south, centre, north, west, east;
    Crossroads(float arm, float centre_z, int index = 2) : b(index) {
        south = b.node(0, centre_z - arm);
        centre = b.node(0, centre_z);
        north = b.node(0, centre_z + arm);
        west = b.node(-arm, centre_z);
        east = b.node(arm, centre_z);
        b.road(south, centre);
        b.road(centre, north);
        b.road(west, centre);
        b.road(centre, east);
    }
};

inline Sim::Config test_config(std::uint32_t seed = 7, int max_ai = 11) {
    Sim::Config c;
    c.max_ai_cars = max_ai;
    c.seed = seed;
    return c;
}

// Road A(0, 0) - B(0, 200), 8 wide, with the car of slot kParked parked at
// the far kerb of the link B -> A 50 from A (2.7 left of that link's line):
// it stands in the lane of the traffic towards B, facing it. Further cars
// are placed on `b` before start().
struct FacingParkedRoad {
    static constexpr int kParked = 0;
    MapBuilder b;
    int a, c;
    MapData map;
    std::unique_ptr<Sim> sim;

    FacingParkedRoad() {
        a = b.node(0, 0);
        c = b.node(0, 200);
        b.road(a, c);
        b.place(kParked, c, a, 150.0f);
    }
    Sim& start(std::uint32_t seed, int max_ai) {
        map = b.build();
        sim = std::make_unique<Sim>(map, test_fleet(), std::vector<glm::vec3>{}, test_config(seed, max_ai));
        Car& parked = sim->cars[kParked];
        parked.body->place(glm::vec3(-2.7f, kBodyLift, 50.0f), {0, 0, -1});
        parked.parked = true;
        parked.lane = -2.7f;
        return *sim;
    }
};

// Runs the simulation for `seconds` of 1/60 s frames with the given input.
inline void run_for(Sim& sim, double seconds, const DriveInput& input = {}) {
    const int frames = static_cast<int>(std::lround(seconds * 60.0));
    for (int i = 0; i < frames; ++i) sim.update(1.0 / 60.0, input);
}

}  // namespace kvr::test
