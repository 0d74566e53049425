// Draws the preview picture: a still of the show on a screen of 152 x 112
// pixels, the size of the monitor picture in the display settings.
//
//   preview_generator OUTPUT_FOLDER
//
// writes two JPEG files there:
//   flower_fields.jpg  the picture the still is made of (640 x 480): striped
//                      flower fields under a summer sky;
//   preview.jpg        the still: that picture scaled to two thirds of the
//                      height, gliding rightwards a little left of the middle,
//                      and below it its upside-down, half-height copy on
//                      black, leaning and rippled the way the show draws it
//                      with the default motion settings.
//
// The mirror lines come from saver::MirrorLines, the same function the show
// draws every frame with, so the preview shows what the show does. Everything
// is drawn from fixed numbers and a fixed-seed generator of our own: two runs
// give the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/picture_writers.h"
#include "saver/geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(const Colour& c, double f) { return {c.r * f, c.g * f, c.b * f}; }

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}
  Colour& At(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  const Colour& At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// A hash of integer coordinates to [0, 1): the flowers' scatter, the same on
// every machine (std:: distributions are not).
double Hash(int64_t x, int64_t y, uint64_t salt) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL ^
               salt * 0x165667B19E3779F9ULL;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 33;
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Smooth value noise, for clouds and the tree line.
double Noise(double x, double y, uint64_t salt) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<int64_t>(fx);
  const auto iy = static_cast<int64_t>(fy);
  const double tx = (x - fx) * (x - fx) * (3 - 2 * (x - fx));
  const double ty = (y - fy) * (y - fy) * (3 - 2 * (y - fy));
  const double a = Hash(ix, iy, salt);
  const double b = Hash(ix + 1, iy, salt);
  const double c = Hash(ix, iy + 1, salt);
  const double d = Hash(ix + 1, iy + 1, salt);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double Fractal(double x, double y, uint64_t salt) {
  double sum = 0;
  double weight = 0.5;
  for (int octave = 0; octave < 4; ++octave) {
    sum += weight * Noise(x, y, salt + static_cast<uint64_t>(octave));
    x *= 2.03;
    y *= 2.03;
    weight *= 0.5;
  }
  return sum / 0.9375;
}

// --- The flower fields ---------------------------------------------------

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr double kHorizon = 178;      // row of the horizon
constexpr double kVanishingX = 410;   // where the stripes meet
constexpr double kCameraHeight = 60;  // ground units between eye and field

// The colours of the beds, left to right, with a green strip between any two.
const Colour kBeds[] = {
    {222, 32, 38},   // red
    {250, 206, 36},  // yellow
    {238, 96, 160},  // pink
    {246, 128, 24},  // orange
    {140, 58, 170},  // purple
    {246, 242, 232}, // white
    {214, 24, 70},   // crimson
};
constexpr int kBedCount = sizeof kBeds / sizeof kBeds[0];
const Colour kLeaves{52, 112, 40};
const Colour kHaze{196, 210, 226};

Colour Sky(double x, double y) {
  const double t = y / kHorizon;
  Colour sky = Mix(Colour{46, 104, 196}, Colour{168, 200, 236}, std::pow(t, 1.4));
  // Soft fair-weather clouds, thinner towards the horizon.
  const double cloud = Fractal(x / 90.0, y / 38.0, 11);
  const double cover = std::clamp((cloud - 0.55) * 3.2, 0.0, 1.0) * (1.0 - 0.5 * t);
  const Colour white = Mix(Colour{250, 250, 252}, Colour{214, 220, 232}, std::clamp((y - 20) / 140, 0.0, 1.0));
  return Mix(sky, white, cover);
}

// The tree line on the horizon, with a farm roof in it.
bool TreeLine(double x, double y, Colour& out) {
  double top = kHorizon - 6 - 9 * Fractal(x / 28.0, 0.5, 23);
  const bool roof = x > 118 && x < 166 && y > kHorizon - 26 + std::abs(x - 142) * 0.45;
  if (roof) top = std::min(top, kHorizon - 26 + std::abs(x - 142) * 0.45);
  if (y < top || y >= kHorizon + 1) return false;
  const double shade = 0.75 + 0.35 * Fractal(x / 6.0, y / 6.0, 31);
  out = roof ? Scale(Colour{150, 58, 40}, shade) : Scale(Colour{38, 70, 40}, shade);
  out = Mix(out, kHaze, 0.35);
  return true;
}

Colour Field(double x, double y) {
  const double below = y - kHorizon;
  // Ground coordinates: `depth` away from the eye, `across` sideways.
  const double depth = kCameraHeight * 300.0 / below;
  const double across = (x - kVanishingX) * depth / 300.0;
  const double bedWidth = 14.0;
  const double stripWidth = 3.2;
  const double period = bedWidth + stripWidth;
  const double shifted = across + 1000 * period;
  const auto bed = static_cast<int64_t>(std::floor(shifted / period));
  const double within = shifted - static_cast<double>(bed) * period;
  Colour ground;
  if (within < stripWidth) {
    ground = Scale(kLeaves, 0.8 + 0.3 * Hash(static_cast<int64_t>(across * 4), static_cast<int64_t>(depth * 2), 5));
  } else {
    const Colour& flowers = kBeds[static_cast<size_t>(((bed % kBedCount) + kBedCount) % kBedCount)];
    // Near the eye single blossoms show among the leaves; far away they
    // merge into one colour.
    const double grain = Hash(static_cast<int64_t>(std::floor(across * 2.2)), static_cast<int64_t>(std::floor(depth * 1.1)), 7);
    const double nearness = std::clamp(60.0 / depth, 0.0, 1.0);
    const double leafShare = 0.28 * nearness;
    ground = grain < leafShare ? Scale(kLeaves, 0.9) : Scale(flowers, 0.82 + 0.26 * grain);
    // The edge of a bed is a little darker, as the rows drop into the furrow.
    const double edge = std::min(within - stripWidth, period - within) / (bedWidth / 2);
    ground = Scale(ground, 0.86 + 0.14 * std::clamp(edge * 3, 0.0, 1.0));
  }
  // The air pales what lies far away.
  const double haze = std::clamp(std::pow(depth / 3000.0, 0.8), 0.0, 0.6);
  return Mix(ground, kHaze, haze);
}

Colour Landscape(double x, double y) {
  Colour tree;
  if (TreeLine(x, y, tree)) return tree;
  if (y < kHorizon) return Sky(x, y);
  return Field(x, y);
}

// Each pixel is the mean of 4 x 4 samples, so the stripes converge without
// jagged edges.
Canvas DrawFlowerFields() {
  Canvas canvas(kPictureWidth, kPictureHeight);
  constexpr int kSamples = 4;
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      Colour sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = Landscape(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      canvas.At(x, y) = Scale(sum, 1.0 / (kSamples * kSamples));
    }
  }
  return canvas;
}

