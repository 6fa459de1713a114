/*
 * Checks how driver profiles are cut from a file, edited and saved. A profile is one record of 271
 * bytes, and the accessors read and write fixed places in it, so bytes without an accessor survive
 * a round trip. Ids are positions counted from 1: parse_profiles assigns them and save_profile
 * uses them to choose the slot to write. save_profile also keeps the better of two score codes,
 * whose first four characters are read back as a signed 16-bit number.
 */
#include "gamedata/userdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/bytes.h"

namespace kvr {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A stored profile with the given id, name and score code.
Profile stored(std::int32_t id, std::string_view name, std::string_view code = "") {
    // new_profile hands out id -1, which save_profile takes as a new driver, so the id is set
    // afterwards.
    Profile p = new_profile(name, "Soyad", 30, "Ankara");
    p.set_id(id);
    p.set_key(code);
    return p;
}

// A record whose every byte is its offset's low byte, with the given id.
Bytes patterned_record(std::int32_t id) {
    Bytes r(kProfileSize);
    // Neighbouring bytes differ, so a record that is shifted or partly overwritten no longer
    // compares equal.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 7 + 3);
    r[4] = 5;  // name "\x1F..." of five bytes
    // The id goes in last because the pattern has filled its four bytes as well.
    put_u32(r, 0, static_cast<std::uint32_t>(id));
    return r;
}

std::string save_error(std::int32_t id) {
    std::vector<Profile> list{stored(1, "Ali")};
    Profile p = stored(id, "Veli", "0001");
    const auto list_before = serialize_profiles(list);
    const auto profile_before = p.record;
    try {
        save_profile(list, p, "FFFF0", 1000);
    } catch (const std::runtime_error& e) {
        // The score 1000 beats the stored code "0001", so a save that got as far as the code would
        // have changed the profile. Equality here shows that the id is tested before anything is
        // written.
        EXPECT_EQ(serialize_profiles(list), list_before);
        EXPECT_EQ(p.record, profile_before);
        return e.what();
    }
    return "(no error)";
}

TEST(ParseProfiles, CutsTheFileIntoRecords) {
    // An empty file is a valid list without drivers, as 0 is a multiple of 271.
    EXPECT_TRUE(parse_profiles(Bytes{}).empty());
    Bytes two = patterned_record(1);
    const Bytes second = patterned_record(2);
    two.insert(two.end(), second.begin(), second.end());
    const auto list = parse_profiles(two);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id(), 1);
    EXPECT_EQ(list[1].id(), 2);
    // Every byte survives, those no accessor reads included.
    EXPECT_EQ(serialize_profiles(list), two);
}

TEST(ParseProfiles, RejectsAPartialRecord) {
    // The sizes lie just beside 0, 271 and 542, the sizes of no, one and two records.
    for (std::size_t size : {1u, 270u, 272u, 541u}) {
        try {
            parse_profiles(Bytes(size, 0));
            ADD_FAILURE() << size;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "UserData.dat: size " + std::to_string(size) + " is not a multiple of 271");
        }
    }
}

TEST(ParseProfiles, GivesEveryRecordItsPositionAsId) {
    // Ids that do not match their position: repeated, huge, zero, negative.
    const std::int32_t ids[] = {1, 1, 2147483647, 0, -1, -7, 3};
    Bytes file;
    for (std::int32_t id : ids) {
        const Bytes r = patterned_record(id);
        file.insert(file.end(), r.begin(), r.end());
    }
    auto list = parse_profiles(file);
    ASSERT_EQ(list.size(), std::size(ids));
    // The stored id is ignored, even when it is plausible: the last record says 3 and becomes 7.
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id(), static_cast<std::int32_t>(i + 1));
    // Only the id bytes changed.
    const Bytes back = serialize_profiles(list);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The comparison starts at byte 4 of each record, behind the id, and runs to the end of
        // the record.
        EXPECT_TRUE(std::equal(back.begin() + i * kProfileSize + 4, back.begin() + (i + 1) * kProfileSize,
                               file.begin() + i * kProfileSize + 4));
    }
    // Saving the record that had the huge id stays inside the list and
    // leaves the other drivers alone.
    Profile p = list[2];
    p.set_score(5);
    save_profile(list, p, "", 0);
    EXPECT_EQ(list.size(), std::size(ids));
    EXPECT_EQ(list[2].score(), 5);
    EXPECT_EQ(serialize_profiles(list).size(), file.size());
}

