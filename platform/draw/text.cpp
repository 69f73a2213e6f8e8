/*
 * Finds a font file through fontconfig, opens it with FreeType and turns UTF-8 text into a size or
 * a coverage mask, which DrawText hands to DrawMask with a colour. Rendering draws glyphs at a
 * multiple of the output size, merges them into one fine grid and averages square cells of it down
 * to output pixels. The FreeType face carries the current scale as shared state, so Measure and
 * Render each set it before loading glyphs or reading the ascent.
 */
#include "platform/draw/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vorimend/utf.h"

namespace vm::draw {
namespace {

struct FaceFile {
    std::string path;
    int index = 0;
};

// Each lookup loads a configuration of its own and frees it again, rather than
// leaving fontconfig's process-wide default in memory for the rest of the
// process; the answers are kept, so that happens once per family and style.
FaceFile MatchFace(const std::string& family, bool bold) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, bool>, FaceFile> known;
    // Held through the whole lookup, so threads asking for the same face at once load the
    // configuration once. A failed lookup is kept too, as an empty path, which Open turns down.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = known.find({family, bold}); it != known.end()) return it->second;
    FaceFile found;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    if (config != nullptr && pattern != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // FcFontMatch expects both substitutions to have been made: first the configuration's
        // rules, then defaults for whatever is still unset.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result); match != nullptr) {
            // The string belongs to `match`, so it is copied into `found` before the pattern is
            // destroyed.
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
                found.path = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
            FcPatternDestroy(match);
        }
    }
    if (pattern != nullptr) FcPatternDestroy(pattern);
    if (config != nullptr) FcConfigDestroy(config);
    known.emplace(std::make_pair(family, bold), found);
    return found;
}

// Rounds towards minus infinity for b > 0, where plain division would round negatives towards
// zero: FloorDiv(-5, 4) is -((5 + 3) / 4) = -2, not -1. Ink can start left of the origin, so
// negatives do occur.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int CeilDiv(int a, int b) {
    return -FloorDiv(-a, b);
}

// Ink of one glyph in pixels of the drawing scale, placed from the start of the text and the top
// of the line, y downwards. Coverage rows are packed without padding.
struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

}  // namespace

struct Font::Impl {
    FontRequest request;
    FaceFile file;
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face goes first, since closing the library also frees its faces. This runs as well when
    // the Font constructor throws, because impl_ is complete by then.
    ~Impl() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Sets `face` and `file` only on success, so after a failure the next candidate can be tried
    // on the same object.
    bool Open(const FaceFile& candidate) {
        if (candidate.path.empty()) return false;
        FT_Face opened = nullptr;
        if (FT_New_Face(library, candidate.path.c_str(), candidate.index, &opened) != 0)
            return false;
        if (!FT_IS_SCALABLE(opened)) {
            FT_Done_Face(opened);
            return false;
        }
        face = opened;
        file = candidate;
        return true;
    }

    // Enlarges through the resolution and leaves the point size alone: 12 points at 96 dpi give 16
    // pixels per em, and scale 4 makes that 384 dpi and 64 pixels. FreeType takes the size in
    // 64ths of a point.
    void SetScale(int scale) {
        const auto dpi = static_cast<FT_UInt>(std::lround(request.dpi * scale));
        if (FT_Set_Char_Size(face, 0, std::lround(request.points * 64.0), dpi, dpi) != 0)
            throw std::runtime_error("The font cannot be set to " + std::to_string(request.points) +
                                     " points");
    }

    FT_Int32 LoadFlags(int scale) const {
        // Hinting sharpens glyphs drawn at their final size; drawn larger for
        // supersampling it would only distort the shapes.
        return FT_LOAD_NO_BITMAP | (scale > 1 ? FT_LOAD_NO_HINTING : FT_LOAD_DEFAULT);
    }

    // Metrics are in 64ths of a pixel at the scale last set, and adding 32 rounds to nearest. The
    // descender is negative below the baseline, hence the sign change below: -230 gives 262 >> 6 =
    // 4.
    int Ascent() const { return static_cast<int>((face->size->metrics.ascender + 32) >> 6); }
    int Descent() const { return static_cast<int>((-face->size->metrics.descender + 32) >> 6); }
};

Font::Font(const FontRequest& request) : impl_(std::make_unique<Impl>()) {
    impl_->request = request;
    // Written as negated comparisons so that NaN is rejected as well.
    if (!(request.points > 0.0) || !(request.dpi > 0.0) || request.points * request.dpi > 1e6)
        throw std::runtime_error("Invalid font size");
    if (FT_Init_FreeType(&impl_->library) != 0)
        throw std::runtime_error("FreeType cannot be initialised");
    // Fontconfig answers with the closest font it has, so the face opened may be of another family
    // than the one requested; the later names are tried only when opening fails.
    for (const std::string& family :
         {request.family, std::string("DejaVu Sans"), std::string("sans-serif")})
        if (impl_->Open(MatchFace(family, request.bold))) break;
    if (impl_->face == nullptr)
        throw std::runtime_error("No usable font for \"" + request.family + "\"");
    impl_->SetScale(1);
}

Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

