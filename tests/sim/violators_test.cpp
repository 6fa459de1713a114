// Violating computer cars: the generator that turns the car ahead of the
// player into a red-light runner or a litterer or asks for an illegally
// parked car, and the parking itself, with and without a no-parking sign.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/next_draw.h"
#include "tests/support/player_pose.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

constexpr int kPlainSlot = 0;  // kind 1: an ordinary car

// A straight two-way road 200 long along +Z; the player's car 10 along it
// and the car of `slot` 30 along it, right ahead.
struct Queue {
    MapBuilder b;
    int a, c;
    Queue(int index, int slot) : b(index) {
        a = b.node(0, 0);
        c = b.node(0, 200);
        b.road(a, c);
        b.place(2, a, c, 10.0f);
        b.place(slot, a, c, 30.0f);
    }
};

TEST(Violators, GeneratorTurnsTheCarAheadIntoAViolator) {
    struct Case {
        const char* name;
        int map_index;
        int slot;  // of the car ahead
        int draw;
        bool parked = false;
        int violation = 0;
        // Expected:
        bool made = false;  // last_violation moved on
        int new_violation = 0;
        bool runs_red = false;
        bool parking = false;
    };
    const Case cases[] = {
        {"draw 0: runs the next red light", 2, kPlainSlot, 0, false, 0, true, 0, true, false},
        {"draw 1: throws litter", 2, kPlainSlot, 1, false, 0, true, 2, false, false},
        {"draw 2: asks for a parked car", 2, kPlainSlot, 2, false, 0, false, 0, false, true},
        {"draw 2 on map 5 does nothing", kHighwayMap, kPlainSlot, 2, false, 0, false, 0, false, false},
        {"school bus ahead", 2, slot_of_kind(kSchoolBusKind), 1, false, 0, false, 0, false, false},
        {"ambulance ahead", 2, slot_of_kind(kAmbulanceKind), 0, false, 0, false, 0, false, false},
        {"police car ahead", 2, slot_of_kind(kPoliceKind), 1, false, 0, false, 0, false, false},
        {"parked car ahead", 2, kPlainSlot, 0, true, 0, false, 0, false, false},
        {"violator ahead", 2, kPlainSlot, 1, false, 3, false, 3, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Queue q(k.map_index, k.slot);
        const MapData map = q.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        Car& ahead = sim.cars[static_cast<std::size_t>(k.slot)];
        ASSERT_EQ(sim.car_ahead(sim.cars[2], nullptr), k.slot);
        ahead.parked = k.parked;
        ahead.violation = k.violation;
        sim.total = 20.0;
        sim.rng = rng_drawing(0, 2, k.draw);
        sim.violation_generator();
        EXPECT_EQ(sim.last_violation, k.made ? 20.0 : -15.0);
        EXPECT_EQ(ahead.violation, k.new_violation);
        EXPECT_EQ(ahead.will_run_red, k.runs_red);
        EXPECT_EQ(sim.parking_request, k.parking);
        if (k.new_violation == 2) {
            // Thrown out at the back of the car.
            ASSERT_EQ(sim.litter.size(), 1u);
            const glm::vec3 back = ahead.body->position() - ahead.body->forward() * 2.0f;
            EXPECT_NEAR(sim.litter[0].x, back.x, 1e-4);
            EXPECT_NEAR(sim.litter[0].y, back.y, 1e-4);
            EXPECT_NEAR(sim.litter[0].z, back.z, 1e-4);
        } else {
            EXPECT_TRUE(sim.litter.empty());
        }
    }
}

TEST(Violators, GeneratorWaitsFifteenSecondsAfterTheLastViolator) {
    Queue q(2, kPlainSlot);
    q.b.raw().car_placement.pop_back();  // no car ahead: every call that draws changes the generator
    const MapData map = q.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    sim.last_violation = 10.0;
    sim.total = 25.0;
    const std::mt19937 before = sim.rng;
    sim.violation_generator();
    EXPECT_TRUE(sim.rng == before);  // 15 s not yet past: no draw
    sim.total = 25.001;
    sim.violation_generator();
    EXPECT_FALSE(sim.rng == before);
    EXPECT_EQ(sim.last_violation, 10.0);  // no car ahead: draws again next time
    // The first possible time is just after 0.
    Sim fresh(map, test_fleet(), {}, test_config());
    const std::mt19937 start = fresh.rng;
    fresh.violation_generator();
    EXPECT_TRUE(fresh.rng == start);
    fresh.total = 1e-6;
    fresh.violation_generator();
    EXPECT_FALSE(fresh.rng == start);
}

TEST(Violators, TheRunningSimulationMakesViolators) {
    Queue q(2, kPlainSlot);
    const MapData map = q.b.build();
    Sim sim(map, test_fleet(), {}, test_config(3, 1));  // no spawned traffic
    Car& ahead = sim.cars[kPlainSlot];
    ahead.target_kmh = 0.0f;  // waits in front of the player
    for (int i = 0; i < 600 && sim.last_violation < 0.0; ++i) run_for(sim, 1.0 / 60.0);
    ASSERT_GT(sim.last_violation, 0.0);
    EXPECT_TRUE(ahead.will_run_red || ahead.violation == 2);
    const double made = sim.last_violation;
    ahead.will_run_red = false;
    ahead.violation = 0;
    run_for(sim, 14.9);
    EXPECT_EQ(sim.last_violation, made);
    run_for(sim, 30.0);
    EXPECT_GT(sim.last_violation, made + 15.0);
}

// A road 100 long from (0, 0) to (0, 100); the car of slot 0 on it.
struct Kerb {
    MapBuilder b;
    int a, c;
    Kerb() {
        a = b.node(0, 0);
        c = b.node(0, 100);
        b.road(a, c);
        b.place(kPlainSlot, a, c, 5.0f);
        b.player_aside(40, 0);
    }
    void no_parking(float dist, std::string kind = "TLParkYasak", bool via_connection = false) {
        b.sign(std::move(kind), c, a, via_connection);
        b.raw().signs.back().dist = dist;
    }
};

TEST(Violators, ACarParkedFacingThePlayerIsNotTakenForTheCarAhead) {
    // The player 10 along A -> B at 20 km/h, a car parked at the far kerb of
    // B -> A 50 along (facing the player, in its lane), and a moving car 50
    // ahead of the player: the moving car is the car ahead, so a violator is
    // chosen at once and again 15 s later.
    FacingParkedRoad m;
    m.b.place(2, m.a, m.c, 10.0f);
    m.b.place(1, m.a, m.c, 60.0f);
    Sim& sim = m.start(3, 2);  // no spawned traffic
    Car& me = sim.cars[2];
    const Car& parked = sim.cars[FacingParkedRoad::kParked];
    on_link(sim, me, m.a, m.c, 190.0f, 2.0f, 20.0f);
    sim.cars[1].target_kmh = 10.0f;  // stays on the road for the 20 s
    double first = -1.0;
    for (int i = 0; i < 20 * 60; ++i) {
        sim.update(1.0 / 60.0, {});
        if (first < 0.0 && sim.last_violation > 0.0) first = sim.last_violation;
    }
    ASSERT_GT(first, 0.0);
    EXPECT_LT(first, 1.0);  // the draws of 2 ask for a parked car and draw again
    // This seed makes it a red-light runner first (it stays a candidate),
    // then a litterer.
    EXPECT_TRUE(sim.cars[1].will_run_red);
    EXPECT_EQ(sim.cars[1].violation, 2);
    EXPECT_GT(sim.last_violation, first + 15.0);
    EXPECT_LT(sim.last_violation, first + 15.1);
    EXPECT_EQ(parked.violation, 0);
}

TEST(Violators, ParkAtTheKerbOrAtTheNoParkingSign) {
    struct Case {
        const char* name;
        int draw;                // of 0 to 99
        std::vector<float> signs;  // distances of TLParkYasak signs for the link, in map order
        bool parks;
        float along;  // expected, -1: a quarter, half or three quarters
        float offset;
    };
    const Case cases[] = {
        {"draw 51: anywhere at the kerb", 51, {}, true, -1.0f, -2.7f},
        {"draw 99 with a sign: still anywhere", 99, {10.0f}, true, -1.0f, -2.7f},
        {"draw 50 without a sign: drives on", 50, {}, false, 0.0f, 0.0f},
        {"draw 0 at a sign 10 from the node", 0, {10.0f}, true, 94.0f, -0.5f},
        {"the last sign wins", 30, {10.0f, 20.0f}, true, 84.0f, -0.5f},
        {"a sign 2 from the node: 3 before it", 30, {2.0f}, true, 97.0f, -0.5f},
        {"a sign beyond the road's start: 3 into it", 30, {200.0f}, true, 3.0f, -0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Kerb m;
        for (float dist : k.signs) m.no_parking(dist);
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        Car& car = sim.cars[kPlainSlot];
        const glm::vec3 start = car.body->position();
        sim.parking_request = true;
        sim.total = 33.0;
        sim.rng = rng_drawing(0, 99, k.draw);
        std::mt19937 copy = sim.rng;
        uniform_int(copy, 0, 99);
        const float quarters = static_cast<float>(uniform_int(copy, 1, 3));
        sim.park(car);
        EXPECT_EQ(car.parked, k.parks);
        EXPECT_EQ(sim.parking_request, !k.parks);
        if (!k.parks) {
            EXPECT_EQ(car.violation, 0);
            EXPECT_EQ(sim.last_violation, -15.0);
            EXPECT_EQ(car.body->position(), start);
            continue;
        }
        const float along = k.along < 0.0f ? quarters * 25.0f : k.along;
        EXPECT_EQ(car.violation, 3);
        EXPECT_EQ(car.lane, k.offset);
        EXPECT_EQ(sim.last_violation, 33.0);
        // Driving +Z, the right is -X: the offsets put the car to the left.
        const glm::vec3 p = car.body->position();
        EXPECT_NEAR(p.x, -k.offset, 1e-4);
        EXPECT_NEAR(p.y, 0.72f, 1e-4);
        EXPECT_NEAR(p.z, along, 1e-4);
        EXPECT_NEAR(car.body->forward().z, 1.0f, 1e-5);
    }
}

TEST(Violators, OnlyANoParkingSignByNodesForTheLinkCounts) {
    struct Case {
        const char* name;
        std::string kind;
        bool via_connection;
        bool reversed;
    };
    const Case cases[] = {
        {"another kind of sign", "TLParkYasakX", false, false},
        {"a sign given by connection", "TLParkYasak", true, false},
        {"a sign for the other direction", "TLParkYasak", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Kerb m;
        if (k.reversed) {
            m.b.sign(k.kind, m.a, m.c);
        } else {
            m.no_parking(10.0f, k.kind, k.via_connection);
        }
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        sim.parking_request = true;
        sim.rng = rng_drawing(0, 99, 10);
        sim.park(sim.cars[kPlainSlot]);
        EXPECT_FALSE(sim.cars[kPlainSlot].parked);
        EXPECT_TRUE(sim.parking_request);
    }
}

TEST(Violators, ParkingOnALinkWithoutARoadDoesNothing) {
    Kerb m;
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& car = sim.cars[kPlainSlot];
    car.road = -1;
    sim.parking_request = true;
    sim.rng = rng_drawing(0, 99, 80);
    sim.park(car);
    EXPECT_FALSE(car.parked);
    car.road = 0;
    car.to = 50;  // a missing node
    sim.park(car);
    EXPECT_FALSE(car.parked);
    EXPECT_TRUE(sim.parking_request);
}

TEST(Violators, TheSpawnerParksTheRequestedCar) {
    Kerb m;
    m.b.raw().car_placement.clear();
    m.b.player_aside(0, -110);  // spawn points are 60 to 170 from the player
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    int parked = -1;
    for (int i = 0; i < 600 && parked < 0; ++i) {
        sim.parking_request = true;
        sim.last_violation = sim.total;  // the generator stays out of it
        run_for(sim, 1.0 / 60.0);
        for (int s = 0; s < Sim::kSlots; ++s)
            if (sim.cars[static_cast<std::size_t>(s)].parked) parked = s;
    }
    ASSERT_GE(parked, 0);
    const Car& car = sim.cars[static_cast<std::size_t>(parked)];
    EXPECT_NE(car.kind, kAmbulanceKind);
    EXPECT_NE(car.kind, kPoliceKind);
    EXPECT_NE(car.kind, kSchoolBusKind);
    EXPECT_EQ(car.violation, 3);
    EXPECT_EQ(car.lane, -2.7f);
    // A parked car stands still until the spawner takes it away.
    const glm::vec3 at = car.body->position();
    sim.parking_request = false;
    run_for(sim, 2.0);
    EXPECT_LT(level_distance(car.body->position(), at), 0.3f);
    EXPECT_TRUE(car.parked);
}

}  // namespace
}  // namespace kvr::test
