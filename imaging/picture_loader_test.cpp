#include "imaging/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>

#include "imaging/jpeg_decoder.h"
#include "imaging/readers.h"
#include "imaging/testing/allocation_watch.h"
#include "imaging/testing/picture_writers.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace imaging {
namespace {

using testing::ColourAt;
using testing::ColourDistance;

// Colours are written 0xRRGGBB. The four differ widely from one another, so a quadrant or stripe
// in the wrong place cannot pass within the small tolerances used below.
constexpr uint32_t kRed = 0xD02010, kGreen = 0x10C030, kBlue = 0x2040D0, kYellow = 0xF0E040;

// One kind of file for the parameterised test: its name in the temporary folder, how to write it,
// and how far a colour may be off after the round trip.
struct FormatCase {
  const char* name;
  std::function<bool(const std::string&)> write;
  // The greatest ColourDistance accepted at a quadrant's centre; 0 demands the exact colour.
  int tolerance;
};

// Every kind, written as a 200 x 100 picture of four coloured quadrants and
// read back at half its height. (The WMF child is this test program, started
// again.)
class EachFormatTest : public ::testing::TestWithParam<FormatCase> {};

// The writer is asserted first, so that a fixture that could not be written is not taken for a
// loader's failure.
TEST_P(EachFormatTest, LoadsAtTheShownSizeWithItsColours) {
  toolkit::testing::TempFolder folder;
  const std::string path = folder / GetParam().name;
  ASSERT_TRUE(GetParam().write(path));

  // Height 50 from 200 x 100 gives a width of 200 * 50 / 100 = 100, an exact halving. The quadrant
  // borders stay on whole pixels, so averaging mixes no colours across them.
  const auto picture = LoadScaledPicture(path, 50);
  ASSERT_TRUE(picture);
  EXPECT_FLOAT_EQ(picture->shownHeight, 50);
  EXPECT_FLOAT_EQ(picture->shownWidth, 100);
  const Pixels& pixels = picture->pixels;
  ASSERT_EQ(pixels.width, 100);
  ASSERT_EQ(pixels.height, 50);
  ASSERT_EQ(pixels.rgba.size(), 100u * 50 * 4);
  const int tolerance = GetParam().tolerance;
  // Each quadrant is now 50 x 25, and the four points lie at the quadrants' centres, away from the
  // edges where JPEG blurs and where the ellipse of the metafile leaves its background showing.
  EXPECT_LE(ColourDistance(ColourAt(pixels, 25, 12), kRed), tolerance);
  EXPECT_LE(ColourDistance(ColourAt(pixels, 75, 12), kGreen), tolerance);
  EXPECT_LE(ColourDistance(ColourAt(pixels, 25, 37), kBlue), tolerance);
  EXPECT_LE(ColourDistance(ColourAt(pixels, 75, 37), kYellow), tolerance);
  // The point where the four quadrants meet. In the metafile it is a corner the yellow ellipse
  // does not reach, so this also demands that undrawn background comes out opaque.
  EXPECT_EQ(testing::AlphaAt(pixels, 50, 25), 255);
}

// The metafile's version of the quadrants, built from three kinds of shape so that rectangle,
// polygon and ellipse records are all drawn. Coordinates are those of the full 200 x 100 picture;
// the sample at (75, 37) after halving lies at about (150, 75), the ellipse's centre.
testing::WmfDrawing QuadrantDrawing() {
  testing::WmfDrawing drawing(200, 100);
  drawing.Rectangle(0, 0, 100, 50, kRed);
  drawing.Rectangle(100, 0, 200, 50, kGreen);
  drawing.Polygon({{0, 50}, {100, 50}, {100, 100}, {0, 100}}, kBlue);
  drawing.Ellipse(100, 50, 200, 100, kYellow);  // covers the middle of its quadrant
  return drawing;
}

// At namespace scope because the writers below are lambdas without a capture, which may still use
// an object of static storage duration.
const Pixels kQuadrants = testing::QuadrantPixels(200, 100, kRed, kGreen, kBlue, kYellow);

// BMP and GIF must be exact: BMP stores the colours as they are and four colours fit any GIF
// palette of four or more entries. JPEG is lossy and gets 8, in its baseline and its progressive
// form alike; the drawn metafile gets 2.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EachFormatTest,
    ::testing::Values(FormatCase{"q.bmp", [](const std::string& p) { return testing::WriteBmp(p, kQuadrants); }, 0},
                      FormatCase{"q.gif", [](const std::string& p) { return testing::WriteGif(p, kQuadrants); }, 0},
                      FormatCase{"q.jpg", [](const std::string& p) { return testing::WriteJpeg(p, kQuadrants); }, 8},
                      FormatCase{"progressive.jpg",
                                 [](const std::string& p) {
                                   return testing::WriteJpeg(p, kQuadrants, {.progressive = true});
                                 },
                                 8},
                      FormatCase{"q.wmf", [](const std::string& p) { return QuadrantDrawing().Write(p); }, 2}),
    [](const auto& param) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "q.bmp"
      // becomes "q_bmp". The names must also stay distinct after this change, or the suite refuses
      // to register.
      std::string name = param.param.name;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

// The writers other tests build their fixtures with: a smooth gradient of
// thousands of colours (the GIF's palette must be chosen, its code table
// fills up and starts over) comes back close to what was written.
TEST(PictureWriters, GradientsComeBackClose) {
  // Only the colour bytes are set in the loop; alpha stays as SolidPixels made it.
  Pixels gradient = testing::SolidPixels(300, 200, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t* p = &gradient.rgba[(size_t(y) * 300 + x) * 4];
      // Dividing by 299 and 199, the last column and row, makes each ramp reach 255. Red takes 256
      // values across and green 200 down, so there are 51,200 colours, far more than the 256 a GIF
      // palette holds. Blue runs against red.
      p[0] = uint8_t(x * 255 / 299), p[1] = uint8_t(y * 255 / 199), p[2] = uint8_t(255 - x * 255 / 299);
    }
  toolkit::testing::TempFolder folder;
  struct Case {
    const char* name;
    bool (*write)(const std::string&, const Pixels&);
    // The mean absolute difference allowed per byte, taken over all four channels, alpha included.
    // A mean suits a gradient better than single samples, since palette and JPEG errors vary from
    // pixel to pixel.
    double meanError;
  };
  const Case cases[] = {
      {"g.bmp", testing::WriteBmp, 0.0},
      {"g.gif", [](const std::string& p, const Pixels& px) { return testing::WriteGif(p, px); }, 6.0},
      {"g.jpg", [](const std::string& p, const Pixels& px) { return testing::WriteJpeg(p, px); }, 3.0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.write(folder / c.name, gradient));
    // Height 200 is the picture's own, so Finish hands the decoded pixels on without resampling
    // and the error measured is that of writing and reading alone.
    const auto picture = LoadScaledPicture(folder / c.name, 200);
    ASSERT_TRUE(picture) << c.name;
    // Must hold before the loop below, which indexes both buffers with one counter.
    ASSERT_EQ(picture->pixels.rgba.size(), gradient.rgba.size()) << c.name;
    double error = 0;
    for (size_t i = 0; i < gradient.rgba.size(); ++i)
      error += std::abs(int(picture->pixels.rgba[i]) - int(gradient.rgba[i]));
    EXPECT_LE(error / double(gradient.rgba.size()), c.meanError) << c.name;
  }
}

TEST(GifReader, InterlacedTransparentAndPlacedFramesAreDrawnRight) {
  // Stripes one pixel high make neighbouring rows differ, so a row drawn in its neighbour's place
  // shows. Interlaced GIF rows come in passes from 0 by 8, 4 by 8, 2 by 4 and 1 by 2; for 37 rows
  // that is 5 + 5 + 9 + 18, passes of uneven length.
  const Pixels bands = testing::StripedPixels(20, 37, {kRed, kGreen, kBlue, kYellow, 0x000000}, 1);
  struct Case {
    const char* name;
    testing::GifOptions options;
  };
  std::vector<Case> cases(3);
  cases[0].name = "interlaced", cases[0].options.interlaced = true;
  cases[1].name = "transparent black", cases[1].options.transparentColour = 0x000000;
  // A frame placed inside a larger logical screen: the result is 25 x 40, with the strip left of
  // the frame and the three rows above it transparent.
  cases[2].name = "placed at 5, 3", cases[2].options.frameLeft = 5, cases[2].options.frameTop = 3;
  for (const Case& c : cases) {
    const auto gif = testing::EncodeGif(bands, c.options);
    const auto pixels = DecodeGif(gif.data(), gif.size());
    ASSERT_TRUE(pixels) << c.name;
    ASSERT_EQ(pixels->width, 20 + c.options.frameLeft) << c.name;
    ASSERT_EQ(pixels->height, 37 + c.options.frameTop) << c.name;
    for (int y = 0; y < pixels->height; ++y) {
      // Negative for rows above the frame, which have no counterpart in the source; those must not
      // be looked up in `bands`.
      const int frameRow = y - c.options.frameTop;
      const bool outside = frameRow < 0;
      const uint32_t expected = outside ? 0 : ColourAt(bands, 0, frameRow);
      // Being outside is tested apart from the colour, because 0 is also the real black stripe,
      // which is opaque unless black was chosen as the transparent colour.
      const bool clear = outside || (c.options.transparentColour && expected == *c.options.transparentColour);
      // The last column belongs to the frame in each case, since the canvas ends where the frame
      // does.
      const int x = pixels->width - 1;
      EXPECT_EQ(testing::AlphaAt(*pixels, x, y), clear ? 0 : 255) << c.name << " row " << y;
      if (!clear) {
        EXPECT_EQ(ColourAt(*pixels, x, y), expected) << c.name << " row " << y;
      }
    }
    // Column 0 lies left of the frame only in the placed case. The bottom row is opaque even with
    // transparent black, so its stripe must not be black; keep that in mind when changing the
    // height or the colours.
    EXPECT_EQ(testing::AlphaAt(*pixels, 0, pixels->height - 1), c.options.frameLeft > 0 ? 0 : 255) << c.name;
  }
}

// SDL2_image crashed on GIFs with one byte changed in the compressed data;
// our reader must survive every such change, and a cut file shows only when
// the whole frame is there.
TEST(GifReader, EveryChangedByteAndEveryCutIsSurvived) {
  // Interlaced, so that damaged data also runs through the reader's row reordering.
  testing::GifOptions interlaced;
  interlaced.interlaced = true;
  const auto gif =
      testing::EncodeGif(testing::StripedPixels(24, 24, {kRed, kGreen, kBlue, 0xFFFFFF, 0x808080}, 3), interlaced);
  const auto whole = DecodeGif(gif.data(), gif.size());
  ASSERT_TRUE(whole);
  // Starts after the six signature bytes, so the damaged copies still count as GIFs and reach the
  // parsing behind the signature.
  for (size_t at = 6; at < gif.size(); ++at) {
    // The two extremes hit sizes and counts; the XOR gives a value that differs from the original
    // whatever it was, even where the byte already is 0x00 or 0xFF.
    for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(gif[at] ^ 0x5A)}) {
      auto changed = gif;
      changed[at] = value;
      const auto pixels = DecodeGif(changed.data(), changed.size());
      if (pixels) {
        // A changed byte may still give a valid picture of another look or size, so the pixels are
        // not compared. What must hold is that the buffer matches the size reported, which callers
        // rely on when indexing.
        ASSERT_EQ(pixels->rgba.size(), size_t(pixels->width) * pixels->height * 4);
      }
    }
    // The first `at` bytes only. A cut behind the last pixel may still decode, but then the
    // picture must equal the whole one; a partly filled frame is not accepted.
    const auto truncated = DecodeGif(gif.data(), at);
    if (truncated) {
      EXPECT_EQ(truncated->rgba, whole->rgba) << "cut at " << at;
    }
  }
  EXPECT_FALSE(DecodeGif(gif.data(), gif.size() / 2));
}

