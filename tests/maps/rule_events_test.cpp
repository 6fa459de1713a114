// Every scored rule event of the simulation, and its free-text notices,
// provoked on the four shipped maps themselves: for each event the place on
// the map where its rule applies is looked up in the map's own data (a
// signalled approach, a junction, a one-way road, a hospital road, a
// crossing walkway, a two-way road for the school bus, the level crossing),
// the player's car is put there at a speed, and the check concerned is run.
// So the maps are shown to hold a place for every event the game scores.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "sim/road_graph.h"
#include "tests/support/shipped_maps.h"
#include "tests/support/player_pose.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

using Event = Rules::Event;

constexpr int kSchoolBusSlot = slot_of_kind(kSchoolBusKind);

// ---------------------------------------------------------------------------
// Looking places up in a map's data

bool drivable(const MapData& m, int from, int to) { return RoadGraph(m).drivable(from, to); }

// The nodes joined to n by a road, in road order.
std::vector<int> neighbours(const MapData& m, int n) { return RoadGraph(m).neighbours(n); }

bool lit_node(const MapData& m, int n) {
    for (const MapLight& l : m.lights)
        if (l.on == n) return true;
    return false;
}

glm::vec3 node_at(const MapData& m, int n) {
    const MapNode& p = m.nodes.at(static_cast<std::size_t>(n));
    return {p.x, p.y, p.z};
}

float width_of(const MapData& m, int a, int b) {
    return m.roads.at(static_cast<std::size_t>(m.road_between(a, b))).width;
}

struct Link {
    int from = -1, to = -1;
};

// The approach of a signalled junction: a light whose group runs through
// phases, standing on a road drivable towards it. Returns the light.
std::optional<int> signalled_approach(const MapData& m) {
    for (std::size_t j = 0; j < m.lights.size(); ++j) {
        const MapLight& l = m.lights[j];
        if (l.group < 0 || static_cast<std::size_t>(l.group) >= m.light_groups.size()) continue;
        if (m.light_groups[static_cast<std::size_t>(l.group)].empty()) continue;
        if (drivable(m, l.toward, l.on)) return static_cast<int>(j);
    }
    return std::nullopt;
}

struct Turn {
    int from = -1, at = -1, to = -1;
    bool left = false;
};

// A turn (not straight on) at a junction where three or more roads meet,
// drivable both into and out of the junction.
std::optional<Turn> junction_turn(const MapData& m) {
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
        const int at = static_cast<int>(n);
        const std::vector<int> around = neighbours(m, at);
        if (around.size() < 3) continue;
        for (const int f : around) {
            if (!drivable(m, f, at)) continue;
            for (const int e : around) {
                if (e == f || !drivable(m, at, e)) continue;
                const glm::vec3 u = level_dir(node_at(m, at), node_at(m, e));
                const glm::vec3 v = level_dir(node_at(m, f), node_at(m, at));
                if (glm::dot(u, v) > 0.7f) continue;
                return Turn{f, at, e, u.x * v.z - u.z * v.x > 0.0f};
            }
        }
    }
    return std::nullopt;
}

// A link at least `min_len` long, drivable from its first node; with
// `two_way` the road must allow both directions.
std::optional<Link> long_link(const MapData& m, float min_len, bool two_way) {
    for (const MapRoad& r : m.roads) {
        if (level_distance(node_at(m, r.a), node_at(m, r.b)) < min_len) continue;
        if (r.a_to_b && (!two_way || r.b_to_a)) return Link{r.a, r.b};
        if (r.b_to_a && !two_way) return Link{r.b, r.a};
    }
    return std::nullopt;
}

// A one-way road entered from its forbidden end: the approach to that end
// along another road, and the node the one-way road leads back to.
struct WrongEntry {
    Link approach;
    int into = -1;
};

std::optional<WrongEntry> wrong_way_entry(const MapData& m) {
    for (const MapRoad& r : m.roads) {
        if (r.a_to_b == r.b_to_a) continue;
        const int closed_end = r.a_to_b ? r.b : r.a;
        const int other_end = r.a_to_b ? r.a : r.b;
        for (const int c : neighbours(m, closed_end))
            if (c != other_end && drivable(m, c, closed_end)) return WrongEntry{{c, closed_end}, other_end};
    }
    return std::nullopt;
}

