// The synthetic game folder holds the scenery that share/maps.json places:
// every model it names (a 3DS file that reads, with every texture it names
// beside it) and every loading picture.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "gamedata/fs.h"
#include "gamedata/tds.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using json = nlohmann::json;

json shipped_maps() {
    std::ifstream in(test::source_dir() / "share/maps.json", std::ios::binary);
    return json::parse(in)["maps"];
}

std::string folder_of(const std::string& name) { return name.substr(0, name.find_last_of('\\')); }

TEST(SyntheticScenery, HoldsEveryModelAndTextureTheMapsPlace) {
    const GameFs game(test::synthetic_game_dir());
    for (const json& map : shipped_maps()) {
        SCOPED_TRACE("map " + map["index"].dump());
        std::set<std::string> files;
        for (const json& mesh : map["meshes"]) files.insert(mesh["file"].get<std::string>());
        ASSERT_FALSE(files.empty());
        for (const std::string& file : files) {
            EXPECT_EQ(folder_of(file), map["sehir_dir"].get<std::string>());
            const auto path = game.find(file);
            ASSERT_TRUE(path.has_value()) << file;
            const Mesh mesh = load_3ds(read_file(*path));
            EXPECT_FALSE(mesh.objects.empty()) << file;
            for (const MeshMaterial& m : mesh.materials) {
                if (!m.texture.empty()) {
                    EXPECT_TRUE(game.find(folder_of(file) + "\\" + m.texture).has_value()) << m.texture;
                }
            }
        }
    }
}

TEST(SyntheticScenery, HoldsTheLoadingPictures) {
    const GameFs game(test::synthetic_game_dir());
    for (const json& map : shipped_maps()) {
        const auto path = game.find(map["loading_image"].get<std::string>());
        ASSERT_TRUE(path.has_value()) << map["loading_image"];
        const auto bytes = read_file(*path);
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes[0], 0xFF);  // JPEG
        EXPECT_EQ(bytes[1], 0xD8);
    }
}

// The sea lies only on map 2, off its shore (z below 0); the railway only on
// map 3, along the track through node 22.
TEST(SyntheticScenery, PutsTheSeaAndTheRailwayOnTheirMaps) {
    for (const json& map : shipped_maps()) {
        const int index = map["index"];
        int sea = 0, rail = 0;
        for (const json& mesh : map["meshes"]) {
            const std::string file = mesh["file"];
            if (file.ends_with("\\deniz.3ds")) {
                ++sea;
                EXPECT_LT(mesh["origin"][2].get<double>(), 0.0);
            }
            if (file.ends_with("\\ray.3ds")) {
                ++rail;
                EXPECT_EQ(mesh["origin"][0], map["nodes"][22]["x"]);
            }
        }
        EXPECT_EQ(sea > 0, index == 2) << "map " << index;
        EXPECT_EQ(rail > 0, index == 3) << "map " << index;
    }
}

}  // namespace
}  // namespace kvr