// --- The still of the show -----------------------------------------------

// Area-average scaling: the picture is six times larger than its place in the
// still, and dropping rows and columns would leave only noise of the stripes.
Canvas Shrink(const Canvas& source, int width, int height) {
  Canvas out(width, height);
  const double sx = static_cast<double>(source.width) / width;
  const double sy = static_cast<double>(source.height) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double x0 = x * sx;
      const double x1 = (x + 1) * sx;
      const double y0 = y * sy;
      const double y1 = (y + 1) * sy;
      Colour sum;
      double area = 0;
      for (int v = static_cast<int>(y0); v < static_cast<int>(std::ceil(y1)) && v < source.height; ++v) {
        const double hv = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
        for (int u = static_cast<int>(x0); u < static_cast<int>(std::ceil(x1)) && u < source.width; ++u) {
          const double wu = std::min<double>(u + 1, x1) - std::max<double>(u, x0);
          const Colour& c = source.At(u, v);
          sum = {sum.r + c.r * wu * hv, sum.g + c.g * wu * hv, sum.b + c.b * wu * hv};
          area += wu * hv;
        }
      }
      out.At(x, y) = Scale(sum, 1.0 / area);
    }
  }
  return out;
}

constexpr int kScreenWidth = 152;
constexpr int kScreenHeight = 112;
// The default motion settings.
constexpr int kWaveSize = 20;
// Where the still catches the show: gliding rightwards, the picture's left
// edge at this column, the ripples this many rows along.
constexpr float kPictureLeft = 8.0f;
constexpr float kPhase = 40.0f;