// Files from another encoder (ImageMagick: interlaced, a transparent colour,
// many palettes), read the same as SDL2_image reads them.
TEST(GifReader, AgreesWithSdlImageOnOtherEncodersFiles) {
  // The expected pixels come from a second reader of the same file, so the fixtures need no known
  // colours. The last word of each command is its output file, which the loop uses as the path.
  toolkit::testing::TempFolder folder;
  const std::vector<std::vector<std::string>> commands = {
      {"convert", "-size", "97x61", "plasma:fractal", "-interlace", "GIF", folder / "plasma.gif"},
      {"convert", "-size", "64x48", "gradient:red-blue", "-transparent", "red", folder / "clear.gif"},
  };
  for (const auto& command : commands) {
    ASSERT_EQ(toolkit::testing::RunCommand(command), 0) << command.back();
    const std::string bytes = toolkit::testing::ReadFile(command.back());
    const auto mine = DecodeGif(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(mine) << command.back();
    SDL_Surface* loaded = IMG_Load(command.back().c_str());
    ASSERT_NE(loaded, nullptr);
    // RGBA32 means the bytes R, G, B, A in memory on any byte order, the layout of Pixels, so both
    // can be compared byte by byte.
    SDL_Surface* theirs = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_EQ(mine->width, theirs->w);
    ASSERT_EQ(mine->height, theirs->h);
    for (int y = 0; y < theirs->h; ++y)
      for (int x = 0; x < theirs->w; ++x) {
        // The surface's rows are stepped by its pitch, which may include padding; those of Pixels
        // have none.
        const uint8_t* p = static_cast<const uint8_t*>(theirs->pixels) + y * theirs->pitch + x * 4;
        const uint8_t* q = &mine->rgba[(size_t(y) * mine->width + x) * 4];
        ASSERT_EQ(p[3], q[3]) << command.back() << " at " << x << "," << y;
        // Under alpha 0 the colour is never seen, and the two readers may leave different values
        // there.
        if (p[3] != 0) {
          ASSERT_TRUE(std::equal(p, p + 3, q)) << command.back() << " at " << x << "," << y;
        }
      }
    SDL_FreeSurface(theirs);
    SDL_FreeSurface(loaded);
  }
}

TEST(ScaleToHeight, KeepsProportionsAndRoundsHalvesToEven) {
  struct Case {
    double w0, h0, target;
    float shownWidth;
    int pixelWidth, pixelHeight;
  };
  // In the first row the width is 800 * 512 / 600 = 682.67, shown as it is but rounded to 683
  // pixels. In the last both sides are 2.5 and go down to the even 2, so the rule holds for the
  // height too.
  const Case cases[] = {
      {800, 600, 512, 682.6667f, 683, 512},  // a 1024 x 768 screen
      {1600, 800, 512, 1024, 1024, 512},     // twice as wide as high
      {5, 2, 1, 2.5f, 2, 1},                 // 2.5 goes down to even
      {7, 2, 1, 3.5f, 4, 1},                 // 3.5 goes up to even
      {1, 10000, 512, 0.0512f, 1, 512},      // never less than one pixel
      {100, 100, 2.5, 2.5f, 2, 2},
  };
  for (const Case& c : cases) {
    const auto size = ScaleToHeight(c.w0, c.h0, c.target);
    ASSERT_TRUE(size) << c.w0 << "x" << c.h0;
    EXPECT_NEAR(size->shownWidth, c.shownWidth, 1e-3) << c.w0 << "x" << c.h0;
    EXPECT_FLOAT_EQ(size->shownHeight, float(c.target));
    EXPECT_EQ(size->pixelWidth, c.pixelWidth) << c.w0 << "x" << c.h0;
    EXPECT_EQ(size->pixelHeight, c.pixelHeight) << c.w0 << "x" << c.h0;
  }
  // 16384 * 720 pixels exceeds the side limit, so there is no size at all rather than a clamped
  // one. A zero source side or a zero target gives none either.
  EXPECT_FALSE(ScaleToHeight(16384, 1, 720)) << "11.8 million pixels wide";
  EXPECT_FALSE(ScaleToHeight(0, 100, 720));
  EXPECT_FALSE(ScaleToHeight(100, 100, 0));
}

TEST(ResizePixels, AveragesWhenShrinkingAndInterpolatesWhenGrowing) {
  // One-pixel black and white stripes shrunk to a quarter average to grey
  // everywhere, instead of picking some rows.
  const Pixels stripes = testing::StripedPixels(40, 40, {0x000000, 0xFFFFFF}, 1);
  // Each result row covers four source rows, two black and two white, with a mean of 127.5; hence
  // the distance of 1 around 0x80.
  const Pixels small = ResizePixels(stripes, 10, 10);
  for (int y = 0; y < 10; ++y) EXPECT_LE(ColourDistance(ColourAt(small, 5, y), 0x808080), 1) << "row " << y;

  // Two pixels grown to eight blend from one colour to the other in steps.
  Pixels pair = testing::SolidPixels(2, 1, 0x000000);
  // Bytes 4 to 6 are the second pixel's colour; its alpha in byte 7 is left alone.
  pair.rgba[4] = pair.rgba[5] = pair.rgba[6] = 200;
  // The end pixels must keep the source colours exactly, as there is nothing beyond the edge to
  // blend with. In between, red may never fall from left to right.
  const Pixels grown = ResizePixels(pair, 8, 1);
  EXPECT_EQ(ColourAt(grown, 0, 0), 0x000000u);
  EXPECT_EQ(ColourAt(grown, 7, 0), 0xC8C8C8u);
  for (int x = 1; x < 8; ++x) EXPECT_GE(grown.rgba[size_t(x) * 4], grown.rgba[size_t(x - 1) * 4]);
  EXPECT_GT(grown.rgba[4 * 4], 0);
  EXPECT_LT(grown.rgba[3 * 4], 200);

  // A transparent pixel's colour does not tint its opaque neighbour.
  Pixels halfClear = testing::SolidPixels(2, 1, 0xFFFFFF);
  halfClear.rgba[0] = halfClear.rgba[1] = halfClear.rgba[2] = halfClear.rgba[3] = 0;
  // Weighed by alpha, the colour is that of the white pixel alone, while alpha is the mean of 0
  // and 255, about 128. A plain average of the colours would give grey, seen as a dark fringe
  // around cut-out shapes.
  const Pixels one = ResizePixels(halfClear, 1, 1);
  EXPECT_EQ(ColourAt(one, 0, 0), 0xFFFFFFu);
  EXPECT_NEAR(testing::AlphaAt(one, 0, 0), 128, 1);
}

TEST(LoadScaledPicture, GrowsASmallPicture) {
  toolkit::testing::TempFolder folder;
  const std::string path = folder / "small.bmp";
  // Each source pixel becomes 50 x 50. The points sampled lie between the outer edge and the
  // centre of a corner pixel, where bilinear filtering has no neighbour to mix in, so the colours
  // can be compared exactly.
  ASSERT_TRUE(testing::WriteBmp(path, testing::QuadrantPixels(4, 2, kRed, kGreen, kBlue, kYellow)));
  const auto picture = LoadScaledPicture(path, 100);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.width, 200);
  EXPECT_EQ(picture->pixels.height, 100);
  EXPECT_EQ(ColourAt(picture->pixels, 10, 10), kRed);
  EXPECT_EQ(ColourAt(picture->pixels, 190, 90), kYellow);
}

