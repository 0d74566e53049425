// What the parent and the WMF child say to each other, the same on both
// builds: the arguments go through text and must come back exactly, and
// the parent takes from the reply only a picture of the size it asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/wmf_decoder.h"

namespace imaging {
namespace {

// The size survives the trip because WmfChildArguments prints it with "%.17g": 17 significant
// digits are enough for strtod to give back the same double, so the sizes are compared with exact
// equality.
TEST(WmfChildArguments, ComeBackAsTheyWereSent) {
  // 0.1 + 0.2 is 0.30000000000000004 as a double, so printing with fewer digits would bring back
  // 0.3, a different number; 1e-300 goes through the exponent form.
  const Fit fits[] = {Fit::ToHeight(480), Fit::IntoSquare(0.1 + 0.2), Fit::ToHeight(1e-300), Fit::IntoSquare(123456.789)};
  for (const Fit& fit : fits) {
    // The blanks and quotes in the path stay as they are: the path is one element of the vector,
    // and neither function quotes or splits it.
    const auto arguments = WmfChildArguments("/pictures/a b \"c\".wmf", fit);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], kWmfChildSwitch);
    const auto request = ReadWmfChildArguments(arguments);
    ASSERT_TRUE(request) << arguments[3];
    EXPECT_EQ(request->path, "/pictures/a b \"c\".wmf");
    EXPECT_EQ(request->fit.rule, fit.rule);
    EXPECT_EQ(request->fit.size, fit.size) << arguments[3];  // to the last bit
  }
}

TEST(WmfChildArguments, OnlyARuleAndANumberAreRead) {
  struct Case {
    std::vector<std::string> arguments;
    bool read;
    Fit::Rule rule = Fit::Rule::kHeight;
    double size = 0;
  } const cases[] = {
      {{kWmfChildSwitch, "a.wmf", "height", "480"}, true, Fit::Rule::kHeight, 480},
      {{kWmfChildSwitch, "a.wmf", "square", "1e2"}, true, Fit::Rule::kSquare, 100},
      {{kWmfChildSwitch, "a.wmf", "square", " 12.5"}, true, Fit::Rule::kSquare, 12.5},  // strtod skips blanks
      {{kWmfChildSwitch, "a.wmf", "height"}, false, Fit::Rule::kHeight, 0},
      {{kWmfChildSwitch, "a.wmf", "height", "480", "more"}, false, Fit::Rule::kHeight, 0},
      {{}, false, Fit::Rule::kHeight, 0},
      {{kWmfChildSwitch, "a.wmf", "width", "480"}, false, Fit::Rule::kHeight, 0},
      {{kWmfChildSwitch, "a.wmf", "Height", "480"}, false, Fit::Rule::kHeight, 0},
      {{kWmfChildSwitch, "a.wmf", "height", ""}, false, Fit::Rule::kHeight, 0},
      {{kWmfChildSwitch, "a.wmf", "height", "480px"}, false, Fit::Rule::kHeight, 0},
      {{kWmfChildSwitch, "a.wmf", "height", "480 "}, false, Fit::Rule::kHeight, 0},
      {{kWmfChildSwitch, "a.wmf", "height", "tall"}, false, Fit::Rule::kHeight, 0},
  };
  for (const Case& c : cases) {
    // The rule and the number are shown only when there are four arguments; indexing them in the
    // empty or three-argument case would run past the end of the vector.
    const std::string shown = c.arguments.size() == 4 ? c.arguments[2] + " '" + c.arguments[3] + "'"
                                                       : std::to_string(c.arguments.size()) + " arguments";
    const auto request = ReadWmfChildArguments(c.arguments);
    ASSERT_EQ(request.has_value(), c.read) << shown;
    // A refused case has no request to look into, so its rule and size in the table are only
    // fillers.
    if (!request) continue;
    EXPECT_EQ(request->path, "a.wmf");
    EXPECT_EQ(request->fit.rule, c.rule) << shown;
    EXPECT_EQ(request->fit.size, c.size) << shown;
  }
}

// A reply as a child would write it: the header, then `rows` bytes.
std::vector<uint8_t> Reply(const WmfReplyHeader& header, size_t rows) {
  std::vector<uint8_t> bytes(sizeof header + rows);
  std::memcpy(bytes.data(), &header, sizeof header);
  // The pattern wraps at 256 and differs from the zeros that resize() leaves in the picture, so
  // pixels that were never copied would show.
  for (size_t i = 0; i < rows; ++i) bytes[sizeof header + i] = uint8_t(i * 7);
  return bytes;
}

