// The 3DS and SMD readers on large generated models (about a million
// triangles each), beside the Open Asset Import Library reading the same
// bytes from memory without post-processing. Also a hostile 3DS object whose
// 65,535 faces all share one position, for the smoothed normals.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <malloc.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "gamedata/smd.h"
#include "gamedata/tds.h"
#include "tools/synthgame/model_writers.h"

namespace {

using namespace kvr;

// Freed memory stays in the process between iterations, for both readers
// alike: the numbers then show the parsing, not the kernel handing out and
// taking back fresh pages for the hundred megabytes of each result.
const bool kSteadyHeap = [] {
    // Blocks below 32 MiB then come from the heap, not from mappings of their own that go back to
    // the kernel when freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Up to 1 GiB of free memory may stay at the top of the heap. As a static initialiser this
    // runs before main, and so before the first benchmark.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

// One object has 177 x 177 = 31,329 vertices and 61,952 faces. Both must stay within 65,535,
// because 3DS stores these counts and the vertex indices in 16 bits; a larger model needs more
// objects, not a much larger grid.
constexpr int kGrid = 177;  // vertices per side of one object's grid
constexpr int kObjects = 17;  // 17 x 2 x 176^2 = 1,053,184 triangles

// The waves tilt neighbouring triangles differently, so their normals vary as they would not on a
// flat grid.
float height(int x, int y) { return 20.0f * std::sin(0.1f * static_cast<float>(x)) * std::cos(0.13f * static_cast<float>(y)); }

// Made on the first call and then kept, so both readers get the same bytes. The benchmarks call
// this before their timed loop, which keeps the generation out of the figures.
const std::vector<std::uint8_t>& big_3ds() {
    static const std::vector<std::uint8_t> bytes = [] {
        synth::TdsModel model;
        model.materials = {{"cim", "cim.jpg", {0.3f, 0.7f, 0.3f}, 0.0f, false},
                           {"yol", "yol.jpg", {0.4f, 0.4f, 0.4f}, 0.0f, false}};
        for (int k = 0; k < kObjects; ++k) {
            synth::TdsObject o;
            o.name = "Zemin" + std::to_string(k);
            for (int y = 0; y < kGrid; ++y) {
                for (int x = 0; x < kGrid; ++x) {
                    // Each object is shifted along x to lie beside the last: object 0 ends at x =
                    // 176 and object 1 begins at 177.
                    o.positions.push_back({static_cast<float>(x + k * kGrid), static_cast<float>(y), height(x, y)});
                    o.uvs.push_back({static_cast<float>(x) / kGrid, static_cast<float>(y) / kGrid});
                }
            }
            for (int y = 0; y + 1 < kGrid; ++y) {
                for (int x = 0; x + 1 < kGrid; ++x) {
                    // In the first cell i = 0, right = 1, up = 177 and diagonal = 178, which gives
                    // the triangles (0, 1, 178) and (0, 178, 177), both wound the same way. The
                    // largest index, 31,328, fits the casts.
                    const auto i = static_cast<std::uint16_t>(y * kGrid + x);
                    const auto right = static_cast<std::uint16_t>(i + 1), up = static_cast<std::uint16_t>(i + kGrid);
                    const auto diagonal = static_cast<std::uint16_t>(i + kGrid + 1);
                    // Stripes 16 cells wide alternate between the two materials, so every object
                    // uses both. The names must match those in model.materials.
                    const std::string material = (x / 16) % 2 == 0 ? "cim" : "yol";
                    o.faces.push_back({i, right, diagonal});
                    o.faces.push_back({i, diagonal, up});
                    // Materials and smoothing run parallel to `faces`, one entry per face, hence
                    // two of each per cell. The shared smoothing value puts all faces of an object
                    // in one group.
                    o.face_materials.push_back(material);
                    o.face_materials.push_back(material);
                    o.smoothing.push_back(1);
                    o.smoothing.push_back(1);
                }
            }
            model.objects.push_back(std::move(o));
        }
        return synth::write_3ds(model);
    }();
    return bytes;
}

// A grid of 2 x (side - 1)^2 triangles, made once per size.
const std::string& big_smd(int per_side) {
    static std::map<int, std::string> made;
    // A new size gets an empty text here, which marks it as not made yet. References into a
    // std::map survive later insertions, so a text already handed out stays valid when another
    // size is made.
    auto& text = made[per_side];
    if (text.empty()) text = [per_side] {
        synth::SmdFile f;
        f.bones = {{0, "kok", -1}, {1, "kol", 0}};
        f.frames = {{SmdBonePose{}, SmdBonePose{{0, 0, 50}, {}}}};
        for (int y = 0; y + 1 < per_side; ++y) {
            for (int x = 0; x + 1 < per_side; ++x) {
                const auto vertex = [&](int vx, int vy) {
                    // Rows above the middle hang on bone 1, the others on bone 0. At 24 per side
                    // the change falls between rows 12 and 13, so the triangles there have corners
                    // on both bones.
                    return synth::SmdVertex{vy > per_side / 2 ? 1 : 0,
                                            {static_cast<float>(vx), static_cast<float>(vy), height(vx, vy)},
                                            {0, 0, 1},
                                            {static_cast<float>(vx) / per_side, static_cast<float>(vy) / per_side}};
                };
                const char* material = (x / 32) % 2 == 0 ? "cim.bmp" : "yol.bmp";
                // SMD has no shared vertex list: each triangle carries its three corners in full,
                // so inner grid points are written several times.
                f.triangles.push_back({material, {vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1)}});
                f.triangles.push_back({material, {vertex(x, y), vertex(x + 1, y + 1), vertex(x, y + 1)}});
            }
        }
        return synth::write_smd(f);
    }();
    return text;
}

// A fan around vertex 0: the 300 rim points are 0.02 radians apart and end at 5.98, short of a
// full circle, so no two coincide.
const std::vector<std::uint8_t>& crowded_3ds() {
    static const std::vector<std::uint8_t> bytes = [] {
        synth::TdsObject o;
        o.name = "Kalabalik";
        o.positions.push_back({0, 0, 0});
        for (int i = 0; i < 300; ++i) {
            const float a = static_cast<float>(i) * 0.02f;
            o.positions.push_back({std::cos(a), std::sin(a), 0.0f});
        }
        for (std::uint32_t f = 0; f < 65535; ++f) {
            // `a` runs from 1 to 299, so a + 1 stays within the rim. After 299 faces the fan
            // starts over with the same triangles.
            const auto a = static_cast<std::uint16_t>(1 + f % 299);
            o.faces.push_back({0, a, static_cast<std::uint16_t>(a + 1)});
            // The faces take turns in four smoothing groups, so at the shared vertex each group
            // still holds about 16,384 faces.
            o.smoothing.push_back(1u << (f % 4));
        }
        synth::TdsModel model;
        model.objects.push_back(std::move(o));
        return synth::write_3ds(model);
    }();
    return bytes;
}

// Call this after the timed loop, when iterations() is final. `triangles` is the count for one
// model, not a sum over the iterations.
void report(benchmark::State& state, std::size_t bytes, std::size_t triangles) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_Load3ds(benchmark::State& state) {
    const auto& data = big_3ds();
    std::size_t triangles = 0;
    for (auto _ : state) {
        const Mesh mesh = load_3ds(data);
        triangles = 0;
        // The loaded objects hold three positions per triangle, not shared vertices. The count
        // shows whether both readers produced the same amount.
        for (const auto& o : mesh.objects) triangles += o.positions.size() / 3;
        benchmark::DoNotOptimize(mesh.objects.data());
    }
    report(state, data.size(), triangles);
}

// The Open Asset Import Library reading the same bytes, without post-processing.
void run_assimp(benchmark::State& state, const void* bytes, std::size_t size, const char* format) {
    std::size_t triangles = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        // Bytes in memory have no file name, so `format` serves as the extension hint for choosing
        // the reader. The importer owns the scene, so freeing it is timed too, as it is for the
        // meshes of the other readers.
        const aiScene* scene = importer.ReadFileFromMemory(bytes, size, 0, format);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            return;
        }
        triangles = 0;
        // The triangles are summed over all meshes, since an Assimp mesh has a single material and
        // one object may become several.
        for (unsigned i = 0; i < scene->mNumMeshes; ++i) triangles += scene->mMeshes[i]->mNumFaces;
        benchmark::DoNotOptimize(scene);
    }
    report(state, size, triangles);
}