TEST(LoadScaledPicture, KindIsToldByContentNotName) {
  toolkit::testing::TempFolder folder;
  const std::string path = folder / "really_a_bmp.jpg";
  // The BMP under a JPEG's name must load with its exact colour, which it can do only if the
  // loader goes by the first bytes.
  ASSERT_TRUE(testing::WriteBmp(path, testing::SolidPixels(30, 20, kGreen)));
  const auto picture = LoadScaledPicture(path, 20);
  ASSERT_TRUE(picture);
  EXPECT_EQ(ColourAt(picture->pixels, 15, 10), kGreen);
}

// A FIFO named like a picture: opening it for reading would wait for a
// writer for ever. It is refused at once, like any file that is not a
// regular one.
TEST(LoadScaledPicture, AFifoIsRefusedWithoutWaiting) {
  toolkit::testing::TempFolder folder;
  for (const char* name : {"pipe.jpg", "pipe.wmf"}) {
    const std::string path = folder / name;
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Runs on a thread of its own so that a loader stuck in open() can be noticed after two
    // seconds. The future's destructor waits for that thread, so a stuck one has to be released
    // before the test can end.
    auto loaded = std::async(std::launch::async, [&] { return LoadScaledPicture(path, 100).has_value(); });
    if (loaded.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      // Set the reader free (a writer that goes at once), so the test ends.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      // With O_NONBLOCK the open fails when no reader is waiting, so there may be no descriptor to
      // close. Otherwise closing it at once gives the reader an end of file.
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << name << " held the loader";
    }
    EXPECT_FALSE(loaded.get()) << name;
    EXPECT_EQ(LoadScaledPicture(path, 100).failure, LoadFailure::kNotRegularFile) << name;
  }
}

