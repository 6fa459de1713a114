// The simulation's construction, update cycle, lights, pause and the
// player's controls, on small maps built in code.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "sim/random.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// A long straight two-way road along +Z with a crossroads in the middle.
struct Crossroads : test::Crossroads {
    explicit Crossroads(int index = 2) : test::Crossroads(150, 150, index) {}
};

int count_hospital_horn(const Rules& r) {
    return static_cast<int>(std::count_if(r.notices.begin(), r.notices.end(), [](const Rules::Notice& n) {
        return n.text.find("Hastanenin") != std::string::npos;
    }));
}

TEST(TrafficModel, SlotsArePlacedAsThePlacementsSay) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 30, 40);  // the player
    for (int slot = 0; slot < 16; ++slot)
        if (slot != 2) m.b.place(slot, m.centre, m.north, 10.0f + 8.0f * static_cast<float>(slot));
    m.b.place(16, m.south, m.centre, 5);  // no such slot
    m.b.place(-1, m.south, m.centre, 5);
    const MapData map = m.b.build();
    std::vector<glm::vec3> colors = {{1, 0, 0}, {0, 1, 0}};
    Sim sim(map, test_fleet(), colors, test_config());

    ASSERT_EQ(sim.cars.size(), 16u);
    EXPECT_EQ(sim.player, 2);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(sim.cars[i].kind, i + 1);
        EXPECT_EQ(sim.cars[i].player, i == 2);
    }
    EXPECT_EQ(sim.cars[0].color, glm::vec3(1, 0, 0));
    EXPECT_EQ(sim.cars[1].color, glm::vec3(0, 1, 0));
    EXPECT_EQ(sim.cars[5].color, glm::vec3(0.7f));

    // The player starts at its placement's speed; only the first 11 computer
    // placements (in map order) are used.
    const Car& me = sim.cars[2];
    EXPECT_TRUE(me.active);
    EXPECT_FLOAT_EQ(me.target_kmh, 40.0f);
    int ai = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 2) continue;
        const Car& c = sim.cars[i];
        EXPECT_EQ(c.active, ai < 11) << "slot " << i;
        if (c.active) {
            EXPECT_GE(c.target_kmh, 25.0f);
            EXPECT_LE(c.target_kmh, 74.0f);
        }
        ++ai;
    }

    // On the link, in the right-hand lane (a quarter of the road's width),
    // standing 0.72 above the node's height, with no commanded speed yet.
    EXPECT_EQ(me.from, m.south);
    EXPECT_EQ(me.to, m.centre);
    EXPECT_EQ(me.road, 0);
    EXPECT_FLOAT_EQ(me.lane, 2.0f);
    EXPECT_FLOAT_EQ(me.command_kmh, 0.0f);
    const glm::vec3 p = me.body->position();
    EXPECT_NEAR(p.x, -2.0f, 1e-4);  // right of +Z is -X
    EXPECT_NEAR(p.y, 0.72f, 1e-4);
    EXPECT_NEAR(p.z, 30.0f, 1e-4);
    EXPECT_NEAR(sim.remaining(me), 120.0f, 1e-3);
    const glm::vec3 f = me.body->forward();
    EXPECT_NEAR(f.z, 1.0f, 1e-5);

    // An unused slot waits far below the map, disabled.
    const Car& spare = sim.cars[15];
    EXPECT_FALSE(spare.active);
    EXPECT_NEAR(spare.body->position().y, -500.0f, 1e-3);
    EXPECT_FALSE(dBodyIsEnabled(spare.body->chassis));
}

TEST(TrafficModel, PlayerWithoutPlacementStaysParkedBelowTheMap) {
    Crossroads m;
    m.b.place(0, m.south, m.centre, 30);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    EXPECT_FALSE(sim.cars[2].active);
    const glm::vec3 p = sim.cars[2].body->position();
    EXPECT_NEAR(p.x, 40.0f, 1e-4);
    EXPECT_NEAR(p.y, -500.0f, 1e-4);
    EXPECT_NEAR(p.z, -3000.0f, 1e-4);
    // Runs without a player on the map; the computer car, far from where the
    // player's car waits, is taken off the road.
    run_for(sim, 0.5);
    EXPECT_FALSE(sim.cars[2].active);
    EXPECT_FALSE(sim.cars[0].active);
}

