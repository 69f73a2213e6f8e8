/*
 * Measures the caption's height before drawing, because its top row is counted up from the
 * picture's bottom.
 */
#include "graphono/render/caption.h"

#include "platform/draw/text.h"

namespace graphono {
namespace {

constexpr int Left = 10;
constexpr int BottomGap = 8;
constexpr int Supersample = 16;

}  // namespace

void DrawCaption(vm::draw::Bitmap32& picture, std::string_view text, vm::draw::Color32 color) {
    vm::draw::Font font(vm::draw::FontRequest{.family = "Tahoma", .bold = true, .points = 10.0});
    // Text 16 high in a picture 100 high starts at row 76.
    const int y = picture.Height() - font.Measure(text).height - BottomGap;
    vm::draw::DrawText(picture, font, Left, y, text, color, Supersample);
}

}  // namespace graphono
