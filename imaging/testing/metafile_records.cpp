/*
 * Builds a placeable Windows metafile in memory as a list of 16-bit words and writes it out with
 * its headers. The drawing methods lay out their parameters in file order and hand them to Add,
 * which puts the size and function in front and keeps track of the largest record. The methods
 * that create or delete objects also keep the count from which the header's table size comes.
 * Encode works on a copy of the records, so it can be called between further additions.
 */
#include "imaging/testing/metafile_records.h"

#include <algorithm>
#include <fstream>

#include "imaging/wmf_records.h"

namespace imaging::testing {
namespace {

// Keeps the low 16 bits, so negative coordinates become two's complement: -1 is 0xFFFF.
uint16_t Word(int value) { return static_cast<uint16_t>(value); }

void Put16(std::vector<uint8_t>& out, uint32_t word) {
  out.push_back(uint8_t(word));
  out.push_back(uint8_t(word >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t word) {
  Put16(out, word & 0xFFFF);
  Put16(out, word >> 16);
}

}  // namespace

// 0x112233 gives the low word 0x2211, green above red, and the high word 0x0033, blue.
std::vector<uint16_t> ColourWords(uint32_t colour) {
  // COLORREF 0x00BBGGRR.
  return {uint16_t((colour >> 16 & 0xFF) | (colour & 0xFF00)), uint16_t(colour & 0xFF)};
}

// The window origin and extent come first because the records after them are in those units; the
// extent is stored height first.
MetafileRecords::MetafileRecords(int width, int height, int unitsPerInch)
    : width_(width), height_(height), box_{0, 0, width, height}, unitsPerInch_(unitsPerInch) {
  Add(wmf::kSetWindowOrg, {0, 0});
  Add(wmf::kSetWindowExt, {Word(height), Word(width)});
}

void MetafileRecords::Add(uint16_t function, const std::vector<uint16_t>& words) {
  // Record sizes count words and include the two size words and the function: a rectangle with
  // four parameters is 7.
  const auto size = uint32_t(3 + words.size());
  records_.push_back(uint16_t(size & 0xFFFF));
  records_.push_back(uint16_t(size >> 16));
  records_.push_back(function);
  records_.insert(records_.end(), words.begin(), words.end());
  largestRecord_ = std::max(largestRecord_, size);
}

// Leaves largestRecord_ alone, so the header does not reflect the claimed size.
void MetafileRecords::AddClaiming(uint32_t claimedWords, uint16_t function, const std::vector<uint16_t>& words) {
  records_.push_back(uint16_t(claimedWords & 0xFFFF));
  records_.push_back(uint16_t(claimedWords >> 16));
  records_.push_back(function);
  records_.insert(records_.end(), words.begin(), words.end());
}

void MetafileRecords::CreateBrush(uint32_t colour) {
  const auto words = ColourWords(colour);
  Add(wmf::kCreateBrushIndirect, {0, words[0], words[1], 0});  // solid
  // objects_ keeps the highest count reached. Create, create, delete, create takes alive_ through
  // 1, 2, 1, 2 and leaves objects_ at 2. Every method that creates an object has to do this.
  objects_ = std::max(objects_, ++alive_);
}

void MetafileRecords::CreateNullPen() {
  Add(wmf::kCreatePenIndirect, {5, 0, 0, 0, 0});  // PS_NULL
  objects_ = std::max(objects_, ++alive_);
}

void MetafileRecords::CreatePen(uint32_t colour, int width) {
  const auto words = ColourWords(colour);
  // The width is stored as a point; its second word, the y part, is zero.
  Add(wmf::kCreatePenIndirect, {0, Word(width), 0, words[0], words[1]});  // PS_SOLID
  objects_ = std::max(objects_, ++alive_);
}

void MetafileRecords::Select(int slot) { Add(wmf::kSelectObject, {Word(slot)}); }

void MetafileRecords::Delete(int slot) {
  Add(wmf::kDeleteObject, {Word(slot)});
  // Falls by one whatever the slot, so the count is right only if the slot holds a live object.
  --alive_;
}

void MetafileRecords::SaveState() { Add(wmf::kSaveDc, {}); }
void MetafileRecords::RestoreState() { Add(wmf::kRestoreDc, {Word(-1)}); }

void MetafileRecords::Rectangle(int left, int top, int right, int bottom) {
  Add(wmf::kRectangle, {Word(bottom), Word(right), Word(top), Word(left)});
}

void MetafileRecords::Ellipse(int left, int top, int right, int bottom) {
  Add(wmf::kEllipse, {Word(bottom), Word(right), Word(top), Word(left)});
}

// Packs a 40-byte bitmap header and its pixels behind the parameters of one record. A 2 x 2 bitmap
// has 8-byte rows, so 56 bytes or 28 words, and the record is 3 + 11 + 28 = 42 words long.
void MetafileRecords::StretchSolidBitmap(int left, int top, int width, int height, int bitmapWidth,
                                         int bitmapHeight, uint32_t colour) {
  // Bitmap rows are padded to four bytes: 5 pixels take 15 bytes and are stored as 16.
  const uint32_t rowBytes = (uint32_t(bitmapWidth) * 3 + 3) & ~3u;
  std::vector<uint8_t> dib;
  Put32(dib, 40);
  Put32(dib, uint32_t(bitmapWidth));
  Put32(dib, uint32_t(bitmapHeight));
  Put16(dib, 1);
  Put16(dib, 24);
  Put32(dib, 0);  // BI_RGB
  Put32(dib, rowBytes * uint32_t(bitmapHeight));
  Put32(dib, 2835);
  Put32(dib, 2835);
  Put32(dib, 0);
  Put32(dib, 0);
  for (int y = 0; y < bitmapHeight; ++y) {
    for (int x = 0; x < bitmapWidth; ++x) {
      // Blue, green, red, the order 24-bit bitmaps use.
      dib.push_back(uint8_t(colour));
      dib.push_back(uint8_t(colour >> 8));
      dib.push_back(uint8_t(colour >> 16));
    }
    for (uint32_t pad = uint32_t(bitmapWidth) * 3; pad < rowBytes; ++pad) dib.push_back(0);
  }
  // SRCCOPY, DIB_RGB_COLORS, the source and destination rectangles.
  std::vector<uint16_t> words = {0x0020,      0x00CC,     0,         Word(bitmapHeight), Word(bitmapWidth), 0, 0,
                                 Word(height), Word(width), Word(top), Word(left)};
  for (size_t i = 0; i < dib.size(); i += 2) words.push_back(uint16_t(dib[i] | (i + 1 < dib.size() ? dib[i + 1] << 8 : 0)));
  Add(wmf::kStretchDib, words);
}

// Bytes as the little-endian words a record holds, padded with a zero.
static std::vector<uint16_t> ByteWords(const std::string& bytes) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const auto low = uint8_t(bytes[i]);
    const auto high = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : uint8_t(0);
    words.push_back(uint16_t(low | high << 8));
  }
  return words;
}

void MetafileRecords::MakeFont(int height, uint8_t charset, const std::string& face, int weight, int escapement) {
  // The escapement appears twice, as the slant of the line and as that of the characters. The
  // charset is the high byte of its word, so 128 is stored as 0x8000.
  std::vector<uint16_t> words = {Word(height), 0, Word(escapement), Word(escapement), Word(weight), 0,
                                 uint16_t(charset << 8), 0, 0};
  // The face field is fixed at 32 bytes; cutting at 31 leaves room for at least one closing zero.
  std::string name = face.substr(0, 31);
  name.resize(32, '\0');
  const auto faceWords = ByteWords(name);
  words.insert(words.end(), faceWords.begin(), faceWords.end());
  Add(wmf::kCreateFontIndirect, words);
  objects_ = std::max(objects_, ++alive_);
}

void MetafileRecords::TextColour(uint32_t colour) { Add(wmf::kSetTextColor, ColourWords(colour)); }
void MetafileRecords::BackgroundColour(uint32_t colour) { Add(wmf::kSetBkColor, ColourWords(colour)); }
void MetafileRecords::BackgroundMode(bool transparent) { Add(wmf::kSetBkMode, {uint16_t(transparent ? 1 : 2)}); }

void MetafileRecords::Text(int x, int y, const std::string& bytes) {
  // The count is in bytes and leaves out the padding: "abc" is written as 3, 0x6261, 0x0063,
  // followed by y and x.
  std::vector<uint16_t> words = {uint16_t(bytes.size())};
  const auto text = ByteWords(bytes);
  words.insert(words.end(), text.begin(), text.end());
  words.push_back(Word(y));
  words.push_back(Word(x));
  Add(wmf::kTextOut, words);
}

void MetafileRecords::ExtendedText(int x, int y, const std::string& bytes, uint16_t options, int left, int top,
                                   int right, int bottom) {
  std::vector<uint16_t> words = {Word(y), Word(x), uint16_t(bytes.size()), options};
  // The rectangle is present only with options; a reader expects the text straight after a zero.
  // Its corners run left to right, unlike those of Rectangle.
  if (options != 0) words.insert(words.end(), {Word(left), Word(top), Word(right), Word(bottom)});
  const auto text = ByteWords(bytes);
  words.insert(words.end(), text.begin(), text.end());
  Add(wmf::kExtTextOut, words);
}

// Writes the 22-byte placeable header, the 18-byte metafile header and the records. With nothing
// added, the body is two records of 5 words and the closing 3, so the size field says 9 + 13 = 22
// words and the file has 66 bytes.
std::vector<uint8_t> MetafileRecords::Encode() const {
  std::vector<uint16_t> body = records_;
  body.insert(body.end(), {3, 0, 0});  // end of file
  std::vector<uint8_t> out;
  const uint16_t placeable[10] = {0xCDD7,        0x9AC6,        0, Word(box_[0]), Word(box_[1]), Word(box_[2]), Word(box_[3]),
                                  uint16_t(unitsPerInch_), 0, 0};
  uint16_t checksum = 0;
  for (const uint16_t word : placeable) {
    Put16(out, word);
    // The checksum is the exclusive or of the ten words before it.
    checksum ^= word;
  }
  Put16(out, checksum);
  Put16(out, 1);       // in memory
  Put16(out, 9);       // header words
  Put16(out, 0x0300);  // version
  // Counts words from the metafile header on, without the placeable header.
  Put32(out, 9 + uint32_t(body.size()));
  Put16(out, uint32_t(std::max(objects_, 1)));
  Put32(out, largestRecord_);
  Put16(out, 0);
  for (const uint16_t word : body) Put16(out, word);
  return out;
}

// If the file cannot be opened, the write does nothing and the result is false.
bool MetafileRecords::Write(const std::string& path) const {
  const std::vector<uint8_t> bytes = Encode();
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

}  // namespace imaging::testing