TEST(TrafficModel, MaxAiCarsLimitsThePlacedComputerCars) {
    Crossroads m;
    for (int slot = 0; slot < 16; ++slot) m.b.place(slot, m.centre, m.north, 10.0f + 8.0f * static_cast<float>(slot));
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 3));
    EXPECT_TRUE(sim.cars[0].active);
    EXPECT_TRUE(sim.cars[1].active);
    EXPECT_TRUE(sim.cars[2].active);  // the player does not count
    EXPECT_TRUE(sim.cars[3].active);
    EXPECT_FALSE(sim.cars[4].active);
}

TEST(TrafficModel, TooFewVehicleParametersFailBeforeAnyCarIsActive) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 30);
    const MapData map = m.b.build();
    std::vector<CarParams> params(15, test_car_params());
    EXPECT_THROW(Sim(map, params, {}, test_config()), std::out_of_range);
}

TEST(TrafficModel, PlacementOnMissingNodesIsLeftOut) {
    Crossroads m;
    m.b.place(0, m.south, 99, 10);
    m.b.place(1, -5, m.centre, 10);
    m.b.place(4, m.south, m.centre, 10);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    EXPECT_FALSE(sim.cars[0].active);
    EXPECT_FALSE(sim.cars[1].active);
    EXPECT_TRUE(sim.cars[4].active);
    run_for(sim, 0.5);
}

TEST(TrafficModel, PedestriansExistOnlyOnMapsWithWalkways) {
    {
        Crossroads m;
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        EXPECT_TRUE(sim.pedestrians.empty());
    }
    Crossroads m;
    m.b.walkway(m.south, m.centre);
    const MapData map = m.b.build();
    Sim::Config config = test_config();
    // Group 0 has all five shades, group 1 two, group 2 none.
    config.pedestrian_colors = {
        {{0, 0, 0}, {0.1f, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}, {0.4f, 0, 0}},
        {{0, 0.5f, 0}, {0, 0.6f, 0}},
        {},
    };
    Sim sim(map, test_fleet(), {}, config);
    ASSERT_EQ(sim.pedestrians.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const Pedestrian& p = sim.pedestrians[i];
        EXPECT_EQ(p.kind, (3 * i) % 15);
        EXPECT_EQ(p.asked_light, -1);
        EXPECT_GE(p.phase, 0.0f);
        EXPECT_LT(p.phase, 2.0f);
        const int group = p.kind / 5;
        const int shade = p.kind % 5;
        if (group == 0) {
            EXPECT_EQ(p.color, config.pedestrian_colors[0][static_cast<std::size_t>(shade)]);
        } else if (group == 1) {
            const auto& g = config.pedestrian_colors[1];
            EXPECT_TRUE(std::find(g.begin(), g.end(), p.color) != g.end()) << "kind " << p.kind;
        } else {
            EXPECT_EQ(p.color, glm::vec3(1.0f));
        }
    }
}

TEST(TrafficModel, HospitalRoadsComeFromTheHospitalSigns) {
    Crossroads m;
    m.b.sign("TLHastahane", m.centre, m.north);         // road 1, by nodes
    m.b.sign("TLHastahane", 3, 0, true);                // connection 3: road 3
    m.b.sign("TLHastahane", 4, 0, true);                // connection 4: a walkway
    m.b.sign("TLHastahane", 40, 0, true);               // no such connection
    m.b.sign("TLHastahane", m.west, m.east);            // no road between them
    m.b.sign("TLParkYasak", m.south, m.centre);         // another kind
    m.b.sign("TLHastahane", m.north, m.centre);         // road 1 again: kept twice
    m.b.walkway(m.south, m.centre);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    EXPECT_EQ(sim.hospital_roads, (std::vector<std::int32_t>{1, 3, 1}));
}

