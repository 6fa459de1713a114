// The project's map description file maps.json: road graph, walkways,
// traffic lights, signs, crossings, scenery placements, collision boxes,
// vehicle placements and billboards of each town map.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace kvr {

struct MapNode {
    float x = 0, y = 0, z = 0;
    // Neighbour node ids by slot, -1 for an empty slot. The slots run in
    // order around the node: arriving from slot s, slot s + 1 (mod 4) is the
    // road to the left, s + 2 straight on and s + 3 to the right.
    std::array<int, 4> nb{-1, -1, -1, -1};
};

struct MapRoad {
    int a = 0, b = 0;  // node ids of the ends
    float width = 0;
    float len = 0;
    bool a_to_b = false;
    bool b_to_a = false;
};

struct MapSidewalk {
    int a = 0, b = 0;  // node ids of the ends
    float width = 0;
    float len = 0;
    bool crossing = false;
    int road = -1;  // position in roads of the road it crosses, -1 for none
};

struct MapLightPhase {
    bool red = false, yellow = false, green = false;
    int duration = 0;  // milliseconds
};

struct MapLight {
    int on = 0;      // node at which the light stands
    int toward = 0;  // node from which the regulated traffic arrives
    float dist = 0;
    int group = 0;  // position in light_groups
    glm::vec3 pos{0.0f};
    glm::vec3 facing{0.0f};
};

struct MapSign {
    std::string kind;  // class in the game's scene, e.g. "TLHastahane"
    bool via_connection = false;
    int on = 0;  // node id, or connection id when via_connection
    int toward = 0;
    float dist = 0;
    int tex = 0;  // number of the sign's picture
    glm::vec3 pos{0.0f};
    glm::vec3 facing{0.0f};
};

struct MapCrossing {
    int on_road = 0;  // position in roads
    int toward = 0;   // node id
    int walk = 0;     // position in sidewalks
    float dist = 0;
};

struct MapMesh {
    std::string file;
    std::string cls;  // class in the game's scene, e.g. "TGLFreeForm"
    glm::vec3 origin{0.0f};
    glm::vec3 x_axis{0.0f};
    glm::vec3 y_axis{0.0f};
    glm::vec3 z_axis{0.0f};
    bool relative_to = false;  // the entry has a "relative_to" key
};

struct MapStaticBox {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
    glm::vec3 facing{0.0f};
};

struct MapCarPlacement {
    int car = 0;  // vehicle slot
    int a = 0, b = 0;
    float dist_from_a = 0;
    float start_kmh = 0;  // "p5": starting speed of the player's vehicle, km/h
};

struct MapBillboard {
    glm::vec3 pos{0.0f};
    glm::vec3 facing{0.0f};
};

// What a connection id of a map names (the values of MapData::conn_kind).
enum ConnKind : int {
    kConnUnused = -1,
    kConnRoad = 0,
    kConnWalkway = 1,
};

struct MapData {
    int index = 0;
    std::string name;
    std::string sehir_dir;
    std::string loading_image;
    std::string time_key;
    int time_default_s = 240;
    float speed_limit_kmh = 50;
    std::vector<MapNode> nodes;  // a node's id is its position
    // Indexed by connection id: its ConnKind (kept as int, as stored); and
    // the position in roads or sidewalks (-1 when unused).
    std::vector<int> conn_kind;
    std::vector<int> conn_index;
    std::vector<MapRoad> roads;
    std::vector<MapSidewalk> sidewalks;
    std::vector<std::vector<MapLightPhase>> light_groups;
    std::vector<MapLight> lights;
    std::vector<MapSign> signs;
    std::vector<MapCrossing> crossings;
    std::vector<MapMesh> meshes;
    std::vector<MapStaticBox> static_boxes;
    std::vector<MapCarPlacement> car_placement;
    std::vector<MapBillboard> billboards;

    // Position in roads of the first road joining nodes p and q (either
    // direction), -1 when there is none.
    int road_between(int p, int q) const;
};

// Largest connection id accepted: the id tables get one entry per id.
inline constexpr int kMaxConnectionId = 1000000;
// Entries of the id tables of all maps together: a short file of many maps
// that each claim a large id cannot take gigabytes.
inline constexpr std::size_t kMaxConnectionEntries = 4000000;

// Reads maps.json: one MapData per element of "maps", in file order. Every
// value that names a node, road, walkway, connection or light group is
// checked against its list, so users may index with them directly. Throws
// std::runtime_error "maps.json: ..." for the loader's own errors, and the
// errors of read_text, the JSON library and std::stoi.
std::vector<MapData> load_maps(const std::filesystem::path& path);

}  // namespace kvr
