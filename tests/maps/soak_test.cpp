// Each shipped map simulated for five minutes of game time with full
// traffic while the player drives its test loop: nothing throws, every
// position stays finite, computer cars do not stand for good and the
// player's link keeps moving on.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/shipped_maps.h"
#include "tests/support/player_autopilot.h"
#include "tests/support/traffic_map.h"

namespace kvr::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kGameTime = 300.0;
constexpr double kLongestStand = 90.0;    // a computer car standing longer is stuck
constexpr double kLongestOnALink = 90.0;  // the player's link must change within this
constexpr float kMoved = 1.0f;

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class Soak : public testing::TestWithParam<int> {};

TEST_P(Soak, FiveMinutesOfFullTrafficAndTheTestDrive) {
    const ShippedMap& shipped = shipped_map(GetParam());
    Sim sim(shipped.map, test_fleet(), {}, test_config(1000 + static_cast<std::uint32_t>(GetParam()), 11));
    PlayerAutopilot driver(shipped.drive);
    // On map 1 nobody gives way and the spawner never removes a car, so two
    // computer cars that meet in a junction stay locked together for the
    // rest of the drive, with the cars queueing behind them; there the
    // traffic as a whole must keep moving (most cars moving). Elsewhere
    // every computer car must.
    const bool whole_traffic = shipped.map.index == kFreeForAllMap;

    struct Watch {
        bool active = false;
        glm::vec3 anchor{0.0f};
        double since = 0.0;  // when the car was last at least kMoved from its anchor
    };
    std::vector<Watch> watch(Sim::kSlots);
    int from = sim.cars[2].from, to = sim.cars[2].to;
    double link_since = 0.0;
    int link_changes = 0;
    int most_active = 0;
    int most_stuck = 0;

    const int frames = static_cast<int>(kGameTime / kFrame);
    for (int f = 0; f < frames; ++f) {
        ASSERT_NO_THROW(sim.update(kFrame, driver.next(sim))) << "at " << sim.total << " s";

        int active = 0;
        int stuck = 0;
        for (int i = 0; i < Sim::kSlots; ++i) {
            const Car& c = sim.cars[static_cast<std::size_t>(i)];
            Watch& w = watch[static_cast<std::size_t>(i)];
            if (!c.active) {
                w.active = false;
                continue;
            }
            const glm::vec3 p = c.body->position();
            ASSERT_TRUE(finite(p)) << "car " << i << " at " << sim.total << " s";
            if (i == sim.player) continue;
            ++active;
            if (!w.active || c.parked || glm::length(p - w.anchor) >= kMoved) {
                w = Watch{true, p, sim.total};
                continue;
            }
            if (sim.total - w.since >= kLongestStand) {
                ++stuck;
                ASSERT_TRUE(whole_traffic) << "car " << i << " stands at (" << p.x << ", " << p.z << ") on "
                                           << c.from << " -> " << c.to << " since " << w.since << " s";
            }
        }
        ASSERT_LE(2 * stuck, active) << "most computer cars stand at " << sim.total << " s";
        most_active = std::max(most_active, active);
        most_stuck = std::max(most_stuck, stuck);
        for (const Pedestrian& p : sim.pedestrians) {
            if (!p.active) continue;
            ASSERT_TRUE(finite(p.pos)) << "pedestrian at " << sim.total << " s";
        }
        ASSERT_TRUE(std::isfinite(sim.train_z));

        const Car& me = sim.cars[static_cast<std::size_t>(sim.player)];
        if (me.from != from || me.to != to) {
            from = me.from;
            to = me.to;
            link_since = sim.total;
            ++link_changes;
        }
        ASSERT_LT(sim.total - link_since, kLongestOnALink)
            << "the player stays on " << from << " -> " << to << " at (" << me.body->position().x << ", "
            << me.body->position().z << ")";
    }
    EXPECT_GE(link_changes, 10);
    EXPECT_GE(most_active, 8) << "full traffic";
    // The test driver gives up on a link now and then (a computer car
    // overtaking a parked one pushes head-on into it, a pile-up blocks the
    // junction) and starts its next link; rarely, so the drive is real.
    EXPECT_LE(driver.rescues, 5);
    RecordProperty("player_links", link_changes);
    RecordProperty("driver_rescues", driver.rescues);
    RecordProperty("most_stuck", most_stuck);
    RecordProperty("score", sim.rules.score);
}

INSTANTIATE_TEST_SUITE_P(ShippedMaps, Soak, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& i) { return "Map" + std::to_string(i.param); });

}  // namespace
}  // namespace kvr::test
