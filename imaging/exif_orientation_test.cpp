/*
 * Checks the orientation from two sides: how a loaded JPEG looks, and how the parser takes damaged
 * bytes. The picture tests write a four-coloured JPEG for each of the eight tags, load it through
 * LoadScaledPicture and compare its corners with a table. The parser tests go straight to
 * ReadExifOrientation, with input that is cut short or built by hand around a TIFF block. Their
 * bytes are first copied up against an unreadable page, so a read past the end stops the test run
 * even where the returned value would look right.
 */
#include "imaging/exif_orientation.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "imaging/picture.h"
#include "imaging/testing/picture_writers.h"
#include "toolkit/testing/temp_folder.h"

namespace imaging {
namespace {

using testing::ColourAt;
using testing::ColourDistance;

// Any two of these differ by 0xC0 in at least one channel, so a corner in the wrong place stands
// far outside the loss that JPEG coding brings.
constexpr uint32_t kA = 0xE02020, kB = 0x20E020, kC = 0x2020E0, kD = 0xE0E020;

// The stored picture has A top left, B top right, C bottom left, D bottom
// right; each row says where they stand once the picture is upright, as the
// orientation tag defines it (where the stored first row and first column
// belong).
struct OrientationCase {
  int orientation;
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
  // True for tags 5 to 8, where the upright picture is 32 x 64 instead of 64 x 32.
  bool turned;
};

class ExifOrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(ExifOrientationTest, JpegIsShownUpright) {
  const OrientationCase& c = GetParam();
  toolkit::testing::TempFolder folder;
  const std::string path = folder / "photo.jpg";
  ASSERT_TRUE(testing::WriteJpeg(path, testing::QuadrantPixels(64, 32, kA, kB, kC, kD),
                                 {.quality = 95, .exifOrientation = c.orientation}));