TEST(TrafficModel, LightsCycleThroughTheirPhases) {
    Crossroads m;
    const int g = m.b.light_group({phase(true, false, false, 1500), phase(false, false, true, 1000),
                                   phase(false, true, false, 500)});
    const int empty = m.b.light_group({});
    m.b.light(m.centre, m.south, g);
    m.b.light(m.centre, m.north, g);
    m.b.light(m.centre, m.west, empty);
    m.b.light(m.centre, m.east, 7);  // names no group: never lit
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());

    // Every group with phases shows its first phase from time 0.
    ASSERT_EQ(sim.light_states.size(), 4u);
    EXPECT_TRUE(sim.light_states[0].red);
    EXPECT_TRUE(sim.light_states[1].red);
    EXPECT_FALSE(sim.light_states[0].green);
    EXPECT_EQ(sim.group_since, (std::vector<double>{0.0, -1.0}));

    // The phase lasts while the elapsed milliseconds, rounded to the nearest
    // integer, are at most its duration.
    sim.total = 1.5004;
    sim.update_lights();
    EXPECT_EQ(sim.group_phase[0], 0);
    sim.total = 1.5006;
    sim.update_lights();
    EXPECT_EQ(sim.group_phase[0], 1);
    EXPECT_DOUBLE_EQ(sim.group_since[0], 1.5006);
    EXPECT_TRUE(sim.light_states[0].green);
    EXPECT_FALSE(sim.light_states[0].red);
    EXPECT_DOUBLE_EQ(sim.light_states[0].green_since, 1.5006);
    EXPECT_DOUBLE_EQ(sim.light_states[0].red_since, 0.0);

    // One phase per update at most, even when far behind; the new phase
    // starts at that update.
    sim.total = 10.0;
    sim.update_lights();
    EXPECT_EQ(sim.group_phase[0], 2);
    EXPECT_TRUE(sim.light_states[1].yellow);
    EXPECT_DOUBLE_EQ(sim.light_states[1].yellow_since, 10.0);
    sim.total = 10.6;
    sim.update_lights();
    EXPECT_EQ(sim.group_phase[0], 0);  // back to the first phase
    EXPECT_TRUE(sim.light_states[0].red);
    EXPECT_DOUBLE_EQ(sim.light_states[0].red_since, 10.6);

    // The group without phases and the light of no group stay dark.
    for (int j : {2, 3}) {
        const LightState& s = sim.light_states[static_cast<std::size_t>(j)];
        EXPECT_FALSE(s.red || s.yellow || s.green) << "light " << j;
    }
    EXPECT_EQ(sim.group_phase[1], 0);
    EXPECT_DOUBLE_EQ(sim.group_since[1], -1.0);
}

TEST(TrafficModel, LightsFollowTheClockThroughUpdates) {
    Crossroads m;
    const int g = m.b.light_group({phase(true, false, false, 2000), phase(false, false, true, 2000)});
    m.b.light(m.centre, m.south, g);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    int switches = 0;
    bool red = sim.light_states[0].red;
    for (int f = 0; f < 60 * 9; ++f) {
        sim.update(kFrame, {});
        if (sim.light_states[0].red != red) {
            ++switches;
            red = sim.light_states[0].red;
        }
    }
    EXPECT_EQ(switches, 4);  // red -> green -> red -> green -> red in 9 s
    // Paused, the lights stand still while the clock runs.
    sim.set_paused(true);
    const int phase_before = sim.group_phase[0];
    run_for(sim, 5.0);
    EXPECT_EQ(sim.group_phase[0], phase_before);
    EXPECT_NEAR(sim.total, 14.0, 1e-6);
}

