// The level crossing on map 3: which lights get gates, the train's timing,
// the arms closing and opening at their rates, the gate lights, the barrier
// box and the player's car caught under it, and the group's other lights.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/sim/next_draw.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

const std::string kDontRepeat = "Bunu Tekrarlama !!!";

// The track runs along Z at x = 0 through node 22 at z = 0; node 2 lies at
// z = -100, so a train has passed once train_z < -222. A road along X
// crosses it at z = 100 between nodes 4 (west) and 5 (east); the crossing's
// light group holds a light on each side (the gates), a light 10 further
// along Z and one 100 further, both on node pairs without a road.
struct CrossingMap {
    MapBuilder b{3};
    int west_far, west, east, east_far;
    int gate_west, gate_east, near_light, far_light;
    int group;
    CrossingMap() {
        const int a = b.node(100, -50);
        const int c = b.node(100, -30);
        b.node(0, -100);  // node 2
        west_far = b.node(-60, 100);
        west = b.node(-10, 100);
        east = b.node(10, 100);
        east_far = b.node(60, 100);
        while (b.raw().nodes.size() < 22) b.node(300, 300.0f + static_cast<float>(b.raw().nodes.size()));
        b.node(0, 0);  // node 22
        b.road(a, c);
        b.road(west_far, west);
        b.road(west, east);
        b.road(east, east_far, 8.0f, false, true);  // one way is enough for a gate
        const int dead_end = b.road(7, 8);           // no way at all: no gate
        b.raw().roads[static_cast<std::size_t>(dead_end)].a_to_b = false;
        b.raw().roads[static_cast<std::size_t>(dead_end)].b_to_a = false;

        const int lit = b.light_group({phase(false, false, true, 5000)});
        const int earlier = b.light_group({});  // empty, but not the last empty one
        group = b.light_group({});
        b.light(west, east, earlier);             // would be a gate in its group
        b.light(west, west_far, lit);             // a light of an ordinary group
        gate_west = b.light(west, west_far, group);
        near_light = b.light(west, east_far, group);  // no road between: no gate
        b.raw().lights.back().pos = {-12.0f, 3.0f, 110.0f};
        b.light(7, 8, group);                         // an undrivable road
        b.raw().lights.back().pos = {0.0f, 3.0f, 500.0f};
        b.light(99, west, group);                     // a missing node
        b.raw().lights.back().pos = {0.0f, 3.0f, 500.0f};
        gate_east = b.light(east, east_far, group);
        far_light = b.light(west_far, east, group);
        b.raw().lights.back().pos = {0.0f, 3.0f, 200.0f};
        b.place(2, a, c, 5.0f);
    }
};

// One step of the crossing alone, with the clock moved on as the update does.
void step(Sim& sim, double dt) {
    sim.total += dt;
    sim.update_train(dt);
}

bool is_static(const Sim& sim, dGeomID g) {
    return std::find(sim.physics->statics.begin(), sim.physics->statics.end(), g) != sim.physics->statics.end();
}

TEST(LevelCrossing, GatesStandOnTheDrivableRoadsOfTheLastEmptyGroup) {
    CrossingMap m;
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    EXPECT_TRUE(sim.has_crossing);
    EXPECT_EQ(sim.train_x, 0.0f);
    ASSERT_EQ(sim.gates.size(), 2u);
    const CrossingGate& w = sim.gates[0];
    EXPECT_EQ(w.light, m.gate_west);
    // Arriving along +X, the gate stands 4.5 back and 3.3 to the right (+Z).
    EXPECT_NEAR(w.pos.x, -14.5f, 1e-5);
    EXPECT_NEAR(w.pos.z, 103.3f, 1e-5);
    EXPECT_EQ(w.dir, glm::vec3(-1, 0, 0));
    EXPECT_FALSE(w.closing);
    EXPECT_EQ(w.angle, -70.0f);
    EXPECT_FALSE(w.moving);
    EXPECT_EQ(w.barrier, nullptr);
    const CrossingGate& e = sim.gates[1];
    EXPECT_EQ(e.light, m.gate_east);
    EXPECT_NEAR(e.pos.x, 14.5f, 1e-5);
    EXPECT_NEAR(e.pos.z, 96.7f, 1e-5);
    EXPECT_EQ(e.dir, glm::vec3(1, 0, 0));
}

TEST(LevelCrossing, NoCrossingOffMapThreeOrWithoutTheTrackNodes) {
    {
        CrossingMap m;
        m.b.raw().index = 2;
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        EXPECT_TRUE(sim.gates.empty());
        EXPECT_FALSE(sim.has_crossing);
    }
    {
        CrossingMap m;
        m.b.raw().light_groups[static_cast<std::size_t>(m.group)].push_back(phase(true, false, false, 1000));
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        // Now the earlier group is the last empty one: its light is a gate.
        ASSERT_EQ(sim.gates.size(), 1u);
        EXPECT_EQ(sim.gates[0].light, 0);
    }
    {
        // 22 nodes: no node 22 for the track. Gates, but no train.
        CrossingMap m;
        m.b.raw().nodes.pop_back();
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        EXPECT_EQ(sim.gates.size(), 2u);
        EXPECT_FALSE(sim.has_crossing);
        step(sim, 30.0);
        EXPECT_FALSE(sim.train_running);
        run_for(sim, 1.0);
        EXPECT_FALSE(sim.train_running);
    }
}

