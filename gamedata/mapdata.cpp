/*
 * Parses maps.json into one MapData per map and gives up on the whole file at the first value it
 * refuses. load_maps hands each map to read_map, which passes a single MapData through a chain of
 * section readers. Later readers check their references against the lists that earlier ones have
 * filled, so their order matters. Fields are mostly read through small typed helpers that throw on
 * a bad value, and nothing here catches, so a partly read map never reaches the caller.
 */
#include "gamedata/mapdata.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "gamedata/fs.h"

namespace kvr {

namespace {

using json = nlohmann::json;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error("maps.json: " + message); }

// An integer: a number (a real one truncated toward zero) or true/false.
// Values outside the 32-bit range are refused rather than wrapped.
int to_int(const json& v, const char* key) {
    // Tested before is_number_integer, which is also true for unsigned values: read as int64_t, a
    // number above the signed 64-bit range would wrap and could slip past the check below.
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT_MAX))
            fail(std::string("\"") + key + "\" value " + v.dump() + " is outside the 32-bit integer range");
        return static_cast<int>(u);
    }
    if (v.is_number_integer()) {
        const std::int64_t i = v.get<std::int64_t>();
        if (i < INT_MIN || i > INT_MAX)
            fail(std::string("\"") + key + "\" value " + v.dump() + " is outside the 32-bit integer range");
        return static_cast<int>(i);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The open bounds lie one beyond the int limits because the cast drops the fraction:
        // 2147483647.9 still gives 2147483647, while 2147483648.0 is refused. Casting a double
        // whose whole part does not fit an int is undefined. Written as a negation, the test
        // refuses NaN too.
        if (!(d > -2147483649.0 && d < 2147483648.0))
            fail(std::string("\"") + key + "\" value " + v.dump() + " is outside the 32-bit integer range");
        return static_cast<int>(d);
    }
    return v.get<int>();  // true/false, or the library's type error
}

int int_at(const json& obj, const char* key) { return to_int(obj.at(key), key); }

// A real: a number or true/false, stored as float.
float to_float(const json& v, const char* key) {
    if (v.is_number()) {
        const double d = v.get<double>();
        // Checked while still a double, since converting a value beyond the float range is
        // undefined. Precision may be lost in the cast, but not magnitude.
        if (d > FLT_MAX || d < -FLT_MAX)
            fail(std::string("\"") + key + "\" value " + v.dump() + " is outside the float range");
        return static_cast<float>(d);
    }
    return v.get<float>();  // true/false, or the library's type error
}

float real_at(const json& obj, const char* key) { return to_float(obj.at(key), key); }

std::string text_at(const json& obj, const char* key) { return obj.at(key).get<std::string>(); }

bool flag_at(const json& obj, const char* key) { return obj.at(key).get<bool>(); }

// A point: the first three elements of an array, as reals.
glm::vec3 point_at(const json& obj, const char* key) {
    // at() throws when the array has fewer than three elements; further ones are ignored.
    const json& v = obj.at(key);
    const float x = to_float(v.at(0), key);
    const float y = to_float(v.at(1), key);
    const float z = to_float(v.at(2), key);
    return {x, y, z};
}

// A list: an array, or null for none. An object is refused, since iterating
// it would silently walk its values.
const json& list_at(const json& obj, const char* key) {
    // The key must be present even when the list is empty; null then iterates as no elements. The
    // result refers into obj, so the parsed document has to outlive the loop over it.
    const json& v = obj.at(key);
    if (v.is_object()) fail(std::string("\"") + key + "\" must be a list, not an object");
    return v;
}

// A reference: 'N' and a node id, or 'C' and a connection id.
int node_ref(const std::string& text, bool& via_connection) {
    // At least one character must follow the letter. "C12" sets via_connection and returns 12. The
    // number is not checked against any list here; callers do that with check_range, which also
    // catches a negative one such as "N-5".
    if (text.size() < 2 || (text[0] != 'N' && text[0] != 'C')) fail("bad reference " + text);
    via_connection = text[0] == 'C';
    return std::stoi(text.substr(1));
}

