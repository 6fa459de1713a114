// The player's link along the road graph and the rule checks that score the
// player's driving, on a crossroads built in code. The player's car is put
// where a case needs it, moving at a given speed, and the check under test
// is called directly, so each case sees exactly one update of it.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/player_autopilot.h"
#include "tests/support/player_pose.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

using Event = Rules::Event;

// Roads: 0 south-centre, 1 centre-north, 2 west-centre, 3 centre-east, each
// 100 long, 8 wide. Driving north (+Z) the right-hand side is -X (west).
struct Junction {
    test::Crossroads x{100, 0};
    MapData map;
    std::unique_ptr<Sim> sim;

    explicit Junction(int index = 2) : x(100, 0, index) {}

    Sim& start() {
        x.b.place(2, x.south, x.centre, 10);
        map = x.b.build();
        sim = std::make_unique<Sim>(map, test_fleet(), std::vector<glm::vec3>{}, test_config(7, 11));
        sim->total = 100.0;
        return *sim;
    }
    Car& me() { return sim->cars[static_cast<std::size_t>(sim->player)]; }
};

// What one check raised: the points and the notice texts.
struct Raised {
    int score = 0;
    std::vector<std::string> notices;
};

Raised raised(const Rules& r) {
    Raised out;
    out.score = r.score;
    for (const auto& n : r.notices) out.notices.push_back(n.text);
    return out;
}

void expect_raised(const Rules& r, int score, std::vector<std::string> notices) {
    const Raised got = raised(r);
    EXPECT_EQ(got.score, score);
    EXPECT_EQ(got.notices, notices);
}

// ---------------------------------------------------------------------------
// Following the player's road

TEST(PlayerRoad, AKerbSideRightTurnMovesTheLinkOn) {
    // A car keeping 2 units right of the centre line turns right from the
    // south road into the west road along a quarter circle of radius 6: it
    // never crosses the line through the centre node, so `remaining` on the
    // old link stays 2 all the way.
    Junction j;
    Sim& sim = j.start();
    Car& me = j.me();
    me.from = j.x.south;
    me.to = j.x.centre;
    me.road = 0;
    const glm::vec3 corner(-8.0f, 0.0f, -8.0f);  // centre of the arc
    bool changed = false;
    float least_remaining = 100.0f;
    for (int step = 0; step <= 40 && !changed; ++step) {
        glm::vec3 pos;
        glm::vec3 facing;
        if (step <= 10) {  // the approach, up to the start of the arc
            pos = glm::vec3(-2.0f, 0.0f, -18.0f + static_cast<float>(step));
            facing = {0, 0, 1};
        } else if (step <= 20) {  // the arc
            const float t = static_cast<float>(step - 10) / 10.0f * 1.5707964f;
            pos = corner + glm::vec3(6.0f * std::cos(t), 0.0f, 6.0f * std::sin(t));
            facing = {-std::sin(t), 0.0f, std::cos(t)};
        } else {  // along the west road
            pos = glm::vec3(-8.0f - static_cast<float>(step - 20), 0.0f, -2.0f);
            facing = {-1, 0, 0};
        }
        pose(me, pos, facing, 20.0f);
        least_remaining = std::min(least_remaining, sim.remaining(me));
        sim.update_player_road(me);
        changed = me.to != j.x.centre;
    }
    EXPECT_GT(least_remaining, 1.5f);
    ASSERT_TRUE(changed);
    EXPECT_EQ(me.from, j.x.centre);
    EXPECT_EQ(me.to, j.x.west);
    EXPECT_EQ(me.road, 2);
    // And the link changed once the car was 5 units from the node.
    EXPECT_GE(std::hypot(me.body->position().x, me.body->position().z), 5.0f);
}