// Also the spawner, which finds no road to bring a car in on.
TEST(TrafficModel, MapWithoutLightsOrRoadsRuns) {
    MapBuilder b;
    b.node(0, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    EXPECT_TRUE(sim.light_states.empty());
    run_for(sim, 2.0);
    EXPECT_NEAR(sim.driving_time, 2.0, 1e-6);
}

TEST(TrafficModel, PauseFreezesTheWorldAndResumingRedrawsCruisingSpeeds) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 10, 0);
    m.b.place(0, m.centre, m.north, 10);
    m.b.place(1, m.centre, m.south, 10);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 2));  // the spawner adds no third car
    run_for(sim, 2.0);
    sim.set_paused(true);
    EXPECT_TRUE(sim.physics->paused);
    const glm::vec3 before = sim.cars[0].body->position();
    const double driving = sim.driving_time;
    run_for(sim, 1.0);
    EXPECT_EQ(sim.cars[0].body->position(), before);
    EXPECT_DOUBLE_EQ(sim.driving_time, driving);
    EXPECT_NEAR(sim.total, 3.0, 1e-6);

    std::mt19937 expected = sim.rng;
    sim.set_paused(false);
    EXPECT_FALSE(sim.physics->paused);
    const float t0 = static_cast<float>(uniform_int(expected, 25, 89));
    const float t1 = static_cast<float>(uniform_int(expected, 25, 89));
    EXPECT_FLOAT_EQ(sim.cars[0].target_kmh, t0);
    EXPECT_FLOAT_EQ(sim.cars[1].target_kmh, t1);
    EXPECT_TRUE(sim.rng == expected);  // the player's car draws nothing

    // Pausing twice or resuming a running simulation draws nothing.
    sim.set_paused(false);
    EXPECT_TRUE(sim.rng == expected);
}

TEST(TrafficModel, NoticesExpireWhilePaused) {
    // A notice lives 3 s of the simulation clock, which runs on while the
    // game is paused (the answers to the questions asked in a pause are
    // notices too): it goes when its time is up, paused or not.
    Crossroads m;
    m.b.place(2, m.south, m.centre, 10, 0);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 0));
    run_for(sim, 1.0);
    sim.rules.push("before the pause", sim.total);
    sim.set_paused(true);
    run_for(sim, 2.0);
    sim.rules.push("in the pause", sim.total);
    ASSERT_EQ(sim.rules.notices.size(), 2u);
    run_for(sim, 1.5);  // 3.5 s after the first, 1.5 s after the second
    ASSERT_EQ(sim.rules.notices.size(), 1u);
    EXPECT_EQ(sim.rules.notices[0].text, "in the pause");
    run_for(sim, 2.0);
    EXPECT_TRUE(sim.rules.notices.empty());
    sim.set_paused(false);
    sim.rules.push("after the pause", sim.total);
    run_for(sim, 3.1);
    EXPECT_TRUE(sim.rules.notices.empty());
}

TEST(TrafficModel, TurnSignalsRememberWhereAndHowEarlyTheyWereSet) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 100);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& me = sim.cars[2];
    sim.toggle_signal(true);
    EXPECT_TRUE(me.signal_left);
    EXPECT_TRUE(me.signal_left_early);  // 50 units before the node
    EXPECT_EQ(me.signal_left_road, me.road);
    EXPECT_FALSE(me.signal_right);
    sim.toggle_signal(true);
    EXPECT_FALSE(me.signal_left);
    EXPECT_FALSE(me.signal_left_early);
    EXPECT_EQ(me.signal_left_road, -1);

    sim.place(me, m.south, m.centre, 148, 0);  // 2 units before the node
    sim.toggle_signal(false);
    EXPECT_TRUE(me.signal_right);
    EXPECT_FALSE(me.signal_right_early);
    EXPECT_EQ(me.signal_right_road, 0);
}

