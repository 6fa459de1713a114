// kvr::Sim, the traffic simulation of one map, and its records (kvr::Car,
// kvr::Pedestrian, kvr::LightState, kvr::CrossingGate): sixteen vehicle
// slots (the player's car and the computer traffic) driving on the physics
// world over the map's road graph, the traffic lights cycling through their
// phases, the pedestrians, the level crossing, and the rule checks that
// score the player. The members are defined in traffic.cpp (construction,
// update, lights, controls) and in one file per part: computer_traffic,
// player_rules, right_of_way, pedestrians, violators, school_bus and
// level_crossing.
//
// Times are seconds of the simulation clock `total`; distances are world
// units; speeds in km/h are shown speeds (body speed x 3.6 x 3).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <glm/vec3.hpp>
#include <ode/ode.h>

#include "gamedata/mapdata.h"
#include "sim/geometry.h"
#include "sim/kinds.h"
#include "sim/road_graph.h"
#include "sim/rules.h"
#include "sim/vehicle.h"
#include "sim/world.h"

namespace kvr {

// A car put on a link (or parked) stands with its body's centre this high
// above the ground at its node.
inline constexpr float kBodyLift = 0.72f;

// The lamps of one traffic light and when each last went on (0 until then).
struct LightState {
    bool red = false;
    bool yellow = false;
    bool green = false;
    double red_since = 0.0;
    double yellow_since = 0.0;
    double green_since = 0.0;
};

// One barrier of the level crossing.
struct CrossingGate {
    std::int32_t light = -1;          // the map light it belongs to
    glm::vec3 pos{0.0f};              // foot of the barrier arm
    glm::vec3 dir{0.0f, 0.0f, 1.0f};  // level, away from the crossing along the road
    bool closing = false;             // the train is near
    float angle = -70.0f;             // degrees: -70 raised, 0 lowered
    bool moving = false;              // the angle changed in the last update
    dGeomID barrier = nullptr;        // box of the closed barrier, null while open
};

// One vehicle slot.
struct Car {
    std::int32_t kind = 0;  // vehicle type 1 to 16; 12 ambulance, 13 police, 14 school bus
    std::unique_ptr<OdeCar> body;
    bool active = false;  // inactive cars stand far below the map, disabled
    bool player = false;
    glm::vec3 color{0.7f};
    std::int32_t road = -1;  // road of the current link, -1 when its nodes have no road
    std::int32_t from = -1;
    std::int32_t to = -1;
    std::vector<std::int32_t> route;  // the nodes after `to`, in driving order
    float target_kmh = 50.0f;         // cruising speed of a computer car
    float desired_kmh = 0.0f;         // what the computer driver wants in this update
    float command_kmh = 0.0f;         // given to the wheels, ramped towards desired_kmh
    float lane = 0.0f;                // lateral offset from the link's centre line, + to the right
    std::int32_t last_green_light = -1;
    std::int32_t last_red_light = -1;
    double last_red_time = -100.0;
    double last_speeding_time = -100.0;
    double last_junction_time = -100.0;
    double last_close_time = -100.0;
    double last_horn = -10.0;
    std::int32_t last_wrong_way_road = -1;
    bool signal_left = false;
    bool signal_right = false;
    bool signal_left_early = false;  // switched on at least 3 units before the junction
    bool signal_right_early = false;
    std::int32_t signal_left_road = -1;  // road on which the signal was switched on
    std::int32_t signal_right_road = -1;
    std::int32_t violation = 0;  // 0 or the Rules::Violator this car committed
    bool will_run_red = false;   // drives through the next red light
    bool brake_lamp = false;
    bool reverse_lamp = false;
    bool roof_lamp = false;     // ambulance and police
    std::int32_t priority = 0;  // right of way: 101 ambulance, 100 police, 0 others
    bool bus_stopping = false;  // school bus stopped to let pupils off
    std::int32_t bus_stop_road = -1;
    std::int32_t last_road = -1;  // the player's road in the previous update
    double bus_stop_since = -1.0;
    std::int32_t last_bus_passed = -1;
    double last_bus_notice = -100.0;
    bool parked = false;  // parked illegally at the roadside
    bool bus_warned = false;
    double last_right_of_way_time = -100.0;
    double yield_since = -1.0;  // -1 when not waiting for another car
    bool hospital_zone = false;
};

struct Pedestrian {
    std::int32_t kind = 0;     // model 0 to 14; clothing group kind / 5
    std::int32_t walkway = -1;  // index in the map's sidewalks
    std::int32_t from = -1;
    std::int32_t to = -1;
    float along = 0.0f;  // distance walked from `from`
    float speed = 0.0f;  // units per second
    bool active = false;
    double last_hit = -100.0;
    glm::vec3 pos{0.0f};
    glm::vec3 dir{0.0f, 0.0f, 1.0f};
    float phase = 0.0f;  // walking-animation phase
    glm::vec3 color{1.0f};
    std::int32_t asked_light = -1;  // the light the last question about this pedestrian named
};

class Sim {
public:
    struct Config {
        std::int32_t max_ai_cars = 11;
        std::uint32_t seed = 0;
        // Clothing colours by group; group g dresses pedestrian kinds 5g to 5g + 4.
        std::vector<std::vector<glm::vec3>> pedestrian_colors;
    };