TEST(PlayerRoad, ADrivenRightTurnWithItsSignalScoresAndMovesTheLinkOn) {
    for (const bool turn_left : {false, true}) {
        SCOPED_TRACE(turn_left ? "left turn" : "right turn");
        test::Crossroads x(100, 0);
        x.b.place(2, x.south, x.centre, 60);
        const MapData map = x.b.build();
        Sim sim(map, test_fleet(), {}, test_config(7, 0));
        const int exit = turn_left ? x.east : x.west;
        PlayerAutopilot driver({x.south, x.centre, exit, x.centre, x.south});
        Car& me = sim.cars[2];
        for (int frame = 0; frame < 60 * 40 && me.to == x.centre; ++frame) sim.update(1.0 / 60.0, driver.next(sim));
        EXPECT_EQ(me.from, x.centre);
        EXPECT_EQ(me.to, exit);
        EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::SignalOk)], 1);
        EXPECT_EQ(sim.rules.score, 2);
        EXPECT_FALSE(me.signal_left || me.signal_right);
    }
}

TEST(PlayerRoad, TheLinkChangesOnlyPastTheNode) {
    struct Case {
        const char* name;
        glm::vec3 pos;
        glm::vec3 facing;
        int to;  // expected `to` after the update (-1: unchanged)
    };
    Junction j;
    Sim& sim = j.start();
    const int n = j.x.north, e = j.x.east, w = j.x.west;
    const std::vector<Case> cases = {
        {"approaching, 6 before the node", {-2, 0, -6}, {0, 0, 1}, -1},
        {"on the node's line, within 5 of it", {-2, 0, 1}, {0, 0, 1}, -1},
        {"straight on, 6 past", {-2, 0, 6}, {0, 0, 1}, n},
        {"turned left, into the east road", {6, 0, 2}, {1, 0, 0}, e},
        {"turned right, 2 short of the line", {-6, 0, -2}, {-1, 0, 0}, w},
        {"turned round past the node: back along its own road", {-2, 0, 6}, {0.6f, 0, -0.8f}, j.x.south},
        {"still straight, at the kerb 3.5 short of the line", {-4.5f, 0, -3.5f}, {0, 0, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Car& me = j.me();
        me.from = j.x.south;
        me.to = j.x.centre;
        me.road = 0;
        pose(me, c.pos, c.facing, 20.0f);
        sim.update_player_road(me);
        if (c.to < 0) {
            EXPECT_EQ(me.to, j.x.centre);
            EXPECT_EQ(me.from, j.x.south);
        } else {
            EXPECT_EQ(me.from, j.x.centre);
            EXPECT_EQ(me.to, c.to);
            EXPECT_EQ(me.road, sim.map->road_between(j.x.centre, c.to));
        }
    }
}

TEST(PlayerRoad, ALinkChosenMidTurnIsCorrectedOnceTheCarIsOnAnotherRoad) {
    Junction j;
    j.x.b.raw().roads[3].a_to_b = false;  // centre -> east is closed
    Sim& sim = j.start();
    Car& me = j.me();
    // Picked north while heading between north and east; the car drove east.
    me.from = j.x.centre;
    me.to = j.x.north;
    me.road = 1;
    pose(me, {5, 0, 2}, {1, 0, 0}, 20.0f);  // still within the north road's width
    sim.update_player_road(me);
    EXPECT_EQ(me.to, j.x.north);
    pose(me, {12, 0, 2}, {1, 0, 0}, 20.0f);
    sim.update_player_road(me);
    EXPECT_EQ(me.from, j.x.centre);
    EXPECT_EQ(me.to, j.x.east);
    EXPECT_EQ(me.road, 3);
    expect_raised(sim.rules, -10, {"Ters Yöne Girdin (-10)"});
    // Picked the road straight back while turning round; the car drove on north.
    me.from = j.x.centre;
    me.to = j.x.south;
    me.road = 0;
    pose(me, {-2, 0, 12}, {0, 0, 1}, 20.0f);
    sim.update_player_road(me);
    EXPECT_EQ(me.to, j.x.north);
    EXPECT_EQ(me.road, 1);
    me.from = j.x.centre;
    me.to = j.x.east;
    me.road = 3;
    // On its true road the link follows it on as usual.
    pose(me, {106, 0, 2}, {1, 0, 0}, 20.0f);
    sim.update_player_road(me);
    EXPECT_EQ(me.to, j.x.east);
}

TEST(PlayerRoad, BackingPastTheStartOfTheLinkKeepsIt) {
    // X(0, -60) -> F(0, 0) one-way, F - T(0, 60) and W(-60, 0) - F two-way.
    // The player on F -> T backs past F onto the one-way road: the car does
    // not drive that road, so the link stays and nothing is scored.
    MapBuilder b;
    const int x = b.node(0, -60);
    const int f = b.node(0, 0);
    const int t = b.node(0, 60);
    const int w = b.node(-60, 0);
    b.road(x, f, 8.0f, true, false);
    b.road(f, t);
    b.road(w, f);
    b.place(2, f, t, 3.0f);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 0));
    Car& me = sim.cars[2];
    DriveInput back;
    back.back = true;
    run_for(sim, 6.0, back);
    ASSERT_LT(me.body->position().z, -5.0f);  // well behind F
    EXPECT_EQ(me.from, f);
    EXPECT_EQ(me.to, t);
    EXPECT_EQ(me.road, map.road_between(f, t));
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::WrongWay)], 0);
    EXPECT_EQ(sim.rules.score, 0);
}