// "RYG:duration": three lamp characters (lit unless '0') and milliseconds.
MapLightPhase parse_phase(const std::string& text) {
    // The shortest valid text has one digit after the colon. "100:5000" is red alone for 5000 ms.
    if (text.size() < 5 || text[3] != ':') fail("bad light phase " + text);
    MapLightPhase phase;
    phase.red = text[0] != '0';
    phase.yellow = text[1] != '0';
    phase.green = text[2] != '0';
    phase.duration = std::stoi(text.substr(4));
    return phase;
}

void check_range(int value, std::size_t count, const char* record, std::size_t at, const char* what) {
    // The negative test comes first, as a negative value cast to size_t would turn into a huge
    // number. The parameter at is the record's position in its list and serves only the message.
    if (value < 0 || static_cast<std::size_t>(value) >= count)
        fail(std::string(record) + " " + std::to_string(at) + " " + what + " " + std::to_string(value) +
             " out of range");
}

// Records the connection id of the road or walkway at `position`.
void set_connection(MapData& map, int id, ConnKind kind, std::size_t position) {
    if (id < 0) fail("negative connection id");
    if (id > kMaxConnectionId)
        fail("connection id " + std::to_string(id) + " too large (at most " + std::to_string(kMaxConnectionId) + ")");
    const auto slot = static_cast<std::size_t>(id);
    // Roads and walkways share one id space, and ids may come in any order. Both tables grow
    // together to the largest id seen, with the gaps marked unused: a first id of 3 makes four
    // entries, of which 0 to 2 are kConnUnused and -1. An id given again takes the place of the
    // earlier entry.
    if (slot >= map.conn_kind.size()) {
        map.conn_kind.resize(slot + 1, kConnUnused);
        map.conn_index.resize(slot + 1, -1);
    }
    map.conn_kind[slot] = kind;
    map.conn_index[slot] = static_cast<int>(position);
}

void read_nodes(const json& obj, MapData& map) {
    for (const json& n : list_at(obj, "nodes")) {
        MapNode node;
        node.x = real_at(n, "x");
        node.y = real_at(n, "y");
        node.z = real_at(n, "z");
        const json& nb = n.at("nb");
        for (std::size_t slot = 0; slot < 4; ++slot) node.nb[slot] = to_int(nb.at(slot), "nb");
        const int id = int_at(n, "id");
        // Nodes are stored without their id, so each id must equal the position the node is about
        // to get: 0, 1, 2 and so on.
        if (id < 0 || static_cast<std::size_t>(id) != map.nodes.size()) fail("node ids not sequential");
        map.nodes.push_back(node);
    }
    // Neighbours may name later nodes: they are checked once all are read.
    for (std::size_t i = 0; i < map.nodes.size(); ++i)
        for (const int neighbour : map.nodes[i].nb)
            if (neighbour != -1) check_range(neighbour, map.nodes.size(), "node", i, "neighbour");
}

// Reads a node id that ends a road or walkway. It is checked at once, so all nodes must have been
// read before.
int end_at(const json& obj, const char* key, const MapData& map) {
    const int value = int_at(obj, key);
    if (value < 0 || static_cast<std::size_t>(value) >= map.nodes.size()) fail("node index out of range");
    return value;
}

void read_roads(const json& obj, MapData& map) {
    for (const json& r : list_at(obj, "roads")) {
        MapRoad road;
        road.a = end_at(r, "a", map);
        road.b = end_at(r, "b", map);
        road.width = real_at(r, "width");
        road.len = real_at(r, "len");
        road.a_to_b = flag_at(r, "a_to_b");
        road.b_to_a = flag_at(r, "b_to_a");
        // Called before push_back, so map.roads.size() is the position this road is about to take.
        set_connection(map, int_at(r, "id"), kConnRoad, map.roads.size());
        map.roads.push_back(road);
    }
}

void read_sidewalks(const json& obj, MapData& map) {
    for (const json& w : list_at(obj, "sidewalks")) {
        MapSidewalk walk;
        walk.a = end_at(w, "a", map);
        walk.b = end_at(w, "b", map);
        walk.width = real_at(w, "width");
        walk.len = real_at(w, "len");
        walk.crossing = flag_at(w, "crossing");
        const json& road = w.at("road");
        // The key is required; null and -1 both mean that no road is crossed. Other values are
        // positions in map.roads, not connection ids, and need the roads to be complete.
        walk.road = road.is_null() ? -1 : to_int(road, "road");
        if (walk.road != -1) check_range(walk.road, map.roads.size(), "walkway", map.sidewalks.size(), "road");
        set_connection(map, int_at(w, "id"), kConnWalkway, map.sidewalks.size());
        map.sidewalks.push_back(walk);
    }
}

