// Separable resampling: each output column (then row) is a weighted sum of
// source columns (rows). Shrinking weighs each source pixel by how much of
// it the output pixel covers (an exact area average); growing interpolates
// between the two nearest source pixels. Colours are premultiplied by alpha
// while they are mixed, so a transparent pixel's colour does not bleed into
// its neighbours.
#include <algorithm>
#include <cmath>

#include "saver/picture_source.h"

namespace saver {
namespace {

struct Taps {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Taps> Contributions(int sourceSize, int size) {
  std::vector<Taps> taps(static_cast<size_t>(size));
  const double scale = double(sourceSize) / size;  // source pixels per output pixel
  for (int i = 0; i < size; ++i) {
    Taps& tap = taps[size_t(i)];
    if (scale > 1.0) {
      const double begin = i * scale;
      const double end = std::min<double>(sourceSize, begin + scale);
      tap.first = int(std::floor(begin));
      const int last = std::min(sourceSize - 1, int(std::ceil(end)) - 1);
      for (int s = tap.first; s <= last; ++s)
        tap.weights.push_back(float((std::min<double>(s + 1, end) - std::max<double>(s, begin)) / scale));
    } else {
      const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(sourceSize - 1));
      tap.first = std::min(int(centre), std::max(0, sourceSize - 2));
      const float fraction = float(centre - tap.first);
      tap.weights = {1.0f - fraction};
      if (sourceSize > 1) tap.weights.push_back(fraction);
    }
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

  // Rows first: premultiplied floats, width x source height.
  const auto columns = Contributions(source.width, width);
  std::vector<float> across(size_t(width) * source.height * 4);
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = &source.rgba[size_t(y) * source.width * 4];
    float* out = &across[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x, out += 4) {
      const Taps& tap = columns[size_t(x)];
      float r = 0, g = 0, b = 0, a = 0;
      for (size_t k = 0; k < tap.weights.size(); ++k) {
        const uint8_t* p = in + (size_t(tap.first) + k) * 4;
        const float alpha = p[3] * tap.weights[k];
        r += p[0] * alpha;
        g += p[1] * alpha;
        b += p[2] * alpha;
        a += alpha;
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  }

  const auto rows = Contributions(source.height, height);
  std::vector<float> line(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    const Taps& tap = rows[size_t(y)];
    std::fill(line.begin(), line.end(), 0.0f);
    for (size_t k = 0; k < tap.weights.size(); ++k) {
      const float* in = &across[(size_t(tap.first) + k) * width * 4];
      const float weight = tap.weights[k];
      for (size_t i = 0; i < line.size(); ++i) line[i] += in[i] * weight;
    }
    uint8_t* out = &result.rgba[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      const float* p = &line[size_t(x) * 4];
      const float alpha = p[3];
      if (alpha <= 0.0f) {
        out[x * 4 + 0] = out[x * 4 + 1] = out[x * 4 + 2] = out[x * 4 + 3] = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = uint8_t(std::clamp(p[c] / alpha + 0.5f, 0.0f, 255.0f));
      out[x * 4 + 3] = uint8_t(std::clamp(alpha + 0.5f, 0.0f, 255.0f));
    }
  }
  return result;
}

}  // namespace saver
