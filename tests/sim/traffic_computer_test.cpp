// The computer drivers and the spawner, on small maps built in code: cars
// follow their routes in their lane, keep their distance, stop at red
// lights, give way, overtake parked cars and are brought in and taken away
// around the player.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/next_draw.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Signed distance of a car to the right of its link's centre line.
float lateral(const Sim& sim, const Car& c) {
    const glm::vec3 a = sim.node_pos(c.from);
    return right_offset(c.body->position(), a, level_dir(a, sim.node_pos(c.to)));
}

// A 3 x 3 grid of crossroads, 120 units apart, two-way roads 8 wide.
struct Grid {
    MapBuilder b;
    int n[3][3];
    explicit Grid(int index = 2) : b(index) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) n[i][j] = b.node(120.0f * static_cast<float>(i), 120.0f * static_cast<float>(j));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (i + 1 < 3) b.road(n[i][j], n[i + 1][j]);
                if (j + 1 < 3) b.road(n[i][j], n[i][j + 1]);
            }
    }
};

TEST(TrafficComputer, PlaceWithoutARoadUsesTheDefaultLaneAndStandsStill) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 50);
    b.place(0, a, c, 10);
    b.place(2, a, c, 40);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    const Car& car = sim.cars[0];
    EXPECT_EQ(car.road, -1);
    EXPECT_FLOAT_EQ(car.lane, 1.5f);
    EXPECT_NEAR(car.body->position().x, -1.5f, 1e-4);
    run_for(sim, 2.0);
    EXPECT_NEAR(car.body->position().z, 10.0f, 0.2f);
    EXPECT_LT(car.body->kmh(), 1.0f);
}

TEST(TrafficComputer, RemainingIsNeverNegative) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 50);
    const int same = b.node(0.0005f, 50);
    b.road(a, c);
    b.place(0, a, c, 60);  // 10 units past its `to`
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& car = sim.cars[0];
    EXPECT_FLOAT_EQ(sim.remaining(car), 0.0f);
    sim.place(car, a, c, 20, 0);
    EXPECT_NEAR(sim.remaining(car), 30.0f, 1e-3);
    car.from = same;  // a link shorter than 0.001
    EXPECT_FLOAT_EQ(sim.remaining(car), 0.0f);
    car.from = 17;  // no such node
    EXPECT_FLOAT_EQ(sim.remaining(car), 0.0f);
    car.to = -1;
    EXPECT_FLOAT_EQ(sim.remaining(car), 0.0f);
}

TEST(TrafficComputer, SlotsAndTurns) {
    Grid g;
    MapData map = g.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    const int c = g.n[1][1];
    EXPECT_EQ(sim.slot_of(c, g.n[1][0]), 0);  // towards -Z
    EXPECT_EQ(sim.slot_of(c, g.n[2][1]), 1);  // towards +X
    EXPECT_EQ(sim.slot_of(c, g.n[0][0]), -1);
    EXPECT_EQ(sim.slot_of(99, 0), -1);
    // Heading +Z from the south: +X is on the left, -X on the right.
    EXPECT_EQ(sim.turn_of(g.n[1][0], c, g.n[2][1]), 1);
    EXPECT_EQ(sim.turn_of(g.n[1][0], c, g.n[1][2]), 2);
    EXPECT_EQ(sim.turn_of(g.n[1][0], c, g.n[0][1]), 3);
    EXPECT_EQ(sim.turn_of(g.n[1][0], c, g.n[1][0]), 0);
    EXPECT_EQ(sim.turn_of(g.n[0][0], c, g.n[1][2]), -1);
}

TEST(TrafficComputer, CarAheadIgnoresParkedCarsBesideTheLane) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 200);
    b.road(a, c);
    b.place(0, a, c, 10);
    b.place(1, a, c, 30);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& me = sim.cars[0];
    Car& other = sim.cars[1];
    float gap = 0;
    EXPECT_EQ(sim.car_ahead(me, &gap), 1);
    EXPECT_NEAR(gap, 16.0f, 1e-3);  // 20 between the centres less its length
    EXPECT_EQ(sim.car_ahead(other, &gap), -1);
    EXPECT_FLOAT_EQ(gap, 1e9f);

    struct Case {
        float offset;
        int expected;
    };
    for (const Case& k : {Case{2.5f, -1}, Case{1.5f, 1}, Case{-2.5f, -1}}) {
        other.parked = true;
        other.lane = me.lane + k.offset;
        EXPECT_EQ(sim.car_ahead(me, nullptr), k.expected) << "offset " << k.offset;
    }
    other.parked = false;  // a driving car is always in the way
    EXPECT_EQ(sim.car_ahead(me, nullptr), 1);
}