// Each file that gives no picture says why: the reason a user is told.
TEST(LoadScaledPicture, UnreadableFilesGiveNothingAndSayWhy) {
  toolkit::testing::TempFolder folder;
  const auto jpeg = testing::EncodeJpeg(testing::StripedPixels(64, 64, {kRed, kBlue}, 8));
  const auto gif = testing::EncodeGif(testing::StripedPixels(64, 64, {kRed, kBlue}, 8));
  const auto bmp = testing::EncodeBmp(testing::SolidPixels(64, 64, kRed));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    LoadFailure why;
  };
  const Case cases[] = {
      {"truncated.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), LoadFailure::kBroken},
      {"header_only.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200), LoadFailure::kBroken},
      {"text.jpg", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, LoadFailure::kUnknownKind},
      {"empty.bmp", {}, LoadFailure::kUnknownKind},
      {"truncated.gif", std::vector<uint8_t>(gif.begin(), gif.begin() + 20), LoadFailure::kBroken},
      {"truncated.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 40), LoadFailure::kBroken},
      {"cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, LoadFailure::kBroken},
      {"garbage.wmf", {0xD7, 0xCD, 0xC6, 0x9A, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6}, LoadFailure::kBroken},
  };
  for (const Case& c : cases) {
    const std::string path = folder / c.name;
    ASSERT_TRUE(testing::WriteBytes(path, c.bytes));
    const auto loaded = LoadScaledPicture(path, 100);
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.failure, c.why) << c.name << ": " << Describe(loaded.failure);
  }
  EXPECT_EQ(LoadScaledPicture(folder / "missing.jpg", 100).failure, LoadFailure::kNotFound);
  EXPECT_EQ(LoadScaledPicture(folder / "no_folder/missing.jpg", 100).failure, LoadFailure::kNotFound);
  EXPECT_EQ(LoadScaledPicture(folder.Path(), 100).failure, LoadFailure::kNotRegularFile) << "a folder";
  // A file its owner may not read (root reads every file: nothing to see there).
  const std::string locked = folder / "locked.bmp";
  ASSERT_TRUE(testing::WriteBytes(locked, bmp));
  ::chmod(locked.c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(LoadScaledPicture(locked, 100).failure, LoadFailure::kUnreadable);
  }
  // What loads says so too.
  ASSERT_TRUE(testing::WriteBytes(folder / "fine.bmp", bmp));
  EXPECT_EQ(LoadScaledPicture(folder / "fine.bmp", 100).failure, LoadFailure::kNone);
}

TEST(LoadScaledPicture, OversizedHeadersAreRefusedBeforeAllocating) {
  toolkit::testing::TempFolder folder;
  // A real, decodable picture one pixel over the side limit: only the size
  // rule keeps it out.
  Pixels wide = testing::SolidPixels(int(kMaxPictureSide) + 1, 64, kRed);
  // Files that are too large by side or by area. 12000 x 9000 is 108 million pixels, over the 100
  // million allowed, though both sides are under 16384; the negative height is BMP's way of
  // marking rows stored top-down.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"claims_60000.bmp", testing::BmpClaimingSize(60000, 60000)},
      {"claims_60000_top_down.bmp", testing::BmpClaimingSize(60000, -60000)},
      {"claims_108_megapixels.bmp", testing::BmpClaimingSize(12000, 9000)},  // each side allowed
      {"too_wide.bmp", testing::EncodeBmp(wide)},
      {"too_wide.gif", testing::EncodeGif(testing::SolidPixels(int(kMaxPictureSide) + 1, 4, kRed))},
  };
  for (const Case& c : cases) {
    const std::string path = folder / c.name;
    ASSERT_TRUE(testing::WriteBytes(path, c.bytes));
    // Created after the file is written, so that it covers the load and not the making of the
    // fixture.
    testing::AllocationWatch watch;
    // A low target, so that only the source's size can be the reason.
    const auto loaded = LoadScaledPicture(path, 4);
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.failure, LoadFailure::kTooLarge) << c.name;
    // 16 MiB. Decoding 60000 x 60000 as RGBA would ask for 14.4 GB, so an allocation made from the
    // claimed size would show at once.
    EXPECT_LT(watch.Largest(), 16u << 20) << c.name;
  }
  // At the limit it loads.
  wide = testing::SolidPixels(int(kMaxPictureSide), 64, kRed);
  // 16384 x 64 shown at height 4 is 1024 x 4, well inside the limits: the side limit itself is
  // still allowed.
  ASSERT_TRUE(testing::WriteBmp(folder / "at_limit.bmp", wide));
  EXPECT_TRUE(LoadScaledPicture(folder / "at_limit.bmp", 4));
}

