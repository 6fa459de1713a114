// The checker of share/maps.json: every rule that the simulation, the scene
// and the map start rely on, and every situation the game scores, is
// checked on the shipped maps, so that an edit cannot break a map silently.
// The player's test drive comes from the map descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "gamedata/fs.h"
#include "gamedata/mapdata.h"
#include "gamedata/sorubank.h"
#include "gamedata/vdd.h"
#include "sim/kinds.h"
#include "sim/road_graph.h"
#include "tests/support/shipped_maps.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

// Car placements carry slots rather than kinds, so the kinds are converted once here and later
// compared with MapCarPlacement::car.
constexpr int kPlayerSlot = slot_of_kind(kPlayerCarKind);
constexpr int kAmbulanceSlot = slot_of_kind(kAmbulanceKind);
constexpr int kPoliceSlot = slot_of_kind(kPoliceKind);
constexpr int kSchoolBusSlot = slot_of_kind(kSchoolBusKind);
// Counts placements other than the player's, in the order the map lists them;
// PlaceThePlayerTheEmergencyCarsAndTheSchoolBusOnLegalLinks holds the special cars to this limit.
constexpr int kMaxComputerCars = 11;

// The two vectors run in parallel: drives[n - 1] belongs to the map whose index is n. The tests
// look a drive up by m.index - 1, so the maps' order and numbering must agree, which the first
// test checks.
struct Shipped {
    std::vector<MapData> maps;
    std::vector<std::vector<int>> drives;  // the player's test drive per map
};

// Built at the first call and kept until the program ends, so references and pointers into the
// maps stay valid across tests. Nothing may modify it, as the tests share it.
const Shipped& shipped() {
    static const Shipped s = [] {
        Shipped out;
        for (const test::ShippedMap& m : test::shipped_maps()) out.maps.push_back(m.map);
        for (int n = 1; n <= 4; ++n) out.drives.push_back(test::shipped_map(n).drive);
        return out;
    }();
    return s;
}

// Drops the height. The second component of the result is the map's z, so a .y on these vectors
// below means z.
glm::vec2 flat(const MapNode& n) { return {n.x, n.z}; }
// Uses at(), so a bad node id throws and fails the test instead of reading outside the container.
glm::vec2 node_at(const MapData& m, int id) { return flat(m.nodes.at(id)); }

// Level unit direction from node p to node q.
glm::vec2 dir(const MapData& m, int p, int q) { return glm::normalize(node_at(m, q) - node_at(m, p)); }
// A quarter turn in the ground plane: heading +x, that is (1, 0), gives (0, 1), which is +z.
glm::vec2 right_of(glm::vec2 d) { return {-d.y, d.x}; }

// Both halves matter: the road must join the two nodes, and driving out of from must be permitted.
// On a one-way road this holds for one order of the nodes and fails for the other.
bool allows(const MapRoad& r, int from, int to) {
    return RoadGraph::other_end(r, from) == to && RoadGraph::drivable_from(r, from);
}

// Returns indexes into m.roads in ascending order. One-way roads are included whichever way they
// run, so the size is the number of road ends meeting at the node, not the number of ways out.
std::vector<int> roads_at(const MapData& m, int node) {
    std::vector<int> out;
    for (std::size_t i = 0; i < m.roads.size(); ++i)
        if (m.roads[i].a == node || m.roads[i].b == node) out.push_back(static_cast<int>(i));
    return out;
}

// Walkways take their nodes from the same m.nodes list, so the nodes that belong to roads have to
// be gathered from the roads themselves.
std::set<int> road_nodes(const MapData& m) {
    std::set<int> out;
    for (const MapRoad& r : m.roads) {
        out.insert(r.a);
        out.insert(r.b);
    }
    return out;
}

// Points every 5 m along every road, with the two kerbs.
std::vector<glm::vec2> road_samples(const MapData& m, bool kerbs) {
    std::vector<glm::vec2> out;
    for (const MapRoad& r : m.roads) {
        const glm::vec2 a = node_at(m, r.a), b = node_at(m, r.b);
        const glm::vec2 side = right_of(glm::normalize(b - a)) * (r.width / 2);
        // Truncating makes the spacing 5 m or a little more, and the minimum of one step keeps
        // both ends of a very short road. A 23 m road gives 4 steps, hence 5 centre points 5.75 m
        // apart, or 15 points with the kerbs.
        const int steps = std::max(1, static_cast<int>(r.len / 5));
        for (int i = 0; i <= steps; ++i) {
            const glm::vec2 p = a + (b - a) * (static_cast<float>(i) / steps);
            out.push_back(p);
            if (kerbs) {
                out.push_back(p + side);
                out.push_back(p - side);
            }
        }
    }
    return out;
}

