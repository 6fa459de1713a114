// The school bus's stops: now and then it pulls in to the kerb, rests there
// for a while to let pupils off, and drives on; at most one stop per road.
#include "sim/kinds.h"
#include "sim/random.h"
#include "sim/traffic.h"

namespace kvr {

namespace {

constexpr float kAtKerb = 2.0f;        // lateral offset at which the bus is at the kerb
constexpr float kAtRestKmh = 1.0f;
constexpr double kStopTime = 8.0;      // seconds at rest
constexpr float kNearNode = 8.0f;      // a stop ends this close to the node
constexpr float kRoomToStop = 40.0f;   // a stop starts only this far from the node
constexpr float kRoomAhead = 10.0f;    // ... and with this much room before the car ahead

}  // namespace

void Sim::school_bus(Car& bus, double) {
    const float r = remaining(bus);
    if (bus.bus_stopping) {
        if (bus.bus_stop_since < 0.0 && bus.lane >= kAtKerb && bus.body->kmh() < kAtRestKmh) bus.bus_stop_since = total;
        const bool rested = bus.bus_stop_since >= 0.0 && total > bus.bus_stop_since + kStopTime;
        if (rested || r < kNearNode || bus.bus_stop_road != bus.road) {
            bus.bus_stopping = false;
            bus.bus_warned = false;
        }
        return;
    }
    // The car ahead is looked up before the map and road tests, and the
    // draw is made only when there is room: this keeps the order of draws.
    float gap = 1e9f;
    car_ahead(bus, &gap);
    if (map->index == kHighwayMap || bus.road == bus.bus_stop_road) return;
    if (r > kRoomToStop && gap > kRoomAhead && uniform_int(rng, 0, 99) == 50) {
        bus.bus_stopping = true;
        bus.bus_stop_road = bus.road;
        bus.bus_stop_since = -1.0;
    }
}

}  // namespace kvr
