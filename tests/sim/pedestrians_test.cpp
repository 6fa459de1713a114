// Pedestrians on small maps built in code: where they are placed, how they
// walk the walkways, wait at red lights and for cars on a crossing, and how
// the player who hits one or comes at one too fast is scored.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

constexpr double kStep = 0.05;
const std::string kWarning = "Dikkat Yayaya Öncelik Tanı";

int add_walkway(MapBuilder& b, int a, int c, bool crossing = false, float len = 0.0f) {
    b.walkway(a, c);
    MapSidewalk& w = b.raw().sidewalks.back();
    w.crossing = crossing;
    w.len = len;
    return static_cast<int>(b.raw().sidewalks.size()) - 1;
}

// One step of the pedestrians alone, with the clock moved on as the update does.
void step(Sim& sim, double dt = kStep) {
    sim.total += dt;
    sim.update_pedestrians(dt);
}

// Puts the player's car at a level point, rolling along +X at `kmh`.
void drive_player(Sim& sim, glm::vec3 at, float kmh) {
    OdeCar& body = *sim.cars[static_cast<std::size_t>(sim.player)].body;
    body.place(glm::vec3(at.x, kBodyLift, at.z), {1.0f, 0.0f, 0.0f});
    const dReal v = static_cast<dReal>(kmh) / kShownKmhPerUnit;
    dBodySetLinearVel(body.chassis, v, 0, 0);
}

// Leaves pedestrian 0 alone on the map, on walkway w from `from` to `to`.
Pedestrian& only_walker(Sim& sim, int w, int from, int to, float along, float speed = 0.0f) {
    for (Pedestrian& p : sim.pedestrians) p.active = false;
    Pedestrian& p = sim.pedestrians.at(0);
    p.active = true;
    p.walkway = w;
    p.from = from;
    p.to = to;
    p.along = along;
    p.speed = speed;
    return p;
}

// A straight street along +Z: nodes every 20 units from z = 0, walkways
// between neighbours, the player's car parked beside it.
struct Street {
    MapBuilder b;
    std::vector<int> n;
    explicit Street(int nodes = 4) {
        for (int i = 0; i < nodes; ++i) n.push_back(b.node(0, 20.0f * static_cast<float>(i)));
        for (int i = 0; i + 1 < nodes; ++i) add_walkway(b, n[i], n[i + 1]);
        b.player_aside(30, 0);
    }
};

float rest_of(const Sim& sim, const Pedestrian& p) {
    return level_distance(sim.node_pos(p.from), sim.node_pos(p.to)) - p.along;
}

TEST(Pedestrians, PlacedOnOrdinaryWalkwaysNearThePlayer) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 30);
    const int d = b.node(0, 60);
    const int far1 = b.node(500, 0);
    const int far2 = b.node(500, 30);
    add_walkway(b, a, c);
    add_walkway(b, c, d, true);  // a crossing: never a place to start
    add_walkway(b, far1, far2);   // far from the player
    add_walkway(b, a, 77);        // names a missing node
    b.player_aside(10, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    ASSERT_EQ(sim.pedestrians.size(), 10u);
    for (const Pedestrian& p : sim.pedestrians) {
        ASSERT_TRUE(p.active);
        EXPECT_EQ(p.walkway, 0);
        EXPECT_TRUE((p.from == a && p.to == c) || (p.from == c && p.to == a));
        EXPECT_GE(p.along, 0.0f);
        EXPECT_LT(p.along, 29.0f);
        EXPECT_EQ(p.speed, 0.0f);
    }
}