TEST(TrafficComputer, ACarParkedFacingTheTrafficIsInTheWayOfComputerDriversOnly) {
    {
        SCOPED_TRACE("a computer car passes it like a parked car ahead");
        FacingParkedRoad m;
        m.b.place(1, m.a, m.c, 10.0f);
        m.b.player_aside(-60, 60);
        Sim& sim = m.start(7, 2);
        Car& car = sim.cars[1];
        float gap = 0.0f;
        EXPECT_EQ(sim.driver_car_ahead(car, &gap), FacingParkedRoad::kParked);
        EXPECT_NEAR(gap, 36.0f, 1e-3);  // 40 between the centres less its length
        EXPECT_EQ(sim.car_ahead(car, nullptr), -1);
        car.target_kmh = 40;
        float least_lane = 10;
        for (int f = 0; f < 60 * 20 && car.body->position().z < 60.0f; ++f) {
            sim.update(kFrame, {});
            least_lane = std::min(least_lane, car.lane);
        }
        EXPECT_EQ(sim.horns, 1);  // one horn blast as it pulls out
        EXPECT_LT(least_lane, 0.0f);
        EXPECT_GT(car.body->position().z, 60.0f);
        run_for(sim, 3.0);
        EXPECT_GT(car.lane, 1.0f);
    }
    {
        SCOPED_TRACE("the player cannot take it over as the car ahead");
        FacingParkedRoad m;
        m.b.place(2, m.a, m.c, 30.0f);
        Sim& sim = m.start(7, 1);
        sim.take_over_ahead();
        EXPECT_EQ(sim.player, 2);
        EXPECT_TRUE(sim.cars[2].player);
    }
    {
        SCOPED_TRACE("the school bus has room to stop in front of it");
        constexpr int kBus = slot_of_kind(kSchoolBusKind);
        FacingParkedRoad m;
        m.b.place(kBus, m.a, m.c, 40.0f);  // 6 from its front to the parked car's
        m.b.player_aside(-60, 60);
        Sim& sim = m.start(7, 2);
        Car& bus = sim.cars[kBus];
        sim.rng = rng_drawing(0, 99, 50);
        sim.school_bus(bus, kFrame);
        EXPECT_TRUE(bus.bus_stopping);
    }
}