// A JPEG of a few kilobytes whose frame header claims 65000 x 65000: even an
// eighth of that is more than one picture may cost, so it is refused from
// the header, before any buffer is made for it; one whose eighth fits but
// whose data ends early is broken.
TEST(LoadScaledPicture, AJpegClaimingMoreThanItCanHoldIsRefusedFromItsHeader) {
  const auto claiming = [](uint16_t width, uint16_t height) {
    auto jpeg = testing::EncodeJpeg(testing::StripedPixels(64, 64, {kRed, kBlue}, 8));
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
      if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
        jpeg[at + 5] = uint8_t(height >> 8), jpeg[at + 6] = uint8_t(height);
        jpeg[at + 7] = uint8_t(width >> 8), jpeg[at + 8] = uint8_t(width);
        break;
      }
    return jpeg;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    LoadFailure why;
  };
  const Case cases[] = {
      {"claims 65000 x 65000", claiming(65000, 65000), LoadFailure::kTooLarge},
      {"claims 40000 x 40000", claiming(40000, 40000), LoadFailure::kTooLarge},
      {"claims 12000 x 9000, holds 64 x 64", claiming(12000, 9000), LoadFailure::kBroken},
  };
  toolkit::testing::TempFolder folder;
  for (const Case& c : cases) {
    ASSERT_TRUE(testing::WriteBytes(folder / "claims.jpg", c.bytes));
    testing::AllocationWatch watch;
    const auto loaded = LoadPicture(folder / "claims.jpg", Fit::ToHeight(720));
    EXPECT_EQ(loaded.failure, c.why) << c.name << ": " << Describe(loaded.failure);
    EXPECT_LT(watch.Largest(), 16u << 20) << c.name;
  }
}