TEST(Pedestrians, AnyDistanceIsTakenWhenNoWalkwayIsNear) {
    MapBuilder b;
    const int a = b.node(400, 0);
    const int c = b.node(400, 30);
    add_walkway(b, a, c);
    b.player_aside(0, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    for (const Pedestrian& p : sim.pedestrians) EXPECT_TRUE(p.active);
}

TEST(Pedestrians, FailWhenEveryWalkwayIsACrossing) {
    Street s;
    for (auto& w : s.b.raw().sidewalks) w.crossing = true;
    const MapData map = s.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    ASSERT_EQ(sim.pedestrians.size(), 10u);
    for (const Pedestrian& p : sim.pedestrians) EXPECT_FALSE(p.active);
    run_for(sim, 1.0);
    for (const Pedestrian& p : sim.pedestrians) EXPECT_FALSE(p.active);
}

TEST(Pedestrians, WalkAlongTheWalkwayOnTheRightAndOnToTheNext) {
    Street s(3);  // walkways 0 (n0-n1) and 1 (n1-n2)
    const MapData map = s.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Pedestrian& p = only_walker(sim, 0, s.n[0], s.n[1], 0.0f);

    step(sim, 0.1);  // speeds up by at most 10 per second
    EXPECT_FLOAT_EQ(p.speed, 1.0f);
    EXPECT_FLOAT_EQ(p.along, 0.1f);
    step(sim, 0.1);
    EXPECT_FLOAT_EQ(p.speed, 4.0f / 3.0f);
    // Walking +Z, the right-hand side is -X.
    EXPECT_EQ(p.dir, glm::vec3(0, 0, 1));
    EXPECT_NEAR(p.pos.x, -0.8f, 1e-6);
    EXPECT_NEAR(p.pos.z, p.along, 1e-6);
    EXPECT_GT(p.phase, 0.0f);

    while (p.walkway == 0) step(sim);
    EXPECT_EQ(p.from, s.n[1]);
    EXPECT_EQ(p.to, s.n[2]);
    EXPECT_EQ(p.along, 0.0f);
    // At the dead end it turns back along the same walkway.
    while (p.to == s.n[2]) step(sim);
    EXPECT_EQ(p.walkway, 1);
    EXPECT_EQ(p.from, s.n[2]);
    EXPECT_EQ(p.to, s.n[1]);
    EXPECT_EQ(p.along, 0.0f);
    EXPECT_TRUE(p.active);
}

TEST(Pedestrians, ChooseAmongTheWalkwaysThatGoOnFromTheEnd) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 10);
    const int east = b.node(10, 10);
    const int north = b.node(0, 20);
    add_walkway(b, a, c);
    add_walkway(b, east, c);   // walked from its b end to its a end
    add_walkway(b, c, north);
    add_walkway(b, c, 99);     // leads to a missing node: never chosen
    b.player_aside(30, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    std::vector<int> seen;
    for (int run = 0; run < 20; ++run) {
        Pedestrian& p = only_walker(sim, 0, a, c, 9.99f, 4.0f / 3.0f);
        step(sim);
        ASSERT_EQ(p.from, c);
        ASSERT_TRUE(p.walkway == 1 || p.walkway == 2) << p.walkway;
        EXPECT_EQ(p.to, p.walkway == 1 ? east : north);
        seen.push_back(p.walkway);
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), 1), 0);
    EXPECT_NE(std::count(seen.begin(), seen.end(), 2), 0);
}