// The lamps of a group at time t (ms) into its cycle; an empty group has none.
MapLightPhase phase_at(const std::vector<MapLightPhase>& phases, long t) {
    long cycle = 0;
    for (const MapLightPhase& p : phases) cycle += p.duration;
    // Returns before the modulo below, which would otherwise divide by zero for a group without
    // phases.
    if (cycle <= 0) return {};
    t %= cycle;
    // Takes each duration off t until the rest falls inside a phase. With phases of 5000, 2000 and
    // 7000 ms, t = 20000 wraps to 6000, then 1000 is left after the first phase, so the second is
    // returned. A phase of zero length is skipped, because t < 0 does not hold.
    for (const MapLightPhase& p : phases) {
        if (t < p.duration) return p;
        t -= p.duration;
    }
    return phases.back();
}

// An empty group gives 0.
long cycle_of(const std::vector<MapLightPhase>& phases) {
    long cycle = 0;
    for (const MapLightPhase& p : phases) cycle += p.duration;
    return cycle;
}

// Yellow alone counts as go, since traffic may still be clearing the junction. Red with yellow
// does not, and neither does a group with all lamps dark.
bool go(const MapLightPhase& p) { return (p.green || p.yellow) && !p.red; }

// Two groups never let their traffic go at the same moment.
bool never_together(const std::vector<MapLightPhase>& g1, const std::vector<MapLightPhase>& g2) {
    // Both groups are taken to start their cycles at the same moment. One run of the longer cycle
    // shows every combination if the cycles are equal, so the pedestrian test also compares the
    // cycle lengths. The lamps are sampled every 100 ms, which suits phases lasting whole
    // multiples of that.
    const long cycle = std::max(cycle_of(g1), cycle_of(g2));
    for (long t = 0; t < cycle; t += 100)
        if (go(phase_at(g1, t)) && go(phase_at(g2, t))) return false;
    return true;
}

// The links the player's test drive uses, as (from, to) pairs.
std::vector<std::pair<int, int>> drive_links(const std::vector<int>& drive) {
    std::vector<std::pair<int, int>> out;
    // Written as i + 1 < size so that an empty drive does not wrap the unsigned size. A drive 0,
    // 1, 5, 0 gives (0, 1), (1, 5) and (5, 0); the loop closes because its first node is repeated
    // at the end.
    for (std::size_t i = 0; i + 1 < drive.size(); ++i) out.emplace_back(drive[i], drive[i + 1]);
    return out;
}

// A light belongs to those who travel from toward to on. All matches are returned instead of the
// first, so that callers can assert that there is exactly one. Pedestrian lights are found the
// same way, with walkway nodes.
std::vector<int> lights_of_approach(const MapData& m, int on, int toward) {
    std::vector<int> out;
    for (std::size_t i = 0; i < m.lights.size(); ++i)
        if (m.lights[i].on == on && m.lights[i].toward == toward) out.push_back(static_cast<int>(i));
    return out;
}

// Two kinds of light are left out on purpose: those whose nodes no road joins, such as pedestrian
// lights, and those whose group has no phases, such as the barriers of the level crossing.
bool signalled(const MapData& m, int node) {
    return std::any_of(m.lights.begin(), m.lights.end(), [&](const MapLight& l) {
        return l.on == node && m.road_between(l.on, l.toward) >= 0 && !m.light_groups[l.group].empty();
    });
}

// Gives each test the shared maps by reference; nothing is loaded or copied per test.
class ShippedMaps : public ::testing::Test {
protected:
    const std::vector<MapData>& maps = shipped().maps;
};

