// The playlist editor's window on the 1024x768 menu canvas: the current
// folder, the three list boxes and the buttons.
#include <string>
#include <vector>

#include "app/app.h"
#include "app/playlist.h"

namespace kvr {

namespace {

using Font = TextRenderer::Font;

constexpr glm::vec4 kWhite{1, 1, 1, 1};
constexpr glm::vec4 kBlack{0, 0, 0, 1};
constexpr glm::vec4 kWholeTexture{0, 0, 1, 1};
constexpr glm::vec4 kFrame{0.3f, 0.3f, 0.3f, 1};
constexpr glm::vec4 kTitleBar{0.04f, 0.14f, 0.42f, 1};
constexpr glm::vec4 kBody{0, 0.25f, 0.5f, 1};
constexpr glm::vec4 kBoxEdge{0.5f, 0.5f, 0.5f, 1};
constexpr glm::vec4 kSelectedRow{0, 0, 0.5f, 1};
constexpr glm::vec4 kButtonEdge{0.4f, 0.4f, 0.4f, 1};
constexpr glm::vec4 kButtonHot{1, 1, 0.85f, 1};
constexpr glm::vec4 kButtonFace{0.9f, 0.9f, 0.88f, 1};
// Texts cut from their front keep at least this many bytes.
constexpr std::size_t kTrimMinBytes = 5;
// The text starts 3 units inside the 289-wide folder field, so at this width it ends 6 units
// before the right edge.
constexpr float kFolderTextWidth = 280;

// Borrows the renderer and text drawer for one playlist_draw call. fill takes canvas coordinates,
// whereas list takes a box relative to kPlOrigin and adds the origin itself.
struct Painter {
    Renderer& r;
    TextRenderer& text;

    void fill(float x, float y, float w, float h, const glm::vec4& color) const {
        r.quad(x, y, w, h, nullptr, color, kWholeTexture);
    }

    // A list box: frame, white inside, the rows from the whole part of the
    // scroll, the selected one highlighted; with `trim` long items lose
    // their front so that their ends stay visible.
    void list(const PlRect& box, const std::vector<std::string>& items, int selected, float scroll, bool trim,
              bool bracket_folders) const {
        const float x = kPlOrigin.x + box.x, y = kPlOrigin.y + box.y;
        fill(x, y, box.w, box.h, kBoxEdge);
        fill(x + 1, y + 1, box.w - 2, box.h - 2, kWhite);
        // Cuts the scroll to a whole row just as row_at does, so a click picks the item drawn
        // under it: at 2.5 both begin with item 2.
        const int first = static_cast<int>(scroll);
        const int rows = shown_rows(box);
        for (int k = 0; k < rows; ++k) {
            const int i = first + k;
            if (i < 0 || i >= static_cast<int>(items.size())) break;
            const float row_y = y + kPlRowTop + kPlRowHeight * static_cast<float>(k);
            const bool on = i == selected;
            // Drawn before the text, which would otherwise be covered.
            if (on) fill(x + 2, row_y, box.w - 4, kPlRowHeight, kSelectedRow);
            std::string item = items[static_cast<std::size_t>(i)];
            // Item 0 is left without brackets. Only the local copy changes, never the caller's
            // list.
            if (bracket_folders && i > 0) item = "[" + item + "]";
            if (trim) item = text.trim_front(item, Font::Regular13, box.w - 10, kTrimMinBytes);
            text.draw(item, x + 4, row_y, Font::Regular13, on ? kWhite : kBlack, 0);
        }
    }
};

}  // namespace

// Paints from back to front, since each quad covers what lies beneath it: frame, title bar, body,
// then the fields, lists and buttons.
void App::playlist_draw() {
    if (!renderer) return;
    const Painter paint{*renderer, text};
    const float ox = kPlOrigin.x, oy = kPlOrigin.y;
    // These fixed numbers surround the origin (144, 85): the frame starts 3 units to its left and
    // 22 above, and shows 3 units beyond the 736x597 body at the right and bottom. Moving
    // kPlOrigin means changing them too.
    paint.fill(141, 63, 742, 622, kFrame);
    paint.fill(ox - 2, oy - 21, 740, 20, kTitleBar);
    text.draw("Müzik Listesi Hazırlama", ox + 4, oy - 19, Font::Bold12, kWhite, 0);
    paint.fill(ox, oy, 736, 597, kBody);

    paint.fill(ox + 8, oy + 8, 289, 19, kWhite);
    text.draw(text.trim_front(editor.dir.string(), Font::Regular13, kFolderTextWidth, kTrimMinBytes), ox + 11, oy + 9,
              Font::Regular13, kBlack, 0);

    paint.list(kDirBox, editor.folders, editor.folder_sel, editor.folder_scroll, false, true);
    paint.list(kFileBox, editor.files, editor.file_sel, editor.file_scroll, false, false);
    paint.list(kListBox, editor.list, editor.list_sel, editor.list_scroll, true, false);

    // Button rectangles are relative to the editor's origin, so the pointer is moved into the same
    // space before the hover test.
    const glm::vec2 p = pointer - kPlOrigin;
    for (const PlButton& b : kBtns) {
        const float x = ox + b.rect.x, y = oy + b.rect.y;
        paint.fill(x, y, b.rect.w, b.rect.h, kButtonEdge);
        paint.fill(x + 1, y + 1, b.rect.w - 2, b.rect.h - 2, b.rect.contains(p) ? kButtonHot : kButtonFace);
        // x is the button's middle because the text is centred on it; y is the text's top, set 8
        // above the middle, which is 4.5 below the top edge of a 25-high button.
        text.draw(b.label, x + b.rect.w / 2, y + b.rect.h / 2 - 8, Font::Regular13, kBlack, TextRenderer::kAlignCentre);
    }
}

}  // namespace kvr