TEST(TrafficComputer, AComputerDriverJudgesAParkedCarFromItsLaneAndFromWhereItDrives) {
    // On an 8 wide road a car keeps 2 right of the centre line; a parked car
    // within 1.8 of either that lane or the car's present offset is in its way.
    struct Case {
        const char* name;
        float lane;         // the car's present offset
        float parked_lane;  // the parked car's
        bool part_rule;     // car_ahead sees it
        bool driver;        // driver_car_ahead sees it
    };
    const Case cases[] = {
        {"in its lane, parked at the no-parking sign", 2.0f, -0.5f, false, false},
        {"drifted to 1.26 before a left turn, parked at the sign", 1.26f, -0.5f, true, true},
        {"pulled out to pass a car parked in its lane", -1.5f, 2.0f, false, true},
        {"in its lane, parked at the far kerb", 2.0f, -2.7f, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MapBuilder b;
        const int a = b.node(0, 0);
        const int c = b.node(0, 200);
        b.road(a, c);
        b.place(0, a, c, 100.0f);
        b.place(1, a, c, 115.0f);
        b.player_aside(-60, 60);
        const MapData map = b.build();
        Sim sim(map, test_fleet(), {}, test_config(7, 2));
        Car& car = sim.cars[0];
        Car& parked = sim.cars[1];
        car.lane = k.lane;
        parked.parked = true;
        parked.lane = k.parked_lane;
        EXPECT_EQ(sim.car_ahead(car, nullptr), k.part_rule ? 1 : -1);
        EXPECT_EQ(sim.driver_car_ahead(car, nullptr), k.driver ? 1 : -1);
        // Seen within 18 and more than 4 before the node, it is overtaken.
        sim.ai_control(car, kFrame);
        EXPECT_EQ(sim.horns, k.driver ? 1 : 0);
        EXPECT_EQ(car.signal_left, k.driver);
    }
}

TEST(TrafficComputer, RoutesFollowTheRoadGraph) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 100);
    const int end = b.node(0, 200);
    const int oneway = b.node(100, 100);
    const int wrong = b.node(-100, 100);
    b.road(a, c);
    b.road(c, end);
    b.road(c, oneway, 8, true, false);  // only away from c
    b.road(wrong, c, 8, true, false);   // only towards c
    b.place(0, a, c, 10);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    std::set<int> first;
    for (int i = 0; i < 40; ++i) {
        Car& car = sim.cars[0];
        car.route.clear();
        sim.choose_route(car);
        ASSERT_EQ(car.route.size(), 3u);
        first.insert(car.route[0]);
        // A dead end sends the car back the way it came.
        if (car.route[0] == end || car.route[0] == oneway) {
            EXPECT_EQ(car.route[1], c);
        }
    }
    EXPECT_EQ(first, (std::set<int>{end, oneway}));

    // advance_link moves on to the first route node.
    Car& car = sim.cars[0];
    car.route = {end, c, a};
    sim.advance_link(car);
    EXPECT_EQ(car.from, c);
    EXPECT_EQ(car.to, end);
    EXPECT_EQ(car.road, 1);
    EXPECT_EQ(car.route, (std::vector<std::int32_t>{c, a}));
    car.route.clear();
    sim.advance_link(car);
    EXPECT_EQ(car.to, end);
}

TEST(TrafficComputer, ARouteNeverLeadsToAMissingNode) {
    // A dead end reached from no node at all: there is no way back to take.
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 100);
    b.road(a, c, 8, true, false);
    b.place(0, a, c, 10);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& car = sim.cars[0];
    car.from = -1;
    car.to = c;
    sim.choose_route(car);
    EXPECT_TRUE(car.route.empty());
    sim.ai_control(car, kFrame);  // keeps its last command
    EXPECT_TRUE(car.route.empty());
    car.from = a;
    sim.choose_route(car);
    EXPECT_EQ(car.route, (std::vector<std::int32_t>{a, c, a}));
}

TEST(TrafficComputer, CarsFollowTheirRouteInTheirLane) {
    // Map 1 keeps its cars wherever the player is; the player waits on a
    // road of its own.
    Grid g(1);
    g.b.place(0, g.n[0][0], g.n[0][1], 10);
    const int side_a = g.b.node(400, 0);
    const int side_b = g.b.node(400, 100);
    g.b.road(side_a, side_b);
    g.b.place(2, side_a, side_b, 5, 0);
    const MapData map = g.b.build();
    Sim sim(map, test_fleet(), {}, test_config(3));
    Car& car = sim.cars[0];
    car.target_kmh = 50;
    int links = 0;
    int last_to = car.to;
    float worst = 0;
    for (int f = 0; f < 60 * 60; ++f) {
        sim.update(kFrame, {});
        ASSERT_TRUE(car.active);
        if (car.to != last_to) {
            // Each new link is a road of the map, entered at its start.
            EXPECT_GE(car.road, 0);
            EXPECT_EQ(car.from, last_to);
            last_to = car.to;
            ++links;
        }
        // Away from the junctions the car keeps to the right-hand lane.
        const float r = sim.remaining(car);
        const float along = 120.0f - r;
        if (r > 25 && along > 25) {
            const float off = lateral(sim, car);
            worst = std::max(worst, std::abs(off - 2.0f));
            EXPECT_GT(off, 0.5f);
        }
    }
    EXPECT_GE(links, 4);
    EXPECT_LT(worst, 1.0f);
}