TEST_F(ShippedMaps, AreFourNumberedMapsWithTheirSettings) {
    // An ASSERT, because the loop below indexes maps by number.
    ASSERT_EQ(maps.size(), 4u);
    const auto game = test::synthetic_game_dir();
    const VddNode vdd = parse_vdd(read_text(GameFs(game).need("QV.vdd")));
    std::set<std::string> names;
    for (int n = 1; n <= 4; ++n) {
        const MapData& m = maps[n - 1];
        SCOPED_TRACE("map " + std::to_string(n));
        // Other tests depend on this: they pick drives by index - 1, and the level crossing test
        // expects map 3 at position 2.
        EXPECT_EQ(m.index, n);
        EXPECT_FALSE(m.name.empty());
        names.insert(m.name);
        EXPECT_EQ(m.sehir_dir, "Bolumler\\Sehir" + std::to_string(n));
        EXPECT_FALSE(m.loading_image.empty());
        EXPECT_EQ(m.time_key, "Ayarlar-Harita" + std::to_string(n) + "Sure");
        // The key must name a number in the settings file, not just be present in the map.
        EXPECT_TRUE(vdd.number(m.time_key).has_value()) << m.time_key;
        EXPECT_GE(m.time_default_s, 120);
        EXPECT_GE(m.speed_limit_kmh, 30.0f);
        EXPECT_LE(m.speed_limit_kmh, 90.0f);
    }
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(ShippedMaps, HaveLevelNodesWithSlotsOrderedAroundThem) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        for (std::size_t n = 0; n < m.nodes.size(); ++n) {
            const int id = static_cast<int>(n);
            EXPECT_EQ(m.nodes[n].y, 0.0f) << "node " << n;
            // Multisets, so that two roads to the same neighbour must also fill two slots. A set
            // would hide a missing one.
            std::multiset<int> from_roads, from_slots;
            for (const int r : roads_at(m, id)) from_roads.insert(RoadGraph::other_end(m.roads[r], id));
            for (const int nb : m.nodes[n].nb)
                if (nb != -1) from_slots.insert(nb);
            EXPECT_EQ(from_slots, from_roads) << "node " << n;
            // Slot s + k lies k quarter turns on from slot s (counted so that
            // the next slot is the driver's left).
            for (int s = 0; s < 4; ++s) {
                for (int t = 0; t < 4; ++t) {
                    const int p = m.nodes[n].nb[s], q = m.nodes[n].nb[t];
                    // An empty slot holds -1, which must not reach dir() as a node id.
                    if (p < 0 || q < 0 || s == t) continue;
                    const glm::vec2 u = dir(m, id, p), v = dir(m, id, q);
                    // The signed angle from u to v in the x/z plane, between -180 and 180 degrees,
                    // positive when turning from +x towards +z.
                    const double turn = std::atan2(u.x * v.y - u.y * v.x, glm::dot(u, v)) * 180 / 3.14159265;
                    const double want = 90.0 * ((t - s + 4) % 4);
                    // Wraps the difference into -180 to 180, so that angles a full turn apart
                    // compare as equal. For a turn of -80 and a wanted 270: -80 - 270 + 900 = 550,
                    // modulo 360 is 190, minus 180 leaves 10 degrees off. The added 720 keeps the
                    // argument of fmod positive, since fmod keeps the sign of a negative one.
                    const double off = std::fmod(turn - want + 720.0 + 180.0, 360.0) - 180.0;
                    EXPECT_LT(std::abs(off), 45.0) << "node " << n << " slots " << s << ", " << t;
                }
            }
        }
    }
}

TEST_F(ShippedMaps, HaveRoadsOfTheirTrueLengthFormingOneNetworkWithoutDeadEnds) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        for (const MapRoad& r : m.roads) {
            // Positions on a link are given as distances along it, so a stored length that differs
            // from the node distance would shift whatever is placed there.
            EXPECT_NEAR(r.len, glm::distance(node_at(m, r.a), node_at(m, r.b)), 0.01);
            EXPECT_GE(r.width, 6.0f);
            EXPECT_TRUE(r.a_to_b || r.b_to_a);
        }
        const std::set<int> nodes = road_nodes(m);
        for (const int n : nodes) EXPECT_GE(roads_at(m, n).size(), 2u) << "dead end at node " << n;
        // Every node reaches every other driving the allowed ways.
        for (const int start : nodes) {
            std::set<int> seen{start};
            std::vector<int> todo{start};
            while (!todo.empty()) {
                const int n = todo.back();
                todo.pop_back();
                for (const int r : roads_at(m, n)) {
                    const int o = RoadGraph::other_end(m.roads[r], n);
                    if (allows(m.roads[r], n, o) && seen.insert(o).second) todo.push_back(o);
                }
            }
            EXPECT_EQ(seen.size(), nodes.size()) << "from node " << start;
        }
    }
}

TEST_F(ShippedMaps, AreLargeEnoughForTheSpawnerAndStandOnGround) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        // Starts with the limits the wrong way round, so that the first node replaces both.
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (const int n : road_nodes(m)) {
            lo = glm::min(lo, node_at(m, n));
            hi = glm::max(hi, node_at(m, n));
        }
        EXPECT_GE(hi.x - lo.x, 400.0f);
        EXPECT_GE(hi.y - lo.y, 400.0f);
        // Wherever the player drives, several roads offer a spawn point
        // 60 to 170 away (the spawner puts a car 7.5 to 17.5 into a road).
        for (const glm::vec2 p : road_samples(m, false)) {
            int roads = 0;
            // A road counts once, however many of its spawn points are in range. Each permitted
            // direction is measured from the end where its traffic enters, so a two-way road
            // offers points near both ends and a one-way road near one.
            for (const MapRoad& r : m.roads) {
                bool near = false;
                for (const float v : {7.5f, 12.5f, 17.5f}) {
                    if (r.a_to_b && glm::distance(p, node_at(m, r.a) + dir(m, r.a, r.b) * v) >= 60.0f &&
                        glm::distance(p, node_at(m, r.a) + dir(m, r.a, r.b) * v) <= 170.0f)
                        near = true;
                    if (r.b_to_a && glm::distance(p, node_at(m, r.b) + dir(m, r.b, r.a) * v) >= 60.0f &&
                        glm::distance(p, node_at(m, r.b) + dir(m, r.b, r.a) * v) <= 170.0f)
                        near = true;
                }
                roads += near;
            }
            EXPECT_GE(roads, 6) << "at " << p.x << ", " << p.y;
        }
        // Every part of every road lies on a ground box whose top is at y = 0.
        for (const MapStaticBox& b : m.static_boxes) EXPECT_NEAR(b.center.y + b.size.y / 2, 0.0f, 1e-4);
        // The kerbs are included here, so a box that covers the centre line but is narrower than
        // the road fails.
        for (const glm::vec2 p : road_samples(m, true)) {
            const bool on_ground = std::any_of(m.static_boxes.begin(), m.static_boxes.end(), [&](const MapStaticBox& b) {
                // Boxes may be turned, so the point is projected on the box's own axes: facing
                // carries size.z and the axis at right angles to it size.x. A point exactly on an
                // edge counts as on the box, which lets neighbouring boxes meet without a gap.
                const glm::vec2 f = glm::normalize(glm::vec2(b.facing.x, b.facing.z));
                const glm::vec2 side(f.y, -f.x);
                const glm::vec2 d = p - glm::vec2(b.center.x, b.center.z);
                return std::abs(glm::dot(d, side)) <= b.size.x / 2 && std::abs(glm::dot(d, f)) <= b.size.z / 2;
            });
            EXPECT_TRUE(on_ground) << "at " << p.x << ", " << p.y;
        }
    }
}

