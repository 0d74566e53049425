// A placeable metafile written record by record, for tests that need records
// the shape drawing writer never writes (object tables reused after a
// delete, saved states, bitmaps, text). Builds without any image library, so
// the same fixtures serve the tests of both platforms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging::testing {

class MetafileRecords {
 public:
  // A page of width x height units, (0, 0) at the top left; unitsPerInch 96
  // makes one unit one pixel at the picture's natural size.
  MetafileRecords(int width, int height, int unitsPerInch = 96);
  // The placeable header's box, when it is to differ from the page.
  void HeaderBox(int left, int top, int right, int bottom) { box_ = {left, top, right, bottom}; }

  // One record; its parameter words as they stand in the file (GDI's
  // parameters last first).
  void Add(uint16_t function, const std::vector<uint16_t>& words);
  // One record whose size says `claimedWords`, whatever it holds.
  void AddClaiming(uint32_t claimedWords, uint16_t function, const std::vector<uint16_t>& words);

  // Common records. Objects take the lowest free slot of the table, as
  // every player assigns them.
  void CreateBrush(uint32_t colour);  // solid, 0xRRGGBB
  void CreateNullPen();
  void CreatePen(uint32_t colour, int width);  // solid
  void Select(int slot);
  void Delete(int slot);
  void SaveState();
  void RestoreState();  // the last saved
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  // A 24-bit bottom-up bitmap of one colour, stretched onto the rectangle.
  void StretchSolidBitmap(int left, int top, int width, int height, int bitmapWidth, int bitmapHeight,
                          uint32_t colour);

  // A font `height` units high (the cell, as a positive height gives it),
  // of the charset the font record names (0 ANSI, 128 SHIFTJIS, 134 GB2312,
  // ...) and the face name in that charset's bytes; the line turned by
  // `escapement` tenths of a degree against the clock.
  void MakeFont(int height, uint8_t charset, const std::string& face, int weight = 400, int escapement = 0);
  void TextColour(uint32_t colour);
  void BackgroundColour(uint32_t colour);
  void BackgroundMode(bool transparent);
  // TEXTOUT: the bytes as they stand, their cell's top left at (x, y).
  void Text(int x, int y, const std::string& bytes);
  // EXTTEXTOUT with no options, or with ETO_OPAQUE (2) and/or ETO_CLIPPED
  // (4) and their rectangle.
  void ExtendedText(int x, int y, const std::string& bytes, uint16_t options = 0, int left = 0, int top = 0,
                    int right = 0, int bottom = 0);

  std::vector<uint8_t> Encode() const;
  bool Write(const std::string& path) const;

 private:
  int width_;
  int height_;
  std::array<int, 4> box_;
  int unitsPerInch_;
  int objects_ = 0;  // the table's size: the most objects alive at once
  int alive_ = 0;
  std::vector<uint16_t> records_;
  uint32_t largestRecord_ = 3;
};

// 0xRRGGBB as a COLORREF's two words, low first.
std::vector<uint16_t> ColourWords(uint32_t colour);

}  // namespace imaging::testing
