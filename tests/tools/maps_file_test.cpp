// share/maps.json is made by kvr-mapgen from tools/mapgen/maps/*.txt and
// committed; it must be what the descriptions give today.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/test_support.h"
#include "tools/mapgen/map_description.h"

namespace kvr {
namespace {

// Binary mode keeps the comparison on exact bytes, with no line-ending translation in between. A
// file that cannot be opened gives an empty string, not an error.
std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MapsFile, IsUpToDateWithTheMapDescriptions) {
    std::vector<mapgen::MapDescription> maps;
    for (int n = 1; n <= 4; ++n) {
        // The order 1 to 4 is the one the sorted shell pattern harita?.txt hands to kvr-mapgen.
        // The bare name becomes the prefix of any parse error.
        const std::string name = "harita" + std::to_string(n) + ".txt";
        maps.push_back(mapgen::parse_map_description(text_of(test::source_dir() / "tools/mapgen/maps" / name), name));
    }
    const std::string expected = mapgen::maps_json_text(maps);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both JSON texts in full.
    EXPECT_TRUE(expected == text_of(test::source_dir() / "share/maps.json"))
        << "share/maps.json is out of date: run build/tools/mapgen/kvr-mapgen share/maps.json "
           "tools/mapgen/maps/harita?.txt from the repository root";
}

}  // namespace
}  // namespace kvr