TEST(PlayerRoad, SignalsAtAJunction) {
    struct Case {
        const char* name;
        glm::vec3 pos;     // 6 units into the chosen road
        glm::vec3 facing;
        bool left, right;  // signals on
        bool early;        // switched on at least 3 units before the node
        int set_on_road;   // road on which the signals were switched on
        float kmh;
        int score;
        std::vector<std::string> notices;
        bool signals_off_after;
    };
    const glm::vec3 to_left{6, 0, 2}, to_right{-6, 0, -2}, ahead{-2, 0, 6};
    const glm::vec3 east{1, 0, 0}, west{-1, 0, 0}, north{0, 0, 1};
    const std::string error = "Sinyal Hatası Yaptın (-3)";
    const std::vector<Case> cases = {
        {"left turn signalled early", to_left, east, true, false, true, 0, 20, 2, {}, true},
        {"right turn signalled early", to_right, west, false, true, true, 0, 20, 2, {}, true},
        {"left turn without signal", to_left, east, false, false, false, -1, 20, -3, {error}, false},
        {"right turn with the left signal", to_right, west, true, false, true, 0, 20, -3, {error}, false},
        {"left turn signalled 2 units before the node", to_left, east, true, false, false, 0, 20, -3, {error}, false},
        {"left turn with both signals on", to_left, east, true, true, true, 0, 20, -3, {error}, false},
        {"straight on, no signal", ahead, north, false, false, false, -1, 20, 0, {}, false},
        {"straight on, left signal left on from an earlier road", ahead, north, true, false, true, 3, 20, -3,
         {error}, false},
        {"straight on, left signal set on this road", ahead, north, true, false, true, 0, 20, 0, {}, false},
        {"left turn at walking pace", to_left, east, false, false, false, -1, 4, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Junction j;
        Sim& sim = j.start();
        Car& me = j.me();
        me.from = j.x.south;
        me.to = j.x.centre;
        me.road = 0;
        me.signal_left = c.left;
        me.signal_right = c.right;
        me.signal_left_early = c.left && c.early;
        me.signal_right_early = c.right && c.early;
        me.signal_left_road = c.left ? c.set_on_road : -1;
        me.signal_right_road = c.right ? c.set_on_road : -1;
        pose(me, c.pos, c.facing, c.kmh);
        sim.update_player_road(me);
        EXPECT_NE(me.to, j.x.centre);
        expect_raised(sim.rules, c.score, c.notices);
        if (c.signals_off_after) {
            EXPECT_FALSE(me.signal_left);
            EXPECT_FALSE(me.signal_right);
        } else {
            EXPECT_EQ(me.signal_left, c.left);
            EXPECT_EQ(me.signal_right, c.right);
        }
    }
}

TEST(PlayerRoad, NoSignalCheckWhereOnlyTwoRoadsMeet) {
    MapBuilder b;
    const int s = b.node(0, -100), bend = b.node(0, 0), e = b.node(100, 0);
    b.road(s, bend);
    b.road(bend, e);
    b.place(2, s, bend, 10);
    const MapData map = b.build();
    Sim sim(map, test_fleet(), {}, test_config(7, 0));
    Car& me = sim.cars[2];
    pose(me, {6, 0, 2}, {1, 0, 0}, 30.0f);
    sim.update_player_road(me);
    EXPECT_EQ(me.to, e);
    expect_raised(sim.rules, 0, {});
}

TEST(PlayerRoad, EnteringAOneWayRoadAgainstItsDirection) {
    Junction j;
    j.x.b.raw().roads[1].a_to_b = false;  // centre -> north is closed; north -> centre is allowed
    j.x.b.raw().roads[3].a_to_b = false;  // centre -> east is closed
    Sim& sim = j.start();
    Car& me = j.me();
    const auto enter = [&](glm::vec3 pos, glm::vec3 facing) {
        // At walking pace, so no signal is judged.
        on_link(sim, me, j.x.south, j.x.centre, 0, 2, 4);
        pose(me, pos, facing, 4.0f);
        sim.update_player_road(me);
    };
    const auto wrong_ways = [&] { return sim.rules.count[static_cast<std::size_t>(Event::WrongWay)]; };
    const glm::vec3 into_west{-6, 0, -2}, into_north{-2, 0, 6}, into_east{6, 0, 2};

    enter(into_west, {-1, 0, 0});  // allowed
    EXPECT_EQ(me.to, j.x.west);
    expect_raised(sim.rules, 0, {});

    enter(into_north, {0, 0, 1});
    EXPECT_EQ(me.to, j.x.north);
    expect_raised(sim.rules, -10, {"Ters Yöne Girdin (-10)"});
    enter(into_north, {0, 0, 1});  // the same road again in a row: once
    enter(into_west, {-1, 0, 0});  // an allowed road in between changes nothing
    enter(into_north, {0, 0, 1});
    EXPECT_EQ(wrong_ways(), 1);
    EXPECT_EQ(me.last_wrong_way_road, 1);

    enter(into_east, {1, 0, 0});  // another wrong road
    EXPECT_EQ(wrong_ways(), 2);
    enter(into_north, {0, 0, 1});  // so the first counts again
    EXPECT_EQ(wrong_ways(), 3);
}

TEST(PlayerRoad, LinksOutsideTheMapAreLeftAlone) {
    struct Case {
        int from, to, road;
    };
    const std::vector<Case> cases = {{-1, 1, 0}, {0, -1, 0}, {0, 99, 0}, {99, 1, 0}, {0, 1, 99}, {-5, -5, -1},
                                     {0, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " road " << c.road);
        Junction j;
        j.x.b.light(j.x.centre, j.x.south, j.x.b.light_group({phase(true, false, false, 5000)}));
        Sim& sim = j.start();
        Car& me = j.me();
        pose(me, {-2, 0, 8}, {0, 0, 1}, 80.0f);
        me.from = c.from;
        me.to = c.to;
        me.road = c.road;
        sim.update_player_road(me);
        sim.player_rules(me);
        sim.bus_rules(me);
        // Only the speed check applies anywhere.
        for (std::size_t e = 0; e < sim.rules.count.size(); ++e) {
            if (e == static_cast<std::size_t>(Event::Speeding)) continue;
            EXPECT_EQ(sim.rules.count[e], 0) << "event " << e;
        }
    }
}

// ---------------------------------------------------------------------------
// Lights

struct LightJunction : Junction {
    int light = -1;
    LightJunction() {
        light = x.b.light(x.centre, x.south, x.b.light_group({phase(false, false, true, 5000)}));
        x.b.light(x.centre, x.north, 0);  // another approach's light: never judged here
    }
    LightState& state() { return sim->light_states[static_cast<std::size_t>(light)]; }
    void lamps(bool red, bool yellow, bool green, double since = 0.0) {
        state() = LightState{};
        state().red = red;
        state().yellow = yellow;
        state().green = green;
        state().yellow_since = since;
    }
};

TEST(PlayerLights, RedAndYellowAreJudgedInTheStopLineWindow) {
    struct Case {
        const char* name;
        bool red, yellow;
        double yellow_for;  // how long the yellow lamp has been lit
        float rest;         // units before the node
        int score;
        std::vector<std::string> notices;
    };
    const std::string red = "Kırmızı Işıkta Geçtin (-10)";
    const std::string yellow = "Sarı Işıkta Geçtin (-3)";
    const std::vector<Case> cases = {
        {"red, 9 before", true, false, 0, 9.0f, 0, {}},
        {"red, 8 before", true, false, 0, 8.0f, -10, {red}},
        {"red, 7.5 before", true, false, 0, 7.5f, -10, {red}},
        {"red, 7 before: past the window", true, false, 0, 7.0f, 0, {}},
        {"yellow lit 1.5 s, 8 before", false, true, 1.5, 8.0f, -3, {yellow}},
        {"yellow lit 0.5 s, 8 before", false, true, 0.5, 8.0f, 0, {}},
        {"red and yellow, 8 before", true, true, 5.0, 8.0f, -10, {red}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightJunction j;
        Sim& sim = j.start();
        Car& me = j.me();
        j.lamps(c.red, c.yellow, false, sim.total - c.yellow_for);
        on_link(sim, me, j.x.south, j.x.centre, c.rest, 2, 20);
        sim.player_rules(me);
        expect_raised(sim.rules, c.score, c.notices);
        if (c.score != 0) {
            EXPECT_EQ(me.last_red_light, j.light);
            EXPECT_DOUBLE_EQ(me.last_red_time, sim.total);
        }
    }
}

TEST(PlayerLights, RedIsRaisedAgainOnlyAfterTwoSeconds) {
    LightJunction j;
    Sim& sim = j.start();
    Car& me = j.me();
    j.lamps(true, false, false);
    on_link(sim, me, j.x.south, j.x.centre, 8.0f, 2, 20);
    for (const double t : {100.0, 101.0, 102.0, 102.5}) {
        sim.total = t;
        sim.player_rules(me);
    }
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::RedLight)], 2);  // at 100 and 102.5

    // Yellow shares the red's hold.
    j.lamps(false, true, false, 90.0);
    sim.total = 104.0;
    sim.player_rules(me);
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::YellowLight)], 0);
    sim.total = 104.6;
    sim.player_rules(me);
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::YellowLight)], 1);
}

