/*
 * Turns short map descriptions into JSON and compares single values, or the exact error message,
 * with hand-worked results. Text goes through parse_map_description and then map_json; one_map()
 * puts a common header before the body, while error_of() takes the whole text so that line numbers
 * in messages can be counted from its start. The last test goes on to maps_json_text, which writes
 * several maps as one document. Apart from the constant header the tests share no state.
 */
#include "tools/mapgen/map_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvr::mapgen {
namespace {

using json = nlohmann::ordered_json;

const std::string kHeader = "map 2\nname Deneme\nfolder Bolumler\\Sehir2\nloading maps\\x.jpg\ntime Ayarlar-Harita2Sure 300\n";

// Lets exceptions through, so a body that should be valid but is rejected fails its test.
json one_map(const std::string& body) { return map_json(parse_map_description(kHeader + body, "test.txt")); }

// Both steps run inside the try, so a mistake found by either is returned. A text that is accepted
// gives "", and an exception of another type fails the test.
std::string error_of(const std::string& text) {
    try {
        map_json(parse_map_description(text, "test.txt"));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(MapDescription, ReadsTheSettings) {
    // Only the speed limit is in the body; the other values come from kHeader.
    const json m = one_map("speed_limit 60\n");
    EXPECT_EQ(m["index"], 2);
    EXPECT_EQ(m["name"], "Deneme");
    EXPECT_EQ(m["sehir_dir"], "Bolumler\\Sehir2");
    EXPECT_EQ(m["loading_image"], "maps\\x.jpg");
    EXPECT_EQ(m["time_key"], "Ayarlar-Harita2Sure");
    EXPECT_EQ(m["time_default_s"], 300);
    EXPECT_EQ(m["speed_limit_kmh"], 60.0);
}

// The slots run around the node so that, arriving from slot s, slot s + 1
// is the road to the driver's left (traffic keeps right: right of +x is +z).
TEST(MapDescription, OrdersNeighbourSlotsAroundEachNode) {
    // In the unturned cases slots 0 to 3 lead towards +x, +z, -x and -z. In "cross" the roads are
    // listed in the order 3, 1, 4, 2 and still give {1, 2, 3, 4}, so the direction decides and not
    // the order of the lines.
    struct Case {
        const char* name;
        std::string body;
        // Node ids by slot, with -1 where no road leaves in that direction.
        std::array<int, 4> nb;  // of node 0
    } cases[] = {
        {"cross", "node 0 0 0\nnode 1 10 0\nnode 2 0 10\nnode 3 -10 0\nnode 4 0 -10\nroad 0 3\nroad 0 1\nroad 4 0\nroad 0 2\n",
         {1, 2, 3, 4}},
        {"tee without -z", "node 0 0 0\nnode 1 -10 0\nnode 2 0 10\nnode 3 10 0\nroad 0 1\nroad 0 2\nroad 0 3\n",
         {3, 2, 1, -1}},
        {"tee without +x", "node 0 0 0\nnode 1 -10 0\nnode 2 0 10\nnode 3 0 -10\nroad 0 1\nroad 0 2\nroad 0 3\n",
         {-1, 2, 1, 3}},
        {"cross turned 45 degrees",
         "node 0 0 0\nnode 1 10 10\nnode 2 -10 10\nnode 3 -10 -10\nnode 4 10 -10\nroad 0 1\nroad 0 2\nroad 0 3\nroad 0 4\n",
         {1, 2, 3, 4}},
        {"bend", "node 0 0 0\nnode 1 0 -10\nnode 2 -12 1\nroad 0 1\nroad 0 2\n", {-1, -1, 2, 1}},
    };
    for (const Case& c : cases) {
        const json m = one_map(c.body);
        const auto nb = m["nodes"][0]["nb"].get<std::array<int, 4>>();
        EXPECT_EQ(nb, c.nb) << c.name;
        // Arriving at node 0 from the node in slot s heading d, the slot s + 1
        // lies to the left: the cross product of d and the way out is positive.
        for (int s = 0; s < 4; ++s) {
            // The modulo makes slot 0 follow slot 3, closing the circle. A pair with an empty slot
            // has no turn to check.
            const int from = nb[s], left = nb[(s + 1) % 4];
            if (from < 0 || left < 0) continue;
            const auto& nodes = m["nodes"];
            // Node 0 lies at the origin in each case, so the heading on arrival is the other
            // node's position negated, and the way out is simply the left node's position.
            const double dx = 0 - nodes[from]["x"].get<double>(), dz = 0 - nodes[from]["z"].get<double>();
            const double ux = nodes[left]["x"].get<double>(), uz = nodes[left]["z"].get<double>();
            // In "cross" with s = 0: arriving from (10, 0) gives d = (-10, 0), the way out is (0,
            // 10), and 0 * 0 - 10 * (-10) = 100.
            EXPECT_GT(ux * dz - uz * dx, 0) << c.name << " slot " << s;
        }
    }
}

TEST(MapDescription, DerivesLengthsConnectionIdsAndCrossings) {
    const json m = one_map(
        "node 0 0 0\nnode 1 30 40\nnode 2 0 -50\nnode 3 -2 20\nnode 4 2 20\nnode 5 -2 30\n"
        "road 0 1\nroad 2 0 oneway width 6\n"
        "walk 5 3\ncrossing 3 4 over 1 0\n"
        "sign TLHastahane road 2 0 tex 25 dist 10\nsign TLParkYasak 1 0 tex 10\n");
    // The sides 30 and 40 give a length of 50.
    EXPECT_EQ(m["roads"][0]["len"], 50.0);
    EXPECT_EQ(m["roads"][0]["id"], 0);
    EXPECT_EQ(m["roads"][1]["id"], 1);
    EXPECT_EQ(m["roads"][1]["width"], 6.0);
    EXPECT_EQ(m["roads"][1]["a_to_b"], true);
    EXPECT_EQ(m["roads"][1]["b_to_a"], false);
    // Roads and walkways share one run of connection ids, roads first: two roads take 0 and 1, so
    // the first walkway gets 2.
    EXPECT_EQ(m["sidewalks"][0]["id"], 2);
    EXPECT_EQ(m["sidewalks"][0]["crossing"], false);
    EXPECT_TRUE(m["sidewalks"][0]["road"].is_null());
    EXPECT_EQ(m["sidewalks"][1]["id"], 3);
    EXPECT_EQ(m["sidewalks"][1]["crossing"], true);
    EXPECT_EQ(m["sidewalks"][1]["road"], 0);
    EXPECT_EQ(m["crossings"][0]["on_road"], 0);
    // An index into the sidewalks list, not a connection id: the same crossing has id 3.
    EXPECT_EQ(m["crossings"][0]["walk"], 1);
    EXPECT_EQ(m["crossings"][0]["toward"], 0);
    // "C1" names a connection, here the second road, because the line says "road"; without that
    // word the sign stands at a node and gets "N1".
    EXPECT_EQ(m["signs"][0]["on"], "C1");
    EXPECT_EQ(m["signs"][0]["toward"], 2);
    EXPECT_EQ(m["signs"][0]["tex"], "T25");
    EXPECT_EQ(m["signs"][1]["on"], "N1");
    EXPECT_EQ(m["signs"][1]["toward"], 0);
}

TEST(MapDescription, PlacesLightsAndSignsAtTheRightKerbFacingTheirTraffic) {
    const json m = one_map(
        "node 0 0 0\nnode 1 100 0\nnode 2 50 8\nnode 3 50 -8\nroad 0 1\ncrossing 2 3 over 0 1\n"
        "group g 001:5000 010:2000 100:5000\nlight 1 0 g\nlight 3 2 g\nsign TLParkYasak 1 0 tex 10 dist 30\n");
    // Traffic from 0 to 1 drives along +x; its right is +z. The light stands
    // on the pavement 0.6 beyond the kerb (the road is 8 wide).
    const json& road_light = m["lights"][0];
    EXPECT_EQ(road_light["on"], "N1");
    EXPECT_EQ(road_light["toward"], 0);
    EXPECT_EQ(road_light["dist"], 8.0);
    // x is 100 - 8 = 92, and z is half the width plus the gap to the kerb, 4 + 0.6 = 4.6.
    EXPECT_EQ(road_light["pos"], json::array({92.0, 2.5, 4.6}));
    // Points against the traffic, which drives along +x.
    EXPECT_EQ(road_light["facing"], json::array({-1.0, 0.0, 0.0}));
    // A walkway light: pedestrians wait at the kerb, a crossing's length
    // away. It stands past the crossing's end (node 3) and to the right of
    // the crossing, off the pedestrians' line.
    const json& walk_light = m["lights"][1];
    EXPECT_EQ(walk_light["dist"], 16.0);
    // Pedestrians walk from node 2 to node 3 along -z, and their right is +x. So x is 50 + 0.8,
    // and z is 0.6 beyond the end at -8.
    EXPECT_EQ(walk_light["pos"], json::array({50.8, 2.5, -8.6}));
    EXPECT_EQ(walk_light["facing"], json::array({0.0, 0.0, 1.0}));
    // The given distance of 30 puts the sign at x = 100 - 30 = 70. It stands 1.5 beyond the kerb,
    // farther out than the light.
    EXPECT_EQ(m["signs"][0]["pos"], json::array({70.0, 1.0, 5.5}));
    EXPECT_EQ(m["light_groups"][0]["phases"], json::array({"001:5000", "010:2000", "100:5000"}));
}

TEST(MapDescription, StandsEveryLightOnThePoleModel) {
    const std::string roads =
        "node 0 0 0\nnode 1 100 0\nnode 2 50 8\nnode 3 50 -8\nroad 0 1\ncrossing 2 3 over 0 1\n"
        "group g 001:5000 010:2000 100:5000\nlight 1 0 g\nlight 3 2 g\n";
    // Picks the pole meshes by file name, which carries the map's folder from kHeader in front.
    const auto poles = [](const json& m) {
        std::vector<json> out;
        for (const json& mesh : m["meshes"])
            if (mesh["file"] == "Bolumler\\Sehir2\\direk.3ds") out.push_back(mesh);
        return out;
    };
    EXPECT_TRUE(poles(one_map(roads)).empty()) << "no poles unless the description names one";

    const json m = one_map(roads + "light_pole direk.3ds\n");
    const std::vector<json> placed = poles(m);
    // Two lights, two poles. It must be an ASSERT because the loop indexes the lights by pole;
    // both lists are expected in the same order.
    ASSERT_EQ(placed.size(), 2u);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const json& light = m["lights"][i];
        const json& pole = placed[i];
        EXPECT_EQ(pole["cls"], "TGLFreeForm");
        // On the ground under the light, at its true size (a centimetre to
        // the model unit), upright, its model -y along the light's facing.
        EXPECT_EQ(pole["origin"], json::array({light["pos"][0], 0.0, light["pos"][2]}));
        EXPECT_EQ(pole["z_axis"], json::array({0.0, 0.01, 0.0}));
        json back = json::array();
        // The first light faces (-1, 0, 0), which gives (0.01, 0, 0). Zeros are passed on as plain
        // 0.0, since multiplying them by -0.01 would give -0.0.
        for (const json& v : light["facing"]) back.push_back(v.get<double>() == 0.0 ? 0.0 : -0.01 * v.get<double>());
        EXPECT_EQ(pole["y_axis"], back) << i;
    }
    EXPECT_EQ(error_of("map 1\nlight_pole\n"), "test.txt:2: 'light_pole' takes 1 values");
}

TEST(MapDescription, WritesGroundBoxesPlacementsBillboardsAndScenery) {
    const json m = one_map(
        "node 0 0 0\nnode 1 100 0\nroad 0 1\ncar 2 0 1 20 speed 5\nground -10 -20 110 30\n"
        "building 50 20 10 8 12 angle 90\nbillboard 5 5 180\n");
    // The corners (-10, -20) and (110, 30) have their middle at (50, 5) and are 120 by 50 apart. A
    // height of 1 centred at -0.5 puts the top of the ground at y = 0.
    EXPECT_EQ(m["static_boxes"][0]["center"], json::array({50.0, -0.5, 5.0}));
    EXPECT_EQ(m["static_boxes"][0]["size"], json::array({120.0, 1.0, 50.0}));
    EXPECT_EQ(m["car_placement"][0]["car"], "car2");
    EXPECT_EQ(m["car_placement"][0]["dist_from_a"], 20.0);
    EXPECT_EQ(m["car_placement"][0]["p5"], 5.0);
    EXPECT_EQ(m["misc"][0]["kind"], "billboard");
    // An angle of 180 faces -z, just as the building's 90 faces +x.
    EXPECT_EQ(m["misc"][0]["facing"], json::array({0.0, 0.0, -1.0}));
    // The building is the unit model (Z up, centimetres) stretched and turned
    // to face +x: its model x runs along world -z, its model -y along +x.
    const json* building = nullptr;
    for (const json& mesh : m["meshes"])
        if (mesh["file"] == "Bolumler\\Sehir2\\bina1.3ds") building = &mesh;
    // The pointer stays null if no mesh has that file, and it is dereferenced below.
    ASSERT_NE(building, nullptr);
    EXPECT_EQ((*building)["cls"], "TGLFreeForm");
    EXPECT_EQ((*building)["origin"], json::array({50.0, 0.0, 20.0}));
    // The sizes 10, 8 and 12 times 0.01 give the axis lengths 0.1, 0.08 and 0.12, as the model is
    // in centimetres.
    EXPECT_EQ((*building)["x_axis"], json::array({0.0, 0.0, -0.1}));
    EXPECT_EQ((*building)["y_axis"], json::array({-0.08, 0.0, 0.0}));
    EXPECT_EQ((*building)["z_axis"], json::array({0.0, 0.12, 0.0}));
}

TEST(MapDescription, ReportsMistakesWithTheirLine) {
    const std::string nodes = "map 1\nnode 0 0 0\nnode 1 10 0\n";
    struct Case {
        std::string text;
        // Mistakes within one line are reported with its number. Those that show only once the
        // whole text is known, such as a road to node 7, name just the file or the map. In the
        // case "light 1 0 g" the group follows the light and is still found: the complaint is
        // about the missing road.
        std::string error;
    } cases[] = {
        {nodes + "rod 0 1\n", "test.txt:4: unknown keyword 'rod'"},
        {nodes + "node 3 5 5\n", "test.txt:4: node ids must count up: expected 2"},
        {nodes + "node 2 x 5\n", "test.txt:4: 'x' is not a number"},
        {nodes + "road 0\n", "test.txt:4: 'road' needs more values"},
        {nodes + "road 0 1 wide\n", "test.txt:4: unknown road option 'wide'"},
        {nodes + "sign TLParkYasak 1 0 dist 4\n", "test.txt:4: a sign needs 'tex N' with its picture number"},
        {nodes + "road 0 7\n", "test.txt: a road names node 7, which does not exist"},
        {nodes + "light 1 0 yok\n", "test.txt: a light names group 'yok', which does not exist"},
        {nodes + "road 0 1\nroad 1 0\n", "map 1: nodes 1 and 0 have two roads"},
        {nodes + "node 2 20 0\nroad 0 1\nroad 0 2\n", "map 1: two roads leave node 0 in the same direction"},
        {nodes + "node 2 0 10\nnode 3 -10 0\nnode 4 0 -10\nnode 5 7 7\nroad 0 1\nroad 0 2\nroad 0 3\nroad 0 4\nroad 0 5\n",
         "map 1: node 0 has more than four roads"},
        {nodes + "crossing 0 1 over 0 1\n", "map 1: walkway 0 crosses nodes 0 and 1, which have no road"},
        {nodes + "road 0 1\ngroup g 10:500\n", "map 1: bad light phase '10:500'"},
        {nodes + "light 1 0 g\ngroup g\n", "map 1: light at node 1 toward 0: no road or walkway joins them"},
        {nodes + "car 2 0 1 5\n", "map 1: car 2 starts between nodes 0 and 1, which have no road"},
        {"name x\n", "test.txt: the description has no 'map N' line"},
    };
    // The whole message is compared. A text accepted by mistake yields "" and fails as well.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(MapDescription, WritesOneRecordPerLine) {
    const MapDescription map = parse_map_description(kHeader + "node 0 0 0\nnode 1 10 0\nroad 0 1\n", "test.txt");
    // The same map is written twice, so the document has to separate its maps correctly to be
    // parsed again.
    const std::string text = maps_json_text({map, map});
    const json doc = json::parse(text);
    ASSERT_EQ(doc["maps"].size(), 2u);
    EXPECT_EQ(doc["maps"][1]["roads"][0]["len"], 10.0);
    // Newlines on both sides prove that the road has a line to itself, without a comma as it is
    // the only one. The match also fixes the order of the keys and the decimals in 8.0 and 10.0,
    // which parsing the text would not reveal.
    EXPECT_NE(text.find("\n{\"a\":0,\"b\":1,\"width\":8.0,\"len\":10.0,\"a_to_b\":true,\"b_to_a\":true,\"id\":0}\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kvr::mapgen
