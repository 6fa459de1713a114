/*
 * Checks how the vehicle table and the QV.vdd settings become car sizes, car colours and
 * pedestrian colours. Each test builds a small configuration text, parses it into a VddNode tree
 * and passes that to car_params(), people_colors() or car_colors(). The two car functions return
 * one entry per row of kVehicleTypes, in table order, so the indices used here are row numbers.
 * Missing or unusable settings fall back to defaults and are not reported as errors.
 */
#include "scene/vehicle_types.h"

#include <gtest/gtest.h>

#include <string>

namespace kvr {
namespace {

// A QV.vdd tree with the given lines under "Arabalar-<folder>".
VddNode type_config(std::string_view folder, const std::string& lines) {
    // Depth is given by tabs: the folder has one, so the caller's lines must start with two to
    // become its children, as in "\tDemko=\n\t\tBoy=3.5".
    std::string text = "Arabalar=\n\t" + std::string(folder) + "=\n" + lines;
    return parse_vdd(text);
}

// Other code addresses vehicle types by row number, as the tests below do, so moving a row would
// change which settings a type receives.
TEST(VehicleTypes, TableRows) {
    ASSERT_EQ(kVehicleTypes.size(), 16u);
    EXPECT_EQ(kVehicleTypes[2].folder, "ORVEN");
    EXPECT_EQ(kVehicleTypes[13].folder, "OkulTasiti");
    EXPECT_EQ(kVehicleTypes[15].name, "Çift Teker");
}

// An empty tree is valid input and gives every type the same measures. Row 14 alone has front
// drive, which comes without any configuration.
TEST(CarParams, DefaultsWithoutConfiguration) {
    const auto params = car_params(VddNode{});
    ASSERT_EQ(params.size(), 16u);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const CarParams& p = params[i];
        EXPECT_FLOAT_EQ(p.length, 2.8f);
        EXPECT_FLOAT_EQ(p.width, 0.95f);
        EXPECT_FLOAT_EQ(p.height, 0.7f);
        EXPECT_FLOAT_EQ(p.wheel_radius, 0.25f);
        EXPECT_FLOAT_EQ(p.front_z, -0.4f);
        EXPECT_FLOAT_EQ(p.rear_z, 0.5f);
        EXPECT_FLOAT_EQ(p.rear_y, -0.05f);
        EXPECT_EQ(p.front_drive, i == 14) << i;
    }
}

// Boy, En and Yukseklik take effect for row 15 but are ignored for Demko, which keeps its default
// body. Radius and the wheel positions are read for both. "1,2" also shows that a decimal comma is
// accepted here.
TEST(CarParams, SizesOnlyForTheTwoWheeler) {
    const std::string sizes = "\t\tBoy=3.5\n\t\tEn=1,2\n\t\tYukseklik=0.9\n\t\tRadius=0.4\n\t\tWheelPosA_X=0.3\n";
    const auto demko = car_params(type_config("Demko", sizes))[0];
    EXPECT_FLOAT_EQ(demko.length, 2.8f);
    EXPECT_FLOAT_EQ(demko.width, 0.95f);
    EXPECT_FLOAT_EQ(demko.height, 0.7f);
    EXPECT_FLOAT_EQ(demko.wheel_radius, 0.4f);
    EXPECT_FLOAT_EQ(demko.front_x, 0.3f);
    // The folder is matched without regard to letter case.
    const auto bike = car_params(type_config("cifttEKER", sizes))[15];
    EXPECT_FLOAT_EQ(bike.length, 3.5f);
    EXPECT_FLOAT_EQ(bike.width, 1.2f);
    EXPECT_FLOAT_EQ(bike.height, 0.9f);
}

// Sizes must be finite, above zero and within the range of a float, which ends near 3.4e38, so
// 1e40 and 1e300 are refused. Wheel positions may be negative: -0.7 is kept, while -inf gives the
// default.
TEST(CarParams, BadNumbersGiveTheDefault) {
    const struct {
        std::string key, value;
        float CarParams::*field;
        float expected;
    } cases[] = {
        {"Radius", "inf", &CarParams::wheel_radius, 0.25f},
        {"Radius", "nan", &CarParams::wheel_radius, 0.25f},
        {"Radius", "0", &CarParams::wheel_radius, 0.25f},
        {"Radius", "-0.3", &CarParams::wheel_radius, 0.25f},
        {"Radius", "1e300", &CarParams::wheel_radius, 0.25f},
        {"Radius", "abc", &CarParams::wheel_radius, 0.25f},
        {"Radius", "0,3", &CarParams::wheel_radius, 0.3f},
        {"WheelPosA_Y", "-inf", &CarParams::front_y, -0.05f},
        {"WheelPosC_Z", "1e40", &CarParams::rear_z, 0.5f},
        {"WheelPosC_Z", "-0.7", &CarParams::rear_z, -0.7f},
        {"Boy", "0", &CarParams::length, 2.8f},
        {"En", "nan", &CarParams::width, 0.95f},
        {"Yukseklik", "-1", &CarParams::height, 0.7f},
    };
    for (const auto& c : cases) {
        // Row 15 is used because the body sizes are read for it, so one loop can cover all the
        // keys.
        const auto p = car_params(type_config("CiftTeker", "\t\t" + c.key + "=" + c.value + "\n"))[15];
        EXPECT_FLOAT_EQ(p.*c.field, c.expected) << c.key << "=" << c.value;
    }
}

TEST(PeopleColors, ParsesEachGroupInOrder) {
    const VddNode config = parse_vdd(
        "Insanlar=\n\t1=\n\t\tRenkler=\n"
        "\t\t\ta=0.2;0.1;0.1\n\t\t\tb=0.5;0.1;0.1\n\t\t\tc=0;0;0\n\t\t\td=0,5;0,5;0,5\n"
        "\t\t\te=x;0.3;0.3\n\t\t\tf=0.3\n\t\t\tg=inf;nan;1e39\n\t\t\th= 0.6;0.7;0.8;0.1\n"
        "\t3=\n\t\tRenkler=\n\t\t\ta=0.9;0.8;0.7\n");
    const auto groups = people_colors(config);
    // The first colour is dark and is brightened with its proportions kept, each part times about
    // 2.22, while black stays black. Unlike the car sizes, a decimal comma ends the number, so
    // "0,5" reads as 0. A part that is missing, not a number or out of range becomes 1, and a
    // fourth part is ignored.
    const glm::vec3 expected[] = {
        {0.44444448f, 0.22222224f, 0.22222224f},
        {0.5f, 0.1f, 0.1f},
        {0, 0, 0},
        {0, 0, 0},
        {1, 0.3f, 0.3f},
        {0.3f, 1, 1},
        {1, 1, 1},
        {0.6f, 0.7f, 0.8f},
    };
    ASSERT_EQ(groups[0].size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(groups[0][i][k], expected[i][k]) << "colour " << i << " component " << k;
    // The key minus one is the group index: key 2 is absent, so groups[1] is empty, and key 3
    // fills groups[2].
    EXPECT_TRUE(groups[1].empty());
    ASSERT_EQ(groups[2].size(), 1u);
    EXPECT_FLOAT_EQ(groups[2][0].g, 0.8f);
}

TEST(CarColors, OneDrawPerTypeWithAList) {
    const VddNode config = parse_vdd(
        "Arabalar=\n"
        "\tSALKO=\n\t\tRenkler=\n\t\t\t1=0.9;0;0\n"
        "\tPolis=\n\t\tRenkler=\n\t\t\t1=0;0.9;0\n\t\t\t2=0;0;0.9\n\t\t\t3=0.9;0.9;0\n"
        "\tSEDAN=\n\t\tRenkler=\n");
    std::mt19937 rng(1);
    const auto colors = car_colors(config, rng);
    ASSERT_EQ(colors.size(), 16u);
    // Seed 1: the first output 1791095845 picks 0 of 1; the second,
    // 4282876139, picks 4282876139 * 3 >> 32 = 2 of 3.
    EXPECT_EQ(colors[1], glm::vec3(0.9f, 0, 0));
    EXPECT_EQ(colors[12], glm::vec3(0.9f, 0.9f, 0));
    // A type whose list is empty and a type with no settings both stay white, and neither may use
    // up a random number.
    EXPECT_EQ(colors[3], glm::vec3(1.0f));
    EXPECT_EQ(colors[0], glm::vec3(1.0f));
    // Exactly two draws were taken.
    std::mt19937 after(1);
    after.discard(2);
    // Equal next outputs mean equal generator states. An extra draw would shift the results of
    // everything that uses the same generator afterwards.
    EXPECT_EQ(rng(), after());
}

}  // namespace
}  // namespace kvr
