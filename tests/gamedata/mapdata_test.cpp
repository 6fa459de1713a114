/*
 * Checks load_maps by writing JSON to a temporary file, loading it and comparing the MapData, or
 * the text of the exception, with what is expected. Most tests start from small_map, a valid map,
 * and change a field or two through a callback: load_one hands back the loaded map, load_error the
 * message. Many refused values sit just outside small_map's own counts and ids, so an edit to that
 * map can change what those tests prove. road_between is also tried on roads filled in by hand,
 * and the last test loads the map file in the source tree.
 */
#include "gamedata/mapdata.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace kvr {
namespace {

using json = nlohmann::json;
using test::TempDir;

json point(float x, float y, float z) { return json::array({x, y, z}); }

// A small complete map: eight nodes in a chain, roads 0-1 (id 0) and 1-2
// (id 3), a walkway 0-1 (id 1), one light group, one of every other record.
json small_map() {
    json nodes = json::array();
    for (int i = 0; i < 8; ++i) {
        // In numbers, node 0 gets nb {-1, 1, -1, -1}, node 3 gets {2, 4, -1, -1} and node 7 gets
        // {6, -1, -1, -1}, where -1 fills a slot without a neighbour. The id repeats the position
        // because the loader refuses ids that are out of sequence.
        nodes.push_back({{"x", i * 10.0}, {"y", 0.5}, {"z", -i * 1.0},
                         {"nb", {i > 0 ? i - 1 : -1, i < 7 ? i + 1 : -1, -1, -1}}, {"id", i}});
    }
    // nlohmann turns a brace list into an object when each element is a pair that starts with a
    // string, and into an array otherwise. A record is therefore one level of braces around its
    // pairs, and a list of records takes one level more, even for a single record. The records
    // depend on each other: the sign's C3 is the connection id of the second road, the crossing
    // uses road 1 and walkway 0, and the light uses group 0.
    return {
        {"index", 1},
        {"name", "Küçükköy"},
        {"sehir_dir", "Bolumler\\Sehir01"},
        {"loading_image", "maps\\sehir01C.jpg"},
        {"time_key", "Ayarlar-Zaman-Sehir1"},
        {"time_default_s", 300},
        {"speed_limit_kmh", 40.5},
        {"nodes", nodes},
        {"roads",
         {{{"a", 0}, {"b", 1}, {"width", 8}, {"len", 10}, {"a_to_b", true}, {"b_to_a", false}, {"id", 0}},
          {{"a", 1}, {"b", 2}, {"width", 6}, {"len", 12}, {"a_to_b", false}, {"b_to_a", true}, {"id", 3}}}},
        {"sidewalks",
         {{{"a", 0}, {"b", 1}, {"width", 2}, {"len", 10}, {"crossing", true}, {"road", 0}, {"id", 1}}}},
        {"light_groups", {{{"phases", {"100:30000", "110:2000", "001:25000"}}, {"group", 0}}}},
        {"lights",
         {{{"on", "N1"}, {"toward", 0}, {"dist", 5}, {"group", 0}, {"pos", point(1, 2, 3)}, {"facing", point(0, 0, 1)}}}},
        {"signs",
         {{{"kind", "TLHastahane"}, {"on", "C3"}, {"toward", 2}, {"dist", 4}, {"tex", "T12"},
           {"pos", point(4, 5, 6)}, {"facing", point(1, 0, 0)}}}},
        {"crossings", {{{"on_road", 1}, {"toward", 2}, {"walk", 0}, {"dist", 3.5}}}},
        {"meshes",
         {{{"file", "ev01.3ds"}, {"cls", "TGLFreeForm"}, {"origin", point(7, 8, 9)}, {"x_axis", point(1, 0, 0)},
           {"y_axis", point(0, 1, 0)}, {"z_axis", point(0, 0, 1)}}}},
        {"static_boxes",
         {{{"center", point(1, 1, 1)}, {"size", point(2, 3, 4)}, {"facing", point(0, 0, 1)}}, {{"size", nullptr}}}},
        {"car_placement", {{{"car", "car0"}, {"a", 0}, {"b", 1}, {"dist_from_a", 2.5}, {"p5", 30}}}},
        {"misc",
         {{{"kind", "billboard"}, {"pos", point(5, 0, 5)}, {"facing", point(0, 0, -1)}},
          {{"kind", "Billboard"}},
          {{"kind", 3}},
          {{"kind", nullptr}},
          {{"kind", "tree"}, {"pos", "not read"}}}},
        {"unknown_key", "ignored"},
    };
}

// json::array keeps the single map inside a list. The version is not needed for loading, as other
// tests leave it out and still succeed.
json root_of(json map) { return {{"maps", json::array({std::move(map)})}, {"version", 2}}; }

// The file has to be called maps.json because the expected messages begin with that name. The
// directory object lives until load_maps has returned, so the file is still there while it is
// read.
std::vector<MapData> load_json(const json& root) {
    TempDir dir;
    return load_maps(dir.write("maps.json", root.dump()));
}

// The size check is an EXPECT because an ASSERT returns without a value and does not compile in a
// function that returns one. With an empty result, at(0) throws, so the test still fails rather
// than reading past the end.
MapData load_one(const std::function<void(json&)>& change) {
    json map = small_map();
    change(map);
    auto maps = load_json(root_of(map));
    EXPECT_EQ(maps.size(), 1u);
    return std::move(maps.at(0));
}

// The base class std::exception is used because the cases mix the loader's own errors with those
// of nlohmann and std::stoi.
std::string error_of(const std::function<void()>& f) { return test::error_of<std::exception>(f); }

// The change is made outside error_of, so that an exception from a mistaken change fails the test
// instead of being taken for the loader's message.
std::string load_error(const std::function<void(json&)>& change) {
    json map = small_map();
    change(map);
    const json root = root_of(map);
    return error_of([&] { load_json(root); });
}

// The map also carries "unknown_key", so a successful load shows that keys the loader does not
// know are no obstacle.
TEST(LoadMaps, ReadsEveryFieldOfASmallMap) {
    const MapData m = load_one([](json&) {});
    EXPECT_EQ(m.index, 1);
    EXPECT_EQ(m.name, "Küçükköy");
    EXPECT_EQ(m.sehir_dir, "Bolumler\\Sehir01");
    EXPECT_EQ(m.loading_image, "maps\\sehir01C.jpg");
    EXPECT_EQ(m.time_key, "Ayarlar-Zaman-Sehir1");
    EXPECT_EQ(m.time_default_s, 300);
    EXPECT_FLOAT_EQ(m.speed_limit_kmh, 40.5f);

    // The sizes are checked with ASSERT because it leaves the test on failure, before the lines
    // below can index past the end.
    ASSERT_EQ(m.nodes.size(), 8u);
    EXPECT_FLOAT_EQ(m.nodes[3].x, 30.0f);
    EXPECT_FLOAT_EQ(m.nodes[3].y, 0.5f);
    EXPECT_FLOAT_EQ(m.nodes[3].z, -3.0f);
    // The parentheses are needed: the preprocessor would otherwise split the macro's arguments at
    // the commas inside the braces.
    EXPECT_EQ(m.nodes[3].nb, (std::array<int, 4>{2, 4, -1, -1}));

    ASSERT_EQ(m.roads.size(), 2u);
    EXPECT_EQ(m.roads[1].a, 1);
    EXPECT_EQ(m.roads[1].b, 2);
    EXPECT_FLOAT_EQ(m.roads[1].width, 6.0f);
    EXPECT_FLOAT_EQ(m.roads[1].len, 12.0f);
    EXPECT_FALSE(m.roads[1].a_to_b);
    EXPECT_TRUE(m.roads[1].b_to_a);

    ASSERT_EQ(m.sidewalks.size(), 1u);
    EXPECT_TRUE(m.sidewalks[0].crossing);
    EXPECT_EQ(m.sidewalks[0].road, 0);
    EXPECT_FLOAT_EQ(m.sidewalks[0].width, 2.0f);

    ASSERT_EQ(m.light_groups.size(), 1u);
    ASSERT_EQ(m.light_groups[0].size(), 3u);
    // The second phase is "110:2000": the three digits stand for red, yellow and green in that
    // order, and the number after the colon is the duration.
    EXPECT_TRUE(m.light_groups[0][1].red);
    EXPECT_TRUE(m.light_groups[0][1].yellow);
    EXPECT_FALSE(m.light_groups[0][1].green);
    EXPECT_EQ(m.light_groups[0][1].duration, 2000);

    ASSERT_EQ(m.lights.size(), 1u);
    EXPECT_EQ(m.lights[0].on, 1);
    EXPECT_EQ(m.lights[0].toward, 0);
    EXPECT_EQ(m.lights[0].group, 0);
    EXPECT_EQ(m.lights[0].pos, glm::vec3(1, 2, 3));
    EXPECT_EQ(m.lights[0].facing, glm::vec3(0, 0, 1));

    ASSERT_EQ(m.signs.size(), 1u);
    EXPECT_EQ(m.signs[0].kind, "TLHastahane");
    EXPECT_TRUE(m.signs[0].via_connection);
    // The number of a C reference stays a connection id. Id 3 belongs to the road at index 1, and
    // it is the 3 that is stored.
    EXPECT_EQ(m.signs[0].on, 3);
    EXPECT_EQ(m.signs[0].toward, 2);
    EXPECT_FLOAT_EQ(m.signs[0].dist, 4.0f);
    EXPECT_EQ(m.signs[0].tex, 12);
    EXPECT_EQ(m.signs[0].pos, glm::vec3(4, 5, 6));

    ASSERT_EQ(m.crossings.size(), 1u);
    EXPECT_EQ(m.crossings[0].on_road, 1);
    EXPECT_EQ(m.crossings[0].toward, 2);
    EXPECT_EQ(m.crossings[0].walk, 0);
    EXPECT_FLOAT_EQ(m.crossings[0].dist, 3.5f);

    ASSERT_EQ(m.meshes.size(), 1u);
    EXPECT_EQ(m.meshes[0].file, "ev01.3ds");
    EXPECT_EQ(m.meshes[0].cls, "TGLFreeForm");
    EXPECT_EQ(m.meshes[0].origin, glm::vec3(7, 8, 9));
    EXPECT_EQ(m.meshes[0].y_axis, glm::vec3(0, 1, 0));
    // The flag tells whether the key is present. It is absent here; a later test gets true even
    // from a stored false or null.
    EXPECT_FALSE(m.meshes[0].relative_to);

    ASSERT_EQ(m.static_boxes.size(), 1u);  // the box with a null size is skipped
    EXPECT_EQ(m.static_boxes[0].size, glm::vec3(2, 3, 4));

    ASSERT_EQ(m.car_placement.size(), 1u);
    // The number starts at the fourth character of the text, so "car0" gives 0.
    EXPECT_EQ(m.car_placement[0].car, 0);
    EXPECT_FLOAT_EQ(m.car_placement[0].dist_from_a, 2.5f);
    // The start speed is read from the key "p5".
    EXPECT_FLOAT_EQ(m.car_placement[0].start_kmh, 30.0f);

    // The kinds 3 and null are passed over without a type error, and the text in the tree entry's
    // "pos" does no harm because that entry is not converted.
    ASSERT_EQ(m.billboards.size(), 1u);  // only the exact "billboard" kind
    EXPECT_EQ(m.billboards[0].pos, glm::vec3(5, 0, 5));
    EXPECT_EQ(m.billboards[0].facing, glm::vec3(0, 0, -1));
}

TEST(LoadMaps, KeepsFileOrderAndAcceptsEmptyMapsAndLists) {
    EXPECT_TRUE(load_json({{"maps", json::array()}}).empty());
    EXPECT_TRUE(load_json({{"maps", nullptr}}).empty());

    json bare = small_map();
    // Null counts as an empty list. The roads get an empty array instead, so one map covers both
    // spellings. The keys themselves stay in place, since a missing key is a different matter from
    // an empty list.
    for (const char* key : {"nodes", "roads", "sidewalks", "light_groups", "lights", "signs", "crossings", "meshes",
                            "static_boxes", "car_placement", "misc"})
        bare[key] = std::string(key) == "roads" ? json::array() : json(nullptr);
    json second = small_map();
    second["index"] = 2;
    // Both elements are objects rather than string-led pairs, so the braces make a list of two
    // maps. The first being empty shows that nothing carries over from one map to the next.
    const auto maps = load_json({{"maps", {bare, second}}});
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].index, 1);
    EXPECT_TRUE(maps[0].nodes.empty());
    EXPECT_TRUE(maps[0].roads.empty());
    // Without roads and walkways there is no largest id, and the tables have no entries at all,
    // not even one for id 0.
    EXPECT_TRUE(maps[0].conn_kind.empty());
    EXPECT_TRUE(maps[0].conn_index.empty());
    EXPECT_TRUE(maps[0].billboards.empty());
    EXPECT_EQ(maps[0].road_between(0, 1), -1);
    EXPECT_EQ(maps[1].index, 2);
    EXPECT_EQ(maps[1].nodes.size(), 8u);
}