TEST_F(ShippedMaps, HaveALegalPlayerDriveFromThePlayersStart) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        const auto& drive = shipped().drives[m.index - 1];
        // Must come before front(), back() and the fixed indexes below, which need a drive that is
        // not empty.
        ASSERT_GE(drive.size(), 8u);
        EXPECT_EQ(drive.front(), drive.back()) << "the drive is a loop";
        for (const auto& [from, to] : drive_links(drive)) {
            const int r = m.road_between(from, to);
            // road_between gives a negative number when no road joins the nodes; the ASSERT stops
            // the test before that is used as an index.
            ASSERT_GE(r, 0) << from << " -> " << to;
            EXPECT_TRUE(allows(m.roads[r], from, to)) << from << " -> " << to;
        }
        const auto player = std::find_if(m.car_placement.begin(), m.car_placement.end(),
                                         [](const MapCarPlacement& p) { return p.car == kPlayerSlot; });
        ASSERT_NE(player, m.car_placement.end());
        // The placement must lie on the drive's first link and point along it, so both nodes are
        // compared, in order.
        EXPECT_EQ(player->a, drive[0]);
        EXPECT_EQ(player->b, drive[1]);
    }
}

TEST_F(ShippedMaps, HaveASignalledJunctionOnThePlayersWay) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        int junctions = 0;
        for (const auto& [from, to] : drive_links(shipped().drives[m.index - 1])) {
            // Needs three roads or more, as a bend with two roads has no crossing traffic. Visits
            // are counted, not distinct junctions: one passed twice adds two.
            if (!signalled(m, to) || roads_at(m, to).size() < 3) continue;
            ++junctions;
            // One light per approach, each group with green, at least 2 s of
            // every yellow and red; crossing approaches never go together.
            for (const int r : roads_at(m, to)) {
                const int n = RoadGraph::other_end(m.roads[r], to);
                const auto lights = lights_of_approach(m, to, n);
                // Every road at the junction needs its light, even a one-way road that only leads
                // away, because the loop goes over all roads that touch the node.
                ASSERT_EQ(lights.size(), 1u) << "junction " << to << " from " << n;
                const auto& phases = m.light_groups[m.lights[lights[0]].group];
                ASSERT_FALSE(phases.empty());
                EXPECT_TRUE(std::any_of(phases.begin(), phases.end(), [](const MapLightPhase& p) { return p.green; }));
                EXPECT_TRUE(std::any_of(phases.begin(), phases.end(), [](const MapLightPhase& p) { return p.red; }));
                for (const MapLightPhase& p : phases) {
                    // Covers red with yellow as well as yellow alone.
                    if (p.yellow) {
                        EXPECT_GE(p.duration, 2000);
                    }
                }
                for (const int r2 : roads_at(m, to)) {
                    const int n2 = RoadGraph::other_end(m.roads[r2], to);
                    // The difference of the two slots in quarter turns: 0 is the same approach, 2
                    // the opposite one, 1 and 3 the crossing ones. From slot 3 to slot 0 it is (0
                    // - 3 + 4) % 4 = 1, so they cross. Opposite approaches may go together and are
                    // skipped. The lookup relies on the slots matching the roads, which
                    // HaveLevelNodesWithSlotsOrderedAroundThem checks.
                    const int rel = (std::find(m.nodes[to].nb.begin(), m.nodes[to].nb.end(), n2) -
                                     std::find(m.nodes[to].nb.begin(), m.nodes[to].nb.end(), n) + 4) % 4;
                    if (rel != 1 && rel != 3) continue;
                    const auto other = lights_of_approach(m, to, n2);
                    ASSERT_EQ(other.size(), 1u);
                    EXPECT_TRUE(never_together(phases, m.light_groups[m.lights[other[0]].group]))
                        << "junction " << to << ": from " << n << " and from " << n2;
                }
            }
        }
        EXPECT_GE(junctions, 1);
    }
}