// A load nobody wants any more is given up, and says so rather than
// calling the file broken.
TEST(LoadPicture, AGivenUpLoadSaysSo) {
  toolkit::testing::TempFolder folder;
  ASSERT_TRUE(testing::WriteJpeg(folder / "photo.jpg", testing::StripedPixels(640, 480, {kRed, kBlue}, 8)));
  ASSERT_TRUE(testing::WmfDrawing(100, 100).Write(folder / "drawing.wmf"));
  // Already true before the load begins, so the outcome does not depend on timing. LoadJpeg gets
  // the same empty result for a broken file and a cancelled one and reads this flag to tell them
  // apart. The options hold only a pointer, so the flag must outlive the call.
  const std::atomic<bool> cancelled{true};
  LoadOptions options;
  options.cancelled = &cancelled;
  for (const char* name : {"photo.jpg", "drawing.wmf"}) {
    const auto loaded = LoadPicture(folder / name, Fit::ToHeight(100), options);
    EXPECT_FALSE(loaded) << name;
    EXPECT_EQ(loaded.failure, LoadFailure::kCancelled) << name;
  }
}

// --- pictures in memory ------------------------------------------------------

// An icon whose left half is red and opaque, right half transparent, with a
// blue pixel at (1, 2): where the rows and the mask come from shows.
testing::IndexedIcon HalfIcon(int width, int height) {
  // Only the left half is marked opaque below; the right half relies on a new IndexedIcon being
  // transparent throughout. For an odd width the halves differ: 33 columns give 16 opaque and 17
  // clear.
  testing::IndexedIcon icon(width, height);
  icon.palette = {0x000000, kRed, kBlue};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      icon.transparent[size_t(y * width + x)] = false;
      icon.index[size_t(y * width + x)] = 1;
    }
  }
  // Needs at least three rows, and a width of four or more for the pixel to fall in the opaque
  // half.
  icon.index[size_t(2 * width + 1)] = 2;
  return icon;
}

