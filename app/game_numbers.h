// The numbers of one drive that come from outside or end up as text: the
// map's time limit and required points read from QV.vdd, the HUD's clock
// and speed, the engine's pitch and the loudness of the world's sounds.
// Every value read or shown is checked for being finite and in range, so a
// damaged setting can neither keep a map from ending nor reach an int
// conversion as NaN or infinity.
#pragma once

#include <string>

#include "gamedata/mapdata.h"
#include "gamedata/vdd.h"

namespace kvr {

// The longest time limit and the most points a map may ask for; settings
// beyond them are damaged and give the defaults.
inline constexpr double kMaxTimeLimitSeconds = 24.0 * 3600.0;
inline constexpr double kMaxRequiredPoints = 1000000.0;
inline constexpr int kDefaultRequiredPoints = 200;

// The setting at the map's time key when it is a finite number above 0 and
// at most kMaxTimeLimitSeconds, else the map's own default.
double map_time_limit(const VddNode& vdd, const MapData& map);
// "Ayarlar-Harita<n>Puan" truncated to an int when it is a finite number in
// 0..kMaxRequiredPoints, else kDefaultRequiredPoints.
int map_required_points(const VddNode& vdd, int map);

// The configuration's "Logo" is off only when it reads "false" in any
// letter case (absent, it is "True"): no closing text after the last map,
// and the cutscenes' movies and clips without the logo.
bool logo_off(const VddNode& vdd);

// Whole seconds as "HH:MM:SS" (hours with more digits past 99); a value that
// is not finite, or negative, shows as 0.
std::string clock_text(double seconds);
// A speed truncated to whole km/h; not finite shows 0.
int whole_kmh(double kmh);

// The engine's playback speed at a speed: the pitch climbs within each band
// of 20 km/h below 40 and from 40 on, like gear changes. A speed that is
// not finite gives the lowest pitch.
float engine_pitch(float kmh);
// The gain of a world sound d metres away: 2 x 10^(k d / 2000).
float distance_gain(float k, float d);

}  // namespace kvr
