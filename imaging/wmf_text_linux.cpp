#include "imaging/wmf_text_linux.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

extern "C" {
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>
#include <libwmf/ipa.h>
}

namespace imaging {
namespace {

// The code page of a font record's charset, as iconv names it. Symbol and
// unknown charsets read as the Western one: their bytes are at least drawn.
const char* CodePage(unsigned charset) {
  switch (charset) {
    case 77: return "MACINTOSH";
    case 128: return "CP932";   // SHIFTJIS
    case 129: return "CP949";   // HANGUL
    case 130: return "JOHAB";
    case 134: return "CP936";   // GB2312
    case 136: return "CP950";   // CHINESEBIG5
    case 161: return "CP1253";  // GREEK
    case 162: return "CP1254";  // TURKISH
    case 163: return "CP1258";  // VIETNAMESE
    case 177: return "CP1255";  // HEBREW
    case 178: return "CP1256";  // ARABIC
    case 186: return "CP1257";  // BALTIC
    case 204: return "CP1251";  // RUSSIAN
    case 222: return "CP874";   // THAI
    case 238: return "CP1250";  // EASTEUROPE
    case 255: return "CP437";   // OEM
    default: return "CP1252";   // ANSI, DEFAULT, SYMBOL
  }
}

// The language whose fonts fit the charset best (a Japanese font for Shift_JIS
// text, a Chinese one for GB2312), for fontconfig; null for none in particular.
const char* Language(unsigned charset) {
  switch (charset) {
    case 128: return "ja";
    case 129: case 130: return "ko";
    case 134: return "zh-cn";
    case 136: return "zh-tw";
    case 161: return "el";
    case 162: return "tr";
    case 163: return "vi";
    case 177: return "he";
    case 178: return "ar";
    case 186: return "lt";
    case 204: return "ru";
    case 222: return "th";
    case 238: return "pl";
    default: return nullptr;
  }
}

// The bytes in `codePage` as characters; a byte that does not decode is
// U+FFFD, and the text goes on after it.
std::u32string Decode(const std::string& bytes, const char* codePage) {
  std::u32string text;
  iconv_t converter = iconv_open("UTF-32LE", codePage);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    for (const char c : bytes) text += char32_t(static_cast<unsigned char>(c));
    return text;
  }
  std::string in = bytes;
  char* from = in.data();
  size_t left = in.size();
  std::vector<char> out(4 * in.size() + 16);
  while (left > 0) {
    char* to = out.data();
    size_t room = out.size();
    const size_t done = iconv(converter, &from, &left, &to, &room);
    for (const char* at = out.data(); at + 4 <= to; at += 4) {
      uint32_t c = 0;
      std::memcpy(&c, at, 4);
      text += char32_t(c);
    }
    if (done == size_t(-1) && (errno == EILSEQ || errno == EINVAL)) {
      text += U'\uFFFD';
      ++from;
      --left;
    } else if (done == size_t(-1) && errno != E2BIG) {
      break;
    }
  }
  iconv_close(converter);
  return text;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The installed fonts, opened once per child (which draws one metafile).
class Fonts {
 public:
  Fonts() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~Fonts() {
    for (auto& [key, set] : sets_) {
      if (set != nullptr) FcFontSetDestroy(set);
    }
    for (auto& [key, face] : faces_) {
      if (face != nullptr) FT_Done_Face(face);
    }
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  // For each character of `text`, a face that has it (null where none does),
  // chosen among fontconfig's fonts for the record, best first.
  std::vector<FT_Face> For(const wmfFont& font, const std::u32string& text) {
    std::vector<FT_Face> chosen(text.size(), nullptr);
    if (library_ == nullptr) return chosen;
    FcFontSet* set = Candidates(font);
    if (set == nullptr) return chosen;
    for (size_t i = 0; i < text.size(); ++i) {
      for (int f = 0; f < set->nfont && f < 64; ++f) {
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(set->fonts[f], FC_CHARSET, 0, &characters) != FcResultMatch ||
            !FcCharSetHasChar(characters, text[i]))
          continue;
        chosen[i] = Open(set->fonts[f]);
        if (chosen[i] != nullptr) break;
      }
    }
    return chosen;
  }

 private:
  // fontconfig's fonts for a record, best first; asked once per kind of
  // record, as a metafile may hold thousands of lines in one font.
  FcFontSet* Candidates(const wmfFont& font) {
    const std::string face = font.lfFaceName != nullptr ? Utf8(Decode(font.lfFaceName, CodePage(font.lfCharSet))) : "";
    const auto key = std::make_tuple(face, unsigned(font.lfCharSet), unsigned(font.lfWeight), font.lfItalic != 0);
    const auto found = sets_.find(key);
    if (found != sets_.end()) return found->second;
    FcPattern* pattern = FcPatternCreate();
    if (!face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    if (const char* language = Language(font.lfCharSet))
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    if (font.lfWeight > 0) FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp<int>(font.lfWeight, 1, 1000)));
    if (font.lfItalic != 0) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    sets_[key] = set;
    return set;
  }

