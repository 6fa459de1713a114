// Turning map descriptions into maps.json: everything the description leaves
// implicit (lengths, neighbour slots, connection ids, where lights, signs and
// scenery stand) is derived here.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "tools/mapgen/map_description.h"

namespace kvr::mapgen {

namespace {

using json = nlohmann::ordered_json;

struct V3 {
    double x = 0, y = 0, z = 0;
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Three decimals, no negative zero: the file stays short and stable.
double round3(double v) {
    const double r = std::round(v * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r;
}

json point(V3 v) { return json::array({round3(v.x), round3(v.y), round3(v.z)}); }

V3 at(const MapDescription& map, int node) { return {map.nodes[node].x, 0.0, map.nodes[node].z}; }

double level_length(V3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Level unit direction from node p to node q.
V3 direction(const MapDescription& map, int p, int q) {
    const V3 d = at(map, q) - at(map, p);
    const double l = level_length(d);
    if (l < 1e-6) throw std::runtime_error(fmt::format("map {}: nodes {} and {} lie on the same spot", map.index, p, q));
    return {d.x / l, 0.0, d.z / l};
}

// The right-hand side of a direction of travel (traffic keeps right).
V3 right_of(V3 d) { return {-d.z, 0.0, d.x}; }

// The facing of an angle in degrees: 0 faces +z, 90 faces +x.
V3 facing_of(double degrees) {
    const double r = degrees * std::numbers::pi / 180.0;
    return {std::sin(r), 0.0, std::cos(r)};
}

int road_between(const MapDescription& map, int p, int q) {
    for (std::size_t i = 0; i < map.roads.size(); ++i) {
        const DescRoad& r = map.roads[i];
        if ((r.a == p && r.b == q) || (r.a == q && r.b == p)) return static_cast<int>(i);
    }
    return -1;
}

int walk_between(const MapDescription& map, int p, int q) {
    for (std::size_t i = 0; i < map.walks.size(); ++i) {
        const DescWalk& w = map.walks[i];
        if ((w.a == p && w.b == q) || (w.a == q && w.b == p)) return static_cast<int>(i);
    }
    return -1;
}

double angle_deg(V3 d) { return std::atan2(d.z, d.x) * 180.0 / std::numbers::pi; }

// The neighbour slots of a node: slot k lies near the angle reference + 90 k,
// counted from +x towards +z, so that for a car arriving from slot s the
// slot s + 1 is the road to its left. The reference is chosen among 0 and
// the neighbours' own angles so that no two share a slot and the slots fit
// the angles best.
std::array<int, 4> neighbour_slots(const MapDescription& map, int node, const std::vector<int>& neighbours) {
    std::array<int, 4> best{-1, -1, -1, -1};
    if (neighbours.empty()) return best;
    if (neighbours.size() > 4)
        throw std::runtime_error(fmt::format("map {}: node {} has more than four roads", map.index, node));
    std::vector<double> angles;
    for (const int n : neighbours) angles.push_back(angle_deg(direction(map, node, n)));
    std::vector<double> references{0.0};
    references.insert(references.end(), angles.begin(), angles.end());
    double best_error = 1e9;
    for (const double ref : references) {
        std::array<int, 4> slots{-1, -1, -1, -1};
        double error = 0;
        bool ok = true;
        for (std::size_t i = 0; i < neighbours.size() && ok; ++i) {
            double rel = std::fmod(angles[i] - ref + 720.0, 360.0);
            const int k = static_cast<int>(std::lround(rel / 90.0)) % 4;
            error += std::abs(rel - 90.0 * std::lround(rel / 90.0));
            if (slots[k] != -1) ok = false;
            slots[k] = neighbours[i];
        }
        if (ok && error < best_error - 1e-9) {
            best_error = error;
            best = slots;
        }
    }
    if (best_error > 1e8)
        throw std::runtime_error(
            fmt::format("map {}: two roads leave node {} in the same direction", map.index, node));
    return best;
}

void check_phase(const MapDescription& map, const std::string& phase) {
    const bool lamps_ok = phase.size() >= 5 && phase[3] == ':' &&
                          std::all_of(phase.begin() + 4, phase.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!lamps_ok) throw std::runtime_error(fmt::format("map {}: bad light phase '{}'", map.index, phase));
}

int group_index(const MapDescription& map, const std::string& name) {
    for (std::size_t i = 0; i < map.groups.size(); ++i)
        if (map.groups[i].name == name) return static_cast<int>(i);
    throw std::runtime_error(fmt::format("map {}: no light group '{}'", map.index, name));
}

// Where a light stands and which way it faces. A road light stands on the
// pavement of its approach, `dist` (8 by default) before the node, 0.6
// beyond the kerb: clear of the traffic, and of the pavement's walkway 1.5
// beyond the kerb. It faces the arriving drivers. A walkway light stands
// just past the end of its crossing, 0.6 on and 0.8 to the right, off the
// walkways that meet there, and faces the waiting pedestrians; its dist is
// the crossing's length, so that they wait at the kerb.
struct LightSpot {
    V3 pos;
    V3 facing;
    double dist = 0;
};

LightSpot light_spot(const MapDescription& map, const DescLight& l) {
    constexpr double kBeyondKerb = 0.6;
    constexpr double kPastCrossing = 0.6, kBesideCrossing = 0.8;
    const V3 d = direction(map, l.toward, l.on);
    const int road = road_between(map, l.on, l.toward);
    const int walk = walk_between(map, l.on, l.toward);
    LightSpot spot;
    spot.dist = l.dist;
    if (road >= 0) {
        if (spot.dist < 0) spot.dist = 8.0;
        spot.pos = at(map, l.on) - d * spot.dist + right_of(d) * (map.roads[road].width / 2 + kBeyondKerb);
    } else if (walk >= 0) {
        if (spot.dist < 0) spot.dist = level_length(at(map, l.on) - at(map, l.toward));
        spot.pos = at(map, l.on) + d * kPastCrossing + right_of(d) * kBesideCrossing;
    } else {
        throw std::runtime_error(
            fmt::format("map {}: light at node {} toward {}: no road or walkway joins them", map.index, l.on, l.toward));
    }
    spot.pos.y = 2.5;
    spot.facing = d * -1.0;
    return spot;
}

// A scenery placement: a unit model (Z up, centimetres, 100 cm across and
// high, its foot at the origin) stretched to `size` (across, height, along)
// and turned to face `facing`.
json placement(const MapDescription& map, const char* model, V3 foot, V3 size, V3 facing) {
    const V3 side{facing.z, 0.0, -facing.x};
    json m;
    m["file"] = map.folder + "\\" + model;
    m["cls"] = "TGLFreeForm";
    m["origin"] = point(foot);
    m["x_axis"] = point(side * (size.x / 100.0));
    m["y_axis"] = point(facing * (-size.z / 100.0));
    m["z_axis"] = point(V3{0.0, size.y / 100.0, 0.0});
    return m;
}

// A deterministic small number from a position, for the variety of houses.
unsigned spot_hash(double x, double z) {
    auto h = static_cast<unsigned>(static_cast<long long>(std::lround(x * 7.0 + z * 131.0)) & 0xFFFFFFFF);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

void house(const MapDescription& map, json& meshes, double x, double z, double angle) {
    const unsigned h = spot_hash(x, z);
    const double height = 6.0 + 3.0 * (h % 5);
    meshes.push_back(placement(map, kHouseModels[(h / 5) % 3], {x, 0.0, z}, {16.0, height, 12.0}, facing_of(angle)));
}

json scenery(const MapDescription& map) {
    json meshes = json::array();
    for (const Rect& g : map.grounds) {
        meshes.push_back(placement(map, kGrassModel, {(g.x0 + g.x1) / 2, -0.02, (g.z0 + g.z1) / 2},
                                   {g.x1 - g.x0, 1.0, g.z1 - g.z0}, {0, 0, 1}));
    }
    for (const Rect& s : map.seas) {
        meshes.push_back(placement(map, kSeaModel, {(s.x0 + s.x1) / 2, -0.3, (s.z0 + s.z1) / 2},
                                   {s.x1 - s.x0, 1.0, s.z1 - s.z0}, {0, 0, 1}));
    }
    // Road surfaces, a plain square over each junction, and pavements along
    // both sides that stop short of the junctions.
    for (const DescRoad& r : map.roads) {
        const V3 a = at(map, r.a), b = at(map, r.b);
        const V3 d = direction(map, r.a, r.b);
        const double len = level_length(b - a);
        const V3 mid = (a + b) * 0.5;
        meshes.push_back(placement(map, kRoadModel, mid + V3{0, 0.01, 0}, {r.width, 1.0, len}, d));
        const double kerb = r.width / 2 + 1.0;
        const double pave = len - 2 * (kerb + 1.0);
        if (pave > 1.0) {
            for (const double side : {-1.0, 1.0}) {
                meshes.push_back(placement(map, kPavementModel, mid + right_of(d) * (side * kerb),
                                           {2.0, 0.15, pave}, d));
            }
        }
    }
    for (std::size_t n = 0; n < map.nodes.size(); ++n) {
        double width = 0;
        for (const DescRoad& r : map.roads)
            if (r.a == static_cast<int>(n) || r.b == static_cast<int>(n)) width = std::max(width, double(r.width));
        if (width > 0)
            meshes.push_back(placement(map, kKnotModel, at(map, static_cast<int>(n)) + V3{0, 0.015, 0},
                                       {width + 2, 1.0, width + 2}, {0, 0, 1}));
    }
    // Houses along the inside of each block, their fronts to the road.
    constexpr double kInset = 16.0;
    for (const Rect& b : map.blocks) {
        for (double x = b.x0 + 30; x <= b.x1 - 30 + 1e-6; x += 20) {
            house(map, meshes, x, b.z0 + kInset, 180);
            house(map, meshes, x, b.z1 - kInset, 0);
        }
        for (double z = b.z0 + 30; z <= b.z1 - 30 + 1e-6; z += 20) {
            house(map, meshes, b.x0 + kInset, z, 270);
            house(map, meshes, b.x1 - kInset, z, 90);
        }
    }
    for (const DescBuilding& b : map.buildings) {
        meshes.push_back(placement(map, b.model.c_str(), {b.x, 0.0, b.z}, {b.w, b.h, b.d}, facing_of(b.angle)));
    }
    const auto tree = [&](double x, double z) {
        const double s = 0.8 + 0.1 * (spot_hash(x, z) % 5);
        meshes.push_back(placement(map, kTreeModel, {x, 0.0, z}, {4.0 * s, 7.0 * s, 4.0 * s}, {0, 0, 1}));
    };
    for (const Rect& p : map.parks) {
        for (double x = p.x0 + 12; x <= p.x1 - 12 + 1e-6; x += 15)
            for (double z = p.z0 + 12; z <= p.z1 - 12 + 1e-6; z += 15) tree(x, z);
    }
    for (const DescNode& t : map.trees) tree(t.x, t.z);
    for (const DescRail& r : map.rails) {
        meshes.push_back(placement(map, kRailModel, {r.x, 0.0, (r.z0 + r.z1) / 2}, {3.0, 0.3, r.z1 - r.z0}, {0, 0, 1}));
    }
    // A pole under every light, at its true size (a metre to 100 model
    // units), turned as the light.
    if (!map.light_pole.empty()) {
        for (const DescLight& l : map.lights) {
            const LightSpot spot = light_spot(map, l);
            meshes.push_back(placement(map, map.light_pole.c_str(), {spot.pos.x, 0.0, spot.pos.z}, {1.0, 1.0, 1.0}, spot.facing));
        }
    }
    return meshes;
}

}  // namespace

json map_json(const MapDescription& map) {
    const int node_count = static_cast<int>(map.nodes.size());
    const int road_count = static_cast<int>(map.roads.size());
    json out;
    out["index"] = map.index;
    out["name"] = map.name;
    out["sehir_dir"] = map.folder;
    out["loading_image"] = map.loading;
    out["time_key"] = map.time_key;
    out["time_default_s"] = map.time_default_s;
    out["speed_limit_kmh"] = map.speed_limit_kmh;

    for (int i = 0; i < road_count; ++i) {
        const DescRoad& r = map.roads[i];
        if (r.a == r.b) throw std::runtime_error(fmt::format("map {}: road {} joins node {} to itself", map.index, i, r.a));
        if (road_between(map, r.a, r.b) != i)
            throw std::runtime_error(fmt::format("map {}: nodes {} and {} have two roads", map.index, r.a, r.b));
    }

    json nodes = json::array();
    for (int n = 0; n < node_count; ++n) {
        std::vector<int> neighbours;
        for (const DescRoad& r : map.roads) {
            if (r.a == n) neighbours.push_back(r.b);
            if (r.b == n) neighbours.push_back(r.a);
        }
        const std::array<int, 4> nb = neighbour_slots(map, n, neighbours);
        json node;
        node["x"] = round3(map.nodes[n].x);
        node["y"] = 0.0;
        node["z"] = round3(map.nodes[n].z);
        node["nb"] = json::array({nb[0], nb[1], nb[2], nb[3]});
        node["id"] = n;
        nodes.push_back(node);
    }
    out["nodes"] = nodes;

    // Connection ids: the roads first, then the walkways.
    json roads = json::array();
    for (int i = 0; i < road_count; ++i) {
        const DescRoad& r = map.roads[i];
        json road;
        road["a"] = r.a;
        road["b"] = r.b;
        road["width"] = round3(r.width);
        road["len"] = round3(level_length(at(map, r.b) - at(map, r.a)));
        road["a_to_b"] = true;
        road["b_to_a"] = !r.oneway;
        road["id"] = i;
        roads.push_back(road);
    }
    out["roads"] = roads;

    json walks = json::array();
    json crossings = json::array();
    for (std::size_t i = 0; i < map.walks.size(); ++i) {
        const DescWalk& w = map.walks[i];
        if (w.a == w.b) throw std::runtime_error(fmt::format("map {}: walkway {} joins node {} to itself", map.index, i, w.a));
        json walk;
        walk["a"] = w.a;
        walk["b"] = w.b;
        walk["width"] = round3(w.width);
        walk["len"] = round3(level_length(at(map, w.b) - at(map, w.a)));
        const bool crossing = w.over_a >= 0;
        walk["crossing"] = crossing;
        if (crossing) {
            const int road = road_between(map, w.over_a, w.over_b);
            if (road < 0)
                throw std::runtime_error(fmt::format("map {}: walkway {} crosses nodes {} and {}, which have no road",
                                                     map.index, i, w.over_a, w.over_b));
            walk["road"] = road;
            // The crossing, measured from the nearer end of the road.
            const V3 mid = (at(map, w.a) + at(map, w.b)) * 0.5;
            const DescRoad& r = map.roads[road];
            const double da = level_length(mid - at(map, r.a)), db = level_length(mid - at(map, r.b));
            json c;
            c["on_road"] = road;
            c["toward"] = da <= db ? r.a : r.b;
            c["walk"] = static_cast<int>(i);
            c["dist"] = round3(std::min(da, db));
            crossings.push_back(c);
        } else {
            walk["road"] = nullptr;
        }
        walk["id"] = road_count + static_cast<int>(i);
        walks.push_back(walk);
    }
    out["sidewalks"] = walks;

    json groups = json::array();
    for (std::size_t g = 0; g < map.groups.size(); ++g) {
        for (const std::string& p : map.groups[g].phases) check_phase(map, p);
        json group;
        group["phases"] = map.groups[g].phases;
        group["group"] = static_cast<int>(g);
        groups.push_back(group);
    }
    out["light_groups"] = groups;

    json lights = json::array();
    for (const DescLight& l : map.lights) {
        const LightSpot spot = light_spot(map, l);
        json light;
        light["on"] = fmt::format("N{}", l.on);
        light["toward"] = l.toward;
        light["dist"] = round3(spot.dist);
        light["group"] = group_index(map, l.group);
        light["pos"] = point(spot.pos);
        light["facing"] = point(spot.facing);
        lights.push_back(light);
    }
    out["lights"] = lights;

    // A sign stands at the right-hand kerb of the traffic it speaks to:
    // `dist` before node `on` (node form), or `dist` after the road's first
    // node (road form).
    json signs = json::array();
    for (const DescSign& s : map.signs) {
        const int road = road_between(map, s.on, s.toward);
        if (road < 0)
            throw std::runtime_error(fmt::format("map {}: sign {} names nodes {} and {}, which have no road", map.index,
                                                 s.kind, s.on, s.toward));
        const double kerb = map.roads[road].width / 2 + 1.5;
        json sign;
        sign["kind"] = s.kind;
        V3 pos, d;
        if (s.via_road) {
            d = direction(map, s.on, s.toward);
            pos = at(map, s.on) + d * s.dist + right_of(d) * kerb;
            sign["on"] = fmt::format("C{}", road);
            sign["toward"] = s.on;
        } else {
            d = direction(map, s.toward, s.on);
            pos = at(map, s.on) - d * s.dist + right_of(d) * kerb;
            sign["on"] = fmt::format("N{}", s.on);
            sign["toward"] = s.toward;
        }
        pos.y = 1.0;
        sign["dist"] = round3(s.dist);
        sign["tex"] = fmt::format("T{}", s.tex);
        sign["pos"] = point(pos);
        sign["facing"] = point(d * -1.0);
        signs.push_back(sign);
    }
    out["signs"] = signs;
    out["crossings"] = crossings;
    out["meshes"] = scenery(map);

    json boxes = json::array();
    for (const Rect& g : map.grounds) {
        json box;
        box["size"] = point({g.x1 - g.x0, 1.0, g.z1 - g.z0});
        box["center"] = point({(g.x0 + g.x1) / 2, -0.5, (g.z0 + g.z1) / 2});
        box["facing"] = point({0, 0, 1});
        boxes.push_back(box);
    }
    out["static_boxes"] = boxes;

    json cars = json::array();
    for (const DescCar& c : map.cars) {
        if (road_between(map, c.a, c.b) < 0)
            throw std::runtime_error(fmt::format("map {}: car {} starts between nodes {} and {}, which have no road",
                                                 map.index, c.slot, c.a, c.b));
        json car;
        car["car"] = fmt::format("car{}", c.slot);
        car["a"] = c.a;
        car["b"] = c.b;
        car["dist_from_a"] = round3(c.dist);
        car["p5"] = round3(c.speed);
        cars.push_back(car);
    }
    out["car_placement"] = cars;

    json misc = json::array();
    for (const DescBillboard& b : map.billboards) {
        json entry;
        entry["kind"] = "billboard";
        entry["pos"] = point({b.x, 2.5, b.z});
        entry["facing"] = point(facing_of(b.angle));
        misc.push_back(entry);
    }
    out["misc"] = misc;
    return out;
}

std::string maps_json_text(const std::vector<MapDescription>& maps) {
    std::string text = "{\n\"about\": \"The four towns of the Velmora Kavrel engine: our own maps, made by kvr-mapgen from "
                       "tools/mapgen/maps/*.txt (edit those, not this file). They do not match the original game's "
                       "towns.\",\n\"maps\": [\n";
    for (std::size_t m = 0; m < maps.size(); ++m) {
        const json map = map_json(maps[m]);
        text += "{\n";
        bool first_key = true;
        for (const auto& [key, value] : map.items()) {
            if (!first_key) text += ",\n";
            first_key = false;
            text += json(key).dump() + ": ";
            if (value.is_array() && !value.empty() && value.front().is_object()) {
                text += "[\n";
                for (std::size_t i = 0; i < value.size(); ++i) {
                    text += value[i].dump();
                    text += i + 1 < value.size() ? ",\n" : "\n";
                }
                text += "]";
            } else {
                text += value.dump();
            }
        }
        text += m + 1 < maps.size() ? "\n},\n" : "\n}\n";
    }
    text += "]\n}\n";
    return text;
}

}  // namespace kvr::mapgen
