// Loading maps.json: four generated maps of 10,000 nodes each, with a road
// and a walkway per node and lights, signs, meshes and placements around
// them. Reports the bytes read per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "gamedata/mapdata.h"

namespace {

namespace fs = std::filesystem;

// The text goes unquoted into the objects below as a JSON array: point(1.5, 0, 0.5) gives
// [1.500,0.000,0.500].
std::string point(double x, double y, double z) { return fmt::format("[{:.3f},{:.3f},{:.3f}]", x, y, z); }

// Appends one array after another, with nothing random, so equal arguments give equal bytes. The
// lists after the walkways have fixed lengths and some name nodes by number, up to 4991 in the
// last crossing; `nodes` must stay above that for those references to have a node.
std::string generated_maps_json(int maps, int nodes) {
    std::string out = "{\"maps\":[";
    for (int m = 0; m < maps; ++m) {
        // JSON allows no trailing comma, so here and in the loops below the separator goes before
        // every element but the first.
        if (m) out += ',';
        // Doubled braces come out of fmt as single ones. The four backslashes reach the file as
        // two, which JSON reads as one.
        out += fmt::format(
            "{{\"index\":{},\"name\":\"Şehir {}\",\"sehir_dir\":\"Bolumler\\\\Sehir0{}\",\"loading_image\":"
            "\"maps\\\\sehir0{}C.jpg\",\"time_key\":\"Ayarlar-Zaman-{}\",\"time_default_s\":240,"
            "\"speed_limit_kmh\":50,\"nodes\":[",
            m + 1, m + 1, m + 1, m + 1, m + 1);
        // A grid 100 nodes wide: right and down neighbours, -1 at the edges.
        const int side = 100;
        for (int i = 0; i < nodes; ++i) {
            // With 10,000 nodes, node 99 has no right neighbour (99 % 100 + 1 is 100) but has 199
            // below it, and node 9999 has neither. The test against `nodes` matters when the last
            // row is not full. The neighbours are written in the order up, right, down, left.
            const int right = (i % side + 1 < side && i + 1 < nodes) ? i + 1 : -1;
            const int down = i + side < nodes ? i + side : -1;
            const int left = i % side ? i - 1 : -1;
            const int up = i >= side ? i - side : -1;
            out += fmt::format("{}{{\"x\":{:.2f},\"y\":0.0,\"z\":{:.2f},\"nb\":[{},{},{},{}],\"id\":{}}}", i ? "," : "",
                               (i % side) * 25.0, (i / side) * 25.0, up, right, down, left, i);
        }
        out += "],\"roads\":[";
        // Roads chain each node to the next, so there is one fewer than there are nodes. Every
        // third one (i = 0, 3, 6) has b_to_a false.
        for (int i = 0; i + 1 < nodes; ++i)
            out += fmt::format("{}{{\"a\":{},\"b\":{},\"width\":8.0,\"len\":25.0,\"a_to_b\":true,\"b_to_a\":{},"
                               "\"id\":{}}}",
                               i ? "," : "", i, i + 1, i % 3 ? "true" : "false", i);
        out += "],\"sidewalks\":[";
        // Walkway ids start at `nodes`, clear of the road ids, which end at nodes - 2. Every tenth
        // walkway is a crossing and names the road of the same number; the others have null there.
        for (int i = 0; i + 1 < nodes; ++i)
            out += fmt::format("{}{{\"a\":{},\"b\":{},\"width\":2.0,\"len\":25.0,\"crossing\":{},\"road\":{},"
                               "\"id\":{}}}",
                               i ? "," : "", i, i + 1, i % 10 ? "false" : "true",
                               i % 10 ? std::string("null") : std::to_string(i), nodes + i);
        out += "],\"light_groups\":[";
        for (int g = 0; g < 50; ++g)
            out += fmt::format("{}{{\"phases\":[\"100:30000\",\"110:2000\",\"001:25000\",\"010:3000\"],\"group\":{}}}",
                               g ? "," : "", g);
        out += "],\"lights\":[";
        // l % 50 gives each of the 50 groups above ten lights and never names a group that was not
        // written.
        for (int l = 0; l < 500; ++l)
            out += fmt::format("{}{{\"on\":\"N{}\",\"toward\":{},\"dist\":4.0,\"group\":{},\"pos\":{},\"facing\":{}}}",
                               l ? "," : "", l * 7 + 1, l * 7, l % 50, point(l, 3, l), point(0, 0, 1));
        out += "],\"signs\":[";
        // Kind and prefix alternate together: odd signs are TLParkYasak with an N name, even ones
        // TLHastahane with a C name. Textures cycle from T1 to T40.
        for (int s = 0; s < 1000; ++s)
            out += fmt::format("{}{{\"kind\":\"{}\",\"on\":\"{}{}\",\"toward\":{},\"dist\":6.5,\"tex\":\"T{}\","
                               "\"pos\":{},\"facing\":{}}}",
                               s ? "," : "", s % 2 ? "TLParkYasak" : "TLHastahane", s % 2 ? 'N' : 'C', s * 3 + 1,
                               s * 3, s % 40 + 1, point(s, 2, -s), point(1, 0, 0));
        out += "],\"crossings\":[";
        // The step of 10 picks the walkways marked as crossings above: c = 3 gives road 30 and
        // walk 30, the walkway's position in its array, while its id is nodes + 30.
        for (int c = 0; c < 500; ++c)
            out += fmt::format("{}{{\"on_road\":{},\"toward\":{},\"walk\":{},\"dist\":3.0}}", c ? "," : "", c * 10,
                               c * 10 + 1, c * 10);
        out += "],\"meshes\":[";
        // Only every fifth mesh has the relative_to key, so the loader meets objects with and
        // without it.
        for (int k = 0; k < 2000; ++k)
            out += fmt::format("{}{{\"file\":\"ev{:04}.3ds\",\"cls\":\"TGLFreeForm\",\"origin\":{},\"x_axis\":{},"
                               "\"y_axis\":{},\"z_axis\":{}{}}}",
                               k ? "," : "", k, point(k * 1.5, 0, k * 0.5), point(1, 0, 0), point(0, 1, 0),
                               point(0, 0, 1), k % 5 ? "" : ",\"relative_to\":\"ev0000\"");
        out += "],\"static_boxes\":[";
        for (int b = 0; b < 1000; ++b)
            out += fmt::format("{}{{\"center\":{},\"size\":{},\"facing\":{}}}", b ? "," : "", point(b, 1, b),
                               point(2, 2, 2), point(0, 0, 1));
        out += "],\"car_placement\":[";
        for (int c = 0; c < 16; ++c)
            out += fmt::format("{}{{\"car\":\"car{}\",\"a\":{},\"b\":{},\"dist_from_a\":5.0,\"p5\":0.0}}",
                               c ? "," : "", c, c * 11, c * 11 + 1);
        out += "],\"misc\":[";
        for (int b = 0; b < 100; ++b)
            out += fmt::format("{}{{\"kind\":\"{}\",\"pos\":{},\"facing\":{}}}", b ? "," : "",
                               b % 4 ? "billboard" : "tree", point(b, 0, b), point(0, 0, -1));
        out += "]}";
    }
    out += "]}";
    return out;
}

void BM_LoadMaps(benchmark::State& state) {
    // The process id keeps two runs at the same time from overwriting each other's file.
    const fs::path path = fs::temp_directory_path() / fmt::format("kvr-maps-bench-{}.json", ::getpid());
    const std::string text = generated_maps_json(4, static_cast<int>(state.range(0)));
    {
        // The enclosing block closes the stream before the timed loop, so the loader finds the
        // whole text in the file.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file) {
            state.SkipWithError("cannot write the generated maps.json");
            return;
        }
    }
    std::size_t maps = 0;
    for (auto _ : state) {
        // The time includes freeing the maps, as `loaded` ends with each iteration.
        auto loaded = kvr::load_maps(path);
        maps += loaded.size();
        benchmark::DoNotOptimize(loaded);
    }
    fs::remove(path);
    // The 4 repeats the map count passed to generated_maps_json, so change both together. Without
    // this check, a loader that dropped maps would merely look faster.
    if (maps != 4 * static_cast<std::size_t>(state.iterations())) state.SkipWithError("wrong number of maps loaded");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_LoadMaps)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