TEST(LoadMaps, ReportsEachOfItsErrors) {
    // Each case breaks one rule, and the whole message is compared. With eight nodes, 8 is the
    // first index past the end. A phase needs its colon at position 3 and something after it:
    // "100:" ends too early, while "10:50" and "1000:5" have the colon at positions 2 and 4. A
    // reference needs a capital N or C and at least one more character.
    const struct {
        const char* name;
        std::function<void(json&)> change;
        std::string expected;
    } cases[] = {
        {"node id skips", [](json& m) { m["nodes"][1]["id"] = 2; }, "maps.json: node ids not sequential"},
        {"node id negative", [](json& m) { m["nodes"][0]["id"] = -1; }, "maps.json: node ids not sequential"},
        {"road end past the nodes", [](json& m) { m["roads"][0]["a"] = 8; }, "maps.json: node index out of range"},
        {"road end -1", [](json& m) { m["roads"][0]["b"] = -1; }, "maps.json: node index out of range"},
        {"walkway end past the nodes", [](json& m) { m["sidewalks"][0]["b"] = 8; },
         "maps.json: node index out of range"},
        {"road id -1", [](json& m) { m["roads"][1]["id"] = -1; }, "maps.json: negative connection id"},
        {"walkway id -1", [](json& m) { m["sidewalks"][0]["id"] = -1; }, "maps.json: negative connection id"},
        {"phase of four characters", [](json& m) { m["light_groups"][0]["phases"][0] = "100:"; },
         "maps.json: bad light phase 100:"},
        {"phase with ':' misplaced", [](json& m) { m["light_groups"][0]["phases"][1] = "10:50"; },
         "maps.json: bad light phase 10:50"},
        {"phase with four lamps", [](json& m) { m["light_groups"][0]["phases"][2] = "1000:5"; },
         "maps.json: bad light phase 1000:5"},
        {"groups 0, 1, 1",
         [](json& m) {
             // The group numbers become 0, 1, 1. The repeated 1 is refused although the numbers
             // never go down.
             m["light_groups"].push_back({{"phases", {"001:1"}}, {"group", 1}});
             m["light_groups"].push_back({{"phases", {"001:1"}}, {"group", 1}});
         },
         "maps.json: light groups out of order"},
        {"reference of one letter", [](json& m) { m["lights"][0]["on"] = "N"; }, "maps.json: bad reference N"},
        {"reference with another letter", [](json& m) { m["signs"][0]["on"] = "X5"; },
         "maps.json: bad reference X5"},
        {"empty reference", [](json& m) { m["signs"][0]["on"] = ""; }, "maps.json: bad reference "},
        {"lower-case reference", [](json& m) { m["signs"][0]["on"] = "n5"; }, "maps.json: bad reference n5"},
    };
    for (const auto& c : cases) EXPECT_EQ(load_error(c.change), c.expected) << c.name;
}

