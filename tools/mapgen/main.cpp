// kvr-mapgen OUTPUT DESCRIPTION...: writes maps.json (OUTPUT) from the map
// descriptions, in the order given. From the repository root:
//   build/tools/mapgen/kvr-mapgen share/maps.json tools/mapgen/maps/harita?.txt
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mapgen/map_description.h"

// Returns 0 on success, 1 when reading, parsing or writing fails, and 2 for wrong usage. OUTPUT is
// opened only after all descriptions have been parsed, so a bad description leaves the existing
// file untouched.
int main(int argc, char** argv) {
    if (argc < 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: kvr-mapgen OUTPUT DESCRIPTION...\n"
                             "Writes maps.json from the map descriptions, in the order given.\n");
        return 2;
    }
    try {
        std::vector<kvr::mapgen::MapDescription> maps;
        for (int i = 2; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) throw std::runtime_error(std::string("cannot open ") + argv[i]);
            std::ostringstream text;
            text << in.rdbuf();
            const std::string path = argv[i];
            // Only the file name goes into error messages: "maps/harita1.txt" gives "harita1.txt".
            // Without a slash, npos + 1 is 0 and the whole path is kept.
            maps.push_back(kvr::mapgen::parse_map_description(text.str(), path.substr(path.find_last_of('/') + 1)));
        }
        const std::string json = kvr::mapgen::maps_json_text(maps);
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << json;
        // Closing flushes the buffer, so a late error such as a full disk shows in the stream
        // state tested next.
        out.close();
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
        std::printf("%s: %zu maps, %zu bytes\n", argv[1], maps.size(), json.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvr-mapgen: %s\n", e.what());
        return 1;
    }
}