// The lowest byte comes first: 70000 is 0x00011170 and is stored as 70 11 01 00 from offset 161.
// Negative numbers are two's complement, so -2 starts with FE.
TEST(Profile, IntegerFieldsAreLittleEndianAtFixedOffsets) {
    Profile p;
    p.set_id(0x01020304);
    p.set_age(-2);
    p.set_score(70000);
    p.set_unlocked(4);
    EXPECT_EQ(p.record[0], 0x04);
    EXPECT_EQ(p.record[3], 0x01);
    EXPECT_EQ(p.record[106], 0xFE);
    EXPECT_EQ(p.record[109], 0xFF);
    EXPECT_EQ(p.record[161], 0x70);
    EXPECT_EQ(p.record[162], 0x11);
    EXPECT_EQ(p.record[163], 0x01);
    EXPECT_EQ(p.record[166], 4);
    EXPECT_EQ(p.id(), 0x01020304);
    EXPECT_EQ(p.age(), -2);
    EXPECT_EQ(p.score(), 70000);
    EXPECT_EQ(p.unlocked(), 4);
}

TEST(Profile, TextsAreWindows1254AndCutToTheirArea) {
    Profile p;
    p.set_name(std::string(60, 'a'));
    EXPECT_EQ(p.record[4], 50);
    EXPECT_EQ(p.name(), std::string(50, 'a'));
    // The name text fills bytes 5 to 54. Without the cut, the 60 letters would run over this byte
    // and into the surname.
    EXPECT_EQ(p.record[55], 0);  // the surname's length byte is untouched

    // The literal is split because a hex escape takes in all hex digits that follow, and the 'a'
    // would become part of it.
    p.set_surname("\xC5\x9E" "ahin");  // Şahin
    EXPECT_EQ(p.record[55], 5);
    EXPECT_EQ(p.record[56], 0xDE);
    EXPECT_EQ(p.surname(), "\xC5\x9E" "ahin");

    // 60 Turkish letters are 60 code-page bytes: cut at 50 whole letters.
    std::string long_city;
    for (int i = 0; i < 60; ++i) long_city += "\xC4\xB1";  // ı
    p.set_city(long_city);
    EXPECT_EQ(p.record[110], 50);
    // The limit applies after conversion to the code page: 50 letters fit, and they are 100 bytes
    // in UTF-8. Cutting the UTF-8 text at 50 bytes would leave 25 letters.
    EXPECT_EQ(p.city(), long_city.substr(0, 100));
}

TEST(Profile, SettersLeaveTheRestOfTheAreaAsItWas) {
    Profile p;
    p.set_name("Abdurrahim");
    p.set_name("Ali");
    EXPECT_EQ(p.record[4], 3);
    EXPECT_EQ(p.name(), "Ali");
    // "Ali" covers bytes 5 to 7, so the old letters from byte 8 on remain. The length byte alone
    // decides where the name ends.
    EXPECT_EQ(std::string(p.record.begin() + 8, p.record.begin() + 15), "urrahim");
}

TEST(Profile, LengthBytesBeyondTheAreaReadAsTheWholeArea) {
    Profile p;
    std::fill(p.record.begin() + 5, p.record.begin() + 55, 'x');
    // A length from the file may be larger than its area. It is limited when read, to 50 for the
    // name and 100 for the key, so a read cannot run into the next field or past the record.
    p.record[4] = 200;
    EXPECT_EQ(p.name(), std::string(50, 'x'));
    p.record[170] = 255;
    EXPECT_EQ(p.key().size(), 100u);
}

TEST(Profile, KeyIsRawBytes) {
    Profile p;
    // Unlike the names, the key is not converted: 0x80 would otherwise come back as the three
    // UTF-8 bytes of the euro sign.
    p.set_key("AB\x80\xFD");
    EXPECT_EQ(p.key(), "AB\x80\xFD");
    p.set_key(std::string(120, 'F'));
    EXPECT_EQ(p.record[170], 100);
    EXPECT_EQ(p.key(), std::string(100, 'F'));
}