  // The height asked for is the upright picture's own, so the sizes checked below are those of the
  // unscaled picture. A loader that took the height before turning would miss them.
  const auto picture = LoadScaledPicture(path, c.turned ? 64 : 32);
  ASSERT_TRUE(picture);
  const Pixels& pixels = picture->pixels;
  ASSERT_EQ(pixels.width, c.turned ? 32 : 64);
  ASSERT_EQ(pixels.height, c.turned ? 64 : 32);
  EXPECT_FLOAT_EQ(picture->shownWidth, c.turned ? 32.0f : 64.0f);
  // Samples lie three pixels in from each edge (64 - 4 = 60, with 63 the last), well inside a
  // quadrant and away from the colour borders that JPEG blurs.
  const int right = pixels.width - 4, bottom = pixels.height - 4;
  EXPECT_LE(ColourDistance(ColourAt(pixels, 3, 3), c.topLeft), 12);
  EXPECT_LE(ColourDistance(ColourAt(pixels, right, 3), c.topRight), 12);
  EXPECT_LE(ColourDistance(ColourAt(pixels, 3, bottom), c.bottomLeft), 12);
  EXPECT_LE(ColourDistance(ColourAt(pixels, right, bottom), c.bottomRight), 12);
}

// Colours are listed top left, top right, bottom left, bottom right. Tag 6 turns the stored rows A
// B / C D clockwise into C A / D B.
INSTANTIATE_TEST_SUITE_P(AllEight, ExifOrientationTest,
                         ::testing::Values(OrientationCase{1, kA, kB, kC, kD, false},
                                           OrientationCase{2, kB, kA, kD, kC, false},
                                           OrientationCase{3, kD, kC, kB, kA, false},
                                           OrientationCase{4, kC, kD, kA, kB, false},
                                           OrientationCase{5, kA, kC, kB, kD, true},
                                           OrientationCase{6, kC, kA, kD, kB, true},
                                           OrientationCase{7, kD, kB, kC, kA, true},
                                           OrientationCase{8, kB, kD, kA, kC, true}));

// Bytes placed so that the first byte after them is an unreadable page: a
// read past the end faults at once instead of going unnoticed.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
    page_ = size_t(::sysconf(_SC_PAGESIZE));
    // One page is the guard and the rest hold the data. With 4096-byte pages, 5000 bytes need 1 +
    // 2 = 3 pages.
    mapped_ = (bytes.size() / page_ + 2) * page_;
    base_ = static_cast<uint8_t*>(::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ::mprotect(base_ + mapped_ - page_, page_, PROT_NONE);
    // Places the data so that it ends where the guard page begins: 12288 - 4096 - 5000 = 3192, and
    // 3192 + 5000 = 8192. With no bytes, `data_` is the guard page itself, so even one read
    // faults.
    data_ = base_ + mapped_ - page_ - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBytes() { ::munmap(base_, mapped_); }
  const uint8_t* data() const { return data_; }

 private:
  size_t page_, mapped_;
  uint8_t* base_;
  uint8_t* data_;
};

// Copies just the first `size` bytes, so the cut itself lies against the guard page. `size` must
// not exceed the vector's length.
int OrientationOf(const std::vector<uint8_t>& bytes, size_t size) {
  const GuardedBytes guarded(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(size)));
  return ReadExifOrientation(guarded.data(), size);
}

TEST(ExifOrientationParse, EveryTruncationIsReadSafely) {
  const auto jpeg = testing::EncodeJpeg(testing::SolidPixels(8, 8, 0x336699), {.exifOrientation = 6});
  EXPECT_EQ(OrientationOf(jpeg, jpeg.size()), 6);
  for (size_t size = 0; size < 200 && size < jpeg.size(); ++size) {
    const int orientation = OrientationOf(jpeg, size);
    // Either answer is right, depending on whether the cut leaves the Exif block whole. The main
    // check is that no length, down to 0, makes the parser touch the guard page.
    EXPECT_TRUE(orientation == 1 || orientation == 6) << "truncated to " << size;
  }
}

// A JPEG start and one APP1 block around the given TIFF bytes.
std::vector<uint8_t> WithExif(const std::vector<uint8_t>& tiff) {
  std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
  // The segment length covers its own 2 bytes, the 6-byte mark and the TIFF block: 22 bytes of
  // TIFF give 30. It is stored high byte first and has to fit in 16 bits.
  const size_t length = tiff.size() + 8;
  out.push_back(uint8_t(length >> 8));
  out.push_back(uint8_t(length));
  for (const uint8_t byte : {'E', 'x', 'i', 'f', '\0', '\0'}) out.push_back(byte);
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

TEST(ExifOrientationParse, HostileBlocksGiveUpright) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tiff;
    int expected;
  };
  // The valid block comes first and proves that WithExif builds something the parser accepts;
  // without it, the expected 1s could come from a faulty wrapper. The others each stop at a
  // different check, such as the directory offset, the entry's end, the value's range or its type.
  const Case cases[] = {
      {"little endian, valid", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0}, 8},
      {"directory offset past the end", {'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xFF}, 1},
      {"entry count past the end", {'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF, 0x01, 0x12}, 1},
      {"value out of range", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 9, 0, 0}, 1},
      {"wrong type", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 4, 0, 0, 0, 1, 0, 0, 0, 6}, 1},
      {"no byte order", {'X', 'X', 0, 42, 0, 0, 0, 8}, 1},
  };
  for (const Case& c : cases) {
    const auto bytes = WithExif(c.tiff);
    EXPECT_EQ(OrientationOf(bytes, bytes.size()), c.expected) << c.what;
  }
  // A segment length reaching past the end of the data.
  auto bytes = WithExif(cases[0].tiff);
  // Byte 4 is the high byte of the segment length, so 0x001E becomes 0xFF1E, or 65310, in 36 bytes
  // of data. The block still holds a valid tag 8, so the answer 1 comes from the length check.
  bytes[4] = 0xFF;
  EXPECT_EQ(OrientationOf(bytes, bytes.size()), 1);
}

}  // namespace
}  // namespace imaging