// A junction of three or more drivable roads without lights, with the
// player's approach and another car's approach `rel` neighbour slots on
// from the player's (3 from the right, 2 oncoming, 1 from the left).
struct Meeting {
    int at = -1, mine = -1, other = -1;
};

std::optional<Meeting> unsignalled_meeting(const Sim& sim, int rel) {
    const MapData& m = *sim.map;
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
        const int at = static_cast<int>(n);
        int roads = 0;
        for (const MapRoad& r : m.roads)
            if ((r.a == at || r.b == at) && (r.a_to_b || r.b_to_a)) ++roads;
        if (roads < 3 || lit_node(m, at)) continue;
        for (const int f : neighbours(m, at)) {
            const int my = sim.slot_of(at, f);
            if (my < 0 || !drivable(m, f, at)) continue;
            for (const int o : neighbours(m, at)) {
                const int os = sim.slot_of(at, o);
                if (o == f || os < 0 || !drivable(m, o, at)) continue;
                if ((os - my + 4) % 4 == rel) return Meeting{at, f, o};
            }
        }
    }
    return std::nullopt;
}

// The first walkway across a road.
std::optional<int> crossing_walkway(const MapData& m) {
    for (std::size_t w = 0; w < m.sidewalks.size(); ++w) {
        const MapSidewalk& s = m.sidewalks[w];
        if (s.crossing && s.road >= 0 && static_cast<std::size_t>(s.road) < m.roads.size())
            return static_cast<int>(w);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The player on a shipped map

// The simulation of one shipped map without computer traffic and with its
// pedestrians standing aside, so each case sees only the cars and people
// it puts there itself.
struct OnMap {
    const MapData& map;
    std::unique_ptr<Sim> sim;

    explicit OnMap(int index) : map(shipped_map(index).map) {
        sim = std::make_unique<Sim>(map, test_fleet(), std::vector<glm::vec3>{}, test_config(7, 0));
        sim->total = 100.0;
        for (Pedestrian& p : sim->pedestrians) p.active = false;
    }
    Car& me() { return sim->cars[static_cast<std::size_t>(sim->player)]; }
    // A computer car in `slot`, brought into the traffic.
    Car& other(int slot) {
        Car& c = sim->cars[static_cast<std::size_t>(slot)];
        sim->activate(c);
        return c;
    }
};

// A computer car standing in its lane on a road at least 60 long, and the
// player's car `gap` behind it (bumper to bumper) at `kmh`.
void behind_a_standing_car(OnMap& d, float gap, float kmh) {
    const std::optional<Link> l = long_link(d.map, 60, false);
    ASSERT_TRUE(l) << "no road 60 long";
    const float lane = 0.25f * width_of(d.map, l->from, l->to);
    Car& o = d.other(0);
    on_link(*d.sim, o, l->from, l->to, 20, lane, 0);
    on_link(*d.sim, d.me(), l->from, l->to, 20 + o.body->params.length + gap, lane, kmh);
}

// Puts the player's car `past` units beyond node `at` on the road towards
// `next`, on that road's centre line and facing along it, having come from
// `from`: where the player's road is followed on to the next link.
void past_node(Sim& sim, Car& c, int from, int at, int next, float past, float kmh) {
    c.from = from;
    c.to = at;
    c.road = sim.map->road_between(from, at);
    const glm::vec3 u = level_dir(sim.node_pos(at), sim.node_pos(next));
    pose(c, sim.node_pos(at) + u * past, u, kmh);
}

// Where the pedestrian on a walkway stands: walking from `from`, `along`
// units walked, 0.8 to the right of the walkway's line.
glm::vec3 pedestrian_spot(const MapData& m, int from, int to, float along) {
    const glm::vec3 a = node_at(m, from);
    const glm::vec3 d = level_dir(a, node_at(m, to));
    return a + d * along + 0.8f * right_of(d);
}

// A pedestrian in the middle of the map's first crossing walkway, and the
// crossed road's direction (from its `a` to its `b`).
struct OnCrossing {
    Pedestrian* p = nullptr;
    glm::vec3 spot{0.0f};  // where the pedestrian stands
    const MapRoad* road = nullptr;
    glm::vec3 along_road{0.0f};
};

OnCrossing pedestrian_on_crossing(OnMap& d) {
    const std::optional<int> w = crossing_walkway(d.map);
    if (!w) {
        ADD_FAILURE() << "map " << d.map.index << " has no walkway across a road";
        return {};
    }
    const MapSidewalk& walk = d.map.sidewalks[static_cast<std::size_t>(*w)];
    if (d.sim->pedestrians.empty()) {
        ADD_FAILURE() << "map " << d.map.index << " has no pedestrians";
        return {};
    }
    Pedestrian& p = d.sim->pedestrians[0];
    p.active = true;
    p.walkway = *w;
    p.from = walk.a;
    p.to = walk.b;
    p.along = 0.5f * level_distance(node_at(d.map, walk.a), node_at(d.map, walk.b));
    p.speed = 0.0f;
    const MapRoad& road = d.map.roads[static_cast<std::size_t>(walk.road)];
    return {&p, pedestrian_spot(d.map, p.from, p.to, p.along), &road,
            level_dir(node_at(d.map, road.a), node_at(d.map, road.b))};
}

// The player's car on the crossed road, `before` units before the
// pedestrian, coming at it at `kmh`.
void player_towards(OnMap& d, const OnCrossing& c, float before, float kmh) {
    Car& me = d.me();
    me.from = c.road->a;
    me.to = c.road->b;
    me.road = d.map.road_between(c.road->a, c.road->b);
    pose(me, c.spot - c.along_road * before, c.along_road, kmh);
}

// ---------------------------------------------------------------------------
// The events

const std::string kYield = "Kavşak Kuralını İhlal Ettin\n";

struct EventCase {
    const char* name;
    std::optional<Event> event;  // none for a free-text notice
    // The maps that must raise it; on the others the same situation must
    // stay silent.
    std::vector<int> maps;
    std::function<void(OnMap&)> provoke;
    int score;
    std::vector<std::string> notices;
};

// Which maps must support which event: every event and both free-text
// notices on all four maps, except the right-of-way events (YieldRight,
// YieldOncoming, YieldLeft): maps 2 to 4 raise them, while on map 1 nobody
// ever gives way and the same meeting at a junction raises nothing.
std::vector<EventCase> event_cases() {
    const std::vector<int> all = {1, 2, 3, 4};
    const std::vector<int> not_map_1 = {2, 3, 4};

    const auto light_approach = [](OnMap& d, bool red, bool yellow, bool green, float rest) {
        const std::optional<int> j = signalled_approach(d.map);
        ASSERT_TRUE(j) << "no signalled junction";
        const MapLight& l = d.map.lights[static_cast<std::size_t>(*j)];
        LightState& s = d.sim->light_states[static_cast<std::size_t>(*j)];
        s = LightState{};
        s.red = red;
        s.yellow = yellow;
        s.green = green;
        s.yellow_since = d.sim->total - 1.5;  // lit long enough to count
        on_link(*d.sim, d.me(), l.toward, l.on, rest, 0.25f * width_of(d.map, l.toward, l.on), 20);
        d.sim->player_rules(d.me());
    };
    const auto turn = [](OnMap& d, bool signal) {
        const std::optional<Turn> t = junction_turn(d.map);
        ASSERT_TRUE(t) << "no junction to turn at";
        Car& me = d.me();
        on_link(*d.sim, me, t->from, t->at, 20, 0.25f * width_of(d.map, t->from, t->at), 20);
        if (signal) d.sim->toggle_signal(t->left);  // early: 20 before the node
        past_node(*d.sim, me, t->from, t->at, t->to, 6, 20);
        d.sim->update_player_road(me);
        EXPECT_EQ(me.to, t->to);
    };
    // Another car meeting the player at a junction without lights, the
    // player 2.5 before the node at 20 km/h.
    const auto meeting = [](OnMap& d, int rel, float other_rest, float other_kmh, bool my_left_signal) {
        const std::optional<Meeting> j = unsignalled_meeting(*d.sim, rel);
        ASSERT_TRUE(j) << "no junction without lights where a car comes " << rel << " slots on";
        Car& o = d.other(0);
        on_link(*d.sim, o, j->other, j->at, other_rest, 0.25f * width_of(d.map, j->other, j->at), other_kmh);
        Car& me = d.me();
        me.signal_left = my_left_signal;
        on_link(*d.sim, me, j->mine, j->at, 2.5f, 0.25f * width_of(d.map, j->mine, j->at), 20);
        d.sim->player_rules(me);
    };
    const auto school_bus = [](OnMap& d, std::vector<float> behind) {
        const std::optional<Link> l = long_link(d.map, 70, true);
        ASSERT_TRUE(l) << "no two-way road for the school bus";
        Car& bus = d.other(kSchoolBusSlot);
        ASSERT_EQ(bus.kind, kSchoolBusKind);
        on_link(*d.sim, bus, l->from, l->to, 30, 2.2f, 0);
        bus.bus_stopping = true;
        bus.bus_stop_road = bus.road;
        bus.bus_stop_since = d.sim->total;
        // Overtaking in the oncoming half of the road.
        for (const float b : behind) {
            on_link(*d.sim, d.me(), l->from, l->to, 30 + b, -0.25f * width_of(d.map, l->from, l->to), 30);
            d.sim->bus_rules(d.me());
        }
    };

    return {
        {"a green light passed", Event::GreenLight, all,
         [=](OnMap& d) { light_approach(d, false, false, true, 5); }, 2, {}},
        {"a turn signalled early", Event::SignalOk, all, [=](OnMap& d) { turn(d, true); }, 2, {}},
        {"a red light run", Event::RedLight, all, [=](OnMap& d) { light_approach(d, true, false, false, 8); }, -10,
         {"Kırmızı Işıkta Geçtin (-10)"}},
        {"a yellow light run", Event::YellowLight, all,
         [=](OnMap& d) { light_approach(d, false, true, false, 8); }, -3, {"Sarı Işıkta Geçtin (-3)"}},
        {"too fast into a junction", Event::FastIntoJunction, all,
         [](OnMap& d) {
             const std::optional<Turn> t = junction_turn(d.map);
             ASSERT_TRUE(t);
             // 50 km/h keeps within every map's limit; 10 before the node.
             on_link(*d.sim, d.me(), t->from, t->at, 10, 0.25f * width_of(d.map, t->from, t->at), 50);
             d.sim->player_rules(d.me());
         },
         -3, {"Kavşağa Hızlı Girdin (-3)"}},
        {"speeding", Event::Speeding, all,
         [](OnMap& d) {
             const std::optional<Link> l = long_link(d.map, 90, false);
             ASSERT_TRUE(l);
             const float len = level_distance(d.sim->node_pos(l->from), d.sim->node_pos(l->to));
             const float kmh = 1.1f * d.map.speed_limit_kmh + 4.0f;
             on_link(*d.sim, d.me(), l->from, l->to, 0.5f * len, 0.25f * width_of(d.map, l->from, l->to), kmh);
             d.sim->player_rules(d.me());
         },
         -9, {"Hız Sınırlamasını Aştın (-9)"}},
        {"a turn without its signal", Event::SignalError, all, [=](OnMap& d) { turn(d, false); }, -3,
         {"Sinyal Hatası Yaptın (-3)"}},
        {"hitting a car", Event::HitCar, all,
         [](OnMap& d) {
             behind_a_standing_car(d, 1.5f, 30);
             Car& me = d.me();
             const glm::vec3 v = me.body->velocity();
             for (const dBodyID w : me.body->wheels) dBodySetLinearVel(w, v.x, v.y, v.z);
             // The wheels driven at that speed, as with the throttle held.
             me.body->set_kmh(30);
             me.body->driving = true;
             Sim& sim = *d.sim;
             for (int frame = 0; frame < 120 && sim.collisions == 0; ++frame)
                 sim.physics->advance(1.0 / 60.0, [&sim] {
                     for (Car& c : sim.cars)
                         if (c.active) c.body->update_joints();
                 });
             EXPECT_GT(sim.collisions, 0);
         },
         -15, {"Daha Dikkatli Ol (-15)"}},
        {"hitting a pedestrian on a crossing", Event::HitPedestrian, all,
         [](OnMap& d) {
             const OnCrossing c = pedestrian_on_crossing(d);
             ASSERT_NE(c.p, nullptr);
             // The crossing lies across its road: the pedestrian stands on it.
             const float off = glm::dot(c.spot - node_at(d.map, c.road->a), right_of(c.along_road));
             EXPECT_LT(std::abs(off), 0.5f * c.road->width);
             player_towards(d, c, 0, 20);
             d.sim->update_pedestrians(0.0);
         },
         // Coming that fast at a pedestrian on a crossing also warns.
         -17, {"Daha Dikkatli Ol (-17)", "Dikkat Yayaya Öncelik Tanı"}},
        {"entering a one-way road from its closed end", Event::WrongWay, all,
         [](OnMap& d) {
             const std::optional<WrongEntry> w = wrong_way_entry(d.map);
             ASSERT_TRUE(w) << "no one-way road";
             // Crawling in, so no signal is judged.
             past_node(*d.sim, d.me(), w->approach.from, w->approach.to, w->into, 6, 4);
             d.sim->update_player_road(d.me());
             EXPECT_EQ(d.me().to, w->into);
         },
         -10, {"Ters Yöne Girdin (-10)"}},
        {"passing a school bus letting pupils off", Event::PassedSchoolBus, all,
         [=](OnMap& d) { school_bus(d, {20, 5, -3}); }, -7,
         {"Dikkat okul taşıtı öğrenci indirirken sollanamaz!", "Öğrenci İndiren Okul Taşıtını Solladın (-7)"}},
        {"coming up behind a school bus on the left", std::nullopt, all,
         [=](OnMap& d) { school_bus(d, {20}); }, 0, {"Dikkat okul taşıtı öğrenci indirirken sollanamaz!"}},
        {"following too close", Event::TooClose, all,
         [](OnMap& d) {
             behind_a_standing_car(d, 5, 20);
             d.sim->player_rules(d.me());
         },
         -2, {"Öndeki Araca Çok Yakınsın (-2)"}},
        {"a car from the right", Event::YieldRight, not_map_1, [=](OnMap& d) { meeting(d, 3, 6, 20, false); }, -4,
         {kYield + "Sağdan Gelen Aracın Geçmesi Gerekirdi (-4)"}},
        {"an oncoming car while turning left", Event::YieldOncoming, not_map_1,
         [=](OnMap& d) { meeting(d, 2, 6, 20, true); }, -4,
         {kYield + "Karşıdan Gelen Aracın Geçmesi Gerekirdi (-4)"}},
        {"a car from the left in the junction", Event::YieldLeft, not_map_1,
         [=](OnMap& d) { meeting(d, 1, 2, 10, false); }, -4,
         {kYield + "Soldan Gelen Aracın Geçmesi Gerekirdi (-4)"}},
        {"the horn twice within 5 s", Event::NeedlessHorn, all,
         [](OnMap& d) {
             d.sim->horn();
             d.sim->total += 3.0;
             d.sim->horn();
         },
         -3, {"Nedensiz Yere Korna Çalıyorsun (-3)"}},
        {"the horn on entering a hospital road", Event::HospitalHorn, all,
         [](OnMap& d) {
             Sim& sim = *d.sim;
             ASSERT_FALSE(sim.hospital_roads.empty()) << "no hospital road";
             const MapRoad& h = d.map.roads[static_cast<std::size_t>(sim.hospital_roads.front())];
             // The straightest legal way onto the hospital road.
             std::optional<Turn> entry;
             float best = -2.0f;
             for (const auto& [end, far] : {std::pair{h.a, h.b}, std::pair{h.b, h.a}}) {
                 if (!drivable(d.map, end, far)) continue;
                 for (const int c : neighbours(d.map, end)) {
                     if (c == far || !drivable(d.map, c, end)) continue;
                     const float straight = glm::dot(level_dir(node_at(d.map, c), node_at(d.map, end)),
                                                     level_dir(node_at(d.map, end), node_at(d.map, far)));
                     if (straight > best) {
                         best = straight;
                         entry = Turn{c, end, far, false};
                     }
                 }
             }
             ASSERT_TRUE(entry) << "no way onto the hospital road";
             // Straight on at town speed; a turn at walking pace, unjudged.
             past_node(sim, d.me(), entry->from, entry->at, entry->to, 6, best > 0.7f ? 20.0f : 4.0f);
             sim.update(1.0 / 60.0, DriveInput{});
             EXPECT_EQ(d.me().to, entry->to);
             EXPECT_TRUE(d.me().hospital_zone);
             sim.horn();
         },
         -5, {"Hastanenin Yanından Geçerken Korna Çaldın (-5)"}},
        {"coming fast at a pedestrian on a crossing", std::nullopt, all,
         [](OnMap& d) {
             const OnCrossing c = pedestrian_on_crossing(d);
             ASSERT_NE(c.p, nullptr);
             const float kmh = 30.0f;
             const MapSidewalk& walk = d.map.sidewalks[static_cast<std::size_t>(c.p->walkway)];
             // Inside the warning reach, well outside a hit.
             player_towards(d, c, 0.5f * walk.len + kmh / 3.6f + 1.0f, kmh);
             d.sim->update_pedestrians(0.0);
             EXPECT_EQ(d.sim->warning_count, 1u);
         },
         0, {"Dikkat Yayaya Öncelik Tanı"}},
    };
}

TEST(ShippedMapRuleEvents, EveryEventHasAPlaceOnEveryMapThatMustSupportIt) {
    for (const EventCase& c : event_cases()) {
        for (const int index : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << ", map " << index);
            const bool supported = std::find(c.maps.begin(), c.maps.end(), index) != c.maps.end();
            OnMap d(index);
            c.provoke(d);
            const Rules& r = d.sim->rules;
            std::vector<std::string> notices;
            for (const Rules::Notice& n : r.notices) notices.push_back(n.text);
            EXPECT_EQ(r.score, supported ? c.score : 0);
            EXPECT_EQ(notices, supported ? c.notices : std::vector<std::string>{});
            for (std::size_t e = 0; e < r.count.size(); ++e) {
                const bool counted = supported && c.event && static_cast<std::size_t>(*c.event) == e;
                EXPECT_EQ(r.count[e], counted ? 1 : 0) << "count of event " << e;
            }
        }
    }
}

TEST(ShippedMapRuleEvents, EachMapJudgesSpeedByItsOwnLimit) {
    // 60 km/h: over 1.1 x 50 on maps 1 to 3, within map 4's 60.
    for (const auto& [index, speeding] : {std::pair{1, true}, std::pair{2, true}, std::pair{3, true}, std::pair{4, false}}) {
        SCOPED_TRACE(testing::Message() << "map " << index);
        OnMap d(index);
        const std::optional<Link> l = long_link(d.map, 90, false);
        ASSERT_TRUE(l);
        const float len = level_distance(d.sim->node_pos(l->from), d.sim->node_pos(l->to));
        on_link(*d.sim, d.me(), l->from, l->to, 0.5f * len, 0.25f * width_of(d.map, l->from, l->to), 60);
        d.sim->player_rules(d.me());
        EXPECT_EQ(d.sim->rules.count[static_cast<std::size_t>(Event::Speeding)], speeding ? 1 : 0);
        EXPECT_EQ(d.sim->rules.score, speeding ? -9 : 0);
    }
}

// ---------------------------------------------------------------------------
// The level crossing of map 3

// One step of the crossing alone, the clock moved on as the update does.
void train_step(Sim& sim, double dt) {
    sim.total += dt;
    sim.update_train(dt);
}

// Sets a train running towards -Z with its middle at z.
void train_at(Sim& sim, float z) {
    sim.train_running = true;
    sim.train_speed = 60.0f;
    sim.train_z = z;
    sim.train_last_end = sim.total;
}

TEST(ShippedMapLevelCrossing, OnlyMapThreeHasOneWithGatesOnBothRoadsOverTheTrack) {
    for (const int index : {1, 2, 4}) {
        OnMap d(index);
        EXPECT_FALSE(d.sim->has_crossing) << "map " << index;
        EXPECT_TRUE(d.sim->gates.empty()) << "map " << index;
    }
    OnMap d(3);
    Sim& sim = *d.sim;
    ASSERT_TRUE(sim.has_crossing);
    // The train runs from beyond node 22 to beyond node 2, both on the track.
    EXPECT_EQ(sim.node_pos(22).x, sim.train_x);
    EXPECT_EQ(sim.node_pos(2).x, sim.train_x);
    EXPECT_GT(sim.node_pos(22).z, sim.node_pos(2).z);
    // A gate on each approach of both crossings.
    std::vector<std::pair<int, int>> approaches;
    for (const CrossingGate& g : sim.gates) {
        const MapLight& l = d.map.lights[static_cast<std::size_t>(g.light)];
        approaches.emplace_back(l.on, l.toward);
        EXPECT_TRUE(drivable(d.map, l.toward, l.on)) << l.toward << " -> " << l.on;
    }
    for (const int on : {2, 22}) {
        int gates = 0;
        for (const auto& [n, toward] : approaches) gates += n == on ? 1 : 0;
        EXPECT_EQ(gates, 2) << "gates at node " << on;
    }
}

TEST(ShippedMapLevelCrossing, TheTrainClosesAndOpensEveryGate) {
    OnMap d(3);
    Sim& sim = *d.sim;
    sim.train_last_end = sim.total - 20.0;
    std::vector<bool> closed(sim.gates.size(), false), barred(sim.gates.size(), false), red(sim.gates.size(), false);
    bool ran = false;
    for (int i = 0; i < 20 * 60 && !(ran && !sim.train_running); ++i) {
        train_step(sim, 1.0 / 60.0);
        ran = ran || sim.train_running;
        for (std::size_t g = 0; g < sim.gates.size(); ++g) {
            closed[g] = closed[g] || sim.gates[g].closing;
            barred[g] = barred[g] || sim.gates[g].barrier != nullptr;
            red[g] = red[g] || sim.light_states[static_cast<std::size_t>(sim.gates[g].light)].red;
        }
    }
    ASSERT_TRUE(ran);
    EXPECT_FALSE(sim.train_running);
    for (std::size_t g = 0; g < sim.gates.size(); ++g) {
        SCOPED_TRACE(testing::Message() << "gate " << g);
        EXPECT_TRUE(closed[g]);
        EXPECT_TRUE(barred[g]);
        EXPECT_TRUE(red[g]);
        EXPECT_EQ(sim.gates[g].barrier, nullptr);  // open again once the train has gone
        EXPECT_TRUE(sim.light_states[static_cast<std::size_t>(sim.gates[g].light)].green);
    }
}

TEST(ShippedMapLevelCrossing, DrivingOverAClosedCrossingRunsARedLight) {
    OnMap d(3);
    Sim& sim = *d.sim;
    train_at(sim, sim.node_pos(22).z + 30.0f);
    train_step(sim, 1.0 / 60.0);
    const CrossingGate* gate = nullptr;
    for (const CrossingGate& g : sim.gates)
        if (d.map.lights[static_cast<std::size_t>(g.light)].on == 22) gate = &g;
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(gate->closing);
    const MapLight& l = d.map.lights[static_cast<std::size_t>(gate->light)];
    on_link(sim, d.me(), l.toward, l.on, 8, 0.25f * width_of(d.map, l.toward, l.on), 20);
    sim.player_rules(d.me());
    EXPECT_EQ(sim.rules.count[static_cast<std::size_t>(Event::RedLight)], 1);
    EXPECT_EQ(sim.rules.score, -10);
}

TEST(ShippedMapLevelCrossing, APlayerCaughtUnderABarrierGoesBackToTheStart) {
    OnMap d(3);
    Sim& sim = *d.sim;
    Car& me = d.me();
    const CrossingGate& gate = sim.gates.front();
    const MapLight& l = d.map.lights[static_cast<std::size_t>(gate.light)];
    // Where the barrier comes down: 4.5 before the crossing's node, 1.5 right
    // of the road's line, in the lane of the traffic towards the track.
    const glm::vec3 n = sim.node_pos(l.on);
    const glm::vec3 dir = level_dir(sim.node_pos(l.toward), n);
    const glm::vec3 under = n - 4.5f * dir + 1.5f * right_of(dir);
    on_link(sim, me, l.toward, l.on, 4.5f, 1.5f, 0);
    EXPECT_LT(level_distance(me.body->position(), under), 1e-3f);
    train_at(sim, n.z + 30.0f);
    for (int i = 0; i < 5 * 60 && sim.gates.front().barrier == nullptr; ++i) {
        sim.train_z = n.z + 30.0f;
        train_step(sim, 1.0 / 60.0);
    }
    ASSERT_NE(sim.gates.front().barrier, nullptr);
    std::vector<std::string> notices;
    for (const Rules::Notice& notice : sim.rules.notices) notices.push_back(notice.text);
    EXPECT_EQ(notices, std::vector<std::string>{"Bunu Tekrarlama !!!"});
    EXPECT_EQ(sim.rules.score, 0);
    // Back at the start, the link from node 0 to node 1: a road of the map.
    EXPECT_TRUE(drivable(d.map, 0, 1));
    EXPECT_EQ(me.from, 0);
    EXPECT_EQ(me.to, 1);
    EXPECT_GT(level_distance(me.body->position(), under), 10.0f);
}

}  // namespace
}  // namespace kvr::test