const std::string& Font::FilePath() const {
    return impl_->file.path;
}

std::string Font::FamilyName() const {
    std::string name = impl_->face->family_name != nullptr ? impl_->face->family_name : "";
    if (impl_->face->style_name != nullptr) name += std::string(" ") + impl_->face->style_name;
    return name;
}

double Font::PixelsPerEm() const {
    return static_cast<double>(
               FT_MulFix(impl_->face->units_per_EM, impl_->face->size->metrics.y_scale)) /
           64.0;
}

TextExtent Font::Measure(std::string_view text) {
    impl_->SetScale(1);
    // Advances add up in 64ths of a pixel and are rounded once at the end. Empty text has width 0
    // but still the full line height.
    FT_Pos advance = 0;
    for (char32_t cp : Utf8ToCodePoints(text))
        if (FT_Load_Char(impl_->face, cp, impl_->LoadFlags(1)) == 0)
            advance += impl_->face->glyph->advance.x;
    return {static_cast<int>((advance + 32) >> 6), impl_->Ascent() + impl_->Descent()};
}

CoverageMask Font::Render(std::string_view text, int supersample) {
    const int scale = std::clamp(supersample, 1, 64);
    impl_->SetScale(scale);
    FT_Face face = impl_->face;
    const int baseline = impl_->Ascent();

    std::vector<Glyph> glyphs;
    FT_Pos pen = 0;
    for (char32_t cp : Utf8ToCodePoints(text)) {
        // A character that fails to load is left out and does not move the pen, just as in
        // Measure.
        if (FT_Load_Char(face, cp, impl_->LoadFlags(scale)) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        // A space has no bitmap and yields no Glyph, yet its advance below still counts. The ink
        // is copied out because the next load reuses the slot.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 &&
            slot->bitmap.rows > 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            Glyph g;
            g.left = static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
            // bitmap_top counts upwards from the baseline: with the baseline at 15 and bitmap_top
            // 12, the glyph starts at row 3.
            g.top = baseline - slot->bitmap_top;
            g.width = static_cast<int>(slot->bitmap.width);
            g.height = static_cast<int>(slot->bitmap.rows);
            g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
            for (int row = 0; row < g.height; ++row)
                std::copy_n(slot->bitmap.buffer + row * slot->bitmap.pitch, g.width,
                            g.coverage.data() + static_cast<std::size_t>(row) * g.width);
            glyphs.push_back(std::move(g));
        }
        pen += slot->advance.x;
    }
    CoverageMask mask;
    if (glyphs.empty()) return mask;

    // Union of the ink at the drawing scale, then whole output pixels around it.
    int left = glyphs[0].left, top = glyphs[0].top;
    int right = left + glyphs[0].width, bottom = top + glyphs[0].height;
    for (const Glyph& g : glyphs) {
        left = std::min(left, g.left);
        top = std::min(top, g.top);
        right = std::max(right, g.left + g.width);
        bottom = std::max(bottom, g.top + g.height);
    }
    // With scale 4 and ink from -5 to 10, x is -2 and the width 3 - (-2) = 5. The fine grid is
    // then 20 wide and starts at -8, so the ink begins in its column 3.
    mask.x = FloorDiv(left, scale);
    mask.y = FloorDiv(top, scale);
    mask.width = CeilDiv(right, scale) - mask.x;
    mask.height = CeilDiv(bottom, scale) - mask.y;

    const int fineWidth = mask.width * scale, fineHeight = mask.height * scale;
    std::vector<std::uint16_t> fine(static_cast<std::size_t>(fineWidth) * fineHeight, 0);
    for (const Glyph& g : glyphs)
        for (int row = 0; row < g.height; ++row) {
            std::uint16_t* out =
                fine.data() + static_cast<std::size_t>(g.top + row - mask.y * scale) * fineWidth +
                (g.left - mask.x * scale);
            const std::uint8_t* in = g.coverage.data() + static_cast<std::size_t>(row) * g.width;
            // Neighbouring glyphs may overlap by a pixel; coverage saturates.
            for (int column = 0; column < g.width; ++column)
                out[column] = static_cast<std::uint16_t>(std::min(255, out[column] + in[column]));
        }

    mask.values.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    const int cell = scale * scale;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            int sum = 0;
            for (int fy = 0; fy < scale; ++fy) {
                const std::uint16_t* in =
                    fine.data() + static_cast<std::size_t>(y * scale + fy) * fineWidth + x * scale;
                for (int fx = 0; fx < scale; ++fx) sum += in[fx];
            }
            // Half a cell is added to round to nearest: at scale 2, a sum of 510 gives (510 + 2) /
            // 4 = 128. Full coverage gives exactly 255, so the result fits a byte.
            mask.values[static_cast<std::size_t>(y) * mask.width + x] =
                static_cast<std::uint8_t>((sum + cell / 2) / cell);
        }
    return mask;
}

void DrawText(Bitmap32& target, Font& font, int x, int y, std::string_view text, Color32 color,
              int supersample) {
    DrawMask(target, font.Render(text, supersample), x, y, color);
}

}  // namespace vm::draw