// Errors of nlohmann and std::stoi reach the caller unchanged, without the "maps.json: " prefix.
// The expected texts therefore depend on those libraries: a bare "stoi" is the wording of
// libstdc++, and building nlohmann with JSON_DIAGNOSTICS would add a path to its messages.
TEST(LoadMaps, PassesOnTheErrorsOfTheLayersBeneath) {
    const struct {
        const char* name;
        std::function<void(json&)> change;
        std::string expected;
    } cases[] = {
        {"missing walkway road", [](json& m) { m["sidewalks"][0].erase("road"); },
         "[json.exception.out_of_range.403] key 'road' not found"},
        {"missing map key", [](json& m) { m.erase("time_key"); },
         "[json.exception.out_of_range.403] key 'time_key' not found"},
        {"box without size", [](json& m) { m["static_boxes"][1].erase("size"); },
         "[json.exception.out_of_range.403] key 'size' not found"},
        {"billboard without pos", [](json& m) { m["misc"][0].erase("pos"); },
         "[json.exception.out_of_range.403] key 'pos' not found"},
        {"misc entry without kind", [](json& m) { m["misc"][1].erase("kind"); },
         "[json.exception.out_of_range.403] key 'kind' not found"},
        {"the first missing key in reading order",
         [](json& m) {
             // Both keys are removed but the message names only "len", which pins that it is read
             // before "id".
             m["roads"][0].erase("len");
             m["roads"][0].erase("id");
         },
         "[json.exception.out_of_range.403] key 'len' not found"},
        {"short point", [](json& m) { m["lights"][0]["pos"] = {1, 2}; },
         "[json.exception.out_of_range.401] array index 2 is out of range"},
        {"nb of three", [](json& m) { m["nodes"][2]["nb"] = {1, 3, -1}; },
         "[json.exception.out_of_range.401] array index 3 is out of range"},
        {"point with a text", [](json& m) { m["meshes"][0]["origin"] = {1, "a", 3}; },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"integer given a text", [](json& m) { m["index"] = "1"; },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"integer given null", [](json& m) { m["crossings"][0]["walk"] = nullptr; },
         "[json.exception.type_error.302] type must be number, but is null"},
        {"flag given a number", [](json& m) { m["roads"][0]["a_to_b"] = 1; },
         "[json.exception.type_error.302] type must be boolean, but is number"},
        {"text given a number", [](json& m) { m["name"] = 5; },
         "[json.exception.type_error.302] type must be string, but is number"},
        {"list element that is a number", [](json& m) { m["roads"][0] = 7; },
         "[json.exception.type_error.304] cannot use at() with number"},
        {"point that is a number", [](json& m) { m["signs"][0]["facing"] = 1; },
         "[json.exception.type_error.304] cannot use at() with number"},
        {"phase digits missing", [](json& m) { m["light_groups"][0]["phases"][0] = "100:x"; }, "stoi"},
        {"reference digits missing", [](json& m) { m["lights"][0]["on"] = "Nx"; }, "stoi"},
        {"reference beyond 32 bits", [](json& m) { m["lights"][0]["on"] = "N99999999999"; }, "stoi"},
        {"tex digits missing", [](json& m) { m["signs"][0]["tex"] = "Tx"; }, "stoi"},
        {"car of three characters", [](json& m) { m["car_placement"][0]["car"] = "car"; }, "stoi"},
    };
    for (const auto& c : cases) EXPECT_EQ(load_error(c.change), c.expected) << c.name;

    // "ca" has no fourth character to start from.
    json map = small_map();
    map["car_placement"][0]["car"] = "ca";
    const json root = root_of(map);
    // In "car" position 3 is the end of the text, and the empty rest fails in stoi. In "ca" that
    // position lies past the end, so std::out_of_range is thrown earlier. Only its type is
    // checked, because the wording is up to the standard library.
    EXPECT_THROW(load_json(root), std::out_of_range);
}

