#include "saver/frame_composer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace saver {
namespace {

using toolkit::PixelFrame;
using toolkit::PixelRect;

// Rows of the screen reported together: one rectangle per band keeps the
// number of copies to the screen small, at the cost of some black around a
// leaning mirror.
constexpr int kBandRows = 16;
// Far beyond any screen: keeps the integer arithmetic of a place safe.
constexpr float kFarAway = 1.0e7f;

// (p * (256 - a) + q * a) / 256 for each channel of 0x00RRGGBB, rounded.
inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t a) {
  const uint32_t b = 256 - a;
  const uint32_t redBlue = (((p & 0xFF00FFu) * b + (q & 0xFF00FFu) * a + 0x800080u) >> 8) & 0xFF00FFu;
  const uint32_t green = (((p & 0x00FF00u) * b + (q & 0x00FF00u) * a + 0x008000u) >> 8) & 0x00FF00u;
  return redBlue | green;
}

// The same for a run of pixels, one byte (channel) at a time: out[i] takes
// current[i] weighed 256 - a and the byte one pixel to its left weighed a.
// Sixteen bits hold every sum, so the loop runs on wide vector lanes.
void BlendBytes(uint8_t* out, const uint8_t* current, size_t bytes, uint16_t a) {
  const uint8_t* previous = current - sizeof(uint32_t);
  const auto b = static_cast<uint16_t>(256 - a);
  for (size_t i = 0; i < bytes; ++i) {
    const auto sum = static_cast<uint16_t>(current[i] * b + previous[i] * a + 128);
    out[i] = static_cast<uint8_t>(sum >> 8);
  }
}

// Draws `count` source pixels whose left edge lies at x into a row of
// `width` pixels, clipped to it. With a fraction f in x, screen pixel
// floor(x) + k shows source pixel k weighed 1 - f and pixel k - 1 weighed f
// (black beyond both ends): each source pixel covers exactly the screen
// area it lands on. Returns the columns written, [first, second).
std::pair<int, int> DrawRow(uint32_t* row, int width, const uint32_t* source, int count, float x) {
  x = std::clamp(x, -kFarAway, kFarAway);
  const float whole = std::floor(x);
  int left = static_cast<int>(whole);
  int weight = static_cast<int>(std::lround((x - whole) * 256.0f));
  if (weight == 256) {
    ++left;
    weight = 0;
  }
  const int span = count + (weight != 0 ? 1 : 0);
  const int begin = std::max(0, left);
  const int end = std::min(width, left + span);
  if (begin >= end) return {0, 0};
  if (weight == 0) {
    std::memcpy(row + begin, source + (begin - left), static_cast<size_t>(end - begin) * sizeof(uint32_t));
    return {begin, end};
  }
  const auto a = static_cast<uint32_t>(weight);
  int d = begin;
  // The first pixel has no source pixel to its left, the last none to its right.
  if (d == left) {
    row[d] = Blend(source[0], 0, a);
    ++d;
  }
  const int inner = std::min(end, left + count);
  if (d < inner) {
    BlendBytes(reinterpret_cast<uint8_t*>(row + d), reinterpret_cast<const uint8_t*>(source + (d - left)),
               static_cast<size_t>(inner - d) * sizeof(uint32_t), static_cast<uint16_t>(weight));
    d = inner;
  }
  if (d < end) row[d] = Blend(0, source[count - 1], a);
  return {begin, end};
}

void FillBlack(uint32_t* row, int begin, int end) {
  if (begin < end) std::memset(row + begin, 0, static_cast<size_t>(end - begin) * sizeof(uint32_t));
}

}  // namespace

int PictureTopRow(const ShowState& state) { return RoundHalfEven(std::clamp(state.top, -kFarAway, kFarAway)); }

void FrameComposer::PlanRows(int height, const ShowState& state, const MemoryImage* mirror, int waveSize) {
  rows_.assign(static_cast<size_t>(height), RowSource{});
  if (mirror == nullptr || !mirror->Usable()) return;
  // The picture: its rows are those of the copy read from the bottom up.
  const int pictureRows = mirror->Height();
  const int top = PictureTopRow(state);
  for (int r = std::max(0, -top); r < pictureRows && top + r < height; ++r) {
    rows_[static_cast<size_t>(top + r)] = RowSource{pictureRows - 1 - r, state.left};
  }
  // The mirror lines, drawn after the picture as the show always did.
  MirrorLinesInto(lines_, state.left, state.top, state.height, mirror->Height(), state.mirrorSlant, state.phase,
                  waveSize);
  for (const MirrorLine& line : lines_) {
    const int y = RoundHalfEven(std::clamp(line.y, -kFarAway, kFarAway));
    if (y >= 0 && y < height) rows_[static_cast<size_t>(y)] = RowSource{line.sourceRow, line.x};
  }
}

const std::vector<PixelRect>& FrameComposer::Compose(const PixelFrame& frame, const ShowState& state,
                                                     const MemoryImage* mirror, int waveSize) {
  rects_.clear();
  const int width = std::max(0, frame.width);
  const int height = std::max(0, frame.height);
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    whole_ = true;
  }
  if (width == 0 || height == 0 || frame.pixels == nullptr) return rects_;
  lit_.resize(static_cast<size_t>(height));
  changed_.resize(static_cast<size_t>(height));
  PlanRows(height, state, mirror, waveSize);

  const bool whole = whole_;
  whole_ = false;
  for (int y = 0; y < height; ++y) {
    uint32_t* row = frame.Row(y);
    Span& lit = lit_[static_cast<size_t>(y)];
    const Span before = whole ? Span{0, width} : lit;
    const RowSource& source = rows_[static_cast<size_t>(y)];
    Span now;
    if (source.sourceRow >= 0) {
      const auto [begin, end] = DrawRow(row, width, mirror->Row(source.sourceRow), mirror->Width(), source.x);
      now = Span{begin, end};
    }
    // Black where the previous frame lit and this one does not.
    if (now.Empty()) {
      FillBlack(row, before.begin, before.end);
    } else {
      FillBlack(row, before.begin, std::min(before.end, now.begin));
      FillBlack(row, std::max(before.begin, now.end), before.end);
    }
    Span& changed = changed_[static_cast<size_t>(y)];
    if (before.Empty()) {
      changed = now;
    } else if (now.Empty()) {
      changed = before;
    } else {
      changed = Span{std::min(before.begin, now.begin), std::max(before.end, now.end)};
    }
    lit = now;
  }
  Report(changed_, width);
  return rects_;
}

void FrameComposer::Report(const std::vector<Span>& changed, int width) {
  const int height = static_cast<int>(changed.size());
  for (int bandTop = 0; bandTop < height; bandTop += kBandRows) {
    int first = -1;
    int last = -1;
    int begin = width;
    int end = 0;
    for (int y = bandTop; y < std::min(height, bandTop + kBandRows); ++y) {
      const Span& span = changed[static_cast<size_t>(y)];
      if (span.Empty()) continue;
      if (first < 0) first = y;
      last = y;
      begin = std::min(begin, span.begin);
      end = std::max(end, span.end);
    }
    if (first < 0) continue;
    const PixelRect rect{begin, first, end - begin, last + 1 - first};
    // The picture's bands are all alike: one rectangle for all of them.
    if (!rects_.empty()) {
      PixelRect& previous = rects_.back();
      if (previous.x == rect.x && previous.width == rect.width && previous.y + previous.height == rect.y) {
        previous.height += rect.height;
        continue;
      }
    }
    rects_.push_back(rect);
  }
}

}  // namespace saver