TEST(TrafficComputer, ACarTurningRightMovesOnToItsNextLink) {
    // The only way on from `corner` is to the right (heading +Z, -X is right).
    MapBuilder b;
    const int start = b.node(0, 0);
    const int corner = b.node(0, 100);
    const int away = b.node(-100, 100);
    b.road(start, corner);
    b.road(corner, away);
    b.place(0, start, corner, 60);
    b.player_aside(60, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 1));
    Car& car = sim.cars[0];
    car.target_kmh = 40;
    bool signalled = false;
    for (int f = 0; f < 60 * 12 && car.to == corner; ++f) {
        sim.update(kFrame, {});
        signalled = signalled || car.signal_right;
    }
    EXPECT_TRUE(signalled);
    ASSERT_EQ(car.from, corner);
    ASSERT_EQ(car.to, away);
    run_for(sim, 3.0);
    EXPECT_LT(car.body->position().x, -20.0f);  // well along the new road
    EXPECT_GT(lateral(sim, car), 0.5f);
}

TEST(TrafficComputer, ACarTurnsRoundAtADeadEndAndOnSharpTurns) {
    // Where the next link runs back past the car, it moves on to that link
    // within 6 of the node and turns there, and settles in its lane on the
    // next road within a few seconds; it does not circle round the node.
    struct Case {
        const char* name;
        bool dead_end;
        glm::vec2 away;  // the next road's far end (from the corner at (0, 100))
    };
    const Case cases[] = {
        {"dead end: back the way it came", true, {0, 0}},
        {"135 degrees to the left", false, {70.71f, 29.29f}},
        {"135 degrees to the right", false, {-70.71f, 29.29f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MapBuilder b;
        const int start = b.node(0, 0);
        const int corner = b.node(0, 100);
        b.road(start, corner);
        const int next = k.dead_end ? start : b.node(k.away.x, k.away.y);
        if (!k.dead_end) b.road(corner, next);
        b.place(0, start, corner, 40);
        b.player_aside(60, 0);
        const MapData map = b.build();
        Sim sim(map, test_fleet(), {}, test_config(7, 1));
        Car& car = sim.cars[0];
        car.target_kmh = 40;
        int f = 0;
        for (; f < 60 * 12 && !(car.to == corner && sim.remaining(car) < 6.0f); ++f) sim.update(kFrame, {});
        ASSERT_EQ(car.to, corner);
        ASSERT_LT(sim.remaining(car), 6.0f);
        bool settled = false;
        float beyond = -1e9f;  // farthest past the corner along the first road
        for (int g = 0; g < 60 * 6 && !settled; ++g) {
            sim.update(kFrame, {});
            beyond = std::max(beyond, car.body->position().z - 100.0f);
            if (car.from != corner || car.to != next) continue;
            const glm::vec3 d = level_dir(sim.node_pos(corner), sim.node_pos(next));
            const glm::vec3 fw = car.body->forward();
            settled = glm::dot(level_dir(glm::vec3(0.0f), fw), d) > 0.95f && std::abs(lateral(sim, car) - 2.0f) < 0.7f;
        }
        EXPECT_TRUE(settled);
        EXPECT_LT(beyond, 0.0f);  // it never ran past the node
    }
}

TEST(TrafficComputer, ACarTurningLeftSignalsAndDriftsToTheCentre) {
    MapBuilder b;
    const int start = b.node(0, 0);
    const int corner = b.node(0, 100);
    const int away = b.node(100, 100);  // +X: on the left
    b.road(start, corner);
    b.road(corner, away);
    b.place(0, start, corner, 40);
    b.player_aside(-60, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 1));
    Car& car = sim.cars[0];
    car.target_kmh = 40;
    float least_lane = 10;
    bool signalled = false;
    for (int f = 0; f < 60 * 12 && car.to == corner; ++f) {
        sim.update(kFrame, {});
        least_lane = std::min(least_lane, car.lane);
        signalled = signalled || car.signal_left;
        if (sim.remaining(car) > 30) {
            EXPECT_FALSE(car.signal_left);
        }
    }
    EXPECT_TRUE(signalled);
    EXPECT_LT(least_lane, 1.5f);
    EXPECT_EQ(car.to, away);
}

TEST(TrafficComputer, CarsKeepTheirDistance) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 600);
    b.road(a, c);
    b.place(0, a, c, 40);  // slow, ahead
    b.place(1, a, c, 10);  // fast, behind
    b.player_aside(-60, 100);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 2));
    sim.cars[0].target_kmh = 20;
    sim.cars[1].target_kmh = 60;
    float least = 1e9f;
    for (int f = 0; f < 60 * 15; ++f) {
        sim.update(kFrame, {});
        float gap = 0;
        if (sim.car_ahead(sim.cars[1], &gap) == 0) least = std::min(least, gap);
    }
    EXPECT_GT(least, 1.0f);
    EXPECT_LT(least, 8.0f);  // it did catch up
    EXPECT_LT(sim.cars[1].body->kmh(), 30.0f);  // and drives at the slower car's pace
}