TEST(LevelCrossing, TheTrainComesTwentySecondsAfterTheLastAndClosesTheGatesWhileNear) {
    CrossingMap m;
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    const CrossingGate& gate = sim.gates[0];  // its node lies at z = 100 = node 22's z + 100

    sim.total = 20.0;
    sim.update_train(0.05);  // 20 s after the last (at 0): not yet
    EXPECT_FALSE(sim.train_running);
    sim.rng = rng_drawing(60, 119, 60);
    step(sim, 0.05);
    ASSERT_TRUE(sim.train_running);
    EXPECT_EQ(sim.train_z, 208.0f);  // starts beyond node 22 and does not move yet
    EXPECT_EQ(sim.train_speed, 60.0f);
    // 100 > 208 - 28 - 2 x 60: closing at once.
    EXPECT_TRUE(gate.closing);

    // Closed while train_z >= 72 (the gate's z - 28).
    while (sim.train_z >= 72.0f + 60.0f * 0.05f) {
        step(sim, 0.05);
        ASSERT_TRUE(gate.closing) << sim.train_z;
    }
    while (sim.train_z >= 72.0f) step(sim, 0.05);
    EXPECT_FALSE(gate.closing) << sim.train_z;

    // Passed once train_z < node 2's z - 122 = -222.
    while (sim.train_running) {
        ASSERT_GE(sim.train_z, -222.0f - 3.0f);
        step(sim, 0.05);
    }
    EXPECT_LT(sim.train_z, -222.0f);
    const double end = sim.train_last_end;
    EXPECT_EQ(end, sim.total);
    while (sim.total <= end + 20.0) {
        step(sim, 0.05);
        ASSERT_EQ(sim.train_running, sim.total > end + 20.0);
    }
    EXPECT_TRUE(sim.train_running);
    EXPECT_GE(sim.train_speed, 60.0f);
    EXPECT_LE(sim.train_speed, 119.0f);
}

TEST(LevelCrossing, ArmsMoveAtTheirRatesAndTheBarrierExistsOnlyWhileRedAndDown) {
    CrossingMap m;
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    CrossingGate& gate = sim.gates[0];
    const LightState& light = sim.light_states[static_cast<std::size_t>(m.gate_west)];
    sim.total = 30.0;
    sim.train_last_end = 25.0;
    sim.train_running = true;
    sim.train_speed = 60.0f;
    sim.train_z = 150.0f;  // near the gates at z = 100
    const std::size_t statics = sim.physics->statics.size();

    // 60 degrees a second, in steps that do not divide 70: the arm still
    // comes to rest at exactly 0.
    step(sim, 0.07);
    EXPECT_FLOAT_EQ(gate.angle, -70.0f + 4.2f);
    EXPECT_TRUE(gate.moving);
    EXPECT_TRUE(light.red);
    EXPECT_FALSE(light.green);
    EXPECT_FALSE(light.yellow);
    EXPECT_EQ(light.red_since, sim.total);
    const double red_from = sim.total;
    while (gate.angle != 0.0f) {
        ASSERT_LT(sim.total, 32.0);
        EXPECT_EQ(gate.barrier, nullptr);  // red, but the arm is not down yet
        sim.train_z = 150.0f;
        step(sim, 0.07);
    }
    EXPECT_EQ(gate.angle, 0.0f);
    EXPECT_TRUE(gate.moving);
    ASSERT_NE(gate.barrier, nullptr);
    EXPECT_TRUE(is_static(sim, gate.barrier));
    EXPECT_EQ(sim.physics->statics.size(), statics + 2);  // both gates
    EXPECT_EQ(light.red_since, red_from);
    const dReal* c = dGeomGetPosition(gate.barrier);
    EXPECT_NEAR(c[0], -14.5, 1e-5);
    EXPECT_NEAR(c[1], 1.0, 1e-5);
    EXPECT_NEAR(c[2], 101.5, 1e-5);
    dVector3 size;
    dGeomBoxGetLengths(gate.barrier, size);
    EXPECT_NEAR(size[0], 3.2, 1e-5);  // across the road
    EXPECT_NEAR(size[1], 2.0, 1e-5);
    EXPECT_NEAR(size[2], 0.4, 1e-5);  // along it: the box's Z faces along +X
    const dReal* r = dGeomGetRotation(gate.barrier);
    EXPECT_NEAR(std::abs(r[2]), 1.0, 1e-5);

    sim.train_z = 150.0f;
    const dGeomID barrier = gate.barrier;
    step(sim, 0.07);
    EXPECT_FALSE(gate.moving);
    EXPECT_EQ(gate.barrier, barrier);  // one box, not one per update

    // The train gone: green at once, the barrier goes although the arm is still down.
    sim.train_z = -1000.0f;
    step(sim, 0.05);
    EXPECT_FALSE(sim.train_running);
    EXPECT_TRUE(light.green);
    EXPECT_FALSE(light.red);
    EXPECT_EQ(light.green_since, sim.total);
    EXPECT_EQ(gate.barrier, nullptr);
    EXPECT_FALSE(is_static(sim, barrier));
    EXPECT_EQ(sim.physics->statics.size(), statics);
    EXPECT_FLOAT_EQ(gate.angle, -2.5f);  // 50 degrees a second
    EXPECT_TRUE(gate.moving);
    for (int i = 0; i < 30; ++i) step(sim, 0.05);
    EXPECT_EQ(gate.angle, -70.0f);
    EXPECT_FALSE(gate.moving);
}

