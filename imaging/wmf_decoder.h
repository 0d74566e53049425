// WMF decoding in a child process. libwmf reads freed memory on some real
// files and gives up on others with absurd records; in a child, a crash or a
// hang costs that one picture, never the show or the dialog.
//
// The parent starts `options.executable` with {kWmfChildSwitch, path, fit
// rule, fit size}, the write end of a pipe as file descriptor 3 and the
// standard streams on /dev/null. The child answers with a WmfReplyHeader and
// the RGBA rows, then exits with 0. The parent believes nothing it cannot
// check: the pixel size must be the one the natural size gives, and the whole
// exchange must end within the time limit, or the child is killed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace imaging {

struct WmfReplyHeader {
  static constexpr uint32_t kMagic = 0x31574D50;  // "PMW1"
  uint32_t magic = kMagic;
  // The picture's own size in pixels at 96 dots per inch, and the size it
  // was drawn at.
  uint32_t naturalWidth = 0;
  uint32_t naturalHeight = 0;
  uint32_t pixelWidth = 0;
  uint32_t pixelHeight = 0;

  static WmfReplyHeader For(unsigned naturalWidth, unsigned naturalHeight, const FittedSize& fitted) {
    WmfReplyHeader header;
    header.naturalWidth = naturalWidth;
    header.naturalHeight = naturalHeight;
    header.pixelWidth = uint32_t(fitted.pixelWidth);
    header.pixelHeight = uint32_t(fitted.pixelHeight);
    return header;
  }
};

// The file descriptor the child writes its reply to.
inline constexpr int kWmfReplyDescriptor = 3;

// What the child runs before it reads the metafile. The program leaves it
// empty; the tests' programs link imaging/testing/wmf_child_faults.cpp,
// which sets it before main to make the child fail on demand.
inline void (*wmfChildTestHook)() = nullptr;

// Gives up (killing the child) as soon as `cancelled` becomes true. A child
// that is still at work at the time limit is reported as timed out, one that
// failed or answered nonsense as broken.
LoadResult DecodeWmfInChild(const std::string& path, const Fit& fit, const WmfDecodeOptions& options,
                            const std::atomic<bool>* cancelled = nullptr);

// When the parent stops waiting for the child: at the deadline, or at once
// when the picture is no longer wanted.
struct WmfLimit {
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>* cancelled = nullptr;
  bool Cancelled() const { return cancelled != nullptr && cancelled->load(std::memory_order_relaxed); }
  bool Over() const { return std::chrono::steady_clock::now() >= deadline || Cancelled(); }
  // Why a decode that ended without a picture did, by now.
  LoadFailure Failure() const;
};

// The child's arguments after the program's name: {kWmfChildSwitch, path,
// fit rule, fit size}, the size written so that it reads back exactly.
std::vector<std::string> WmfChildArguments(const std::string& path, const Fit& fit);

// What the child is asked to draw, read back from those arguments; nullopt
// unless there are four of them, the rule is "height" or "square" and
// strtod reads the size as a number to its last character.
struct WmfChildRequest {
  std::string path;
  Fit fit;
};
std::optional<WmfChildRequest> ReadWmfChildArguments(const std::vector<std::string>& arguments);

// The child's reply, read through `read` (true when it filled all the bytes
// asked for). Nothing unless the header is ours and gives the pixel size
// that `fit` makes of its natural size, and every row arrives.
std::optional<Picture> ReadWmfReply(const Fit& fit, const std::function<bool(void* bytes, size_t size)>& read);

// The box a placeable metafile's header gives its drawing, in the
// metafile's own units; nullopt for a bare metafile or a broken header.
struct PlaceableBox {
  int left, top, right, bottom;
  int unitsPerInch;
  // The box's size at 96 dots per inch, at least one pixel.
  int NaturalWidth() const;
  int NaturalHeight() const;
};
std::optional<PlaceableBox> ReadPlaceableBox(const uint8_t* data, size_t size);

}  // namespace imaging