TEST(Pedestrians, WaitAtTheKerbWhileTheirLightIsRedOrYellow) {
    Street s(2);
    const int g = s.b.light_group({phase(true, false, false, 100000)});
    const int light = s.b.light(s.n[1], s.n[0], g);  // dist 5
    s.b.light(s.n[0], s.n[1], g);                     // the other way: not theirs
    const MapData map = s.b.build();
    Sim sim(map, test_fleet(), {}, test_config());

    struct Case {
        const char* name;
        bool red, yellow;
        float rest;     // left to walk at the start
        bool stops;
    };
    const Case cases[] = {
        {"red, 6 left: at the kerb", true, false, 6.0f, true},
        {"yellow, 6 left: at the kerb", false, true, 6.0f, true},
        {"red, 4 left: past the kerb", true, false, 4.0f, false},
        {"red, 6.6 left: before the kerb", true, false, 6.6f, false},
        {"green, 6 left", false, false, 6.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LightState& ls = sim.light_states[static_cast<std::size_t>(light)];
        ls.red = k.red;
        ls.yellow = k.yellow;
        ls.green = !k.red && !k.yellow;
        Pedestrian& p = only_walker(sim, 0, s.n[0], s.n[1], 20.0f - k.rest);
        step(sim);
        if (k.stops) {
            EXPECT_EQ(p.speed, 0.0f);
            EXPECT_FLOAT_EQ(rest_of(sim, p), k.rest);
            EXPECT_EQ(sim.pedestrian_violation(0), -1);
        } else {
            EXPECT_GT(p.speed, 0.0f);
        }
    }

    // 7 left at walking speed: walks on until fewer than 6.5 are left, then stands.
    LightState& ls = sim.light_states[static_cast<std::size_t>(light)];
    ls.red = true;
    ls.green = false;
    Pedestrian& p = only_walker(sim, 0, s.n[0], s.n[1], 13.0f, 4.0f / 3.0f);
    for (int i = 0; i < 100; ++i) step(sim);
    EXPECT_EQ(p.speed, 0.0f);
    EXPECT_LT(rest_of(sim, p), 6.5f);
    EXPECT_GT(rest_of(sim, p), 6.3f);
    // Green again: walks on to the end.
    ls.red = false;
    ls.green = true;
    step(sim);
    EXPECT_GT(p.speed, 0.0f);
}

TEST(Pedestrians, StopOnACrossingForACarJustAhead) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 10);
    const int d = b.node(0, 20);
    const int e = b.node(0, 30);
    add_walkway(b, a, c, true);  // a crossing
    add_walkway(b, d, e);        // an ordinary walkway
    b.player_aside(30, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Car& car = sim.cars[0];
    sim.activate(car);

    struct Case {
        const char* name;
        int walkway, from, to;
        glm::vec3 car_at;  // the point 1.5 ahead is (0, 0, 4.5) on the crossing
        bool parked, active;
        bool stops;
    };
    const Case cases[] = {
        {"driving car 1.9 from the point ahead", 0, a, c, {1.9f, kBodyLift, 4.5f}, false, true, true},
        {"parked car 1.5 from it", 0, a, c, {0.0f, kBodyLift, 6.0f}, true, true, true},
        {"car 2.1 from it", 0, a, c, {2.1f, kBodyLift, 4.5f}, false, true, false},
        {"inactive car on the point", 0, a, c, {0.0f, kBodyLift, 4.5f}, false, false, false},
        {"car on an ordinary walkway", 1, d, e, {0.0f, kBodyLift, 24.5f}, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        car.body->place(k.car_at, {1.0f, 0.0f, 0.0f});
        car.parked = k.parked;
        car.active = k.active;
        Pedestrian& p = only_walker(sim, k.walkway, k.from, k.to, 3.0f, 4.0f / 3.0f);
        for (int i = 0; i < 5; ++i) step(sim, 0.01);
        if (k.stops)
            EXPECT_LT(p.speed, 4.0f / 3.0f - 0.45f);
        else
            EXPECT_FLOAT_EQ(p.speed, 4.0f / 3.0f);
    }
}

TEST(Pedestrians, ViolationIsTheLightTheyCrossAgainst) {
    Street s(2);
    const int g = s.b.light_group({phase(true, false, false, 100000)});
    s.b.light(s.n[1], 7, g);           // another approach
    const int first = s.b.light(s.n[1], s.n[0], g);
    s.b.light(s.n[1], s.n[0], g);      // a second one for the same way: the first counts
    const MapData map = s.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Pedestrian& p = only_walker(sim, 0, s.n[0], s.n[1], 16.0f);  // 4 left: past the kerb
    EXPECT_EQ(sim.pedestrian_violation(0), first);
    p.along = 15.5f;  // 4.5 left: exactly dist - 0.5
    EXPECT_EQ(sim.pedestrian_violation(0), first);
    p.along = 15.0f;  // 5 left: still at the kerb
    EXPECT_EQ(sim.pedestrian_violation(0), -1);
    p.along = 18.0f;
    for (auto& ls : sim.light_states) {
        ls.red = false;
        ls.yellow = true;
    }
    EXPECT_EQ(sim.pedestrian_violation(0), first);
    for (auto& ls : sim.light_states) {
        ls.yellow = false;
        ls.green = true;
    }
    EXPECT_EQ(sim.pedestrian_violation(0), -1);
    for (auto& ls : sim.light_states) ls.red = true;
    EXPECT_EQ(sim.pedestrian_violation(-1), -1);
    EXPECT_EQ(sim.pedestrian_violation(10), -1);
    EXPECT_EQ(sim.pedestrian_violation(1), -1);  // inactive
    EXPECT_EQ(sim.pedestrian_violation(0), first);
    p.from = 40;  // a missing node
    EXPECT_EQ(sim.pedestrian_violation(0), -1);

    Street plain(2);  // no lights at all
    const MapData unlit = plain.b.build();
    Sim dark(unlit, test_fleet(), {}, test_config());
    only_walker(dark, 0, plain.n[0], plain.n[1], 18.0f);
    EXPECT_EQ(dark.pedestrian_violation(0), -1);
}

TEST(Pedestrians, HittingOneScoresAtMostEveryThreeSecondsEach) {
    Street s(2);
    const MapData map = s.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    const auto hits = [&] { return sim.rules.count[static_cast<std::size_t>(Rules::Event::HitPedestrian)]; };

    // At 3 km/h or less nothing happens.
    Pedestrian& p = only_walker(sim, 0, s.n[0], s.n[1], 5.0f);
    for (int i = 0; i < 20; ++i) {
        drive_player(sim, p.pos, 3.0f);
        ASSERT_LE(sim.cars[2].body->kmh(), 3.0f);
        step(sim);
    }
    EXPECT_EQ(hits(), 0);

    // At 4 km/h: a hit at once, then none until 3 s have passed.
    drive_player(sim, p.pos, 4.0f);
    step(sim);
    EXPECT_EQ(hits(), 1);
    EXPECT_EQ(sim.rules.notices.back().text, Rules::message(Rules::Event::HitPedestrian));
    for (int i = 0; i < 59; ++i) {  // 2.95 s later
        drive_player(sim, p.pos, 4.0f);
        step(sim);
    }
    EXPECT_EQ(hits(), 1);
    drive_player(sim, p.pos, 4.0f);
    step(sim, 0.1);  // 3.05 s after the hit
    EXPECT_EQ(hits(), 2);

    // Another pedestrian at the same place is scored on its own.
    Pedestrian& q = sim.pedestrians.at(1);
    q = p;
    q.last_hit = -100.0;
    drive_player(sim, p.pos, 4.0f);
    step(sim);
    EXPECT_EQ(hits(), 3);
}

TEST(Pedestrians, ComingFastAtACrossingWarnsAndEveryFifthWarningCounts) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 8);
    const int d = b.node(0, 16);
    add_walkway(b, a, c, true, 8.0f);  // a crossing 8 long
    add_walkway(b, c, d, false, 8.0f);
    b.player_aside(30, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    const auto warnings = [&] {
        int n = 0;
        for (const auto& notice : sim.rules.notices) n += notice.text == kWarning;
        return n;
    };

    // 4 + 36 / 3.6 + 2 = 16 is the reach at 36 km/h. A pedestrian that has
    // walked 1 from a (or c) stands 0.8 to the right (-X) of the line.
    struct Case {
        const char* name;
        int walkway, from, to;
        float kmh;
        float gap;
        bool warns;
    };
    const Case cases[] = {
        {"36 km/h, 10 away at a crossing", 0, a, c, 36.0f, 10.0f, true},
        {"36 km/h, 15.9 away", 0, a, c, 36.0f, 15.9f, true},
        {"36 km/h, 16.1 away", 0, a, c, 36.0f, 16.1f, false},
        {"5 km/h is not too fast", 0, a, c, 5.0f, 10.0f, false},
        {"ordinary walkway", 1, c, d, 36.0f, 10.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sim.rules.notices.clear();
        sim.last_pedestrian_warning = -100.0;
        sim.total += 10.0;
        only_walker(sim, k.walkway, k.from, k.to, 1.0f);
        const glm::vec3 walker = sim.node_pos(k.from) + glm::vec3(-0.8f, 0.0f, 1.0f);
        drive_player(sim, walker + glm::vec3(k.gap, 0.0f, 0.0f), k.kmh);
        step(sim);
        EXPECT_EQ(warnings(), k.warns ? 1 : 0);
        EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Rules::Event::HitPedestrian)], 0);
    }

    // One warning per 5 s; ten warnings count twice.
    sim.warning_count = 0;
    sim.pedestrian_warnings = 0;
    sim.last_pedestrian_warning = -100.0;
    sim.rules.notices.clear();
    for (int i = 0; i < 10; ++i) {
        only_walker(sim, 0, a, c, 1.0f);
        drive_player(sim, {9.2f, 0.0f, 1.0f}, 36.0f);
        step(sim);
        step(sim, 4.9);  // within 5 s of the last: no warning
        EXPECT_EQ(sim.warning_count, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(sim.pedestrian_warnings, (i + 1) / 5);
        sim.total += 0.2;
    }
    EXPECT_EQ(sim.pedestrian_warnings, 2);
}