TEST(TrafficModel, HornScoresNeedlessAndHospitalHorns) {
    Crossroads m;
    m.b.sign("TLHastahane", m.centre, m.north);
    m.b.place(2, m.south, m.centre, 10);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& me = sim.cars[2];

    sim.total = 10.0;
    sim.horn();
    EXPECT_EQ(sim.horns, 1);
    EXPECT_EQ(sim.rules.score, 0);
    sim.total = 14.9;
    sim.horn();  // within 5 s of the last press
    EXPECT_EQ(sim.rules.score, Rules::points(Rules::Event::NeedlessHorn));
    sim.total = 20.0;
    sim.horn();  // 5.1 s after the second
    EXPECT_EQ(sim.rules.score, Rules::points(Rules::Event::NeedlessHorn));
    EXPECT_EQ(sim.horns, 3);

    // Entering the hospital road raises the flag once; the horn clears it.
    me.road = 1;
    sim.update(kFrame, {});
    EXPECT_TRUE(me.hospital_zone);
    const int score = sim.rules.score;
    sim.total = 40.0;
    sim.horn();
    EXPECT_FALSE(me.hospital_zone);
    EXPECT_EQ(sim.rules.score, score + Rules::points(Rules::Event::HospitalHorn));
    EXPECT_EQ(count_hospital_horn(sim.rules), 1);
    sim.update(kFrame, {});  // still on the hospital road: no new flag
    EXPECT_FALSE(me.hospital_zone);
    sim.horn();  // needless, but no second hospital event
    EXPECT_EQ(count_hospital_horn(sim.rules), 1);

    // Leaving and coming back raises it again.
    me.road = 0;
    sim.update(kFrame, {});
    EXPECT_FALSE(me.hospital_zone);
    me.road = 1;
    sim.update(kFrame, {});
    EXPECT_TRUE(me.hospital_zone);
}

TEST(TrafficModel, TakeOverMovesThePlayerToAnotherActiveCar) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 10, 30);
    m.b.place(5, m.south, m.centre, 40);
    m.b.place(11, m.centre, m.north, 10);  // ambulance
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());

    struct Case {
        int slot;
        const char* why;
    };
    for (const Case& c : {Case{16, "no such slot"}, Case{-1, "no such slot"}, Case{2, "already the player"},
                          Case{7, "inactive"}}) {
        const std::mt19937 rng = sim.rng;
        sim.take_over(c.slot);
        EXPECT_EQ(sim.player, 2) << c.why;
        EXPECT_TRUE(sim.rng == rng) << c.why;
    }

    // The car ahead of the player is slot 5.
    sim.cars[5].violation = 2;
    sim.cars[5].route = {1, 2, 3};
    sim.cars[5].signal_left = true;
    sim.take_over_ahead();
    EXPECT_EQ(sim.player, 5);
    EXPECT_TRUE(sim.cars[5].player);
    EXPECT_FALSE(sim.cars[2].player);
    EXPECT_EQ(sim.cars[5].violation, 0);
    EXPECT_TRUE(sim.cars[5].route.empty());
    EXPECT_FALSE(sim.cars[5].signal_left);
    EXPECT_GE(sim.cars[2].target_kmh, 25.0f);
    EXPECT_LE(sim.cars[2].target_kmh, 89.0f);

    // The old player's car drives on by itself.
    const glm::vec3 start = sim.cars[2].body->position();
    run_for(sim, 3.0);
    EXPECT_FALSE(sim.cars[2].route.empty());
    EXPECT_GT(sim.cars[2].body->position().z - start.z, 5.0f);

    // An ambulance ahead is never taken over.
    Car& me = sim.cars[5];
    sim.place(me, m.centre, m.north, 0, 0);
    sim.place(sim.cars[11], m.centre, m.north, 12, 0);
    ASSERT_EQ(sim.car_ahead(me, nullptr), 11);
    sim.take_over_ahead();
    EXPECT_EQ(sim.player, 5);
}

TEST(TrafficModel, CollisionsWithOtherCarsAreCountedAndScoredOncePerSecond) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 10);
    m.b.place(0, m.south, m.centre, 30);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    const dBodyID mine = sim.cars[2].body->chassis;
    const dBodyID wheel = sim.cars[2].body->wheels[1];
    const dBodyID other = sim.cars[0].body->wheels[3];
    const dBodyID spare = sim.cars[9].body->chassis;  // inactive, still a car

    sim.on_collision(mine, wheel, 5.0f);  // the player's own bodies
    sim.on_collision(other, spare, 5.0f);  // two other cars
    sim.on_collision(mine, other, 0.4f);   // too gentle
    EXPECT_EQ(sim.collisions, 0);

    sim.total = 5.0;
    sim.on_collision(other, mine, 0.5f);
    sim.on_collision(mine, spare, 3.0f);
    EXPECT_EQ(sim.collisions, 2);
    EXPECT_EQ(sim.rules.count[static_cast<int>(Rules::Event::HitCar)], 1);
    sim.total = 6.01;
    sim.on_collision(mine, other, 3.0f);
    EXPECT_EQ(sim.rules.count[static_cast<int>(Rules::Event::HitCar)], 2);
}