TEST(TrafficComputer, CarsStopAtARedLightAndGoOnGreen) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 100);
    const int d = b.node(0, 200);
    const int e = b.node(100, 100);
    b.road(a, c);
    b.road(c, d);
    b.road(c, e);
    const int g = b.light_group({phase(true, false, false, 20000), phase(false, false, true, 60000)});
    b.light(c, a, g);
    b.place(0, a, c, 30);
    b.place(11, a, c, 70);  // ambulance: drives through
    b.player_aside(-60, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 2));
    Car& car = sim.cars[0];
    Car& ambulance = sim.cars[11];
    car.target_kmh = 40;
    ambulance.target_kmh = 40;
    bool ambulance_through = false;
    while (sim.total < 19.5) {
        sim.update(kFrame, {});
        ASSERT_TRUE(sim.light_states[0].red);
        ambulance_through = ambulance_through || ambulance.from == c;
        EXPECT_EQ(car.to, c) << "ran the red light at " << sim.total;
    }
    EXPECT_TRUE(ambulance_through);
    // It creeps up to the stop line, 8.3 units before the node.
    EXPECT_LT(car.body->kmh(), 1.5f);
    EXPECT_GT(sim.remaining(car), 8.3f);
    EXPECT_LT(sim.remaining(car), 10.5f);
    while (sim.total < 25.0) sim.update(kFrame, {});
    EXPECT_TRUE(sim.light_states[0].green);
    EXPECT_EQ(car.from, c);  // through the junction
}

TEST(TrafficComputer, SlowingForARedLight) {
    // 20 units before the node, showing 30 km/h: min(target, 20 - 8.3).
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 100);
    const int d = b.node(0, 200);
    b.road(a, c);
    b.road(c, d);
    const int g = b.light_group({phase(true, false, false, 60000)});
    b.light(c, a, g);
    b.place(0, a, c, 80);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& car = sim.cars[0];
    car.target_kmh = 60;
    dBodySetLinearVel(car.body->chassis, 0, 0, 30.0 / kShownKmhPerUnit);
    sim.ai_control(car, kFrame);
    EXPECT_NEAR(car.desired_kmh, 11.7f, 1e-3);
    EXPECT_TRUE(car.brake_lamp);

    // A car that is to run the red light does not slow down, and becomes a
    // red-light violator at the line.
    car.will_run_red = true;
    sim.ai_control(car, kFrame);
    EXPECT_GT(car.desired_kmh, 30.0f);
    EXPECT_TRUE(car.will_run_red);
    sim.place(car, a, c, 91, 60);
    sim.ai_control(car, kFrame);
    EXPECT_EQ(car.violation, static_cast<int>(Rules::Violator::RanRedLight));
    EXPECT_FALSE(car.will_run_red);
}

// A crossroads without lights: car 0 comes from the south, car 1 from the
// west, which is on car 0's right.
struct Junction : test::Crossroads {
    Junction() : test::Crossroads(100, 0) {}
};

TEST(TrafficComputer, ACarGivesWayToACarFromTheRight) {
    Junction j;
    j.b.place(0, j.south, j.centre, 80);
    j.b.place(1, j.west, j.centre, 78);
    j.b.player_aside(60, -60);
    const MapData map = j.b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 2));
    Car& me = sim.cars[0];
    Car& right = sim.cars[1];
    me.target_kmh = 30;
    right.target_kmh = 30;
    bool waited = false;
    int first = -1;
    for (int f = 0; f < 60 * 15 && (me.to == j.centre || right.to == j.centre); ++f) {
        sim.update(kFrame, {});
        waited = waited || me.yield_since >= 0.0;
        EXPECT_LT(right.yield_since, 0.0);
        if (first < 0 && right.to != j.centre) first = 1;
        if (first < 0 && me.to != j.centre) first = 0;
    }
    EXPECT_TRUE(waited);
    EXPECT_EQ(first, 1);
    EXPECT_NE(me.to, j.centre);  // and then went on
}

