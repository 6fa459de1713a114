// The configuration, question bank and driver profile files of the synthetic
// game folder, each made as the bytes of its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::synth {

// The vehicle type folders under Arabalar, in the game's order of kinds.
inline constexpr const char* kVehicleFolders[16] = {
    "Demko",     "SALKO",     "ORVEN",       "SEDAN", "01_minnos", "02_zuvek", "03_kaptan", "04_katil",
    "05_kyv",    "06_neseli", "07_yorgun",   "12_ambulans", "Polis", "OkulTasiti", "13_albay", "CiftTeker"};

// The number of leading licence questions ("Ehliyet") in the question bank;
// the sign questions after them are numbered this plus the sign's picture
// number.
inline constexpr int kLicenceQuestions = 40;
// The sign questions, for the sign pictures 1 to this.
inline constexpr int kSignQuestions = 120;

// QV.vdd: Windows-1254, tab-indented, CRLF line ends.
std::string make_qv_vdd();
// Data\SoruBank.dat: 1310-byte records.
std::vector<std::uint8_t> make_sorubank();
// Data\UserData.dat: a few stored drivers.
std::vector<std::uint8_t> make_userdata();
// bilgi.html: the help document the Main screen opens in the browser.
std::string make_help_document();

}  // namespace kvr::synth
