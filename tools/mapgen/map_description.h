// The compact description of one town map (tools/mapgen/maps/*.txt) and the
// maps.json that kvr-mapgen derives from it.
//
// A description is a text of lines, one item per line, '#' starting a
// comment. Positions are metres, x and z on the ground (y is 0 for every
// node); angles are degrees about the vertical axis. The keywords:
//
//   map N                          the map's number (1 to 4)
//   name TEXT                      its name (the rest of the line)
//   folder PATH                    the game folder of its own models
//   loading PATH                   the picture shown while it loads
//   time KEY SECONDS               configuration key of its time limit, default
//   speed_limit KMH
//   node ID X Z                    a point of the road graph; ids count 0, 1, 2...
//   road A B [oneway] [width W]    a road between two nodes; oneway: only A to B
//   walk A B [width W]             a walkway that crosses no road
//   crossing A B over P Q [width W]   a walkway across the road between P and Q
//   group NAME [PHASE...]          a light group and its phase cycle
//   light ON TOWARD GROUP [dist D] a light at node ON for traffic coming from TOWARD
//   light_pole MODEL               the model every light of the map stands on (its
//                                  true size: centimetres, its foot at the origin,
//                                  the lamps 2.5 m up in front of it, towards -y)
//   sign KIND ON TOWARD tex N [dist D]     a sign for the link TOWARD -> ON
//   sign KIND road A B tex N [dist D]      a sign naming the road A-B by its connection id
//   car SLOT A B DIST [speed S]    a vehicle starting on the link A -> B
//   ground X0 Z0 X1 Z1             a ground box (top at y = 0) and its grass
//   block X0 Z0 X1 Z1              houses along the inside of a block between roads
//   park X0 Z0 X1 Z1               trees on a grid inside a rectangle
//   building X Z W D H [angle A] [model NAME]
//   tree X Z
//   sea X0 Z0 X1 Z1
//   rail X Z0 Z1                   a railway track along z
//   billboard X Z ANGLE
//   drive N N N ...                the player's test drive (nodes in order; may repeat)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvr::mapgen {

struct Rect {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

struct DescNode {
    float x = 0, z = 0;
};

struct DescRoad {
    int a = 0, b = 0;
    float width = 8;
    bool oneway = false;
};

struct DescWalk {
    int a = 0, b = 0;
    float width = 2;
    // The road it crosses, by its two nodes; -1 for a walkway beside the roads.
    int over_a = -1, over_b = -1;
};

struct DescGroup {
    std::string name;
    std::vector<std::string> phases;
};

struct DescLight {
    int on = 0, toward = 0;
    std::string group;
    float dist = -1;  // -1: derived
};

struct DescSign {
    std::string kind;
    bool via_road = false;  // names the road a-b by connection id
    int on = 0, toward = 0;  // node form: link toward -> on; road form: on = a, toward = b
    int tex = 0;
    float dist = 20;
};

struct DescCar {
    int slot = 0, a = 0, b = 0;
    float dist = 0;
    float speed = 0;
};

struct DescBuilding {
    float x = 0, z = 0, w = 0, d = 0, h = 0, angle = 0;
    std::string model;
};

struct DescRail {
    float x = 0, z0 = 0, z1 = 0;
};

struct DescBillboard {
    float x = 0, z = 0, angle = 0;
};

struct MapDescription {
    int index = 0;
    std::string name;
    std::string folder;
    std::string loading;
    std::string time_key;
    int time_default_s = 240;
    float speed_limit_kmh = 50;
    std::vector<DescNode> nodes;
    std::vector<DescRoad> roads;
    std::vector<DescWalk> walks;
    std::vector<DescGroup> groups;
    std::vector<DescLight> lights;
    std::string light_pole;  // empty: the lights stand on nothing
    std::vector<DescSign> signs;
    std::vector<DescCar> cars;
    std::vector<Rect> grounds;
    std::vector<Rect> blocks;
    std::vector<Rect> parks;
    std::vector<DescBuilding> buildings;
    std::vector<DescNode> trees;
    std::vector<Rect> seas;
    std::vector<DescRail> rails;
    std::vector<DescBillboard> billboards;
    std::vector<int> drive;
};

// Parses a description; `source` names it in error messages ("harita1.txt:12:
// ..."). Throws std::runtime_error on a malformed line or a reference to a
// node, road or group that the description does not have.
MapDescription parse_map_description(std::string_view text, const std::string& source);

// The scenery models a description places, as game-relative file names under
// its folder (the synthetic game folder writes them).
inline constexpr const char* kRoadModel = "yol.3ds";
inline constexpr const char* kPavementModel = "kaldirim.3ds";
inline constexpr const char* kGrassModel = "zemin.3ds";
inline constexpr const char* kTreeModel = "agac.3ds";
inline constexpr const char* kSeaModel = "deniz.3ds";
inline constexpr const char* kRailModel = "ray.3ds";
inline constexpr const char* kKnotModel = "kavsak.3ds";
inline constexpr const char* kHospitalModel = "hastane.3ds";
inline constexpr const char* kHouseModels[] = {"bina1.3ds", "bina2.3ds", "bina3.3ds"};

// One map object of maps.json, with everything derived: road lengths, the
// neighbour slots of every node, connection ids, positions of lights and
// signs, scenery placements, ground boxes and billboards. Throws
// std::runtime_error when the description cannot make a valid map (a node
// with more than four roads or two roads in one direction, a duplicate
// road, a crossing over a road that does not exist...).
nlohmann::ordered_json map_json(const MapDescription& map);

// The whole maps.json text for the descriptions, in order: one line per
// record, so that a change of the description shows as a small diff.
std::string maps_json_text(const std::vector<MapDescription>& maps);

}  // namespace kvr::mapgen