TEST(LoadMaps, ReportsFilesThatAreNotStrictJson) {
    TempDir dir;
    const auto missing = dir.path() / "maps.json";
    // A file that cannot be opened is reported with its full path, unlike the content errors,
    // which give just the file name.
    EXPECT_EQ(error_of([&] { load_maps(missing); }), "cannot open " + missing.string());
    // Only the start of each message is compared, as the rest of a parse error describes the
    // position and the token. The last two texts are valid JSON with the wrong shape, and so fail
    // in the lookup of "maps" rather than in the parser.
    const struct {
        const char* name;
        std::string text;
        std::string expected_prefix;
    } cases[] = {
        {"truncated", "{\"maps\": [", "[json.exception.parse_error.101]"},
        {"comment", "// maps\n{\"maps\": []}", "[json.exception.parse_error.101]"},
        {"trailing comma", "{\"maps\": [],}", "[json.exception.parse_error.101]"},
        {"root is a list", "[]", "[json.exception.type_error.304] cannot use at() with array"},
        {"no maps key", "{\"map\": []}", "[json.exception.out_of_range.403] key 'maps' not found"},
    };
    for (const auto& c : cases) {
        const auto path = dir.write(std::string(c.name) + ".json", c.text);
        // rfind with start position 0 can match only at the very beginning, so a result of 0 means
        // that the message starts with the prefix. Otherwise the result is npos.
        EXPECT_EQ(error_of([&] { load_maps(path); }).rfind(c.expected_prefix, 0), 0u)
            << c.name << ": " << error_of([&] { load_maps(path); });
    }
}