  FT_Face Open(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    const auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
    const auto found = faces_.find(key);
    if (found != faces_.end()) return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, key.first.c_str(), index, &face) != 0) face = nullptr;
    faces_[key] = face;
    return face;
  }

  FT_Library library_ = nullptr;
  std::map<std::tuple<std::string, unsigned, unsigned, bool>, FcFontSet*> sets_;
  std::map<std::pair<std::string, int>, FT_Face> faces_;
};

Fonts& InstalledFonts() {
  static Fonts fonts;
  return fonts;
}

// gd's true-colour pixels: 7 bits of transparency (0 opaque), then R, G, B.
struct Canvas {
  int** rows;
  int width;
  int height;
  // What may be drawn on: the whole, or EXTTEXTOUT's clipping rectangle.
  int left = 0, top = 0, right = 0, bottom = 0;
  // `coverage` (0 to 255) of `colour` over the pixel at (x, y).
  void Blend(int x, int y, const wmfRGB& colour, int coverage) const {
    if (x < left || y < top || x >= right || y >= bottom || coverage <= 0) return;
    int& pixel = rows[y][x];
    const auto old = uint32_t(pixel);
    const auto mix = [coverage](uint32_t from, uint32_t to) { return (from * uint32_t(255 - coverage) + to * uint32_t(coverage) + 127) / 255; };
    const uint32_t clear = ((old >> 24) & 0x7F) * uint32_t(255 - coverage) / 255;
    pixel = int(clear << 24 | mix((old >> 16) & 0xFF, colour.r) << 16 | mix((old >> 8) & 0xFF, colour.g) << 8 |
                mix(old & 0xFF, colour.b));
  }
};

// The line's own frame on the canvas: its origin on the baseline, its
// direction along the text and down from it.
struct Frame {
  double x, y;        // origin, in pixels
  double cosine, sine;
  // The pixels of the rectangle from `along0` to `along1` along the line and
  // `down0` to `down1` below the baseline (negative above), filled.
  void Fill(const Canvas& canvas, double along0, double along1, double down0, double down1, const wmfRGB& colour) const {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const double a : {along0, along1})
      for (const double d : {down0, down1}) {
        const double px = x + a * cosine - d * sine, py = y + a * sine + d * cosine;
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
      }
    const int x0 = std::max(0, int(std::floor(left))), x1 = std::min(canvas.width - 1, int(std::ceil(right)));
    const int y0 = std::max(0, int(std::floor(top))), y1 = std::min(canvas.height - 1, int(std::ceil(bottom)));
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) {
        const double dx = px + 0.5 - x, dy = py + 0.5 - y;
        const double a = dx * cosine + dy * sine, d = -dx * sine + dy * cosine;
        if (a >= along0 && a < along1 && d >= down0 && d < down1) canvas.Blend(px, py, colour, 255);
      }
  }
};