void read_light_groups(const json& obj, MapData& map) {
    for (const json& g : list_at(obj, "light_groups")) {
        std::vector<MapLightPhase> phases;
        for (const json& p : list_at(g, "phases")) phases.push_back(parse_phase(p.get<std::string>()));
        const int group = int_at(g, "group");
        // Lights name a group by its position, so the group numbers must run 0, 1, 2 in file
        // order. A group whose phases are null is kept as an empty one to hold its place.
        if (group < 0 || static_cast<std::size_t>(group) != map.light_groups.size()) fail("light groups out of order");
        map.light_groups.push_back(std::move(phases));
    }
}

void read_lights(const json& obj, MapData& map) {
    for (const json& l : list_at(obj, "lights")) {
        const std::size_t at = map.lights.size();
        MapLight light;
        bool via_connection = false;  // a light always stands at a node
        light.on = node_ref(text_at(l, "on"), via_connection);
        check_range(light.on, map.nodes.size(), "light", at, "node");
        light.toward = int_at(l, "toward");
        check_range(light.toward, map.nodes.size(), "light", at, "node");
        light.dist = real_at(l, "dist");
        light.group = int_at(l, "group");
        // Needs read_light_groups to have run; otherwise every group number would be refused.
        check_range(light.group, map.light_groups.size(), "light", at, "group");
        light.pos = point_at(l, "pos");
        light.facing = point_at(l, "facing");
        map.lights.push_back(light);
    }
}

void read_signs(const json& obj, MapData& map) {
    for (const json& s : list_at(obj, "signs")) {
        const std::size_t at = map.signs.size();
        MapSign sign;
        sign.kind = text_at(s, "kind");
        sign.on = node_ref(text_at(s, "on"), sign.via_connection);
        if (sign.via_connection) {
            // The range check must come first, as it makes the lookup in conn_kind valid. Being in
            // range is not enough: the table also has entries for ids that no road or walkway
            // uses. With ids 0 and 3 in use, a sign on "C2" passes the first check and fails the
            // second.
            check_range(sign.on, map.conn_kind.size(), "sign", at, "connection");
            if (map.conn_kind[static_cast<std::size_t>(sign.on)] == kConnUnused)
                fail("sign " + std::to_string(at) + " connection " + std::to_string(sign.on) + " is not used");
        } else {
            check_range(sign.on, map.nodes.size(), "sign", at, "node");
        }
        sign.toward = int_at(s, "toward");
        check_range(sign.toward, map.nodes.size(), "sign", at, "node");
        sign.dist = real_at(s, "dist");
        const std::string tex = text_at(s, "tex");
        // The first character is dropped and the rest read as a number, so "t07" gives 7. A text
        // of fewer than two characters gives 0 instead of an error from std::stoi.
        sign.tex = tex.size() < 2 ? 0 : std::stoi(tex.substr(1));
        sign.pos = point_at(s, "pos");
        sign.facing = point_at(s, "facing");
        map.signs.push_back(std::move(sign));
    }
}

void read_crossings(const json& obj, MapData& map) {
    for (const json& c : list_at(obj, "crossings")) {
        const std::size_t at = map.crossings.size();
        MapCrossing crossing;
        // on_road and walk are positions in roads and sidewalks, not connection ids, so they are
        // checked against those lists and not against conn_kind.
        crossing.on_road = int_at(c, "on_road");
        check_range(crossing.on_road, map.roads.size(), "crossing", at, "road");
        crossing.toward = int_at(c, "toward");
        check_range(crossing.toward, map.nodes.size(), "crossing", at, "node");
        crossing.walk = int_at(c, "walk");
        check_range(crossing.walk, map.sidewalks.size(), "crossing", at, "walkway");
        crossing.dist = real_at(c, "dist");
        map.crossings.push_back(crossing);
    }
}

void read_meshes(const json& obj, MapData& map) {
    for (const json& m : list_at(obj, "meshes")) {
        MapMesh mesh;
        mesh.file = text_at(m, "file");
        mesh.cls = text_at(m, "cls");
        mesh.origin = point_at(m, "origin");
        mesh.x_axis = point_at(m, "x_axis");
        mesh.y_axis = point_at(m, "y_axis");
        mesh.z_axis = point_at(m, "z_axis");
        // Only the presence of the key is recorded; its value is not read, and even null counts.
        mesh.relative_to = m.contains("relative_to");
        map.meshes.push_back(std::move(mesh));
    }
}