TEST(NewProfile, IsAZeroRecordWithIdMinusOneAndOneMap) {
    const Profile p = new_profile("Ay\xC5\x9F" "e", "Y\xC4\xB1lmaz", 19, "\xC4\xB0zmir");
    EXPECT_EQ(p.id(), -1);
    EXPECT_EQ(p.unlocked(), 1);
    EXPECT_EQ(p.score(), 0);
    EXPECT_EQ(p.age(), 19);
    EXPECT_EQ(p.record[kProfileLicenceFlag], 0);
    EXPECT_EQ(p.key(), "");
    EXPECT_EQ(p.name(), "Ay\xC5\x9F" "e");
    EXPECT_EQ(p.surname(), "Y\xC4\xB1lmaz");
    EXPECT_EQ(p.city(), "\xC4\xB0zmir");
    // Zero everywhere but the fields it sets.
    Profile expected;
    expected.set_id(-1);
    expected.set_unlocked(1);
    expected.set_age(19);
    expected.record[4] = 4;
    std::copy_n("Ay\xFE" "e", 4, expected.record.begin() + 5);
    expected.record[55] = 6;
    std::copy_n("Y\xFDlmaz", 6, expected.record.begin() + 56);
    expected.record[110] = 5;
    std::copy_n("\xDDzmir", 5, expected.record.begin() + 111);
    EXPECT_EQ(p.record, expected.record);
}

TEST(SaveProfile, IgnoresAProfileWithoutAName) {
    // With a name, -1 would append, 2 would grow the list, and 0 and -5 would throw. The empty
    // name therefore has to be tested before the id.
    for (std::int32_t id : {-1, 0, 2, -5}) {
        std::vector<Profile> list{stored(1, "Ali")};
        Profile p = stored(id, "");
        const auto before = p.record;
        save_profile(list, p, "12345", 99);
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name(), "Ali");
        EXPECT_EQ(p.record, before);
    }
}

TEST(SaveProfile, AppendsANewProfileWithTheNextId) {
    std::vector<Profile> list{stored(1, "A"), stored(2, "B"), stored(3, "C")};
    Profile p = new_profile("Yeni", "S", 20, "Bursa");
    save_profile(list, p, "7FFF0", 30000);
    // The new id is the old size plus one and is written into the caller's profile too, so a later
    // save of the same profile replaces this record.
    EXPECT_EQ(p.id(), 4);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].record, p.record);
    EXPECT_EQ(p.key(), "");  // code and score are not used for a new driver
}

TEST(SaveProfile, ReplacesTheRecordAtItsPosition) {
    std::vector<Profile> list{stored(1, "A"), stored(2, "B"), stored(3, "C")};
    Profile p = stored(2, "Bora", "0064X");
    p.set_score(77);
    save_profile(list, p, "00960", 150);
    ASSERT_EQ(list.size(), 3u);
    // Id 2 means index 1. The stored code reads 0x0064 = 100, less than 150, so the new code goes
    // into the profile before it is copied to the list. The score field stays 77: the score
    // argument only decides about the code.
    EXPECT_EQ(list[1].record, p.record);
    EXPECT_EQ(list[1].score(), 77);
    EXPECT_EQ(list[0].name(), "A");
    EXPECT_EQ(list[2].name(), "C");
}

TEST(SaveProfile, GrowsTheListWithZeroRecords) {
    std::vector<Profile> list{stored(1, "A"), stored(2, "B"), stored(3, "C")};
    Profile p = stored(5, "Ece");
    save_profile(list, p, "", 0);
    ASSERT_EQ(list.size(), 5u);
    // Position 4 has to exist before 5 can be filled, so an all-zero record without a name takes
    // it.
    EXPECT_EQ(list[3].record, Profile{}.record);
    EXPECT_EQ(list[4].record, p.record);
}

// The code is replaced when the new score is strictly greater than the one read from the stored
// code. FF9C reads as 65436 - 65536 = -100, and a code that cannot be read counts as -1, so a
// score of 0 replaces it and -1 does not.
TEST(SaveProfile, KeepsTheCodeOfTheBetterScore) {
    const struct {
        const char* stored_code;
        std::int32_t score;
        bool replaced;
    } cases[] = {
        {"", -100, true},          // no code yet
        {"0064A", 150, true},      // 100 < 150
        {"0064A", 100, false},     // equal keeps
        {"0064A", 99, false},
        {"abc", 0, true},          // shorter than four: -1
        {"abc", -1, false},
        {"zzzz1", 0, true},        // no hex digit: -1
        {"zzzz1", -2, false},
        {"FFFF3", 0, true},        // the code of -1
        {"FFFF3", -1, false},
        {"FF9C7", -99, true},      // the code of -100
        {"FF9C7", -101, false},
        {"7FFF0", 32767, false},   // the highest score a code holds
        {"1170C", 4465, true},     // the code of 70000 holds 4464
        {" 1Fx9", 32, true},       // C rules: white space, stops at 'x'
        {"0x1F0", 31, false},      // 0x prefix: 0x1F is 31
        {"0x1F0", 32, true},
        {"-00A", -11, false},      // sign: -10
        {"-00A", -9, true},
    };
    for (const auto& c : cases) {
        std::vector<Profile> list{stored(1, "A")};
        Profile p = stored(1, "A", c.stored_code);
        save_profile(list, p, "NEW01", c.score);
        EXPECT_EQ(p.key(), c.replaced ? "NEW01" : c.stored_code) << c.stored_code << " vs " << c.score;
        // The list must receive the profile after the choice of code, whichever way it went.
        EXPECT_EQ(list[0].key(), p.key());
    }
}

