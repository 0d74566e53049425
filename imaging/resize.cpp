// Separable resampling: each output column (then row) is a weighted sum of
// source columns (rows). Shrinking weighs each source pixel by how much of
// it the output pixel covers (an exact area average); growing interpolates
// between the two nearest source pixels. Colours are premultiplied by alpha
// while they are mixed, so a transparent pixel's colour does not bleed into
// its neighbours.
#include <algorithm>
#include <cmath>

#include "imaging/picture.h"

namespace imaging {
namespace {

// For each output index: the first source index and the weights of the
// source pixels from there on, all in flat arrays.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> offset;
  std::vector<float> weights;
};

Taps Contributions(int sourceSize, int size) {
  Taps taps;
  taps.first.resize(static_cast<size_t>(size));
  taps.count.resize(static_cast<size_t>(size));
  taps.offset.resize(static_cast<size_t>(size));
  const double scale = double(sourceSize) / size;  // source pixels per output pixel
  for (int i = 0; i < size; ++i) {
    const size_t at = static_cast<size_t>(i);
    taps.offset[at] = int(taps.weights.size());
    if (scale > 1.0) {
      const double begin = i * scale;
      const double end = std::min<double>(sourceSize, begin + scale);
      taps.first[at] = int(std::floor(begin));
      const int last = std::min(sourceSize - 1, int(std::ceil(end)) - 1);
      for (int s = taps.first[at]; s <= last; ++s)
        taps.weights.push_back(float((std::min<double>(s + 1, end) - std::max<double>(s, begin)) / scale));
    } else {
      const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(sourceSize - 1));
      taps.first[at] = std::min(int(centre), std::max(0, sourceSize - 2));
      const float fraction = float(centre - taps.first[at]);
      taps.weights.push_back(1.0f - fraction);
      if (sourceSize > 1) taps.weights.push_back(fraction);
    }
    taps.count[at] = int(taps.weights.size()) - taps.offset[at];
  }
  return taps;
}

}  // namespace

Pixels ResizePixels(const Pixels& source, int width, int height) {
  Pixels result;
  if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return result;
  result.width = width;
  result.height = height;
  result.rgba.resize(size_t(width) * height * 4);

  // Across first, then down. Each source row is filtered across once, when
  // the first output row that needs it comes; only the few rows the current
  // output row needs are kept (in a ring), so a large picture costs no
  // float copy of itself.
  const Taps columns = Contributions(source.width, width);
  const Taps rows = Contributions(source.height, height);
  const int keep = std::max(1, *std::max_element(rows.count.begin(), rows.count.end()));
  const size_t rowFloats = size_t(width) * 4;
  std::vector<float> ring(size_t(keep) * rowFloats);
  std::vector<float> row(size_t(source.width) * 4);
  const auto filterAcross = [&](int y, float* out) {
    const uint8_t* in = &source.rgba[size_t(y) * source.width * 4];
    for (size_t x = 0; x < size_t(source.width); ++x) {
      const float alpha = in[x * 4 + 3];
      const float factor = alpha * (1.0f / 255.0f);
      row[x * 4 + 0] = in[x * 4 + 0] * factor;
      row[x * 4 + 1] = in[x * 4 + 1] * factor;
      row[x * 4 + 2] = in[x * 4 + 2] * factor;
      row[x * 4 + 3] = alpha;
    }
    for (size_t x = 0; x < size_t(width); ++x, out += 4) {
      const float* weight = &columns.weights[size_t(columns.offset[x])];
      const float* p = &row[size_t(columns.first[x]) * 4];
      float r = 0, g = 0, b = 0, a = 0;
      for (int k = 0; k < columns.count[x]; ++k, p += 4) {
        r += p[0] * weight[k];
        g += p[1] * weight[k];
        b += p[2] * weight[k];
        a += p[3] * weight[k];
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  };

  int filtered = 0;  // source rows before this one are in the ring or not needed
  std::vector<float> line(rowFloats);
  for (size_t y = 0; y < size_t(height); ++y) {
    const int first = rows.first[y], last = first + rows.count[y];
    for (int s = std::max(filtered, first); s < last; ++s) filterAcross(s, &ring[size_t(s % keep) * rowFloats]);
    filtered = std::max(filtered, last);
    std::fill(line.begin(), line.end(), 0.0f);
    for (int k = 0; k < rows.count[y]; ++k) {
      const float* __restrict in = &ring[size_t((first + k) % keep) * rowFloats];
      float* __restrict sum = line.data();
      const float weight = rows.weights[size_t(rows.offset[y] + k)];
      for (size_t i = 0; i < line.size(); ++i) sum[i] += in[i] * weight;
    }
    uint8_t* out = &result.rgba[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      const float* p = &line[size_t(x) * 4];
      const float alpha = p[3];
      if (alpha <= 0.0f) {
        out[x * 4 + 0] = out[x * 4 + 1] = out[x * 4 + 2] = out[x * 4 + 3] = 0;
        continue;
      }
      const float unmultiply = 255.0f / alpha;
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = uint8_t(std::clamp(p[c] * unmultiply + 0.5f, 0.0f, 255.0f));
      out[x * 4 + 3] = uint8_t(std::clamp(alpha + 0.5f, 0.0f, 255.0f));
    }
  }
  return result;
}

}  // namespace imaging