TEST(DecodePictureInMemory, EveryKindTheProgramCarriesAtItsOwnSize) {
  const Pixels quadrants = testing::QuadrantPixels(40, 30, kRed, kGreen, kBlue, kYellow);
  testing::JpegOptions turned;
  // Orientation 6 is shown after a quarter turn clockwise: 40 x 30 becomes 30 x 40, and the stored
  // bottom left corner, blue, comes to the top left.
  turned.exifOrientation = 6;  // stored lying on its side: shown upright
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int width, height;
    uint32_t topLeft;
  };
  const Case cases[] = {
      {"bmp", testing::EncodeBmp(quadrants), 40, 30, kRed},
      {"gif", testing::EncodeGif(quadrants), 40, 30, kRed},
      {"jpeg", testing::EncodeJpeg(quadrants), 40, 30, kRed},
      {"turned jpeg", testing::EncodeJpeg(quadrants, turned), 30, 40, kBlue},
  };
  for (const Case& c : cases) {
    const auto decoded = DecodePictureInMemory(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(decoded) << c.name << ": " << Describe(decoded.failure);
    EXPECT_EQ(decoded->pixels.width, c.width) << c.name;
    EXPECT_EQ(decoded->pixels.height, c.height) << c.name;
    EXPECT_LE(ColourDistance(ColourAt(decoded->pixels, 2, 2), c.topLeft), 12) << c.name;
    EXPECT_EQ(decoded->hotX, 0) << c.name;
  }
}

TEST(DecodePictureInMemory, IconsAndPointersWithTheirMaskAndHotSpot) {
  struct Case {
    int bits, width, height;
    bool pointer;
  };
  // Bitmap and mask rows are padded to four bytes, and the odd sizes test that. At 33 pixels and 4
  // bits a row takes 17 bytes, stored as 20; its mask row takes 5, stored as 8.
  for (const Case& c : {Case{1, 32, 32, false}, Case{4, 16, 16, true}, Case{8, 24, 20, false}, Case{4, 33, 7, true}}) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " + std::to_string(c.height));
    testing::IndexedIcon icon = HalfIcon(c.width, c.height);
    if (c.bits == 1) icon.palette = {0x000000, kRed};  // two colours only; the blue pixel is red there
    // The hot spot (5, 3) is passed for icons as well, which must nevertheless report (0, 0).
    const auto bytes = testing::EncodeIcon(icon, {c.bits, c.pointer, 5, 3});
    const auto decoded = DecodePictureInMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded) << Describe(decoded.failure);
    ASSERT_EQ(decoded->pixels.width, c.width);
    ASSERT_EQ(decoded->pixels.height, c.height);
    EXPECT_EQ(ColourAt(decoded->pixels, 0, 0), kRed);
    // The bottom corners are checked as well as the top ones, so a mask read with the wrong row
    // length shows up in the last row.
    EXPECT_EQ(testing::AlphaAt(decoded->pixels, 0, c.height - 1), 255);
    EXPECT_EQ(testing::AlphaAt(decoded->pixels, c.width - 1, 0), 0);
    EXPECT_EQ(testing::AlphaAt(decoded->pixels, c.width - 1, c.height - 1), 0);
    if (c.bits != 1) {
      EXPECT_EQ(ColourAt(decoded->pixels, 1, 2), kBlue);
    }
    // Only a pointer has a hot spot.
    EXPECT_EQ(decoded->hotX, c.pointer ? 5 : 0);
    EXPECT_EQ(decoded->hotY, c.pointer ? 3 : 0);
  }
}