TEST(TrafficComputer, AfterFourSecondsAWaitingCarGoesRegardless) {
    Junction j;
    j.b.place(0, j.south, j.centre, 94);
    j.b.place(1, j.west, j.centre, 95);
    const MapData map = j.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& me = sim.cars[0];
    Car& right = sim.cars[1];
    me.target_kmh = 40;
    // The car from the right arrives at 20 km/h.
    dBodySetLinearVel(right.body->chassis, 20.0 / kShownKmhPerUnit, 0, 0);
    int who = 0;
    EXPECT_FALSE(sim.right_of_way(me, &who));
    EXPECT_EQ(who, 2);

    sim.total = 50.0;
    sim.ai_control(me, kFrame);
    EXPECT_DOUBLE_EQ(me.yield_since, 50.0);
    EXPECT_NEAR(me.desired_kmh, std::max(0.0f, sim.remaining(me) - 4.0f), 1e-3);
    sim.total = 54.5;
    sim.ai_control(me, kFrame);
    EXPECT_DOUBLE_EQ(me.yield_since, 50.0);
    EXPECT_GT(me.desired_kmh, 5.0f);

    // Priority: an ambulance need not wait for an ordinary car.
    me.priority = 101;
    EXPECT_TRUE(sim.right_of_way(me, &who));
    EXPECT_EQ(who, 0);
}

TEST(TrafficComputer, OvertakingAParkedCar) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 400);
    b.road(a, c);
    b.place(0, a, c, 10);
    b.place(1, a, c, 60);
    b.player_aside(-60, 60);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 2));
    Car& car = sim.cars[0];
    Car& parked = sim.cars[1];
    parked.parked = true;
    car.target_kmh = 40;
    bool signalled = false;
    float least_lane = 10;
    for (int f = 0; f < 60 * 20 && sim.remaining(car) > sim.remaining(parked) - 15; ++f) {
        sim.update(kFrame, {});
        signalled = signalled || car.signal_left;
        least_lane = std::min(least_lane, car.lane);
    }
    EXPECT_EQ(sim.horns, 1);  // one horn blast as it pulls out
    EXPECT_TRUE(signalled);
    EXPECT_LT(least_lane, 0.0f);  // over the centre line
    EXPECT_LT(sim.remaining(car), sim.remaining(parked) - 15);  // past the parked car
    run_for(sim, 3.0);
    EXPECT_GT(car.lane, 1.0f);  // back in its lane
    EXPECT_FALSE(car.signal_left);
}

TEST(TrafficComputer, SpawnerKeepsTrafficAroundThePlayer) {
    Grid g;
    g.b.place(2, g.n[1][1], g.n[1][2], 5, 0);
    // A car far from the player (more than 220 units).
    MapBuilder& mb = g.b;
    const int far_a = mb.node(600, 0);
    const int far_b = mb.node(600, 100);
    mb.road(far_a, far_b);
    mb.place(6, far_a, far_b, 10);
    const MapData map = g.b.build();
    Sim sim(map, test_fleet(), {}, test_config(5, 6));
    ASSERT_TRUE(sim.cars[6].active);
    sim.update(kFrame, {});
    EXPECT_FALSE(sim.cars[6].active);
    EXPECT_NEAR(sim.cars[6].body->position().y, -500.0f, 1e-3);

    const glm::vec3 me = sim.cars[2].body->position();
    std::set<int> seen;
    for (int f = 0; f < 60 * 10; ++f) {
        sim.update(kFrame, {});
        int active = 0;
        for (int i = 0; i < 16; ++i) {
            const Car& c = sim.cars[i];
            if (!c.active || i == 2) continue;
            EXPECT_NE(c.kind, 3);
            ++active;
            seen.insert(i);
        }
        EXPECT_LE(active, 6);
    }
    EXPECT_GE(seen.size(), 6u);
    for (int i : seen) {
        const Car& c = sim.cars[i];
        if (!c.active) continue;
        EXPECT_LE(level_distance(c.body->position(), me), 220.0f);
    }
}