TEST_F(ShippedMaps, HavePedestrianLightsOppositeTheirTrafficAndWalkwaysBesideTheRoads) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        const std::set<int> roadside = road_nodes(m);
        int lit_crossings = 0, beside = 0;
        for (std::size_t w = 0; w < m.sidewalks.size(); ++w) {
            const MapSidewalk& s = m.sidewalks[w];
            // Walkways and roads must form separate networks; a shared node would also blur the
            // search for lights, which goes by node pairs.
            EXPECT_FALSE(roadside.count(s.a) || roadside.count(s.b)) << "walkway " << w << " uses a road node";
            EXPECT_NEAR(s.len, glm::distance(node_at(m, s.a), node_at(m, s.b)), 0.01);
            if (!s.crossing) {
                ++beside;
                continue;
            }
            // A crossing names the road it crosses; the index is used right below, hence the
            // ASSERT.
            ASSERT_GE(s.road, 0);
            // A crossing leads on to walkways beside the road at both ends,
            // so that pedestrians reach it.
            for (const int end : {s.a, s.b}) {
                EXPECT_TRUE(std::any_of(m.sidewalks.begin(), m.sidewalks.end(), [&](const MapSidewalk& o) {
                    return !o.crossing && (o.a == end || o.b == end);
                })) << "crossing " << w;
            }
            const MapRoad& road = m.roads[s.road];
            // The crossing is checked against each signalled end of its road, because cars leaving
            // the road at either end obey the light there. With both ends signalled, the walkers'
            // phases must suit both traffic groups, and lit_crossings grows by two.
            for (const int j : {road.a, road.b}) {
                if (!signalled(m, j)) continue;
                const auto cars = lights_of_approach(m, j, RoadGraph::other_end(road, j));
                ASSERT_EQ(cars.size(), 1u);
                const auto& traffic = m.light_groups[m.lights[cars[0]].group];
                // Walkers cross both ways, and each way has its own light, standing at the far end
                // of the crossing.
                for (const auto& [from, to] : {std::pair{s.a, s.b}, std::pair{s.b, s.a}}) {
                    const auto walkers = lights_of_approach(m, to, from);
                    ASSERT_EQ(walkers.size(), 1u) << "crossing " << w;
                    const MapLight& l = m.lights[walkers[0]];
                    // The light is at the far end and dist reaches back from it, so dist equal to
                    // the crossing's length puts the waiting point at the near kerb. On an 8 m
                    // crossing a dist of 5 would leave people waiting 3 m out on the road.
                    EXPECT_NEAR(l.dist, s.len, 0.01) << "pedestrians wait at the kerb";
                    const auto& phases = m.light_groups[l.group];
                    // Equal cycles keep the two groups in step, so the comparison over a single
                    // cycle on the next line holds for all later ones.
                    EXPECT_EQ(cycle_of(phases), cycle_of(traffic));
                    EXPECT_TRUE(never_together(phases, traffic)) << "crossing " << w;
                    // Without this, a group that stays red would pass the check above.
                    EXPECT_TRUE(std::any_of(phases.begin(), phases.end(), [](const MapLightPhase& p) { return go(p); }));
                }
                ++lit_crossings;
            }
        }
        EXPECT_GE(lit_crossings, 2);
        EXPECT_GE(beside, 4);
    }
}

TEST_F(ShippedMaps, HaveJunctionsWithoutLightsAndAOneWayRoadOnThePlayersWay) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        const auto& drive = shipped().drives[m.index - 1];
        // A set, so that the loop's repeated first node and junctions passed twice count once.
        const std::set<int> driven(drive.begin(), drive.end());
        int unlit = 0;
        for (const int n : driven)
            if (roads_at(m, n).size() >= 3 && !signalled(m, n)) ++unlit;
        EXPECT_GE(unlit, 2) << "junctions without lights where the player must yield";
        // A one-way road whose forbidden end the player passes.
        int wrong_way_entries = 0;
        for (const MapRoad& r : m.roads) {
            // Equal flags mean a two-way road here, since the road test rejects roads closed in
            // both directions.
            if (r.a_to_b == r.b_to_a) continue;
            // A road open from a to b may not be entered at b, so b is the end where a wrong turn
            // is possible.
            const int forbidden_end = r.a_to_b ? r.b : r.a;
            if (driven.count(forbidden_end)) ++wrong_way_entries;
        }
        EXPECT_GE(wrong_way_entries, 1);
    }
}

