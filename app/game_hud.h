// Colours of the Game screen's head-up display and its texts that are put
// together from parts.
#pragma once

#include <string>

#include <glm/vec4.hpp>

namespace kvr {

// The HUD's green and the yellow of its hints and highlighted rows.
inline constexpr glm::vec4 kHud{0.0f, 1.0f, 0.498f, 1.0f};
inline constexpr glm::vec4 kYellow{1.0f, 1.0f, 0.0f, 1.0f};

// The page where a driver registers the score code of the closing text.
// Its address is a build setting (KVR_SCORE_PAGE); the closing text shows
// it and the last map's choice opens it with the score code.
#ifdef KVR_SCORE_PAGE
inline constexpr const char* kScorePage = KVR_SCORE_PAGE;
#else
inline constexpr const char* kScorePage = "www.velmorakavrel.com.tr/puan";
#endif

// The closing text after the last map: the score code of the session's
// total points, the total and how to register them.
std::string closing_text(int total);

}  // namespace kvr
