// Text as 8-bit coverage masks, rendered by FreeType from the face that
// fontconfig matches for the requested family and style.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/draw/polygon.h"

namespace vm::draw {

struct FontRequest {
    std::string family = "Tahoma";
    bool bold = true;
    double points = 10.0;
    double dpi = 96.0;  // 10 pt at 96 DPI is 13.33 pixels per em
};

struct TextExtent {
    int width = 0;   // sum of the glyph advances
    int height = 0;  // the face's line height: ascent + descent
};

// One font at one size. When the family is missing, fontconfig's best
// substitute serves (for "Tahoma" on Debian: DejaVu Sans Bold, a wide sans
// face of near-identical metrics); when even that cannot be opened, the
// default sans face of the same style. Throws std::runtime_error when no
// usable face exists. A Font is used by one thread at a time.
class Font {
  public:
    explicit Font(const FontRequest& request = {});
    ~Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;

    const std::string& FilePath() const;
    std::string FamilyName() const;
    double PixelsPerEm() const;

    // Text is UTF-8; malformed bytes show as U+FFFD.
    TextExtent Measure(std::string_view text);

    // The text's coverage with (0, 0) at the top-left corner of its extent box:
    // mask.x and mask.y give where the ink starts relative to it (ink may reach
    // a little outside the box). With `supersample` > 1 the glyphs are drawn
    // that many times larger without hinting and the mask is box-reduced back.
    CoverageMask Render(std::string_view text, int supersample = 1);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Blends `text` in `color` with the top-left corner of its extent box at (x, y).
void DrawText(Bitmap32& target, Font& font, int x, int y, std::string_view text, Color32 color,
              int supersample = 1);

}  // namespace vm::draw
