/*
 * Pairs each map of share/maps.json with the drive parsed from its own description file, found by
 * the map's index (index 2 reads harita2.txt). The list is a function-local static, so the files
 * are read once and references into it stay valid until the program ends.
 */
#include "tests/support/shipped_maps.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/test_support.h"
#include "tools/mapgen/map_description.h"

namespace kvr::test {

const std::vector<ShippedMap>& shipped_maps() {
    static const std::vector<ShippedMap> maps = [] {
        std::vector<ShippedMap> out;
        for (MapData& m : load_maps(source_dir() / "share/maps.json")) {
            const std::string name = "harita" + std::to_string(m.index) + ".txt";
            std::ifstream in(source_dir() / "tools/mapgen/maps" / name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            out.push_back({std::move(m), mapgen::parse_map_description(text.str(), name).drive});
        }
        return out;
    }();
    return maps;
}

const ShippedMap& shipped_map(int index) {
    // Searches by the map's own index, not by its position in the list.
    for (const ShippedMap& m : shipped_maps())
        if (m.map.index == index) return m;
    throw std::out_of_range("no shipped map " + std::to_string(index));
}

}  // namespace kvr::test