TEST(Pedestrians, FarFromThePlayerThePedestrianIsPlacedAnew) {
    MapBuilder b;
    const int a = b.node(0, 0);
    const int c = b.node(0, 20);
    const int far1 = b.node(0, 300);
    const int far2 = b.node(0, 320);
    add_walkway(b, a, c);
    add_walkway(b, far1, far2);
    b.player_aside(10, 0);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    Pedestrian& p = only_walker(sim, 1, far1, far2, 5.0f);
    step(sim);
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.walkway, 0);
    EXPECT_EQ(p.speed, 0.0f);
}

TEST(Pedestrians, APedestrianOnAMissingNodeOrWalkwayStops) {
    Street s(2);
    const MapData map = s.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    struct Case {
        const char* name;
        int walkway, from, to;
    };
    const Case cases[] = {
        {"from past the nodes", 0, 40, s.n[1]},
        {"to below zero", 0, s.n[0], -1},
        {"walkway past the list", 5, s.n[0], s.n[1]},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Pedestrian& p = only_walker(sim, k.walkway, k.from, k.to, 1.0f);
        step(sim);
        EXPECT_FALSE(p.active);
    }
}

TEST(Pedestrians, WalkAMapWithLightsForAWhile) {
    Crossroads m(60.0f, 0.0f);
    const int g = m.b.light_group({phase(true, false, false, 3000), phase(false, false, true, 3000)});
    add_walkway(m.b, m.south, m.centre);
    add_walkway(m.b, m.centre, m.north);
    add_walkway(m.b, m.west, m.centre, true, 8.0f);
    m.b.light(m.centre, m.south, g);
    m.b.place(2, m.south, m.centre, 10.0f);
    const MapData map = m.b.build();
    Sim sim(map, test_fleet(), {}, test_config());
    run_for(sim, 20.0);
    for (const Pedestrian& p : sim.pedestrians) {
        EXPECT_TRUE(p.active);
        EXPECT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.z));
        EXPECT_GE(p.along, 0.0f);
    }
}

}  // namespace
}  // namespace kvr::test