void BM_Assimp3ds(benchmark::State& state) {
    const auto& data = big_3ds();
    run_assimp(state, data.data(), data.size(), "3ds");
}

void BM_ParseSmd(benchmark::State& state) {
    const auto& text = big_smd(static_cast<int>(state.range(0)));
    std::size_t triangles = 0;
    for (auto _ : state) {
        const SmdModel model = parse_smd(text);
        triangles = model.mesh.objects.empty() ? 0 : model.mesh.objects[0].positions.size() / 3;
        benchmark::DoNotOptimize(model.mesh.objects.data());
    }
    report(state, text.size(), triangles);
}

void BM_AssimpSmd(benchmark::State& state) {
    const auto& text = big_smd(static_cast<int>(state.range(0)));
    run_assimp(state, text.data(), text.size(), "smd");
}

void BM_Load3dsAllFacesOnOnePosition(benchmark::State& state) {
    const auto& data = crowded_3ds();
    // The temporary mesh is destroyed at the end of the statement, so freeing it is part of the
    // time.
    for (auto _ : state) benchmark::DoNotOptimize(load_3ds(data).objects.data());
    report(state, data.size(), 65535);
}

}  // namespace

BENCHMARK(BM_Load3ds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assimp3ds)->Unit(benchmark::kMillisecond);
// 24 per side makes 2 x 23^2 = 1,058 triangles and 708 makes 999,698. Only the size 24 is also run
// through Assimp, so compare the two readers there.
BENCHMARK(BM_ParseSmd)->Arg(24)->Arg(708)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpSmd)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3dsAllFacesOnOnePosition)->Unit(benchmark::kMillisecond);