TEST(LoadMaps, RefusesNumbersThatDoNotFitTheirField) {
    // A plain conversion would hide these values: 4294967296 is 2 to the power of 32 and would
    // wrap to 0 in 32 bits, which is a valid node. The cases cover the three ways nlohmann stores
    // a number (unsigned, signed and real), and the message shows the value as JSON writes it,
    // hence "10000000000.0" for 1e10. Objects are refused in place of lists because nlohmann
    // iterates over an object's values just as it does over an array's elements, which would let
    // them pass as a list.
    const struct {
        const char* name;
        std::function<void(json&)> change;
        std::string expected;
    } cases[] = {
        {"unsigned past 32 bits", [](json& m) { m["roads"][0]["a"] = 4294967296ull; },
         "maps.json: \"a\" value 4294967296 is outside the 32-bit integer range"},
        {"just past INT_MAX", [](json& m) { m["index"] = 2147483648ll; },
         "maps.json: \"index\" value 2147483648 is outside the 32-bit integer range"},
        {"just below INT_MIN", [](json& m) { m["time_default_s"] = -2147483649ll; },
         "maps.json: \"time_default_s\" value -2147483649 is outside the 32-bit integer range"},
        {"real too large for an integer", [](json& m) { m["nodes"][0]["id"] = 1e10; },
         "maps.json: \"id\" value 10000000000.0 is outside the 32-bit integer range"},
        {"huge real in nb", [](json& m) { m["nodes"][0]["nb"][1] = -1e300; },
         "maps.json: \"nb\" value -1e+300 is outside the 32-bit integer range"},
        {"real too large for a float", [](json& m) { m["nodes"][0]["x"] = 1e300; },
         "maps.json: \"x\" value 1e+300 is outside the float range"},
        {"connection id too large", [](json& m) { m["roads"][0]["id"] = kMaxConnectionId + 1; },
         "maps.json: connection id 1000001 too large (at most 1000000)"},
        {"list given as an object", [](json& m) { m["roads"] = {{"r0", m["roads"][0]}}; },
         "maps.json: \"roads\" must be a list, not an object"},
        {"phases given as an object", [](json& m) { m["light_groups"][0]["phases"] = {{"p", "100:5"}}; },
         "maps.json: \"phases\" must be a list, not an object"},
    };
    for (const auto& c : cases) EXPECT_EQ(load_error(c.change), c.expected) << c.name;

    // The inner braces hold one pair that starts with a string, so they become the object {"m":
    // ...} where a list of maps belongs.
    EXPECT_EQ(error_of([] { load_json({{"maps", {{"m", small_map()}}}}); }),
              "maps.json: \"maps\" must be a list, not an object");

    // The limits themselves are accepted.
    const MapData edge = load_one([](json& m) {
        m["index"] = 2147483647;
        m["time_default_s"] = -2147483648ll;
        m["roads"][0]["id"] = kMaxConnectionId;
        // This is just under the largest float, about 3.4e38.
        m["speed_limit_kmh"] = 3.0e38;
    });
    EXPECT_EQ(edge.index, 2147483647);
    // INT_MIN is built by subtraction because 2147483648 does not fit an int, and the minus sign
    // is applied only after the literal has its type.
    EXPECT_EQ(edge.time_default_s, -2147483647 - 1);
    // The table is indexed by id, so the id 1000000 needs 1000001 entries. The last one is 0, the
    // mark of a road, because the id was given to the first road.
    EXPECT_EQ(edge.conn_kind.size(), static_cast<std::size_t>(kMaxConnectionId) + 1);
    EXPECT_EQ(edge.conn_kind.back(), 0);
}