    static constexpr int kSlots = 16;

    // `params` must hold at least kSlots entries (std::out_of_range otherwise);
    // `colors` may be shorter. The map must outlive the simulation.
    Sim(const MapData& map, const std::vector<CarParams>& params, const std::vector<glm::vec3>& colors,
        Config config);
    ~Sim();
    // The physics callbacks hold the simulation's address.
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    Sim(Sim&&) = delete;
    Sim& operator=(Sim&&) = delete;

    void update(double dt, const DriveInput& input);
    void set_paused(bool p);
    void toggle_signal(bool left);
    void horn();
    void take_over(int slot);
    void take_over_ahead();
    std::int32_t pedestrian_violation(int i) const;

    // Computer traffic.
    void activate(Car& c);
    void deactivate(Car& c);
    void place(Car& c, int from, int to, float dist, float speed);
    float remaining(const Car& car) const;
    std::int32_t slot_of(int node, int neighbour) const;
    // The nearest car ahead on the car's link (same road and `to`), or -1;
    // a parked car more than 1.8 beside the car's `lane` is not in the way.
    // *gap (when not null) gets the gap to it, 1e9 when there is none.
    std::int32_t car_ahead(const Car& car, float* gap) const;
    // The car ahead as a computer driver sees it for following and
    // overtaking: as car_ahead, but a parked car also counts when it is
    // within 1.8 of the lane the car keeps when not passing (a quarter of the
    // road's width), and a car parked at the far kerb of the opposite link
    // (facing the car in its lane) counts too.
    std::int32_t driver_car_ahead(const Car& car, float* gap) const;
    std::int32_t find_car_ahead(const Car& car, bool driver, float* gap) const;
    void advance_link(Car& c);
    void choose_route(Car& c);
    void ai_control(Car& c, double dt);
    void spawner();
    // Whether a car within 6 units of its node already drives along the
    // first link of its route (a car keeping its lane through a right turn
    // never comes within a unit of the node itself; at a dead end or a turn
    // sharper than a right angle the next link runs back past the car).
    bool turned_onto_next_link(const Car& c) const;

    // Right of way at the junction ahead; *who (a GiveWay) = 2 (from the
    // right), 3 (oncoming) or 4 (from the left) when the car must give way,
    // else 0.
    bool right_of_way(Car& car, int* who);

    // Player road and rule checks.
    void update_player_road(Car& car);
    // A link chosen mid-turn can name a road the car did not take: once the
    // car, driving forwards, is farther from that road's line than its
    // width, or more than 5 behind its start, and lies on another road from
    // the same node, the link becomes that road's.
    bool correct_player_road(Car& car);
    // WrongWay when the car's road forbids its link's direction (once per road in a row).
    void check_wrong_way(Car& car);
    void player_rules(Car& car);
    void bus_rules(Car& car);
    // Pedestrians, violators, train and school bus.
    void place_pedestrian(Pedestrian& p);
    void update_pedestrians(double dt);
    void violation_generator();
    void park(Car& car);
    void school_bus(Car& bus, double dt);
    void update_train(double dt);
    void build_crossing();

    void update_lights();
    // Scores the player's car hitting another car (the physics world's collision callback).
    void on_collision(dBodyID b1, dBodyID b2, float speed);

    // The map's road graph.
    RoadGraph roads() const;
    // Whether a node id names a node of the map.
    bool node_ok(int node) const;
    // Position of a node; the node must be valid.
    glm::vec3 node_pos(int node) const;
    // The turn (a Turn) at `to` for a car coming from `from` and leaving
    // towards `next`: 1 left, 2 straight on, 3 right, 0 U-turn; -1 when `to`
    // has no neighbour slot for one of them.
    std::int32_t turn_of(int from, int to, int next) const;

    std::int32_t collisions = 0;
    std::int32_t horns = 0;
    std::int32_t pedestrian_warnings = 0;
    double last_pedestrian_warning = -100.0;
    const MapData* map = nullptr;
    Config config;
    std::unique_ptr<Physics> physics;
    // Declared after `physics`, so the cars' bodies go before the world.
    std::vector<Car> cars;
    std::int32_t player = 2;
    std::vector<LightState> light_states;
    std::vector<std::int32_t> group_phase;
    std::vector<double> group_since;
    std::vector<glm::vec3> litter;
    std::vector<Pedestrian> pedestrians;
    Rules rules;
    std::mt19937 rng;
    double driving_time = 0.0;
    double total = 0.0;
    double last_violation = -15.0;
    bool paused = false;
    double last_car_hit = -100.0;
    bool parking_request = false;
    double last_spawn = -100.0;
    std::uint32_t warning_count = 0;
    std::vector<CrossingGate> gates;
    bool train_running = false;
    float train_z = 0.0f;
    float train_speed = 0.0f;
    float train_x = 0.0f;
    double train_last_end = 0.0;
    bool has_crossing = false;
    std::vector<std::int32_t> hospital_roads;
};

}  // namespace kvr