TEST(PlayerLights, GreenIsScoredOncePerLightInARow) {
    LightJunction j;
    const int other = j.x.b.light(j.x.centre, j.x.west, 0);
    Sim& sim = j.start();
    Car& me = j.me();
    j.lamps(false, false, true);
    sim.light_states[static_cast<std::size_t>(other)].green = true;

    on_link(sim, me, j.x.south, j.x.centre, 20.0f, 2, 20);  // far from the light: not yet
    sim.player_rules(me);
    expect_raised(sim.rules, 0, {});
    on_link(sim, me, j.x.south, j.x.centre, 8.0f, 2, 20);
    sim.player_rules(me);
    expect_raised(sim.rules, 2, {});
    EXPECT_EQ(me.last_green_light, j.light);
    on_link(sim, me, j.x.south, j.x.centre, 3.0f, 2, 20);  // and again nearer: nothing more
    sim.player_rules(me);
    EXPECT_EQ(sim.rules.score, 2);

    // Another light in between makes the first count again.
    on_link(sim, me, j.x.west, j.x.centre, 3.0f, 2, 20);
    sim.player_rules(me);
    on_link(sim, me, j.x.south, j.x.centre, 3.0f, 2, 20);
    sim.player_rules(me);
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::GreenLight)], 3);
}

