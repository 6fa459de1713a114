// Automatic driving: the choice of the next node at a junction and at a dead
// end (never a negative node), and the keys that steer towards the
// look-ahead point.
#include "app/autodrive.h"

#include <gtest/gtest.h>

#include <set>

namespace kvr {
namespace {

// A junction 0 with roads to 1, 2 and 3, a dead end at 3, and a road from 1
// to a node -1 that does not exist.
MapData junction() {
    MapData map;
    map.nodes = {{0, 0, 0}, {0, 0, 50}, {50, 0, 0}, {-50, 0, 0}};
    map.roads = {{.a = 0, .b = 1}, {.a = 2, .b = 0}, {.a = 0, .b = 3}, {.a = 1, .b = -1}, {.a = 1, .b = 7}};
    return map;
}

TEST(AutodriveTest, NextNodeIsAnyWayOnButBackUnlessADeadEnd) {
    const MapData map = junction();
    std::mt19937 rng(3);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int next = autodrive_next(map, 1, 0, rng);
        seen.insert(next);
    }
    EXPECT_EQ(seen, (std::set<int>{2, 3}));

    struct Case {
        const char* what;
        int from, to;
        int next;
    };
    const Case cases[] = {
        {"dead end turns back", 0, 3, 0},
        {"negative and unknown nodes are no way on", 0, 1, 0},
        {"dead end without a node behind", -1, 3, 0},  // 0 is the only road there
        {"nowhere to go", -1, 5, -1},
        {"from an unknown node at a dead end", 9, 3, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(autodrive_next(map, c.from, c.to, rng), c.next) << c.what;

    MapData lonely;
    lonely.nodes = {{0, 0, 0}, {0, 0, 10}};
    lonely.roads = {{.a = 0, .b = -3}};
    EXPECT_EQ(autodrive_next(lonely, -1, 0, rng), -1);  // only a negative node: none, not -3
}

TEST(AutodriveTest, KeysSteerTowardsThePointAheadAndSlowDownInTurns) {
    // Driving along +z from the origin; the look-ahead point is 1.5 m to the
    // right of the line, which is -x (right of +z is (-u.z, 0, u.x) = (-1, 0, 0)).
    const glm::vec3 from{0, 0, 0}, to{0, 0, 100};
    struct Case {
        const char* what;
        glm::vec3 pos, forward;
        float kmh;
        bool up, left, right;
    };
    const Case cases[] = {
        {"on course", {-1.5f, 0, 10}, {0, 0, 1}, 20, true, false, false},
        {"on course at cruising speed", {-1.5f, 0, 10}, {0, 0, 1}, 30, false, false, false},
        {"point to the right", {3, 0, 10}, {0, 0, 1}, 10, true, false, true},
        {"point to the left", {-6, 0, 10}, {0, 0, 1}, 10, true, true, false},
        // Heading +x, the stretch's +z lies to the right.
        {"sharp turn slows down", {-1.5f, 0, 10}, {1, 0, 0}, 20, false, false, true},
        {"sharp turn at walking pace", {-1.5f, 0, 10}, {1, 0, 0}, 10, true, false, true},
        {"sharp turn the other way", {-1.5f, 0, 10}, {-1, 0, 0}, 10, true, true, false},
        {"facing back", {-1.5f, 0, 10}, {0, 0, -1}, 0, true, false, true},
    };
    for (const Case& c : cases) {
        const AutodriveKeys keys = autodrive_keys(from, to, c.pos, c.forward, c.kmh);
        EXPECT_EQ(keys.up, c.up) << c.what;
        EXPECT_EQ(keys.left, c.left) << c.what;
        EXPECT_EQ(keys.right, c.right) << c.what;
    }
    // A car pointing straight up gives no heading: no keys rather than NaN.
    const AutodriveKeys none = autodrive_keys(from, to, {0, 0, 0}, {0, 1, 0}, 0);
    EXPECT_FALSE(none.up || none.left || none.right);
}

}  // namespace
}  // namespace kvr