void read_static_boxes(const json& obj, MapData& map) {
    for (const json& b : list_at(obj, "static_boxes")) {
        // Entries with a null size are left out, so a position in static_boxes can differ from the
        // position in the file. A missing "size" key still throws.
        if (b.at("size").is_null()) continue;
        MapStaticBox box;
        box.center = point_at(b, "center");
        box.size = point_at(b, "size");
        box.facing = point_at(b, "facing");
        map.static_boxes.push_back(box);
    }
}

void read_car_placement(const json& obj, MapData& map) {
    for (const json& p : list_at(obj, "car_placement")) {
        const std::size_t at = map.car_placement.size();
        MapCarPlacement place;
        // The first three characters are skipped without a check of what they are: "car2" gives
        // slot 2. A shorter text makes substr throw, and one of exactly three leaves std::stoi
        // nothing to read.
        place.car = std::stoi(text_at(p, "car").substr(3));
        place.a = int_at(p, "a");
        check_range(place.a, map.nodes.size(), "placement", at, "node");
        place.b = int_at(p, "b");
        check_range(place.b, map.nodes.size(), "placement", at, "node");
        place.dist_from_a = real_at(p, "dist_from_a");
        place.start_kmh = real_at(p, "p5");
        map.car_placement.push_back(place);
    }
}

void read_misc(const json& obj, MapData& map) {
    for (const json& e : list_at(obj, "misc")) {
        const json& kind = e.at("kind");
        // Other kinds are passed over without an error. The type is tested first because get_ref
        // throws on a value that is not a string.
        if (!kind.is_string() || kind.get_ref<const std::string&>() != "billboard") continue;
        MapBillboard board;
        board.pos = point_at(e, "pos");
        board.facing = point_at(e, "facing");
        map.billboards.push_back(board);
    }
}

MapData read_map(const json& obj) {
    MapData map;
    map.index = int_at(obj, "index");
    map.name = text_at(obj, "name");
    map.sehir_dir = text_at(obj, "sehir_dir");
    map.loading_image = text_at(obj, "loading_image");
    map.time_key = text_at(obj, "time_key");
    map.time_default_s = int_at(obj, "time_default_s");
    map.speed_limit_kmh = real_at(obj, "speed_limit_kmh");
    // Nodes come first because nearly every later section names them. Roads must precede walkways
    // and crossings, both of these must precede signs for the connection tables, walkways must
    // precede crossings, and light groups must precede lights.
    read_nodes(obj, map);
    read_roads(obj, map);
    read_sidewalks(obj, map);
    read_light_groups(obj, map);
    read_lights(obj, map);
    read_signs(obj, map);
    read_crossings(obj, map);
    read_meshes(obj, map);
    read_static_boxes(obj, map);
    read_car_placement(obj, map);
    read_misc(obj, map);
    return map;
}

}  // namespace

// Looks through the roads in file order, so the lowest position wins when several join the same
// nodes. The one-way flags play no part: a road from 4 to 7 is found for (7, 4) as well.
int MapData::road_between(int p, int q) const {
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const MapRoad& r = roads[i];
        if ((r.a == p && r.b == q) || (r.a == q && r.b == p)) return static_cast<int>(i);
    }
    return -1;
}

std::vector<MapData> load_maps(const std::filesystem::path& path) {
    const json root = json::parse(read_text(path));
    std::vector<MapData> maps;
    std::size_t table_entries = 0;
    for (const json& m : list_at(root, "maps")) {
        maps.push_back(read_map(m));
        // Counted after each map, so the total can pass the limit by no more than one map's table
        // before loading stops. Four maps that each use id 1000000 need 4 x 1000001 = 4000004
        // entries and are refused. conn_index has the same length but is not counted.
        table_entries += maps.back().conn_kind.size();
        if (table_entries > kMaxConnectionEntries)
            fail("the connection ids of all maps need more than " + std::to_string(kMaxConnectionEntries) +
                 " table entries together");
    }
    return maps;
}

}  // namespace kvr