std::optional<Picture> ReadFrom(const std::vector<uint8_t>& bytes, const Fit& fit) {
  size_t at = 0;
  return ReadWmfReply(fit, [&](void* out, size_t size) {
    // Each read is all or nothing, and `at` moves only after this check, so it never passes the
    // end and the unsigned subtraction cannot wrap.
    if (size > bytes.size() - at) return false;
    std::memcpy(out, bytes.data() + at, size);
    at += size;
    return true;
  });
}

TEST(WmfReply, GivesAPictureOnlyOfTheSizeAskedFor) {
  const Fit fit = Fit::ToHeight(30);
  const auto fitted = FitSize(40, 20, fit);  // 60 x 30 pixels
  ASSERT_TRUE(fitted);
  const WmfReplyHeader good = WmfReplyHeader::For(40, 20, *fitted);
  // Four bytes a pixel: 60 * 30 * 4 = 7200.
  const size_t rows = size_t(fitted->pixelWidth) * size_t(fitted->pixelHeight) * 4;

  const auto picture = ReadFrom(Reply(good, rows), fit);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.width, 60);
  EXPECT_EQ(picture->pixels.height, 30);
  EXPECT_EQ(picture->naturalWidth, 40);
  EXPECT_EQ(picture->naturalHeight, 20);
  ASSERT_EQ(picture->pixels.rgba.size(), rows);
  // Byte 5 of the pixels was written as 5 * 7 = 35, which shows that they start right after the
  // header.
  EXPECT_EQ(picture->pixels.rgba[5], uint8_t(35));

  WmfReplyHeader strange = good;
  // Flipping one bit makes the number differ from kMagic whatever its value is.
  strange.magic ^= 1;
  WmfReplyHeader wider = good;
  wider.pixelWidth += 1;
  WmfReplyHeader empty = good;
  empty.naturalHeight = 0;
  EXPECT_FALSE(ReadFrom(Reply(strange, rows), fit)) << "not our header";
  // A picture 61 pixels wide needs 30 * 4 = 120 bytes more. They are supplied, so the refusal
  // comes from the size check and not from a short read.
  EXPECT_FALSE(ReadFrom(Reply(wider, rows + 120), fit)) << "a size the natural size does not give";
  EXPECT_FALSE(ReadFrom(Reply(empty, rows), fit)) << "no natural size";
  // The header is accepted here; the second read asks for 7200 bytes, finds 7199 and fails, so no
  // partly filled picture comes back.
  EXPECT_FALSE(ReadFrom(Reply(good, rows - 1), fit)) << "a row short";
  // With no pixels and one byte of the header gone, the very first read fails, before the magic
  // number is compared.
  std::vector<uint8_t> cut = Reply(good, 0);
  cut.pop_back();
  EXPECT_FALSE(ReadFrom(cut, fit)) << "a header short";
}

TEST(WmfLimit, TellsACancelFromATimeoutFromABrokenChild) {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> cancelled{false};
  // An hour ahead leaves room for a slow test run, while the deadline one millisecond back has
  // passed already; no sleeping is needed.
  const WmfLimit later{Clock::now() + std::chrono::hours(1), &cancelled};
  const WmfLimit past{Clock::now() - std::chrono::milliseconds(1), &cancelled};
  // A limit may have no cancel flag at all; then only the deadline can end it.
  const WmfLimit alone{Clock::now() + std::chrono::hours(1), nullptr};

  EXPECT_FALSE(later.Over());
  // With time left and no cancel, the failure is put down to the child itself.
  EXPECT_EQ(later.Failure(), LoadFailure::kBroken);
  EXPECT_TRUE(past.Over());
  EXPECT_EQ(past.Failure(), LoadFailure::kTimedOut);
  EXPECT_FALSE(alone.Over());
  EXPECT_EQ(alone.Failure(), LoadFailure::kBroken);

  // The limits hold the flag's address, so setting it now reaches those built earlier.
  cancelled = true;
  EXPECT_TRUE(later.Over());
  EXPECT_EQ(later.Failure(), LoadFailure::kCancelled);
  EXPECT_EQ(past.Failure(), LoadFailure::kCancelled);  // a cancel outweighs the clock
}

}  // namespace
}  // namespace imaging
