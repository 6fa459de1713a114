// The numbers of one drive that come from outside or end up as text: the
// map's time limit and required points read from QV.vdd, the HUD's clock
// and speed, the engine's pitch and the loudness of the world's sounds.
// A setting is taken as stored, zero and negative values included; only one
// that is no finite number (or no int, for the points) falls back, so a
// damaged setting can neither keep a map from ending nor reach an int
// conversion as NaN, infinity or a value out of range. The texts shown are
// defined for every value.
#pragma once

#include <string>

#include "gamedata/mapdata.h"
#include "gamedata/vdd.h"

namespace kvr {

inline constexpr int kDefaultRequiredPoints = 200;

// The setting at the map's time key when it is a finite number, else the
// map's own default. A limit of 0 or below ends the map at once.
double map_time_limit(const VddNode& vdd, const MapData& map);
// "Ayarlar-Harita<n>Puan" truncated to an int (0 and negative values too),
// else kDefaultRequiredPoints when it is missing, not a finite number, or
// outside the range of an int once truncated.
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
