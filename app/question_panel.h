// The question panel's layout on the 800x600 game canvas: its heading
// wrapped to lines of at most 60 characters, the rectangles of its rows, and
// the address of the score page that the last map's choice opens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "gamedata/sorubank.h"

namespace kvr {

// A row of the panel, in logical pixels of the game canvas.
struct PanelRect {
    float x, y, w, h;
    // x <= p.x < x + w and y <= p.y < y + h.
    bool contains(glm::vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

// The text in lines of at most 60 code points (UTF-8), broken at the last
// blank that fits; that one blank is dropped. A word longer than a line
// stays whole on the last line. An empty text is one empty line.
std::vector<std::string> wrap60(const std::string& text);

// The rectangles of `rows` rows under a heading of `title_lines` lines
// (taken as at least 1): the rows end near the canvas's bottom, 20 apart.
std::vector<PanelRect> panel_rows(std::size_t rows, std::size_t title_lines);

// The number of the question about a sign picture: the picture's number
// after the bank's licence-quiz questions (category "Ehliyet", wherever they
// lie in the bank).
int sign_question_number(const std::vector<Question>& bank, int picture);

// The score page with the score code as its query parameter `puan`,
// percent-encoded. A page without a scheme is an https address; a page that
// already has a query gets the parameter added to it.
std::string score_url(std::string_view page, std::string_view key);

}  // namespace kvr