TEST(LoadMaps, BoundsTheConnectionTablesOfAllMapsTogether) {
    // Each map's table holds one entry more than its largest id.
    const auto load_with_ids = [](const std::vector<int>& largest_ids) {
        json root = {{"maps", json::array()}};
        for (const int id : largest_ids) {
            json map = small_map();
            // The roads keep the ids 0 and 3, so the walkway's id is the largest and alone sets
            // the size of the table.
            map["sidewalks"][0]["id"] = id;
            root["maps"].push_back(map);
        }
        return load_json(root);
    };
    const int at_most = kMaxConnectionId;
    // With a bound of 4000000 this is 999999, a table of 1000000 entries, and four of them make
    // exactly 4000000. The division has to come out even for the next cases to sit right at the
    // edge.
    const int exact = static_cast<int>(kMaxConnectionEntries / 4) - 1;  // four maps fill the bound exactly
    // At the largest id a table has 1000001 entries. Three maps need 3000003 and are accepted,
    // while four need 4000004 and are refused, although each map alone keeps to the limit for a
    // single id. The bound is thus on the sum over the file, which stops a long list of maps from
    // asking for huge tables.
    const struct {
        const char* name;
        std::vector<int> ids;
        bool accepted;
    } cases[] = {
        {"three maps at the largest id", {at_most, at_most, at_most}, true},
        {"four maps filling the bound", {exact, exact, exact, exact}, true},
        {"one entry past the bound", {exact, exact, exact, exact + 1}, false},
        {"four maps at the largest id", {at_most, at_most, at_most, at_most}, false},
        {"many maps at the largest id", std::vector<int>(400, at_most), false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            const auto maps = load_with_ids(c.ids);
            ASSERT_EQ(maps.size(), c.ids.size()) << c.name;
            // The last map is the one that reaches the bound, so its table is checked for its full
            // size.
            EXPECT_EQ(maps.back().conn_kind.size(), static_cast<std::size_t>(c.ids.back()) + 1) << c.name;
        } else {
            EXPECT_EQ(error_of([&] { load_with_ids(c.ids); }),
                      "maps.json: the connection ids of all maps need more than 4000000 table entries together")
                << c.name;
        }
    }
}

TEST(LoadMaps, RefusesValuesThatNameNothing) {
    // small_map has 8 nodes, 2 roads, 1 walkway, 1 light group and a connection table of 4
    // entries, so 8, 2, 1, 1 and 4 are the first numbers that name nothing. In nb and in a
    // walkway's road -1 means none, which is why those cases use -2, while lights, signs and
    // placements refuse -1 as well. The ids in use are 0, 1 and 3: C4 lies past the table, but C2
    // falls into a gap inside it and gets a message of its own.
    const struct {
        const char* name;
        std::function<void(json&)> change;
        std::string expected;
    } cases[] = {
        {"neighbour past the nodes", [](json& m) { m["nodes"][7]["nb"][3] = 8; },
         "maps.json: node 7 neighbour 8 out of range"},
        {"neighbour -2", [](json& m) { m["nodes"][0]["nb"][2] = -2; }, "maps.json: node 0 neighbour -2 out of range"},
        {"walkway road past the roads", [](json& m) { m["sidewalks"][0]["road"] = 2; },
         "maps.json: walkway 0 road 2 out of range"},
        {"walkway road -2", [](json& m) { m["sidewalks"][0]["road"] = -2; },
         "maps.json: walkway 0 road -2 out of range"},
        {"light at a missing node", [](json& m) { m["lights"][0]["on"] = "N8"; },
         "maps.json: light 0 node 8 out of range"},
        {"light 'on' with C names a node too", [](json& m) { m["lights"][0]["on"] = "C9"; },
         "maps.json: light 0 node 9 out of range"},
        {"light toward a missing node", [](json& m) { m["lights"][0]["toward"] = -1; },
         "maps.json: light 0 node -1 out of range"},
        {"light of a missing group", [](json& m) { m["lights"][0]["group"] = 1; },
         "maps.json: light 0 group 1 out of range"},
        {"sign at a missing node", [](json& m) { m["signs"][0]["on"] = "N-1"; },
         "maps.json: sign 0 node -1 out of range"},
        {"sign on a connection past the table", [](json& m) { m["signs"][0]["on"] = "C4"; },
         "maps.json: sign 0 connection 4 out of range"},
        {"sign on an unused connection", [](json& m) { m["signs"][0]["on"] = "C2"; },
         "maps.json: sign 0 connection 2 is not used"},
        {"sign toward a missing node", [](json& m) { m["signs"][0]["toward"] = 8; },
         "maps.json: sign 0 node 8 out of range"},
        {"crossing on a missing road", [](json& m) { m["crossings"][0]["on_road"] = 2; },
         "maps.json: crossing 0 road 2 out of range"},
        {"crossing toward a missing node", [](json& m) { m["crossings"][0]["toward"] = 8; },
         "maps.json: crossing 0 node 8 out of range"},
        {"crossing of a missing walkway", [](json& m) { m["crossings"][0]["walk"] = 1; },
         "maps.json: crossing 0 walkway 1 out of range"},
        {"placement from a missing node", [](json& m) { m["car_placement"][0]["a"] = 8; },
         "maps.json: placement 0 node 8 out of range"},
        {"placement to node -1", [](json& m) { m["car_placement"][0]["b"] = -1; },
         "maps.json: placement 0 node -1 out of range"},
    };
    for (const auto& c : cases) EXPECT_EQ(load_error(c.change), c.expected) << c.name;
}