TEST(LevelCrossing, APlayerCaughtUnderTheBarrierGoesBackToTheStart) {
    struct Case {
        const char* name;
        float along, across;  // from the barrier's centre
        bool caught;
    };
    const Case cases[] = {
        {"right under it", 0.0f, 0.0f, true},
        {"1.4 along, 1.9 across", 1.4f, -1.9f, true},
        {"1.6 along", 1.6f, 0.0f, false},
        {"2.1 across", 0.0f, 2.1f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CrossingMap m;
        const MapData map = m.b.build();
        Sim sim(map, test_fleet(), {}, test_config());
        Car& me = sim.cars[2];
        me.target_kmh = 33.0f;
        sim.total = 30.0;
        sim.train_last_end = 25.0;
        sim.train_running = true;
        sim.train_speed = 60.0f;
        sim.train_z = 150.0f;
        sim.gates[0].angle = -1.0f;
        sim.gates[1].angle = -1.0f;
        // The west barrier's centre is (-14.5, 1, 101.5); along is X, across Z.
        const glm::vec3 at(-14.5f + k.along, kBodyLift, 101.5f + k.across);
        me.body->place(at, {0.0f, 0.0f, 1.0f});
        step(sim, 0.05);
        ASSERT_NE(sim.gates[0].barrier, nullptr);
        const int notices = static_cast<int>(std::count_if(sim.rules.notices.begin(), sim.rules.notices.end(),
                                                           [](const Rules::Notice& n) { return n.text == kDontRepeat; }));
        EXPECT_EQ(notices, k.caught ? 1 : 0);
        const glm::vec3 p = me.body->position();
        if (k.caught) {
            // At the start of the link from node 0 to node 1, in its lane.
            EXPECT_NEAR(p.x, 98.0f, 1e-4);
            EXPECT_NEAR(p.z, -50.0f, 1e-4);
            EXPECT_EQ(me.from, 0);
            EXPECT_EQ(me.to, 1);
            EXPECT_EQ(me.target_kmh, 33.0f);
        } else {
            EXPECT_NEAR(p.x, at.x, 1e-4);
            EXPECT_NEAR(p.z, at.z, 1e-4);
        }
    }
}

TEST(LevelCrossing, TheGroupsOtherLightsShowRedNearAClosingGate) {
    CrossingMap m;
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    LightState& near = sim.light_states[static_cast<std::size_t>(m.near_light)];
    LightState& far = sim.light_states[static_cast<std::size_t>(m.far_light)];
    near.yellow = true;  // left as it is
    near.red_since = 3.0;
    sim.total = 30.0;
    sim.train_last_end = 25.0;
    step(sim, 0.05);  // no train
    EXPECT_FALSE(near.red);
    EXPECT_TRUE(near.green);
    EXPECT_TRUE(far.green);

    sim.train_running = true;
    sim.train_speed = 60.0f;
    sim.train_z = 150.0f;
    step(sim, 0.05);
    EXPECT_TRUE(near.red);  // 10 from the gates' node in z
    EXPECT_FALSE(near.green);
    EXPECT_TRUE(near.yellow);
    EXPECT_EQ(near.red_since, 3.0);
    EXPECT_FALSE(far.red);  // 100 away
    EXPECT_TRUE(far.green);
    // The ordinary group's light is not the crossing's.
    const LightState& other = sim.light_states[1];
    EXPECT_TRUE(other.green);
    EXPECT_FALSE(other.red);
}

TEST(LevelCrossing, TheRunningSimulationWorksTheCrossing) {
    CrossingMap m;
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config(11, 0));
    sim.last_violation = 1e9;  // no draws but the train's
    run_for(sim, 19.0);
    EXPECT_FALSE(sim.train_running);
    sim.rng = rng_drawing(60, 119, 80);
    bool closed = false;
    bool blocked = false;
    for (int i = 0; i < 60 * 60 && !(blocked && !sim.train_running); ++i) {
        run_for(sim, 1.0 / 60.0);
        closed = closed || sim.gates[0].closing;
        blocked = blocked || sim.gates[0].barrier != nullptr;
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(sim.train_running);
    EXPECT_GT(sim.train_last_end, 20.0);
    EXPECT_EQ(sim.gates[0].barrier, nullptr);
}

}  // namespace
}  // namespace kvr::test