TEST(TrafficModel, DrivingIntoACarIsACrash) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 10);
    m.b.place(0, m.south, m.centre, 22);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    sim.cars[0].parked = true;  // stands still
    DriveInput go;
    go.forward = true;
    run_for(sim, 4.0, go);
    EXPECT_GT(sim.collisions, 0);
    EXPECT_GE(sim.rules.count[static_cast<int>(Rules::Event::HitCar)], 1);
    // Scored at most once per second of contact.
    EXPECT_LE(sim.rules.count[static_cast<int>(Rules::Event::HitCar)], 4);
}

TEST(TrafficModel, PlayerLampsFollowInputAndWheels) {
    Crossroads m;
    m.b.place(2, m.south, m.centre, 10);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    const Car& me = sim.cars[2];
    DriveInput back;
    back.back = true;
    for (int i = 0; i < 6; ++i) sim.update(kFrame, back);
    EXPECT_TRUE(me.reverse_lamp);
    EXPECT_FALSE(me.brake_lamp);
    DriveInput fwd;
    fwd.forward = true;
    sim.update(kFrame, fwd);  // wheels still turning backwards: the forward key brakes
    EXPECT_GT(me.body->wheel_speed, 0.0f);
    EXPECT_TRUE(me.brake_lamp);
    EXPECT_TRUE(me.reverse_lamp);
    DriveInput brake;
    brake.brake = true;
    sim.update(kFrame, brake);
    EXPECT_TRUE(me.brake_lamp);
    EXPECT_FALSE(me.reverse_lamp);
}

// The whole state that the scene and the rules read, for comparing runs.
std::vector<double> snapshot(const Sim& sim) {
    std::vector<double> s;
    for (const Car& c : sim.cars) {
        const glm::vec3 p = c.body->position();
        s.insert(s.end(), {p.x, p.y, p.z, c.body->kmh(), c.target_kmh, c.lane});
        s.insert(s.end(), {static_cast<double>(c.active), static_cast<double>(c.from), static_cast<double>(c.to)});
        for (int n : c.route) s.push_back(static_cast<double>(n));
    }
    for (const LightState& l : sim.light_states) s.insert(s.end(), {double(l.red), double(l.green)});
    s.push_back(static_cast<double>(sim.rules.score));
    s.push_back(static_cast<double>(sim.horns));
    return s;
}

TEST(TrafficModel, TheSameSeedGivesTheSameRun) {
    MapBuilder b;
    const float step = 120.0f;
    int grid[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) grid[i][j] = b.node(step * static_cast<float>(i), step * static_cast<float>(j));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i + 1 < 3) b.road(grid[i][j], grid[i + 1][j]);
            if (j + 1 < 3) b.road(grid[i][j], grid[i][j + 1]);
        }
    const int g = b.light_group({phase(true, false, false, 3000), phase(false, false, true, 3000)});
    b.light(grid[1][1], grid[0][1], g);
    b.place(2, grid[0][0], grid[0][1], 20, 0);
    b.place(0, grid[0][1], grid[1][1], 20);
    b.place(1, grid[1][0], grid[1][1], 20);
    b.place(4, grid[2][2], grid[1][2], 20);
    const MapData map = b.build();

    auto run = [&](std::uint32_t seed) {
        Sim sim(map, test_fleet(), {}, test_config(seed));
        DriveInput go;
        go.forward = true;
        run_for(sim, 10.0, go);
        return snapshot(sim);
    };
    const auto a = run(11);
    EXPECT_EQ(a, run(11));
    EXPECT_NE(a, run(12));
}

}  // namespace
}  // namespace kvr::test