TEST(LoadMaps, ReadsPhaseTexts) {
    // A lamp is off for the character '0' and on for the others tried here, so "abc" lights all
    // three. The duration follows the rules of stoi: leading spaces are skipped, a sign is
    // accepted and reading stops at the first character that is no digit. So " 2000" gives 2000
    // and "+7x" gives 7.
    const struct {
        const char* text;
        bool red, yellow, green;
        int duration;
    } cases[] = {
        {"100:500", true, false, false, 500},  {"abc:1", true, true, true, 1},
        {"001:25000", false, false, true, 25000}, {"110: 2000", true, true, false, 2000},
        {"000:+7x", false, false, false, 7},
    };
    for (const auto& c : cases) {
        // The braces make a list of one text, which replaces the three phases of small_map.
        const MapData m = load_one([&](json& map) { map["light_groups"][0]["phases"] = {c.text}; });
        ASSERT_EQ(m.light_groups[0].size(), 1u) << c.text;
        const MapLightPhase& p = m.light_groups[0][0];
        EXPECT_EQ(p.red, c.red) << c.text;
        EXPECT_EQ(p.yellow, c.yellow) << c.text;
        EXPECT_EQ(p.green, c.green) << c.text;
        EXPECT_EQ(p.duration, c.duration) << c.text;
    }
}

TEST(LoadMaps, ReadsReferencesAndNumbersInTexts) {
    // The letter decides between node and connection, and the rest is read by the rules of stoi,
    // so "N5x" gives 5 and "N 6" gives 6. The C cases keep to the ids 0, 1 and 3 because an unused
    // id would be refused.
    const struct {
        const char* text;
        int on;
        bool via_connection;
    } signs[] = {{"N5", 5, false}, {"C3", 3, true}, {"N5x", 5, false}, {"N 6", 6, false}, {"C0", 0, true},
                 {"C1", 1, true}};
    for (const auto& c : signs) {
        const MapData m = load_one([&](json& map) { map["signs"][0]["on"] = c.text; });
        EXPECT_EQ(m.signs[0].on, c.on) << c.text;
        EXPECT_EQ(m.signs[0].via_connection, c.via_connection) << c.text;
    }
    // A light keeps the number whichever letter the reference has.
    EXPECT_EQ(load_one([](json& m) { m["lights"][0]["on"] = "C7"; }).lights[0].on, 7);
    EXPECT_EQ(load_one([](json& m) { m["lights"][0]["on"] = "N7"; }).lights[0].on, 7);

    // The first character is dropped whatever it is, and the rest is read as a number. When
    // nothing is left the result is 0, not an error, unlike "Tx", where a rest without digits
    // fails.
    const struct {
        const char* text;
        int tex;
    } texs[] = {{"", 0}, {"T", 0}, {"T12", 12}, {"x12", 12}, {"L7b", 7}};
    for (const auto& c : texs)
        EXPECT_EQ(load_one([&](json& m) { m["signs"][0]["tex"] = c.text; }).signs[0].tex, c.tex) << c.text;

    // The first three characters are skipped without being compared with "car", so "abc12" gives
    // 12. The number is not held to a range either: "car-1" gives -1.
    const struct {
        const char* text;
        int car;
    } cars[] = {{"car7", 7}, {"abc12", 12}, {"car15", 15}, {"car-1", -1}};
    for (const auto& c : cars)
        EXPECT_EQ(load_one([&](json& m) { m["car_placement"][0]["car"] = c.text; }).car_placement[0].car, c.car)
            << c.text;
}

