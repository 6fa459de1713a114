// Named values of the traffic simulation: the vehicle kinds it treats
// specially, the maps whose number changes its rules, the turn codes of a
// junction and who a car must give way to. Header only, without
// dependencies, so the tools and tests can use it too.
#pragma once

#include <cstdint>

namespace kvr {

// A vehicle kind is a type's position in the game's vehicle type table plus
// one; slot i of the simulation always holds kind i + 1.
inline constexpr std::int32_t kVehicleKinds = 16;
inline constexpr std::int32_t kPlayerCarKind = 3;   // the player's car at the start: the spawner never moves it
inline constexpr std::int32_t kAmbulanceKind = 12;  // roof lamp, ignores lights, goes before everyone
inline constexpr std::int32_t kPoliceKind = 13;     // roof lamp, ignores lights, goes before all but the ambulance
inline constexpr std::int32_t kSchoolBusKind = 14;  // stops at the kerb now and then to let pupils off

constexpr int slot_of_kind(std::int32_t kind) { return kind - 1; }
constexpr std::int32_t kind_of_slot(int slot) { return slot + 1; }

// The ambulance and the police car: they ignore lights and are never made
// violators or taken over as the car ahead.
constexpr bool emergency_vehicle(std::int32_t kind) { return kind == kAmbulanceKind || kind == kPoliceKind; }
// Vehicles that are never made violators or parked illegally.
constexpr bool special_vehicle(std::int32_t kind) { return emergency_vehicle(kind) || kind == kSchoolBusKind; }

// Right-of-way priorities: a car gives way to one of higher priority.
inline constexpr std::int32_t kAmbulancePriority = 101;
inline constexpr std::int32_t kPolicePriority = 100;

// Maps (by their `index`) with rules of their own.
inline constexpr std::int32_t kFreeForAllMap = 1;    // nobody gives way, and the traffic is never renewed
inline constexpr std::int32_t kLevelCrossingMap = 3; // the only map with a level crossing and its train
inline constexpr std::int32_t kHighwayMap = 5;       // oncoming traffic on numbered nodes: cars keep their lane,
                                                     // nobody gives way, parks or stops for pupils

// The turn at a node for a car arriving from one neighbour slot and leaving
// by another: (leaving slot - arriving slot) mod 4.
enum Turn : std::int32_t {
    kNoTurn = -1,  // the node has no slot for one of the two neighbours
    kUTurn = 0,
    kLeftTurn = 1,
    kStraightOn = 2,
    kRightTurn = 3,
};

// Who a car must give way to at a junction (0 when it may go).
enum GiveWay : std::int32_t {
    kMayGo = 0,
    kGiveWayRight = 2,     // a car from its right
    kGiveWayOncoming = 3,  // an oncoming car
    kGiveWayLeft = 4,      // a car from its left
};

}  // namespace kvr