TEST(SaveProfile, ReadsOnlyTheFirstFourBytesOfTheCode) {
    // Digits right after the first four must not extend the stored value:
    // "0001" is 1, not 0x00010.
    std::vector<Profile> list{stored(1, "A")};
    // Read with all five digits this would be 16, and the score 2 would not replace it.
    Profile p = stored(1, "A", "00010");
    save_profile(list, p, "NEW01", 2);
    EXPECT_EQ(p.key(), "NEW01");
    // A zero byte inside the first four stops the digits there.
    p.set_key(std::string("7\0" "FF", 4));
    save_profile(list, p, "NEW02", 8);
    EXPECT_EQ(p.key(), "NEW02");
}

TEST(SaveProfile, ReplacesTheCodeUpToItsArea) {
    std::vector<Profile> list{stored(1, "A")};
    Profile p = stored(1, "A");
    p.set_key(std::string(20, 'z'));
    p.set_key("");
    // The 120 characters are longer than the key area and are cut to 100, just as set_key does.
    save_profile(list, p, std::string(120, '1'), 5);
    EXPECT_EQ(p.key(), std::string(100, '1'));
}

TEST(SaveProfile, RefusesIdsWithoutAPlaceInTheList) {
    // Positions start at 1 and end at kMaxProfileId. Of the values outside that range, -1 is
    // missing here because it asks for a new entry.
    for (std::int32_t id : {0, -2, kMaxProfileId + 1, 2147483647}) {
        EXPECT_EQ(save_error(id), "UserData.dat: profile id " + std::to_string(id) + " has no place in the list");
    }
    EXPECT_EQ(save_error(2), "(no error)");
}

TEST(ScoreKey, FourHexDigitsOfTheLow16BitsAndACheckDigit) {
    // The smallest 32-bit value is written as a subtraction, as the literal 2147483648 does not
    // fit a 32-bit int.
    for (std::int32_t score : {0, 1, 9, 10, 100, 4464, 32767, 65535, 65536, 70000, -1, -100, -32768, 2147483647,
                               -2147483647 - 1}) {
        const std::string key = score_key(score);
        ASSERT_EQ(key.size(), 5u) << score;
        EXPECT_TRUE(std::all_of(key.begin(), key.end(),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }))
            << key;
        // Narrowing to 16 bits is the expected wrap: 70000 - 65536 = 4464, and -1 becomes 65535.
        EXPECT_EQ(std::stoul(key.substr(0, 4), nullptr, 16), static_cast<std::uint16_t>(score)) << score;
    }
    EXPECT_EQ(score_key(0).substr(0, 4), "0000");
    EXPECT_EQ(score_key(65536).substr(0, 4), "0000");
    EXPECT_EQ(score_key(-1).substr(0, 4), "FFFF");
    EXPECT_EQ(score_key(255).substr(0, 4), "00FF");
    // The check digit depends on the decimal digits.
    EXPECT_NE(score_key(0)[4], score_key(65536)[4]);
    EXPECT_EQ(score_key(1234), score_key(1234));
}

TEST(ScoreKey, CodesOfScoresInTheFieldCompareAsTheirScores) {
    for (std::int32_t old_score : {-500, -1, 0, 100, 32767}) {
        for (std::int32_t new_score : {-501, -1, 0, 99, 101, 32767}) {
            std::vector<Profile> list{stored(1, "A")};
            Profile p = stored(1, "A", score_key(old_score));
            save_profile(list, p, score_key(new_score), new_score);
            // These scores fit a signed 16-bit number, so none wraps. Comparing the codes as text
            // would fail: -500 is FE0C, which sorts after 0000, yet the score 0 has to win.
            EXPECT_EQ(p.key(), score_key(new_score > old_score ? new_score : old_score))
                << old_score << " then " << new_score;
        }
    }
}

}  // namespace
}  // namespace kvr