TEST(TrafficComputer, SpawnedCarsAppearAwayFromThePlayer) {
    Grid g;
    g.b.place(2, g.n[0][0], g.n[0][1], 5, 0);
    const MapData map = g.b.build();
    Sim sim(map, test_fleet(), {}, test_config(9, 11));
    const glm::vec3 me = sim.cars[2].body->position();
    for (int f = 0; f < 60 * 6; ++f) {
        std::vector<bool> before;
        for (const Car& c : sim.cars) before.push_back(c.active);
        sim.update(kFrame, {});
        for (int i = 0; i < 16; ++i) {
            const Car& c = sim.cars[i];
            if (before[static_cast<std::size_t>(i)] || !c.active) continue;
            const float t = level_distance(c.body->position(), me);
            // 60 to 170 from the spawn point on the centre line, plus the lane.
            EXPECT_GE(t, 57.0f) << "slot " << i;
            EXPECT_LE(t, 173.0f) << "slot " << i;
            EXPECT_GE(c.target_kmh, 25.0f);
            EXPECT_LE(c.target_kmh, 89.0f);
            EXPECT_DOUBLE_EQ(sim.last_spawn, sim.total);
        }
    }
}

TEST(TrafficComputer, SpawnerLeavesMapOneAlone) {
    Grid g(1);
    g.b.place(2, g.n[0][0], g.n[0][1], 5, 0);
    const int far_a = g.b.node(800, 0);
    const int far_b = g.b.node(800, 100);
    g.b.road(far_a, far_b);
    g.b.place(6, far_a, far_b, 10);
    const MapData map = g.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    run_for(sim, 3.0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sim.cars[i].active, i == 2 || i == 6) << "slot " << i;
}

TEST(TrafficComputer, SpawnerOnTheHighwayBringsOncomingCars) {
    // Map 5: numbered nodes along a road; new cars come towards the player
    // from six nodes ahead, and only cars behind the player and beyond 300
    // units are taken away.
    MapBuilder b(5);
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(b.node(0, 40.0f * static_cast<float>(i)));
    for (int i = 0; i + 1 < 20; ++i) b.road(ids[i], ids[i + 1]);
    b.place(2, ids[3], ids[4], 0, 0);
    const int ahead_a = b.node(0, 2000);
    const int ahead_b = b.node(0, 2040);
    b.road(ahead_a, ahead_b);
    b.place(0, ahead_a, ahead_b, 0);  // far, but ahead of the player: stays
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(4, 11));
    sim.update(kFrame, {});
    EXPECT_TRUE(sim.cars[0].active);
    int spawned = -1;
    for (int i = 0; i < 16; ++i)
        if (sim.cars[i].active && i != 0 && i != 2) spawned = i;
    ASSERT_GE(spawned, 0);
    const Car& c = sim.cars[spawned];
    EXPECT_EQ(c.from, ids[10]);
    EXPECT_EQ(c.to, ids[9]);
    EXPECT_GE(c.target_kmh, 90.0f);
    EXPECT_LE(c.target_kmh, 99.0f);
    // That road is taken: no second car on it.
    run_for(sim, 0.2);
    int on_road = 0;
    for (const Car& o : sim.cars)
        if (o.active && o.road == c.road) ++on_road;
    EXPECT_EQ(on_road, 1);
}

TEST(TrafficComputer, SpawnerOnAMapWithoutRoadsBringsNoCar) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 50);
    b.place(2, a, c, 10, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    run_for(sim, 1.0);
    EXPECT_GT(sim.last_spawn, 0.0);  // it tried
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sim.cars[i].active, i == 2) << "slot " << i;
}

TEST(TrafficComputer, SpawnerWithAllComputerCarsActiveAddsNone) {
    Grid g;
    g.b.place(2, g.n[1][1], g.n[1][2], 5, 0);
    g.b.place(0, g.n[0][0], g.n[0][1], 10);
    g.b.place(1, g.n[2][0], g.n[2][1], 10);
    const MapData map = g.b.build();
    Sim sim(map, test_fleet(), {}, test_config(3, 2));
    const double before = sim.last_spawn;
    run_for(sim, 2.0);
    EXPECT_DOUBLE_EQ(sim.last_spawn, before);
    int active = 0;
    for (const Car& c : sim.cars) active += c.active ? 1 : 0;
    EXPECT_EQ(active, 3);
}

}  // namespace
}  // namespace kvr::test
