// The school bus's stops: when one starts (far from the node, room ahead,
// one draw in a hundred, one stop per road), how the bus rests at the kerb,
// and what ends the stop.
#include <gtest/gtest.h>

#include "tests/sim/next_draw.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

constexpr int kBus = slot_of_kind(kSchoolBusKind);

// A straight two-way road 300 long along +Z with the bus on it, `at` along,
// and an ordinary car `ahead_gap` in front of it (none when negative).
struct BusRoad {
    MapBuilder b;
    int a, c;
    BusRoad(float at, float ahead_gap = -1.0f, int index = 2) : b(index) {
        a = b.node(0, 0);
        c = b.node(0, 300);
        b.road(a, c);
        b.place(kBus, a, c, at);
        // The gap counts from the bus's front to the car's rear: both are 4 long.
        if (ahead_gap >= 0.0f) b.place(0, a, c, at + ahead_gap + 4.0f);
        b.player_aside(40, at);
    }
};

TEST(SchoolBus, AStopStartsOnlyWithRoomAndOneDrawInAHundred) {
    struct Case {
        const char* name;
        float at;
        float ahead_gap;
        int index;
        bool same_road;  // the bus stopped on this road already
        bool draws;
    };
    const Case cases[] = {
        {"far from the node, nothing ahead", 100.0f, -1.0f, 2, false, true},
        {"a car 10.5 ahead", 100.0f, 10.5f, 2, false, true},
        {"a car 9.5 ahead", 100.0f, 9.5f, 2, false, false},
        {"39 from the node", 261.0f, -1.0f, 2, false, false},
        {"map 5", 100.0f, -1.0f, 5, false, false},
        {"stopped on this road before", 100.0f, -1.0f, 2, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BusRoad m(k.at, k.ahead_gap, k.index);
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        Car& bus = sim.cars[kBus];
        ASSERT_TRUE(bus.active);
        if (k.same_road) bus.bus_stop_road = bus.road;
        const int before_road = bus.bus_stop_road;

        // Any draw but 50: no stop, but the generator moved on when it drew.
        sim.rng = rng_drawing(0, 99, 49);
        const std::mt19937 before = sim.rng;
        sim.school_bus(bus, 1.0 / 60.0);
        EXPECT_FALSE(bus.bus_stopping);
        EXPECT_EQ(sim.rng == before, !k.draws);

        sim.rng = rng_drawing(0, 99, 50);
        sim.school_bus(bus, 1.0 / 60.0);
        EXPECT_EQ(bus.bus_stopping, k.draws);
        EXPECT_EQ(bus.bus_stop_road, k.draws ? bus.road : before_road);
        EXPECT_EQ(bus.bus_stop_since, -1.0);
    }
}

TEST(SchoolBus, AStopEndsAfterEightSecondsAtRestNearTheNodeOrOnAnotherRoad) {
    BusRoad m(100.0f);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& bus = sim.cars[kBus];
    const auto stop = [&] {
        bus.bus_stopping = true;
        bus.bus_warned = true;
        bus.bus_stop_road = bus.road;
        bus.bus_stop_since = -1.0;
    };

    // Not yet at the kerb: no rest begins.
    stop();
    bus.lane = 1.9f;
    sim.total = 50.0;
    sim.school_bus(bus, 0.0);
    EXPECT_EQ(bus.bus_stop_since, -1.0);
    // At the kerb and at rest: resting from now on; over after 8 s.
    bus.lane = 2.2f;
    sim.school_bus(bus, 0.0);
    EXPECT_EQ(bus.bus_stop_since, 50.0);
    sim.total = 58.0;
    sim.school_bus(bus, 0.0);
    EXPECT_TRUE(bus.bus_stopping);
    sim.total = 58.01;
    sim.school_bus(bus, 0.0);
    EXPECT_FALSE(bus.bus_stopping);
    EXPECT_FALSE(bus.bus_warned);

    // Within 8 of the node.
    stop();
    sim.place(bus, m.a, m.c, 292.5f, 0.0f);
    sim.school_bus(bus, 0.0);
    EXPECT_FALSE(bus.bus_stopping);

    // On another road than the stop's.
    stop();
    sim.place(bus, m.a, m.c, 100.0f, 0.0f);
    bus.bus_stop_road = 7;
    sim.school_bus(bus, 0.0);
    EXPECT_FALSE(bus.bus_stopping);
}

TEST(SchoolBus, PullsInRestsAndDrivesOnWithoutStoppingAgainOnTheRoad) {
    BusRoad m(60.0f);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config(5, 1));
    Car& bus = sim.cars[kBus];
    bus.bus_stop_road = bus.road;  // no stop of its own choosing
    run_for(sim, 2.0);             // under way
    ASSERT_GT(bus.body->kmh(), 5.0f);
    bus.bus_stopping = true;
    bus.bus_stop_road = bus.road;
    bus.bus_stop_since = -1.0;

    double rest_from = -1.0;
    for (int i = 0; i < 60 * 30 && bus.bus_stopping; ++i) {
        run_for(sim, 1.0 / 60.0);
        if (rest_from < 0.0 && bus.bus_stop_since >= 0.0) {
            rest_from = bus.bus_stop_since;
            EXPECT_GE(bus.lane, 2.0f);
            EXPECT_LT(bus.body->kmh(), 1.0f);
        }
    }
    ASSERT_GE(rest_from, 0.0);
    EXPECT_FALSE(bus.bus_stopping);
    EXPECT_NEAR(sim.total, rest_from + 8.0, 0.05);
    const int road = bus.road;
    run_for(sim, 3.0);
    EXPECT_GT(bus.body->kmh(), 5.0f);
    EXPECT_TRUE(bus.road != road || !bus.bus_stopping);
}

}  // namespace
}  // namespace kvr::test