void DrawText(wmfAPI* api, wmfDrawText_t* text) {
  wmf_gd_t* device = WMF_GD_GetData(api);
  if (device == nullptr || device->gd_data == nullptr || text == nullptr || text->dc == nullptr ||
      text->dc->font == nullptr || text->str == nullptr)
    return;
  // While the metafile plays, the device's own data leads with the image it
  // draws into (the image is handed out only when the play has ended); one
  // that is not the true-colour image of the size asked for is left alone.
  const gdImagePtr image = *static_cast<gdImagePtr*>(device->gd_data);
  if (image == nullptr || image->trueColor == 0 || image->tpixels == nullptr || image->sx != int(device->width) ||
      image->sy != int(device->height))
    return;
  Canvas canvas{image->tpixels, image->sx, image->sy, 0, 0, image->sx, image->sy};
  const double boxWidth = double(device->bbox.BR.x) - device->bbox.TL.x;
  const double boxHeight = double(device->bbox.BR.y) - device->bbox.TL.y;
  if (!(boxWidth > 0) || !(boxHeight > 0)) return;
  const double scaleX = canvas.width / boxWidth, scaleY = canvas.height / boxHeight;
  // EXTTEXTOUT's rectangle: filled with the background colour first under
  // ETO_OPAQUE (whatever the background mode), the letters kept inside it
  // under ETO_CLIPPED.
  constexpr unsigned kOpaqueRectangle = 0x0002, kClippedToRectangle = 0x0004;
  if ((text->flags & (kOpaqueRectangle | kClippedToRectangle)) != 0) {
    const auto column = [&](double x) { return std::clamp(int(std::lround((x - device->bbox.TL.x) * scaleX)), 0, canvas.width); };
    const auto row = [&](double y) { return std::clamp(int(std::lround((y - device->bbox.TL.y) * scaleY)), 0, canvas.height); };
    const int x0 = column(std::min(text->TL.x, text->BR.x)), x1 = column(std::max(text->TL.x, text->BR.x));
    const int y0 = row(std::min(text->TL.y, text->BR.y)), y1 = row(std::max(text->TL.y, text->BR.y));
    if ((text->flags & kOpaqueRectangle) != 0) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) canvas.Blend(x, y, text->dc->bgcolor, 255);
    }
    if ((text->flags & kClippedToRectangle) != 0) canvas = Canvas{canvas.rows, canvas.width, canvas.height, x0, y0, x1, y1};
  }
  const wmfFont& font = *text->dc->font;
  const std::u32string characters = Decode(text->str, CodePage(font.lfCharSet));
  if (characters.empty()) return;
  const std::vector<FT_Face> faces = InstalledFonts().For(font, characters);

  // The em, in pixels. (libwmf keeps the record's height without its sign,
  // so a cell height is taken as the em too.)
  const double size = std::abs(text->font_height) * scaleY;
  if (!(size >= 1) || size > 4 * std::max(canvas.width, canvas.height)) return;
  const double angle = font.lfEscapement / 10.0 * M_PI / 180;  // tenths of a degree
  const double ratio = text->font_ratio > 0 && text->font_ratio < 20 ? text->font_ratio : 1;
  // Device y runs down, FreeType's up: the line turns against the clock.
  FT_Matrix matrix;
  matrix.xx = FT_Fixed(std::lround(std::cos(angle) * ratio * 65536));
  matrix.xy = FT_Fixed(std::lround(-std::sin(angle) * 65536));
  matrix.yx = FT_Fixed(std::lround(std::sin(angle) * ratio * 65536));
  matrix.yy = FT_Fixed(std::lround(std::cos(angle) * 65536));

  // The line's length and its extent above and below the baseline first:
  // the box of an opaque line goes behind every letter.
  double advance = 0, ascent = 0, descent = 0;
  for (size_t i = 0; i < characters.size(); ++i) {
    FT_Face face = faces[i];
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(size))) != 0) continue;
    ascent = std::max(ascent, face->size->metrics.ascender / 64.0);
    descent = std::max(descent, -face->size->metrics.descender / 64.0);
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Char(face, characters[i], FT_LOAD_DEFAULT) == 0) advance += face->glyph->advance.x / 64.0 * ratio;
  }
  if (ascent <= 0) ascent = size * 0.8;
  if (descent <= 0) descent = size * 0.2;
  // libwmf puts the baseline of a line aligned by its top one em below the
  // reference point; the font's own ascent is where it belongs.
  constexpr unsigned kVerticalAlignment = 24, kTop = 0;
  const double raise = (text->dc->textalign & kVerticalAlignment) == kTop ? size - ascent : 0;
  const double cosine = std::cos(angle), sine = -std::sin(angle);
  const Frame frame{(text->pt.x - device->bbox.TL.x) * scaleX + raise * sine,
                    (text->pt.y - device->bbox.TL.y) * scaleY - raise * cosine, cosine, sine};
  constexpr unsigned kOpaque = 2;  // the background mode that boxes text
  if (text->dc->bgmode == kOpaque) frame.Fill(canvas, 0, advance, -ascent, descent, text->dc->bgcolor);

  const wmfRGB& colour = text->dc->textcolor;
  double penX = frame.x, penY = frame.y;
  for (size_t i = 0; i < characters.size(); ++i) {
    FT_Face face = faces[i];
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(size))) != 0) continue;
    FT_Vector origin{FT_Pos(std::lround((penX - std::floor(penX)) * 64)), FT_Pos(std::lround(-(penY - std::floor(penY)) * 64))};
    FT_Set_Transform(face, &matrix, &origin);
    if (FT_Load_Char(face, characters[i], FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = int(std::floor(penX)) + glyph->bitmap_left;
    const int top = int(std::floor(penY)) - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const unsigned char* line = bitmap.buffer + long(row) * bitmap.pitch;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[column / 8] >> (7 - column % 8)) & 1) * 255
                                                                      : line[column];
        canvas.Blend(left + int(column), top + int(row), colour, coverage);
      }
    }
    penX += glyph->advance.x / 64.0;
    penY -= glyph->advance.y / 64.0;
  }
  const double thickness = std::max(1.0, size / 16);
  if (font.lfUnderline != 0) frame.Fill(canvas, 0, advance, descent / 2, descent / 2 + thickness, colour);
  if (font.lfStrikeOut != 0) frame.Fill(canvas, 0, advance, -ascent / 3 - thickness / 2, -ascent / 3 + thickness / 2, colour);
}

}  // namespace

void DrawMetafileTextOurselves(wmfAPI* api) {
  auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
  if (functions != nullptr) functions->draw_text = DrawText;
}

}  // namespace imaging