TEST(LoadMaps, ConvertsNumbersFlagsAndPointsByKind) {
    // Reals are cut toward zero, so 2.9 becomes 2 and -2.9 becomes -2. Flags count as 1 and 0
    // where a number is expected, even inside a point, although a number is not accepted as a
    // flag. A fourth coordinate is ignored, while a missing third one is an error.
    const MapData m = load_one([](json& map) {
        map["lights"][0]["toward"] = 2.9;
        map["time_default_s"] = -2.9;
        map["index"] = true;
        map["roads"][0]["width"] = false;
        map["lights"][0]["pos"] = {1, 2, 3, 4};
        map["lights"][0]["facing"] = {true, 0, 0};
        map["meshes"][0]["relative_to"] = false;
        // The copy is made after the first mesh got its false, and then its own value becomes
        // null. Both meshes thus have the key with a value that looks unset, and both must read as
        // true.
        map["meshes"].push_back(map["meshes"][0]);
        map["meshes"][1]["relative_to"] = nullptr;
        // Null and -1 both end up as -1, a walkway without a road. Leaving the key out is an error
        // instead.
        map["sidewalks"][0]["road"] = nullptr;
    });
    EXPECT_EQ(m.lights[0].toward, 2);
    EXPECT_EQ(m.time_default_s, -2);
    EXPECT_EQ(m.index, 1);
    EXPECT_FLOAT_EQ(m.roads[0].width, 0.0f);
    EXPECT_EQ(m.lights[0].pos, glm::vec3(1, 2, 3));
    EXPECT_EQ(m.lights[0].facing, glm::vec3(1, 0, 0));
    EXPECT_TRUE(m.meshes[0].relative_to);
    EXPECT_TRUE(m.meshes[1].relative_to);
    EXPECT_EQ(m.sidewalks[0].road, -1);
    EXPECT_EQ(load_one([](json& map) { map["sidewalks"][0]["road"] = -1; }).sidewalks[0].road, -1);
}

TEST(LoadMaps, BuildsTheConnectionIdTables) {
    auto road = [](int a, int b, int id) {
        return json{{"a", a}, {"b", b}, {"width", 8}, {"len", 10}, {"a_to_b", true}, {"b_to_a", true}, {"id", id}};
    };
    auto walk = [](int a, int b, int id) {
        return json{{"a", a}, {"b", b}, {"width", 2}, {"len", 10}, {"crossing", false}, {"road", nullptr}, {"id", id}};
    };
    // In both tables the position is the connection id: kind holds 0 for a road, 1 for a walkway
    // and -1 for an unused id, and index holds the place in the matching list. In the first case
    // id 3 is the second road, so kind[3] is 0 and index[3] is 1, and the gap at id 2 is -1 in
    // both. Walkways are entered after roads: in the second case id 1 first means road 1 and is
    // then overwritten with walkway 0.
    const struct {
        const char* name;
        json roads, walks;
        std::vector<int> kind, index;
    } cases[] = {
        {"ids 0 and 3, walkway 1", {road(0, 1, 0), road(1, 2, 3)}, {walk(0, 1, 1)}, {0, 1, -1, 0}, {0, 0, -1, 1}},
        {"walkway takes a road's id", {road(0, 1, 0), road(1, 2, 1)}, {walk(2, 3, 1)}, {0, 1}, {0, 0}},
        {"repeated road id keeps the last", {road(0, 1, 2), road(1, 2, 2)}, json::array(), {-1, -1, 0}, {-1, -1, 1}},
        {"repeated walkway id keeps the last", json::array(), {walk(0, 1, 0), walk(1, 2, 0)}, {1}, {1}},
        {"none", json::array(), nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        const MapData m = load_one([&](json& map) {
            map["roads"] = c.roads;
            map["sidewalks"] = c.walks;
            // The sign refers to connection 3 and the crossing to road 1 and walkway 0. Several
            // cases lack one of these, and the load would be refused before the tables could be
            // compared.
            map["signs"] = json::array();
            map["crossings"] = json::array();
        });
        EXPECT_EQ(m.conn_kind, c.kind) << c.name;
        EXPECT_EQ(m.conn_index, c.index) << c.name;
        EXPECT_EQ(m.roads.size(), c.roads.size()) << c.name << ": replaced records stay in their lists";
    }
}

TEST(MapDataRoadBetween, FindsTheFirstRoadEitherWay) {
    MapData m;
    // The values follow the order of the road's fields: a, b, width, len, a_to_b, b_to_a. The
    // third road joins the same nodes as the first, the other way round, so asking for 0 and 1 in
    // either order must give 0 and not 2.
    m.roads = {{0, 1, 8, 10, true, true}, {2, 1, 8, 10, true, true}, {1, 0, 8, 10, true, true}};
    // Nodes without a road between them give -1, and so do numbers that belong to no road at all,
    // such as 5 or -1, so a caller has to test the result before using it as an index.
    const struct {
        int p, q, expected;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {1, 2, 1}, {2, 1, 1}, {0, 2, -1}, {5, 5, -1}, {-1, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(m.road_between(c.p, c.q), c.expected) << c.p << "," << c.q;
    EXPECT_EQ(MapData{}.road_between(0, 1), -1);
}

TEST(LoadMaps, ReadsTheProjectsOwnMapFile) {
    const auto maps = load_maps(test::source_dir() / "share" / "maps.json");
    // The count is fixed, so adding a map to the shared file means changing this line. The maps
    // must also stay in order, with the indices 1 to 4.
    ASSERT_EQ(maps.size(), 4u);
    for (std::size_t i = 0; i < maps.size(); ++i) {
        EXPECT_EQ(maps[i].index, static_cast<int>(i) + 1);
        EXPECT_FALSE(maps[i].nodes.empty());
        EXPECT_FALSE(maps[i].roads.empty());
    }
}

}  // namespace
}  // namespace kvr