TEST_F(ShippedMaps, HaveHospitalAndNoParkingSignsOnThePlayersLinks) {
    // The game asks about a sign the question numbered the count of licence
    // questions plus the sign's picture number.
    const GameFs game(test::synthetic_game_dir());
    const auto bank = parse_sorubank(read_file(game.need("Data\\SoruBank.dat")));
    // With 40 licence questions, the sign with picture 3 is question 43. Adding or removing a
    // licence question therefore moves the numbers of all sign questions.
    const auto licence = std::count_if(bank.begin(), bank.end(), [](const Question& q) { return q.category == "Ehliyet"; });
    // The return type is written out because the two returns, a std::string and a literal, would
    // otherwise deduce different types. An empty result means that the bank has no such question,
    // or that its first answer is blank.
    const auto sign_answer = [&](int tex) -> std::string {
        for (const Question& q : bank)
            if (q.number == licence + tex) return q.answers[0];
        return "";
    };
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        const auto links = drive_links(shipped().drives[m.index - 1]);
        // Compares road indexes, so the hospital sign need only stand on a road of the drive. The
        // no-parking sign is held to the direction of travel as well.
        const auto driven_road = [&](int road) {
            return std::any_of(links.begin(), links.end(),
                               [&](const auto& l) { return m.road_between(l.first, l.second) == road; });
        };
        int hospital = 0, no_parking = 0;
        for (const MapSign& s : m.signs) {
            // Every sign's picture asks a question of the bank.
            EXPECT_GE(s.tex, 1);
            EXPECT_FALSE(sign_answer(s.tex).empty()) << s.kind;
            EXPECT_TRUE(game.find("Bolumler\\Diger\\TIsaret\\Levha" + std::to_string(s.tex) + ".jpg").has_value())
                << "no picture for sign " << s.tex;
            if (s.kind == "TLHastahane") {
                // For a sign placed via a connection, on is a connection number, not a node. Only
                // a connection of kind 0 is read as a road here; another kind gives -1 and fails
                // the ASSERT below.
                const int road = s.via_connection ? (m.conn_kind.at(s.on) == 0 ? m.conn_index.at(s.on) : -1)
                                                  : m.road_between(s.on, s.toward);
                ASSERT_GE(road, 0);
                EXPECT_TRUE(driven_road(road));
                EXPECT_EQ(sign_answer(s.tex), "Hastane");
                ++hospital;
            }
            if (s.kind == "TLParkYasak") {
                EXPECT_FALSE(s.via_connection);
                // The order is toward, then on: the player must drive the link in the direction
                // that faces the sign, not merely use the road.
                EXPECT_TRUE(std::find(links.begin(), links.end(), std::pair{s.toward, s.on}) != links.end());
                const int road = m.road_between(s.on, s.toward);
                ASSERT_GE(road, 0);
                // A car parked for it stands inside the link.
                const float len = m.roads[road].len;
                // The car's place is counted from the start of the link, 4 m past the sign. With a
                // length of 100 and a dist of 30 it is 74, inside the allowed 3 to 97. Together
                // the two bounds require dist to be above 7 and below len + 1.
                EXPECT_GT(len - s.dist + 4, 3.0f);
                EXPECT_LT(len - s.dist + 4, len - 3);
                EXPECT_EQ(sign_answer(s.tex), "Park etmek yasaktır");
                ++no_parking;
            }
        }
        EXPECT_GE(hospital, 1);
        EXPECT_GE(no_parking, 1);
    }
}