TEST(PlayerLights, ARunRedLightScoresNoGreenWhileItIsTheLastRed) {
    LightJunction j;
    Sim& sim = j.start();
    Car& me = j.me();
    j.lamps(true, false, false);
    on_link(sim, me, j.x.south, j.x.centre, 8.0f, 2, 20);
    sim.player_rules(me);
    EXPECT_EQ(sim.rules.score, -10);

    j.lamps(false, false, true);
    for (const float rest : {7.8f, 5.0f, 1.0f}) {
        sim.total += 3.0;
        on_link(sim, me, j.x.south, j.x.centre, rest, 2, 20);
        sim.player_rules(me);
    }
    EXPECT_EQ(sim.rules.score, -10);
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::GreenLight)], 0);
}

// ---------------------------------------------------------------------------
// Speed, junctions, distance

TEST(PlayerRules, SpeedAndJunctionChecksWithTheirHolds) {
    struct Case {
        const char* name;
        float kmh;
        float rest;
        std::vector<double> times;  // the checks, each at this clock
        int score;
        std::vector<std::string> notices;
    };
    const std::string speeding = "Hız Sınırlamasını Aştın (-9)";
    const std::string fast = "Kavşağa Hızlı Girdin (-3)";
    const std::vector<Case> cases = {
        {"54 km/h under a 50 limit", 54, 60, {100}, 0, {}},
        {"56 km/h under a 50 limit", 56, 60, {100}, -9, {speeding}},
        {"56 km/h, checked at 0, 2.9 and 3.1 s", 56, 60, {100, 102.9, 103.1}, -18, {speeding, speeding}},
        {"45 km/h, 14 before the node", 45, 14, {100}, -3, {fast}},
        {"45 km/h, 16 before the node", 45, 16, {100}, 0, {}},
        {"45 km/h, 0.4 before the node", 45, 0.4f, {100}, 0, {}},
        {"45 km/h, 10 before, checked at 0, 4 and 4.1 s", 45, 10, {100, 104, 104.1}, -6, {fast, fast}},
        {"60 km/h, 29 before: both", 60, 29, {100}, -12, {speeding, fast}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Junction j;
        Sim& sim = j.start();
        Car& me = j.me();
        on_link(sim, me, j.x.south, j.x.centre, c.rest, 2, c.kmh);
        for (const double t : c.times) {
            sim.total = t;
            sim.player_rules(me);
        }
        expect_raised(sim.rules, c.score, c.notices);
    }
}

TEST(PlayerRules, FollowingTooClose) {
    struct Case {
        const char* name;
        float gap;
        float kmh;
        float lane;  // the player's offset from the centre line
        int score;
    };
    const std::vector<Case> cases = {
        {"5 behind at 20 km/h", 5, 20, 2, -2},
        {"7 behind at 20 km/h", 7, 20, 2, 0},
        {"5 behind at 9 km/h", 5, 9, 2, 0},
        {"5 behind, but 9 off the centre line of an 8 wide road", 5, 20, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Junction j;
        j.x.b.place(0, j.x.south, j.x.centre, 40);
        Sim& sim = j.start();
        Car& me = j.me();
        const Car& ahead = sim.cars[0];
        const float rest = sim.remaining(ahead) + ahead.body->params.length + c.gap;
        on_link(sim, me, j.x.south, j.x.centre, rest, c.lane, c.kmh);
        sim.player_rules(me);
        EXPECT_EQ(sim.rules.score, c.score);
        if (c.score != 0) expect_raised(sim.rules, -2, {"Öndeki Araca Çok Yakınsın (-2)"});
    }
}

TEST(PlayerRules, ACarParkedFacingThePlayerIsNoCarAhead) {
    // Road A(0, 0) - B(0, 200), 8 wide. A car parked at the far kerb of the
    // link B -> A (2.7 left of its line) stands in the player's lane, facing
    // the player; it is not on the player's link towards B, so it is no
    // car ahead of the player and never makes the player too close.
    FacingParkedRoad m;
    m.b.place(2, m.a, m.c, 10.0f);
    Sim& sim = m.start(7, 1);
    Car& me = sim.cars[2];
    // From 10 along the road up to contact (fronts 2 from the centres).
    for (float z = 10.0f; z <= 46.0f; z += 1.0f) {
        SCOPED_TRACE(z);
        sim.total += 3.5;  // past the hold of every check
        on_link(sim, me, m.a, m.c, 200.0f - z, 2.0f, 20.0f);
        EXPECT_EQ(sim.car_ahead(me, nullptr), -1);
        sim.player_rules(me);
    }
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::TooClose)], 0);
    EXPECT_EQ(sim.rules.score, 0);
}

