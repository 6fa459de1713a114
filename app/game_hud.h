// Texts of the Game screen's head-up display that are put together from
// parts.
#pragma once

#include <string>

namespace kvr {

// The page where a driver registers the score code of the closing text.
inline constexpr const char* kScorePage = "www.velmorakavrel.com.tr/puan";

// The closing text after the last map: the score code of the session's
// total points, the total and how to register them.
std::string closing_text(int total);

}  // namespace kvr