Canvas DrawStill(const Canvas& picture) {
  Canvas still(kScreenWidth, kScreenHeight);  // black
  // As the show lays a picture out: two thirds of the screen height, its
  // proportions kept; the copy in whole pixels; picture and half-height copy
  // centred together.
  const float height = static_cast<float>(2 * kScreenHeight) / 3.0f;
  const float width = static_cast<float>(picture.width) * height / static_cast<float>(picture.height);
  const int copyWidth = saver::RoundHalfEven(width);
  const int copyHeight = saver::RoundHalfEven(height);
  const float top = (static_cast<float>(kScreenHeight) - (static_cast<float>(copyHeight) / 2.0f + height)) / 2.0f;
  // The slant runs from -W/2 to +W/2 while the picture travels W + its width
  // from beyond the left edge, so it follows from how far it has come.
  const float travelled = kPictureLeft + width;
  const float slant = -kScreenWidth / 2.0f + travelled * kScreenWidth / (kScreenWidth + width);

  const Canvas shown = Shrink(picture, copyWidth, copyHeight);
  const int left = saver::RoundHalfEven(kPictureLeft);
  const int pictureTop = saver::RoundHalfEven(top);
  for (int y = 0; y < copyHeight; ++y) {
    for (int x = 0; x < copyWidth; ++x) {
      const int sx = left + x;
      const int sy = pictureTop + y;
      if (sx >= 0 && sx < kScreenWidth && sy >= 0 && sy < kScreenHeight) still.At(sx, sy) = shown.At(x, y);
    }
  }
  // Line n of the mirror shows row sourceRow of the upside-down copy, that is
  // row copyHeight - 1 - sourceRow of the picture. The still blends each line
  // between the two pixels its left end falls between, so the ripple runs
  // smoothly even at this small size.
  for (const saver::MirrorLine& line :
       saver::MirrorLines(kPictureLeft, top, height, copyHeight, slant, kPhase, kWaveSize)) {
    const int sy = line.PixelY();
    if (sy < 0 || sy >= kScreenHeight) continue;
    const int row = copyHeight - 1 - line.sourceRow;
    const auto whole = static_cast<int>(std::floor(line.x));
    const double fraction = line.x - static_cast<float>(whole);
    for (int sx = 0; sx < kScreenWidth; ++sx) {
      const int u = sx - whole;  // the copy's column at or left of this pixel
      const Colour right = u >= 0 && u < copyWidth ? shown.At(u, row) : Colour{};
      const Colour leftOf = u - 1 >= 0 && u - 1 < copyWidth ? shown.At(u - 1, row) : Colour{};
      still.At(sx, sy) = Mix(right, leftOf, fraction);
    }
  }
  return still;
}

// --- Output ----------------------------------------------------------------

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Full-resolution colour: at this size the beds are only a few pixels wide.
bool WriteJpeg(const std::string& path, const Canvas& canvas, int quality) {
  imaging::Pixels pixels{canvas.width, canvas.height, {}};
  pixels.rgba.reserve(static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height) * 4);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const Colour& c = canvas.At(x, y);
      pixels.rgba.insert(pixels.rgba.end(), {Byte(c.r), Byte(c.g), Byte(c.b), 255});
    }
  }
  imaging::writers::JpegOptions options;
  options.quality = quality;
  options.fullColour = true;
  return imaging::writers::WriteJpeg(path, pixels, options);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview_generator OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Canvas fields = DrawFlowerFields();
  if (!WriteJpeg(folder + "/flower_fields.jpg", fields, 92)) {
    std::fprintf(stderr, "preview_generator: cannot write %s/flower_fields.jpg\n", folder.c_str());
    return 1;
  }
  if (!WriteJpeg(folder + "/preview.jpg", DrawStill(fields), 95)) {
    std::fprintf(stderr, "preview_generator: cannot write %s/preview.jpg\n", folder.c_str());
    return 1;
  }
  return 0;
}
