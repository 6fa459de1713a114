// The four shipped maps under the simulation: pedestrians walk, the
// crossing on map 3 closes for its train, no pedestrian is lost and no
// position stops being a number.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/shipped_maps.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

TEST(ShippedMapSituations, PedestriansWalkAndTheCrossingWorksOnEveryMap) {
    ASSERT_EQ(shipped_maps().size(), 4u);
    for (const ShippedMap& shipped : shipped_maps()) {
        const MapData& map = shipped.map;
        SCOPED_TRACE(map.name);
        Sim sim(map, test_fleet(), {}, test_config(21));
        bool closed = false;
        for (int i = 0; i < 45 * 60; ++i) {
            sim.update(1.0 / 60.0, {});
            for (const CrossingGate& g : sim.gates) closed = closed || g.closing;
        }
        ASSERT_EQ(sim.pedestrians.size(), 10u);
        for (const Pedestrian& p : sim.pedestrians) {
            EXPECT_TRUE(p.active);
            EXPECT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y) && std::isfinite(p.pos.z));
        }
        EXPECT_EQ(sim.has_crossing, map.index == kLevelCrossingMap);
        if (map.index == kLevelCrossingMap) {
            EXPECT_FALSE(sim.gates.empty());
            EXPECT_TRUE(closed);
            EXPECT_TRUE(sim.train_running || sim.train_last_end > 20.0);
        }
    }
}

}  // namespace
}  // namespace kvr::test
