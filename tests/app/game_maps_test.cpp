// The synthetic game can be won: on each map the sign questions alone are
// worth well over the map's required points, so a careful driver who
// answers most of them passes even after a few driving faults, and the time
// limit leaves room to reach the signs.
#include <gtest/gtest.h>

#include <set>

#include "app/game_numbers.h"
#include "gamedata/fs.h"
#include "gamedata/mapdata.h"
#include "gamedata/sorubank.h"
#include "gamedata/vdd.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

TEST(GameMapsTest, SyntheticMapsAskForAtMostHalfTheirSignQuestionPoints) {
    const GameFs game(test::synthetic_game_dir());
    const VddNode vdd = parse_vdd(read_text(game.need("QV.vdd")));
    const std::vector<Question> bank = parse_sorubank(read_file(game.need("Data\\SoruBank.dat")));
    const std::vector<MapData> maps = load_maps(test::source_dir() / "share" / "maps.json");
    ASSERT_EQ(maps.size(), 4u);
    int licence = 0;
    for (const Question& q : bank) licence += q.category == "Ehliyet" ? 1 : 0;
    for (int n = 1; n <= 4; ++n) {
        const MapData& map = maps[std::size_t(n - 1)];
        // A sign asks the first question numbered licence + its picture; a
        // question answered once scores once.
        std::set<int> asked;
        for (const MapSign& sign : map.signs) asked.insert(licence + sign.tex);
        int worth = 0;
        for (const int id : asked) {
            for (const Question& q : bank) {
                if (q.number == id) {
                    worth += 20 * q.extra;
                    break;
                }
            }
        }
        const int required = map_required_points(vdd, n);
        const double limit = map_time_limit(vdd, map);
        EXPECT_GT(required, 0) << "map " << n;
        EXPECT_LE(2 * required, worth) << "map " << n << ": " << required << " of " << worth << " points";
        EXPECT_GE(limit, 240) << "map " << n;
    }
}

}  // namespace
}  // namespace kvr