TEST(PlayerRules, OffTheRoadNothingIsJudged) {
    LightJunction j;
    Sim& sim = j.start();
    Car& me = j.me();
    j.lamps(true, false, false);
    // Red light window, too fast, speeding: 8.5 left of an 8 wide road's line.
    on_link(sim, me, j.x.south, j.x.centre, 8.0f, -8.5f, 90);
    sim.player_rules(me);
    expect_raised(sim.rules, 0, {});
    on_link(sim, me, j.x.south, j.x.centre, 8.0f, -7.5f, 90);
    sim.player_rules(me);
    EXPECT_LT(sim.rules.score, 0);
}

// ---------------------------------------------------------------------------
// Right of way

TEST(PlayerRules, TakingTheRightOfWay) {
    struct Case {
        const char* name;
        int map_index;
        int other_from;       // where the other car comes from (south is the player's)
        float other_rest;     // its distance to the centre
        float other_kmh;
        int other_priority;
        int my_priority;
        bool my_left_signal;
        int score;
        std::string notice;
    };
    const std::string yield = "Kavşak Kuralını İhlal Ettin\n";
    enum { West, North, East };
    const std::vector<Case> cases = {
        {"car from the right", 2, West, 6, 20, 0, 0, false, -4, yield + "Sağdan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {"car from the right on map 3", 3, West, 6, 20, 0, 0, false, -4,
         yield + "Sağdan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {"car from the right on map 4", 4, West, 6, 20, 0, 0, false, -4,
         yield + "Sağdan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {"car from the right on map 1", 1, West, 6, 20, 0, 0, false, 0, ""},
        {"car from the right, too far to count", 2, West, 30, 20, 0, 0, false, 0, ""},
        {"ambulance from the right", 2, West, 6, 20, 101, 0, false, -4,
         yield + "Sağdan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {"the player drives the ambulance", 2, West, 6, 20, 0, 101, false, 0, ""},
        {"oncoming car while turning left", 2, North, 6, 20, 0, 0, true, -4,
         yield + "Karşıdan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {"oncoming car while going straight", 2, North, 6, 20, 0, 0, false, 0, ""},
        {"car from the left in the junction", 2, East, 2, 10, 0, 0, false, -4,
         yield + "Soldan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {"car from the left still arriving", 2, East, 6, 20, 0, 0, false, 0, ""},
        {"police car from the left, arriving", 2, East, 6, 20, 100, 0, false, -4,
         yield + "Soldan Gelen Aracın Geçmesi Gerekirdi (-4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Junction j(c.map_index);
        const int from = c.other_from == West ? j.x.west : c.other_from == North ? j.x.north : j.x.east;
        j.x.b.place(0, from, j.x.centre, 50);
        Sim& sim = j.start();
        Car& me = j.me();
        Car& other = sim.cars[0];
        other.priority = c.other_priority;
        on_link(sim, other, from, j.x.centre, c.other_rest, 2, c.other_kmh);
        me.priority = c.my_priority;
        me.signal_left = c.my_left_signal;
        on_link(sim, me, j.x.south, j.x.centre, 2.5f, 2, 20);
        sim.player_rules(me);
        EXPECT_EQ(sim.rules.score, c.score);
        if (c.score != 0) {
            ASSERT_EQ(sim.rules.notices.size(), 1u);
            EXPECT_EQ(sim.rules.notices[0].text, c.notice);
        }
    }
}

TEST(PlayerRules, TakingTheRightOfWayIsJudgedOnlyEnteringTheJunction) {
    struct Case {
        const char* name;
        float rest;
        float kmh;
        std::vector<double> times;
        int score;
    };
    const std::vector<Case> cases = {
        {"3.5 before the node", 3.5f, 20, {100}, 0},
        {"at walking pace", 2.5f, 3, {100}, 0},
        {"checked at 0, 1.9 and 2.1 s", 2.5f, 20, {100, 101.9, 102.1}, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Junction j;
        j.x.b.place(0, j.x.west, j.x.centre, 50);
        Sim& sim = j.start();
        Car& me = j.me();
        on_link(sim, sim.cars[0], j.x.west, j.x.centre, 6, 2, 20);
        on_link(sim, me, j.x.south, j.x.centre, c.rest, 2, c.kmh);
        for (const double t : c.times) {
            sim.total = t;
            sim.player_rules(me);
        }
        EXPECT_EQ(sim.rules.score, c.score);
    }
}

// ---------------------------------------------------------------------------
// The school bus

struct BusRoad {
    MapBuilder b;
    int a, z;
    MapData map;
    std::unique_ptr<Sim> sim;
    static constexpr std::size_t kBus = slot_of_kind(kSchoolBusKind);

    BusRoad() {
        a = b.node(0, 0);
        z = b.node(0, 200);
        b.road(a, z);
        b.place(2, a, z, 10);
        b.place(static_cast<int>(kBus), a, z, 100);
        map = b.build();
        sim = std::make_unique<Sim>(map, test_fleet(), std::vector<glm::vec3>{}, test_config(7, 1));
        sim->total = 100.0;
        bus().bus_stopping = true;
        on_link(*sim, bus(), a, z, 100, 2.2f, 0);
    }
    Car& bus() { return sim->cars[kBus]; }
    Car& me() { return sim->cars[static_cast<std::size_t>(sim->player)]; }
    // The player `behind` units behind the bus's front (negative: past it), at `lane`.
    void player_at(float behind, float lane) { on_link(*sim, me(), a, z, 100 + behind, lane, 30); }
};

TEST(PlayerSchoolBus, OvertakingAStoppedSchoolBus) {
    const std::string notice = "Dikkat okul taşıtı öğrenci indirirken sollanamaz!";
    const std::string passed = "Öğrenci İndiren Okul Taşıtını Solladın (-7)";
    struct Case {
        const char* name;
        std::vector<float> behind;  // the player's positions, one check each
        float lane;
        bool stopping;
        int score;
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases = {
        {"passing on the left", {20, 5, -3}, -2, true, -7, {notice, passed}},
        {"passing on the right", {20, 5, -3}, 2, true, -7, {passed}},
        {"coming up behind on the left", {20, 5}, -2, true, 0, {notice}},
        {"appearing past the bus", {-3, -6}, -2, true, 0, {}},
        {"more than 25 + its length behind, then past", {40, -3}, -2, true, 0, {}},
        {"passing a bus that is not stopping", {20, 5, -3}, -2, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusRoad r;
        r.bus().bus_stopping = c.stopping;
        for (const float behind : c.behind) {
            r.player_at(behind, c.lane);
            r.sim->bus_rules(r.me());
        }
        expect_raised(r.sim->rules, c.score, c.notices);
    }
}

TEST(PlayerSchoolBus, OneNoticeEveryThreeSecondsAndOnePassPerBusInARow) {
    BusRoad r;
    Sim& sim = *r.sim;
    for (const double t : {100.0, 101.0, 103.5}) {
        sim.total = t;
        r.player_at(10, -2);
        sim.bus_rules(r.me());
    }
    EXPECT_EQ(sim.rules.notices.size(), 2u);  // at 100 and 103.5
    r.player_at(-3, -2);
    sim.bus_rules(r.me());
    r.player_at(-8, -2);
    sim.bus_rules(r.me());
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::PassedSchoolBus)], 1);
    EXPECT_EQ(r.me().last_bus_passed, static_cast<int>(BusRoad::kBus));
}

}  // namespace
}  // namespace kvr::test