TEST(DecodePictureInMemory, BrokenForeignAndOversizedBytesSayWhy) {
  const auto icon = testing::EncodeIcon(HalfIcon(16, 16), {4, true, 0, 0});
  const auto jpeg = testing::EncodeJpeg(testing::StripedPixels(64, 64, {kRed, kBlue}, 8));
  std::vector<uint8_t> farImage = icon;
  farImage[18] = 0xFF;  // the image's offset points far beyond the end
  std::vector<uint8_t> wmf = testing::WmfDrawing(10, 10).Encode();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    LoadFailure why;
  };
  // No bytes at all count as broken here, unlike an empty file, which is of unknown kind. A
  // metafile is recognised but DecodeAtOwnSize has no case for it, so it ends as an unknown kind.
  const Case cases[] = {
      {"nothing", {}, LoadFailure::kBroken},
      {"icon cut in its pixels", std::vector<uint8_t>(icon.begin(), icon.begin() + 120), LoadFailure::kBroken},
      {"icon cut in its mask", std::vector<uint8_t>(icon.begin(), icon.end() - 8), LoadFailure::kBroken},
      {"icon image beyond the end", farImage, LoadFailure::kBroken},
      {"jpeg cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), LoadFailure::kBroken},
      {"bmp claiming 60000 x 60000", testing::BmpClaimingSize(60000, 60000), LoadFailure::kTooLarge},
      {"metafile (needs a file and a child)", wmf, LoadFailure::kUnknownKind},
      {"text", {'h', 'e', 'l', 'l', 'o'}, LoadFailure::kUnknownKind},
  };
  for (const Case& c : cases) {
    const auto decoded = DecodePictureInMemory(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.failure, c.why) << c.name << ": " << Describe(decoded.failure);
  }
  // A null pointer is refused even when the size claims there is data, before anything is read.
  EXPECT_EQ(DecodePictureInMemory(nullptr, 10).failure, LoadFailure::kBroken);
}

// Print shops' CMYK JPEGs (ImageMagick writes them as Adobe applications
// do, with inverted ink) come out in their own colours.
TEST(LoadScaledPicture, CmykJpegShowsItsColours) {
  toolkit::testing::TempFolder folder;
  const std::string path = folder / "cmyk.jpg";
  // The fill colour is kRed written out, so the two must be changed together. Reading the ink
  // values the wrong way round would give a colour far outside the distance of 6 allowed below.
  ASSERT_EQ(toolkit::testing::RunCommand({"convert", "-size", "64x48", "xc:#D02010", "-colorspace", "CMYK", path}), 0);
  const auto picture = LoadScaledPicture(path, 48);
  ASSERT_TRUE(picture);
  EXPECT_LE(ColourDistance(ColourAt(picture->pixels, 32, 24), kRed), 6);
}

// These two tests expect a decoder that can reduce; the Windows Imaging Component version answers
// only 1 or nothing.
TEST(JpegScale, ChoosesTheSmallestReductionThatStillCoversTheTarget) {
  struct Case {
    int64_t width, height, neededWidth, neededHeight;
    std::optional<int> denominator;
  };
  // The limits win over the size needed. 60000 at 1/4 is 15000 a side, allowed as a side but 225
  // million pixels in area, so 1/8 is taken. For 65535 even that gives only about 8192, less than
  // the 9000 asked for, and is still the answer.
  const Case cases[] = {
      {4000, 3000, 960, 720, 4},        // 1000 x 750 covers a 1080 screen's picture
      {4000, 3000, 1000, 750, 4},       // exactly covered
      {4000, 3000, 1001, 750, 2},
      {4000, 3000, 500, 375, 8},
      {4000, 3000, 4000, 3000, 1},
      {100, 100, 200, 200, 1},          // grows: decoded whole
      {20000, 1000, 20000, 1000, 2},    // whole would exceed the side limit
      {60000, 60000, 100, 100, 8},
      {60000, 60000, 60000, 60000, 8},  // 7500 x 7500 is the most it may be
      {65535, 65535, 9000, 9000, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseJpegScaleDenominator(c.width, c.height, c.neededWidth, c.neededHeight), c.denominator)
        << c.width << "x" << c.height << " for " << c.neededWidth << "x" << c.neededHeight;
}

TEST(JpegScale, LargePhotoDecodesReducedToTheSameLook) {
  toolkit::testing::TempFolder folder;
  const std::string path = folder / "large.jpg";
  ASSERT_TRUE(testing::WriteJpeg(path, testing::QuadrantPixels(2400, 1600, kRed, kGreen, kBlue, kYellow)));
  const auto bytes = toolkit::testing::ReadFile(path);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // Called directly to show that the decoder itself delivers 2400 / 8 by 1600 / 8, before any
  // resampling.
  const auto reduced = DecodeJpeg(data, bytes.size(), 8);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->width, 300);
  EXPECT_EQ(reduced->height, 200);

  // The shown size is 240 x 160, which the 300 x 200 of a 1/8 decode still covers, so the loader
  // takes that reduction and resamples the rest of the way. The points sampled are the centres of
  // the first and last quadrants.
  const auto picture = LoadScaledPicture(path, 160);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.width, 240);
  EXPECT_EQ(picture->pixels.height, 160);
  EXPECT_LE(ColourDistance(ColourAt(picture->pixels, 60, 40), kRed), 8);
  EXPECT_LE(ColourDistance(ColourAt(picture->pixels, 180, 120), kYellow), 8);
}

}  // namespace
}  // namespace imaging