TEST_F(ShippedMaps, PlaceThePlayerTheEmergencyCarsAndTheSchoolBusOnLegalLinks) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        // Holds pointers into the shared maps, which outlive the test. A second placement for a
        // slot is not inserted, and that is how duplicates show.
        std::map<int, const MapCarPlacement*> by_slot;
        int computer = 0;
        for (const MapCarPlacement& p : m.car_placement) {
            ASSERT_GE(p.car, 0);
            ASSERT_LT(p.car, 16);
            EXPECT_TRUE(by_slot.emplace(p.car, &p).second) << "slot " << p.car << " twice";
            const int r = m.road_between(p.a, p.b);
            ASSERT_GE(r, 0) << "slot " << p.car;
            EXPECT_TRUE(allows(m.roads[r], p.a, p.b)) << "slot " << p.car;
            // Keeps cars 10 m clear of both end nodes, which also means that a link with a car is
            // at least 20 m long.
            EXPECT_GE(p.dist_from_a, 10.0f);
            EXPECT_LE(p.dist_from_a, m.roads[r].len - 10);
            if (p.car != kPlayerSlot) {
                // Counted in list order, so moving a placement in the map can break this: an
                // ambulance that becomes the twelfth computer car fails, although the placement
                // itself is unchanged.
                ++computer;
                // The simulation places the first eleven computer cars.
                if (p.car == kAmbulanceSlot || p.car == kPoliceSlot || p.car == kSchoolBusSlot) {
                    EXPECT_LE(computer, kMaxComputerCars) << "slot " << p.car;
                }
            }
            for (const MapCarPlacement& q : m.car_placement) {
                // Skips itself by address and not by slot, so two placements with the same slot
                // are still compared.
                if (&q == &p) continue;
                const auto at = [&](const MapCarPlacement& c) {
                    return node_at(m, c.a) + dir(m, c.a, c.b) * c.dist_from_a;
                };
                EXPECT_GT(glm::distance(at(p), at(q)), 15.0f) << "slots " << p.car << " and " << q.car;
            }
        }
        // These EXPECTs do not stop the test; if the player or the bus is missing, the at() calls
        // below throw and end it.
        for (const int slot : {kPlayerSlot, kAmbulanceSlot, kPoliceSlot, kSchoolBusSlot})
            EXPECT_TRUE(by_slot.count(slot)) << "slot " << slot;
        EXPECT_EQ(by_slot.at(kPlayerSlot)->start_kmh, 0.0f);
        // Map 1 has no spawner: its traffic is what starts there.
        if (m.index == kFreeForAllMap) {
            EXPECT_EQ(computer, kMaxComputerCars);
        }
        // The school bus stops on two-way roads of 80 m and more.
        int bus_roads = 0;
        // Adds the condition as 0 or 1, so this counts the roads that suit the bus.
        for (const MapRoad& r : m.roads) bus_roads += r.a_to_b && r.b_to_a && r.len >= 80;
        EXPECT_GE(bus_roads, 4);
        const MapCarPlacement* bus = by_slot.at(kSchoolBusSlot);
        // The index needs no check of its own, since the loop above has asserted a road for every
        // placement.
        const MapRoad& bus_road = m.roads[m.road_between(bus->a, bus->b)];
        EXPECT_TRUE(bus_road.a_to_b && bus_road.b_to_a && bus_road.len >= 80);
    }
}

// The distance from p to the segment from a to b.
float segment_distance(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // Clamping keeps the nearest point between the ends. For a = (0, 0), b = (10, 0) and p = (13,
    // 4), t is cut from 1.3 to 1 and the distance is 5. A segment of zero length is treated as the
    // point a, which avoids dividing by zero.
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(p, a + t * ab);
}

TEST_F(ShippedMaps, StandEveryLightOnAPoleWhereNoCarDrivesAndNoPedestrianWalks) {
    for (const MapData& m : maps) {
        SCOPED_TRACE("map " + std::to_string(m.index));
        std::set<std::string> pole_models;
        for (std::size_t i = 0; i < m.lights.size(); ++i) {
            const MapLight& l = m.lights[i];
            // A model at its true size (a metre to 100 model units) stands
            // upright at the light's foot, its front (-y) the light's facing.
            const glm::vec3 foot(l.pos.x, 0.0f, l.pos.z);
            const glm::vec3 front = glm::normalize(glm::vec3(l.facing.x, 0.0f, l.facing.z));
            // The lamp hangs above the ground, so the comparison uses the foot. Origin, scale,
            // upright axis and front must all match: a pole in the right place but turned the
            // wrong way is not found.
            const auto pole = std::find_if(m.meshes.begin(), m.meshes.end(), [&](const MapMesh& mesh) {
                return mesh.cls == "TGLFreeForm" && !mesh.relative_to && glm::distance(mesh.origin, foot) < 1e-3f &&
                       glm::distance(mesh.z_axis, glm::vec3(0.0f, 0.01f, 0.0f)) < 1e-4f &&
                       glm::distance(mesh.y_axis, -0.01f * front) < 1e-4f;
            });
            ASSERT_NE(pole, m.meshes.end()) << "light " << i << " has no pole";
            pole_models.insert(pole->file);
            // Off every road with room to spare, and off the squares of the
            // junctions, whose corners reach beyond the roads' edges.
            const glm::vec2 at(l.pos.x, l.pos.z);
            // All roads are tested, not just the light's own, because a pole at a corner may stand
            // in the way of another road. For a road 8 m wide the centre line must be more than
            // 4.4 m away.
            for (const MapRoad& r : m.roads) {
                EXPECT_GT(segment_distance(at, node_at(m, r.a), node_at(m, r.b)), r.width / 2 + 0.4f)
                    << "light " << i << " on road " << r.a << "-" << r.b;
            }
            for (const int n : road_nodes(m)) {
                // The junction is taken as a square along the map's axes, sized by its widest
                // road, so the larger of the two offsets decides. With a width of 8 that must
                // exceed (8 + 2) / 2 + 0.2 = 5.2 m.
                float width = 0.0f;
                for (const int r : roads_at(m, n)) width = std::max(width, m.roads[r].width);
                const glm::vec2 off = glm::abs(at - node_at(m, n));
                EXPECT_GT(std::max(off.x, off.y), (width + 2.0f) / 2.0f + 0.2f) << "light " << i << " at junction " << n;
            }
            // Pedestrians walk along the lines between their nodes.
            for (const MapSidewalk& w : m.sidewalks) {
                EXPECT_GT(segment_distance(at, node_at(m, w.a), node_at(m, w.b)), 0.5f)
                    << "light " << i << " on walkway " << w.a << "-" << w.b;
            }
        }
        EXPECT_EQ(pole_models.size(), 1u) << "one pole model for every light";
        // Counts all meshes with the pole's file. A leftover pole without a light, or one shared
        // by two lights, makes the numbers differ.
        EXPECT_EQ(std::count_if(m.meshes.begin(), m.meshes.end(),
                                [&](const MapMesh& mesh) { return pole_models.count(mesh.file) > 0; }),
                  static_cast<std::ptrdiff_t>(m.lights.size()))
            << "one pole for each light";
    }
}

TEST_F(ShippedMaps, LevelCrossingMapHasTheTrackThroughNodes2And22) {
    const MapData& m = maps.at(2);
    ASSERT_EQ(m.index, 3);
    // Nodes 2 and 22 are addressed by number from here on, so changing the node order of this map
    // breaks the test.
    ASSERT_GE(m.nodes.size(), 23u);
    const float track_x = m.nodes[22].x;
    // Equal x means that the track runs along z, which the crossing calculation below depends on.
    EXPECT_EQ(m.nodes[2].x, track_x);
    EXPECT_GT(m.nodes[22].z, m.nodes[2].z);
    // The player is put back on the road from node 0 to node 1.
    const int start = m.road_between(0, 1);
    ASSERT_GE(start, 0);
    EXPECT_TRUE(allows(m.roads[start], 0, 1));
    // The barrier lights: the last group, without phases, the only such.
    ASSERT_FALSE(m.light_groups.empty());
    // The barrier group is recognised by being last and empty, so a new group of lights has to go
    // in before it.
    const int gates = static_cast<int>(m.light_groups.size()) - 1;
    EXPECT_TRUE(m.light_groups[gates].empty());
    for (int g = 0; g < gates; ++g) EXPECT_FALSE(m.light_groups[g].empty()) << "group " << g;
    std::set<std::pair<int, int>> gated;
    for (const MapLight& l : m.lights) {
        if (l.group != gates) continue;
        EXPECT_TRUE(l.on == 2 || l.on == 22);
        const int r = m.road_between(l.on, l.toward);
        ASSERT_GE(r, 0);
        // The barrier stops traffic coming from toward to on, so that direction must be open to
        // cars.
        EXPECT_TRUE(allows(m.roads[r], l.toward, l.on));
        // The x part of a unit direction is the cosine of its angle to the x axis; above 0.9 the
        // road is within about 26 degrees of a right angle to the track.
        EXPECT_GT(std::abs(dir(m, l.toward, l.on).x), 0.9f) << "the road crosses the track square on";
        gated.insert({l.on, l.toward});
    }
    // Every road into a crossing node has its barrier, and no other road
    // crosses the track where the train runs (from 208 beyond node 22 to 150
    // before node 2).
    for (const int n : {2, 22}) {
        // Covers the roads on both sides of the track, as roads_at returns each road that touches
        // the node.
        for (const int r : roads_at(m, n)) EXPECT_TRUE(gated.count({n, RoadGraph::other_end(m.roads[r], n)}));
    }
    const float z_lo = m.nodes[2].z - 150, z_hi = m.nodes[22].z + 236;
    for (const MapRoad& r : m.roads) {
        if (r.a == 2 || r.b == 2 || r.a == 22 || r.b == 22) continue;
        const glm::vec2 a = node_at(m, r.a), b = node_at(m, r.b);
        // A positive product means that both ends lie on the same side of the track. An end
        // exactly on the line gives 0 and is still examined.
        if ((a.x - track_x) * (b.x - track_x) > 0) continue;
        // Finds z where the road meets the track line. From (-10, 0) to (30, 40) with the track at
        // x = 0 it is 0 + 40 * 10 / 40 = 10. The tiny addend avoids a division by zero for a road
        // parallel to the track.
        const float z = a.y + (b.y - a.y) * (track_x - a.x) / (b.x - a.x + 1e-9f);
        EXPECT_TRUE(z < z_lo || z > z_hi) << "road " << r.a << "-" << r.b << " crosses the track";
        // Rejects a road lying along the track line: it has no single meeting point, so the z
        // tested above says little about it.
        EXPECT_GT(std::abs(a.x - track_x) + std::abs(b.x - track_x), 1.0f);
    }
    // No other map has a group without phases.
    for (const MapData& other : maps) {
        if (other.index == kLevelCrossingMap) continue;
        // An empty group marks barrier lights, and signalled() passes over them, so one on another
        // map would leave its lights out of the junction checks.
        for (const auto& g : other.light_groups) EXPECT_FALSE(g.empty()) << "map " << other.index;
    }
}

}  // namespace
}  // namespace kvr
