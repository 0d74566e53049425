// Draws the bundled sample pictures: a few landscapes, flowers and abstract
// pieces, all procedural, written in every kind the show reads (BMP, GIF,
// JPEG, WMF) and in several proportions, so a fresh installation has
// something worth looking at.
//
//   pelmora_samples FOLDER
//
// The raster pictures are painted per pixel into a float canvas from a few
// layered functions (gradients, value noise, soft discs); the metafiles are
// built from filled shapes, as a drawing program would export them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/picture_writers.h"

namespace {

using imaging::Pixels;
using imaging::writers::WmfDrawing;

// Paints six raster scenes and two vector drawings from fixed numbers and writes each to the
// folder given on the command line. Colours are floats on a 0 to 255 scale that may overshoot
// while layers are added or scaled; Hex clamps them at the end. A raster scene fills a Canvas from
// back to front, each step blending over the pixels left by the one before, so the order of the
// steps decides what hides what. ToPixels then turns the canvas into the bytes the writers take.
// All scatter and texture come from Hash with constant seeds, so no clock or random source is
// involved.
struct Colour {
  float r, g, b;
};

// The weight is clamped here, so callers may pass raw ratios that run past 0 or 1, such as a
// distance below a hill crest divided by 60.
Colour Mix(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }
// The sum is not limited: a glow over a bright sky can pass 255, and later steps work with that
// larger value until Hex cuts it off.
Colour Add(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour Rgb(uint32_t hex) { return {float(hex >> 16 & 255), float(hex >> 8 & 255), float(hex & 255)}; }
uint32_t Hex(Colour c) {
  // Clamping comes before the conversion because turning a negative float into an unsigned integer
  // is undefined. Adding 0.5 rounds to nearest, and 255.5 still truncates to 255, so no channel
  // spills into its neighbour.
  const auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Eases from 0 at edge0 to 1 at edge1 with a flat slope at both ends. The edges may be given in
// falling order: Smooth(0.45, 0, x) is 1 at x = 0 and 0 from x = 0.45 on. They must differ, since
// their difference is the divisor.
float Smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// A colour ramp through evenly spaced stops.
Colour Ramp(const std::vector<Colour>& stops, float t) {
  t = std::clamp(t, 0.0f, 1.0f) * float(stops.size() - 1);
  // Capping the index keeps i + 1 valid at the very end: with five stops, t = 1 becomes 4, i stays
  // 3 and the fraction 1 yields the last stop. At least two stops are needed, or the unsigned
  // subtraction wraps.
  const size_t i = std::min(stops.size() - 2, size_t(t));
  return Mix(stops[i], stops[i + 1], t - float(i));
}

// --- value noise -----------------------------------------------------------

float Hash(int x, int y, int seed) {
  // Unsigned arithmetic wraps by definition, so negative coordinates are fine and the mixing
  // cannot hit signed overflow.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Only 24 bits are kept because a float holds that many exactly. Both ends of the range 0 to 1
  // can occur, so a result used as a position may land exactly on the far edge.
  return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0xFFFFFF);
}

float Noise(float x, float y, int seed) {
  // Rounding down rather than towards zero keeps fx and fy in 0 to 1 for negative coordinates too.
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  const float fx = x - float(xi), fy = y - float(yi);
  const float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  const float a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed), c = Hash(xi, yi + 1, seed),
              d = Hash(xi + 1, yi + 1, seed);
  // Bilinear blend of the four corner values, multiplied out: at u = v = 1 everything cancels
  // except d. The eased weights u and v hide the creases at the cell borders.
  return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

float Fbm(float x, float y, int seed, int octaves = 5) {
  float sum = 0, amplitude = 0.5f, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * Noise(x, y, seed + i * 17);
    total += amplitude;
    x *= 2.03f, y *= 2.03f, amplitude *= 0.5f;
  }
  return sum / total;
}

// --- canvas ------------------------------------------------------------------

class Canvas {
 public:
  Canvas(int width, int height) : width(width), height(height), cells_(size_t(width) * height, {0, 0, 0}) {}
  // Unchecked access: the caller must keep x and y inside the canvas. Get is the variant that
  // tolerates positions outside.
  Colour& At(int x, int y) { return cells_[size_t(y) * width + x]; }
  Colour Get(int x, int y) const {
    // Positions outside take the nearest border pixel, which lets the rippled lake look up columns
    // past the left and right edges.
    return cells_[size_t(std::clamp(y, 0, height - 1)) * width + size_t(std::clamp(x, 0, width - 1))];
  }
  // Calls colourAt once per pixel, row by row, with the colour already there as third argument,
  // and stores what it returns.
  template <typename F>
  void Paint(F colourAt) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) At(x, y) = colourAt(float(x), float(y), At(x, y));
  }
  // A disc with a soft edge of `feather` pixels, blended over what is there.
  void Disc(float cx, float cy, float radius, Colour colour, float opacity = 1, float feather = 1.2f) {
    // The box is cut to the canvas, so a disc may hang over an edge; one that lies wholly beyond
    // it covers few or no pixels and changes nothing.
    const int x0 = std::max(0, int(cx - radius - feather)), x1 = std::min(width - 1, int(cx + radius + feather));
    const int y0 = std::max(0, int(cy - radius - feather)), y1 = std::min(height - 1, int(cy + radius + feather));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float d = std::hypot(float(x) - cx, float(y) - cy);
        // Full cover ends `feather` inside the radius and fades out half a feather beyond it:
        // radius 3.5 with feather 1.2 is solid up to 2.3 pixels and gone at 4.1.
        const float cover = (1 - Smooth(radius - feather, radius + feather * 0.5f, d)) * opacity;
        if (cover > 0) At(x, y) = Mix(At(x, y), colour, cover);
      }
  }
  Pixels ToPixels() const {
    Pixels pixels{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (size_t i = 0; i < cells_.size(); ++i) {
      // Rounding and clamping happen only here, once per pixel, so the layers below never build up
      // rounding steps. The bytes go out as red, green, blue and an opaque alpha.
      const uint32_t hex = Hex(cells_[i]);
      pixels.rgba[i * 4 + 0] = uint8_t(hex >> 16), pixels.rgba[i * 4 + 1] = uint8_t(hex >> 8);
      pixels.rgba[i * 4 + 2] = uint8_t(hex), pixels.rgba[i * 4 + 3] = 255;
    }
    return pixels;
  }

  // Constant because cells_ is sized from them once; changing either would break the row
  // arithmetic in At and Get.
  const int width, height;

 private:
  std::vector<Colour> cells_;
};

// --- raster pictures ---------------------------------------------------------

// Sunset over mountains, mirrored in a lake, pines on the near shore.
Pixels LakeSunset() {
  Canvas c(1600, 1200);
  const float horizon = 0.64f * c.height;
  const float sunX = 0.63f * c.width, sunY = 0.55f * c.height, sunR = 0.045f * c.height;
  const std::vector<Colour> sky = {Rgb(0x1E1848), Rgb(0x5A2E78), Rgb(0xB4507A), Rgb(0xF08C5A), Rgb(0xFFD48C)};
  c.Paint([&](float x, float y, Colour) {
    // The exponent stretches the dark upper colours: halfway down to the horizon the ramp has
    // reached only 0.33. Rows below the horizon clamp to the last stop and are painted over by the
    // lake.
    Colour colour = Ramp(sky, std::pow(y / horizon, 1.6f));
    const float d = std::hypot(x - sunX, y - sunY);
    // The glow is strongest at the sun's centre and drops to about 37 percent of that at 192
    // pixels.
    colour = Add(colour, Scale(Rgb(0xFFB060), 0.55f * std::exp(-d / (0.16f * c.height))));
    // Thin clouds lit from below.
    const float cloud = Smooth(0.52f, 0.75f, Fbm(x / 520, y / 70, 3)) * Smooth(0.05f, 0.35f, y / horizon) *
                        (1 - Smooth(0.7f, 0.95f, y / horizon));
    colour = Mix(colour, Mix(Rgb(0xF7A08C), Rgb(0xFFD0A0), y / horizon), cloud * 0.8f);
    // Comes after the clouds so that the disc stays in front of them; its outer two pixels fade
    // into the sky.
    if (d < sunR) colour = Mix(colour, Rgb(0xFFF4D8), 1 - Smooth(sunR - 2, sunR, d));
    return colour;
  });
  // Three ridges, far ones paler with the evening haze.
  const struct {
    // base and height are fractions of the canvas height, scale is the width in pixels of one
    // noise cell, and haze is the share of the background that shows through at the crest.
    float base, height, scale;
    int seed;
    uint32_t colour;
    float haze;
  } ridges[] = {{0.50f, 0.16f, 700, 11, 0x6A4C8C, 0.55f},
                {0.57f, 0.13f, 450, 23, 0x3E3470, 0.3f},
                {0.63f, 0.07f, 300, 37, 0x1C1C44, 0.1f}};
  // The array runs from far to near, and each ridge mixes its haze from what is already painted,
  // so reordering the entries changes both the overlap and the tint.
  for (const auto& ridge : ridges) {
    for (int x = 0; x < c.width; ++x) {
      const float top = c.height * (ridge.base - ridge.height * (Fbm(float(x) / ridge.scale, 0.5f, ridge.seed) - 0.3f));
      for (int y = std::max(0, int(top)); y < int(horizon); ++y) {
        // Share of the crest's pixel row that lies below the crest: with top = 500.3, row 500 gets
        // 0.7 and the rows under it get 1, which smooths the outline.
        const float edge = std::clamp(float(y) - top + 1, 0.0f, 1.0f);
        // The haze thins on the way down: the first ridge starts at 0.55 and is at 0.275 after 200
        // rows.
        Colour rock = Mix(Rgb(ridge.colour), c.At(x, y), ridge.haze * (1 - (float(y) - top) / c.height * 3));
        rock = Scale(rock, 0.9f + 0.2f * Fbm(float(x) / 40, float(y) / 25, ridge.seed + 5));
        c.At(x, y) = Mix(c.At(x, y), rock, edge);
      }
    }
  }
  // The lake: the scene above, upside down, rippled, darker and bluer.
  for (int y = int(horizon); y < c.height; ++y) {
    const float depth = (float(y) - horizon) / (c.height - horizon);
    for (int x = 0; x < c.width; ++x) {
      // The sideways shift grows from at most 3 pixels at the horizon to about 23 at the bottom
      // edge, as nearer waves look larger.
      const float ripple = (Noise(float(x) / 90, float(y) * 0.35f, 51) - 0.5f) * (6 + 40 * depth);
      // The horizon is row 768, so row 768 mirrors row 767 and row 1199 mirrors row 336. Only
      // finished rows above the water are read, never the lake itself, so the sky and ridges must
      // be complete by now.
      const Colour mirrored = c.Get(int(float(x) + ripple), int(2 * horizon - float(y)) - 1);
      c.At(x, y) = Mix(Scale(mirrored, 0.78f), Rgb(0x141E3C), 0.25f + 0.45f * depth);
    }
  }
  // Near shore with pines, black against the water.
  for (int x = 0; x < c.width; ++x) {
    // The falling edges lift the shore on the left: it starts near 0.81 of the height and sinks to
    // about 0.93 at 45 percent of the width, with a slight unevenness from the noise.
    const float shore = c.height * (0.93f - 0.12f * Smooth(0.45f, 0.0f, float(x) / c.width) +
                                    0.015f * (Fbm(float(x) / 120, 2, 71) - 0.5f));
    for (int y = std::max(0, int(shore)); y < c.height; ++y) c.At(x, y) = Rgb(0x0A0A16);
  }
  // The pines come after the lake, so they stand in front of it and have no reflection. The second
  // Hash argument separates the draws for position, height and foot of the same tree.
  for (int i = 0; i < 14; ++i) {
    const float px = c.width * (0.02f + 0.3f * Hash(i, 1, 81)), h = c.height * (0.16f + 0.16f * Hash(i, 2, 81));
    const float foot = c.height * (0.84f + 0.05f * Hash(i, 3, 81));
    for (int y = int(foot - h); y < int(foot) && y < c.height; ++y) {
      const float t = (float(y) - (foot - h)) / h;  // 0 at the tip
      // A sawtooth that gives five tiers of branches: just before t = 0.2 the factor is nearly 1,
      // and at 0.2 it snaps back to 0.25 for the next tier.
      const float tiers = 0.25f + 0.75f * std::fmod(t * 5, 1.0f);
      const float halfWidth = h * 0.2f * t * tiers + 1.5f;
      for (int x = int(px - halfWidth); x <= int(px + halfWidth); ++x)
        if (x >= 0 && x < c.width && y >= 0) c.At(x, y) = Rgb(0x0A0A16);
    }
  }
  return c.ToPixels();
}

// One great dahlia against a dark garden with blurred lights.
Pixels Dahlia() {
  Canvas c(900, 1200);
  const float cx = 0.5f * c.width, cy = 0.42f * c.height;
  c.Paint([&](float x, float y, Colour) {
    const float d = std::hypot(x - cx, y - cy) / c.height;
    return Mix(Rgb(0x1E3A22), Rgb(0x040A06), Smooth(0.0f, 0.7f, d));
  });
  for (int i = 0; i < 36; ++i) {
    const Colour light = Mix(Rgb(0x6A9A40), Rgb(0xD8D070), Hash(i, 4, 9));
    // The feather of 18 is wide against the radius, which makes the lights look out of focus: a
    // disc of radius 20 is solid only for its first 2 pixels.
    c.Disc(c.width * Hash(i, 1, 9), c.height * Hash(i, 2, 9), 20 + 60 * Hash(i, 3, 9), light,
           0.12f + 0.18f * Hash(i, 5, 9), 18);
  }
  // Stem and a leaf.
  for (int y = int(cy); y < c.height; ++y) {
    // The sway is at most 40 pixels around the middle column 450, so the unchecked writes stay
    // inside the 900 columns. The stem starts at the flower's centre, and the petals painted later
    // cover its top.
    const float sx = cx + 40 * std::sin(float(y) / 260);
    for (int x = int(sx) - 9; x <= int(sx) + 9; ++x)
      c.At(x, y) = Mix(Rgb(0x3C7A2E), Rgb(0x1E4418), std::abs(float(x) - sx) / 9);
  }
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      // An ellipse of half axes 170 and 55 around column 600, sheared so that it climbs 0.35 rows
      // per column to the right.
      const float u = (float(x) - cx - 150) / 170, v = (float(y) - 0.8f * c.height + (float(x) - cx) * 0.35f) / 55;
      const float inside = u * u + v * v;
      if (inside < 1)
        c.At(x, y) = Mix(Mix(Rgb(0x4E9A38), Rgb(0x244A1A), 0.5f + 0.5f * v),
                         c.At(x, y), Smooth(0.9f, 1.0f, inside));
    }
  // Layers of pointed petals, outer ones larger, darker and more of them.
  const int layers = 7;
  // Painted from the outside in, so every smaller layer lies on top of the larger one before it.
  // The radius shrinks from 396 to 72 pixels and the petals from 16 to 10.
  for (int layer = 0; layer < layers; ++layer) {
    const float t = float(layer) / (layers - 1);  // 0 outer, 1 inner
    const float radius = c.width * (0.44f - 0.36f * t);
    const int petals = 16 - layer;
    const float twist = float(layer) * 0.37f;
    const Colour deep = Mix(Rgb(0x8C1048), Rgb(0xE04080), t), tip = Mix(Rgb(0xF070A0), Rgb(0xFFD0E0), t);
    for (int y = int(cy - radius) - 2; y <= int(cy + radius) + 2; ++y)
      for (int x = int(cx - radius) - 2; x <= int(cx + radius) + 2; ++x) {
        if (x < 0 || y < 0 || x >= c.width || y >= c.height) continue;
        const float dx = float(x) - cx, dy = float(y) - cy, r = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx) + twist;
        // Adding 100 keeps the value positive, since fmod of a negative number is negative. The
        // petal count is a whole number, so the phase also joins up where atan2 jumps from pi to
        // -pi.
        const float phase = std::fmod(angle * petals / (2 * float(M_PI)) + 100.0f, 1.0f);  // 0..1 across a petal
        const float across = std::abs(phase - 0.5f) * 2;                                     // 0 at its middle
        // Along a petal's middle it reaches the full radius; at the border between two petals only
        // 72 percent, which cuts the notches into the outline.
        const float reach = radius * (0.72f + 0.28f * std::sqrt(std::max(0.0f, 1 - across * across)));
        if (r > reach) continue;
        const float along = r / reach;
        Colour petal = Mix(deep, tip, along * 0.9f);
        petal = Scale(petal, 0.65f + 0.35f * (1 - across * across) + 0.1f * along);
        c.At(x, y) = Mix(c.At(x, y), petal, std::clamp(reach - r, 0.0f, 1.0f));
      }
  }
  c.Disc(cx, cy, c.width * 0.05f, Rgb(0xF0C030), 1, 3);
  for (int i = 0; i < 60; ++i) {
    // Each dot turns a further 137.5 degrees or so, and the square root makes the radius grow so
    // that every dot gets the same area, spreading them evenly over the disc.
    const float a = float(i) * 2.39996f, r = c.width * 0.045f * std::sqrt(float(i) / 60);
    c.Disc(cx + r * std::cos(a), cy + r * std::sin(a), 3.5f, Rgb(0xB07010), 0.8f);
  }
  return c.ToPixels();
}

// A spring meadow: hills, clouds and a scatter of daisies and poppies that
// grow larger towards the viewer.
Pixels Meadow() {
  Canvas c(1280, 720);
  const float horizon = 0.45f * c.height;
  c.Paint([&](float x, float y, Colour) {
    if (y < horizon) {
      Colour sky = Mix(Rgb(0x3C78D0), Rgb(0xB8DCF8), y / horizon);
      const float cloud = Smooth(0.5f, 0.72f, Fbm(x / 260, y / 90, 5));
      return Mix(sky, Rgb(0xFAFAFF), cloud * 0.9f);
    }
    const float t = (y - horizon) / (c.height - horizon);
    Colour grass = Mix(Rgb(0x8CC050), Rgb(0x3A7A24), t);
    // Both divisors grow with t, so the grass texture coarsens from cells of 8 by 3 pixels at the
    // horizon to about 48 by 23 at the bottom.
    return Scale(grass, 0.85f + 0.3f * Fbm(x / (8 + 40 * t), y / (3 + 20 * t), 7));
  });
  for (int layer = 0; layer < 2; ++layer)
    for (int x = 0; x < c.width; ++x) {
      // The back layer rises roughly 20 to 71 rows above the horizon, the front one 9 to 30, so
      // the first usually shows above the second.
      const float top = horizon - c.height * (0.07f - 0.04f * float(layer)) * (0.4f + Fbm(float(x) / 300, float(layer), 13 + layer));
      for (int y = std::max(0, int(top)); y < int(horizon) + 4; ++y)
        c.At(x, y) = Mix(c.At(x, y), layer == 0 ? Rgb(0x7AA0A0) : Rgb(0x5E9440), std::clamp(float(y) - top, 0.0f, 1.0f));
    }
  struct Flower {
    float x, y;
    bool poppy;
  };
  std::vector<Flower> flowers;
  for (int i = 0; i < 900; ++i) {
    // An exponent below 1 pushes the values up (0.5 becomes 0.62), so more flowers stand near the
    // viewer.
    const float depth = std::pow(Hash(i, 1, 31), 0.7f);
    flowers.push_back({c.width * Hash(i, 2, 31), horizon + 8 + depth * (c.height - horizon), Hash(i, 3, 31) < 0.3f});
  }
  // Sorted from far to near, because the drawing order alone decides which flower covers which.
  std::sort(flowers.begin(), flowers.end(), [](const Flower& a, const Flower& b) { return a.y < b.y; });
  for (const Flower& f : flowers) {
    // The square keeps distant flowers tiny: 1.5 pixels at the horizon, 5.5 halfway down and about
    // 18 at the bottom edge.
    const float size = 1.5f + 16 * std::pow((f.y - horizon) / (c.height - horizon), 2.0f);
    if (f.poppy) {
      for (int p = 0; p < 4; ++p) {
        // Using the flower's column as an angle turns each poppy differently without another draw
        // from Hash.
        const float a = float(p) * float(M_PI) / 2 + f.x;
        c.Disc(f.x + size * 0.45f * std::cos(a), f.y + size * 0.3f * std::sin(a), size * 0.55f, Rgb(0xE02818));
      }
      c.Disc(f.x, f.y, size * 0.2f, Rgb(0x201010));
    } else {
      for (int p = 0; p < 10; ++p) {
        const float a = float(p) * 2 * float(M_PI) / 10;
        c.Disc(f.x + size * 0.6f * std::cos(a), f.y + size * 0.35f * std::sin(a), size * 0.3f, Rgb(0xFAFAF0));
      }
      c.Disc(f.x, f.y, size * 0.28f, Rgb(0xF0C020));
    }
  }
  return c.ToPixels();
}

// Northern lights over dark hills, with stars.
Pixels Aurora() {
  Canvas c(1200, 500);
  c.Paint([&](float x, float y, Colour) {
    Colour sky = Mix(Rgb(0x02040E), Rgb(0x0C1A34), y / c.height);
    const float base = c.height * (0.62f + 0.08f * std::sin(x / 170) + 0.06f * (Fbm(x / 240, 1, 3) - 0.5f));
    if (y < base) {
      const float above = (base - y) / c.height;
      // The second coordinate is constant, so the noise varies only by column and shows up as
      // upright rays.
      const float rays = 0.35f + 0.65f * Fbm(x / 14, 0.5f, 8, 3);
      // The light fades exponentially with height, while Smooth softens the lower border over the
      // first 10 rows.
      const float glow = std::exp(-above * 4.5f) * rays * Smooth(0.0f, 0.02f, above) *
                         (0.4f + 0.6f * Fbm(x / 300, 2, 9));
      sky = Add(sky, Scale(Mix(Rgb(0x30F090), Rgb(0xA040D0), Smooth(0.05f, 0.45f, above)), glow));
    }
    return sky;
  });
  // Stars are scattered down to row 400, deeper than the hill crests lie, so the hills have to be
  // painted afterwards to cover the lowest ones.
  for (int i = 0; i < 260; ++i)
    c.Disc(c.width * Hash(i, 1, 2), c.height * 0.8f * Hash(i, 2, 2), 0.6f + 1.1f * Hash(i, 3, 2), Rgb(0xF0F4FF),
           0.4f + 0.6f * Hash(i, 4, 2), 0.8f);
  for (int x = 0; x < c.width; ++x) {
    const float top = c.height * (0.78f - 0.12f * Fbm(float(x) / 260, 4, 19));
    for (int y = std::max(0, int(top)); y < c.height; ++y)
      c.At(x, y) = Mix(c.At(x, y), Mix(Rgb(0x10182A), Rgb(0x04060C), (float(y) - top) / 60), std::clamp(float(y) - top, 0.0f, 1.0f));
  }
  return c.ToPixels();
}

// Flowing silk: bands of colour bent by crossing waves.
Pixels Silk() {
  Canvas c(1000, 1000);
  // The first and last stops are the same, so the ramp's colour does not jump where t wraps from 1
  // back to 0.
  const std::vector<Colour> palette = {Rgb(0x1A0F3C), Rgb(0x3C2C8C), Rgb(0x2C8CB4), Rgb(0x8CDCC8), Rgb(0xF8E8A0),
                                       Rgb(0xF09060), Rgb(0xB83C6C), Rgb(0x1A0F3C)};
  c.Paint([&](float x, float y, Colour) {
    const float u = x / c.width, v = y / c.height;
    const float wave = std::sin(6 * u + 2.2f * std::sin(5 * v + 1)) + std::sin(7 * v + 1.7f * std::sin(4 * u));
    // The offset of 10 keeps the sum positive, as wave can be as low as -2 and fmod would then
    // return a negative value.
    const float t = std::fmod(wave * 0.22f + u * 0.4f + v * 0.3f + 10, 1.0f);
    const float sheen = 0.8f + 0.2f * std::sin(40 * t + 3 * u);
    return Scale(Ramp(palette, t), sheen);
  });
  return c.ToPixels();
}

// Stained glass: flat panes of a few colours between dark leading.
Pixels StainedGlass() {
  Canvas c(800, 800);
  const std::vector<uint32_t> glass = {0xC0283C, 0xE8A020, 0x2858B0, 0x20A070, 0x8040A0, 0xF0D870, 0x2890C8, 0xD86020};
  struct Seed {
    float x, y;
    uint32_t colour;
  };
  std::vector<Seed> seeds;
  for (int i = 0; i < 140; ++i) {
    // Rings around the centre, like a rose window.
    const float ring = float(i % 7), angle = float(i / 7) * 2 * float(M_PI) / 20 + ring * 0.3f;
    const float r = 40 + ring * 55 + 20 * Hash(i, 1, 4);
    // Since i is 7 times the spoke plus the ring, i + i / 7 is 8 times the spoke plus the ring,
    // and modulo 8 leaves the ring: seed 15 sits in ring 1 and takes glass[1]. Each ring therefore
    // has one colour all round.
    seeds.push_back({400 + r * std::cos(angle), 400 + r * std::sin(angle), glass[size_t(i + i / 7) % glass.size()]});
  }
  c.Paint([&](float x, float y, Colour) {
    float best = 1e9f, second = 1e9f;
    uint32_t colour = 0;
    for (const Seed& s : seeds) {
      const float d = std::hypot(x - s.x, y - s.y);
      // The old best must move to second before it is overwritten; the comma expressions run from
      // left to right.
      if (d < best)
        second = best, best = d, colour = s.colour;
      else if (d < second)
        second = d;
    }
    // Where the two nearest seeds are almost equally far, two panes meet. The difference changes
    // by 2 per pixel on the straight line between the seeds, so the leading is 3 pixels wide there
    // and wider elsewhere. Everything more than 395 pixels from the centre is dark as well.
    if (second - best < 3.0f || std::hypot(x - 400, y - 400) > 395) return Rgb(0x181410);
    return Rgb(colour);
  });
  return c.ToPixels();
}

// --- metafiles ---------------------------------------------------------------

std::vector<std::pair<int, int>> EllipsePoints(double cx, double cy, double rx, double ry, double turn,
                                               int corners = 48) {
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < corners; ++i) {
    const double a = 2 * M_PI * i / corners;
    // The point is first placed on an upright ellipse, then rotated by `turn` radians and moved to
    // the centre. Rounding comes last, so the errors do not add up.
    const double x = rx * std::cos(a), y = ry * std::sin(a);
    points.emplace_back(int(std::lround(cx + x * std::cos(turn) - y * std::sin(turn))),
                        int(std::lround(cy + x * std::sin(turn) + y * std::cos(turn))));
  }
  return points;
}

// A harbour at dusk: banded sky and sea, the sun and its broken reflection,
// headlands and a sailing boat.
WmfDrawing Harbour() {
  const int w = 1920, h = 1080, horizon = 640;
  WmfDrawing d(w, h);
  const std::vector<Colour> sky = {Rgb(0x203060), Rgb(0x6A4C90), Rgb(0xE07868), Rgb(0xFFC878)};
  // Multiplying before dividing spreads the 640 rows over the 96 bands without a remainder at the
  // end. The extra row makes neighbours overlap, so no gap shows between them.
  for (int band = 0; band < 96; ++band)
    d.Rectangle(0, horizon * band / 96, w, horizon * (band + 1) / 96 + 1, Hex(Ramp(sky, float(band) / 95)));
  for (int band = 0; band < 30; ++band)
    d.Rectangle(0, horizon + (h - horizon) * band / 30, w, horizon + (h - horizon) * (band + 1) / 30 + 1,
                Hex(Mix(Rgb(0x8C5070), Rgb(0x142038), float(band) / 29)));
  d.Ellipse(1240 - 90, 520 - 90, 1240 + 90, 520 + 90, 0xFFE8B0);
  for (int i = 0; i < 14; ++i) {
    // Fourteen flat strips, 26 rows apart, narrow from a half width of 110 to 32 on their way down
    // to row 990.
    const int y = horizon + 12 + i * 26, half = 110 - i * 6;
    d.Ellipse(1240 - half, y, 1240 + half, y + 8, Hex(Mix(Rgb(0xFFE0A0), Rgb(0xC08070), float(i) / 13)));
  }
  d.Polygon({{0, 520}, {180, 470}, {380, 500}, {560, 560}, {700, 620}, {760, horizon}, {0, horizon}}, 0x2A2450);
  d.Polygon({{1500, horizon}, {1620, 590}, {1760, 560}, {1920, 575}, {1920, horizon}}, 0x3A3060);
  // The boat.
  d.Polygon({{520, 780}, {860, 780}, {820, 830}, {560, 830}}, 0x2A1A18);
  d.Rectangle(684, 470, 694, 780, 0x3A2820);
  d.Polygon({{700, 480}, {700, 770}, {850, 770}}, 0xF8F0E0);
  d.Polygon({{680, 520}, {680, 770}, {560, 770}}, 0xE8D8C8);
  d.Polygon({{540, 840}, {840, 840}, {800, 870}, {580, 870}}, 0x4A3048);  // its reflection
  return d;
}

// A blossom of turned petals on rings of colour.
WmfDrawing Blossom() {
  const int size = 1000;
  WmfDrawing d(size, size);
  const std::vector<Colour> rings = {Rgb(0x0C2A3C), Rgb(0x1C5A6C), Rgb(0x3C9A8C), Rgb(0xA8D8B0), Rgb(0xF8F0C8)};
  d.Rectangle(0, 0, size, size, 0x081820);
  // libwmf frames a metafile by what it draws, so every shape stays inside
  // the picture's own box.
  for (int ring = 0; ring < 12; ++ring) {
    // Radii fall from 500, which just touches the picture's edges, to 82; each smaller disc leaves
    // a ring of the previous one visible.
    const int r = 500 - ring * 38;
    d.Ellipse(500 - r, 500 - r, 500 + r, 500 + r, Hex(Ramp(rings, float(ring) / 11)));
  }
  for (int layer = 0; layer < 3; ++layer) {
    const int petals = 8 + layer * 2;
    const double length = 380 - layer * 90, width = 110 - layer * 22;
    const Colour outer = Mix(Rgb(0xC02060), Rgb(0xF880B0), float(layer) / 2);
    for (int p = 0; p < petals; ++p) {
      const double a = 2 * M_PI * p / petals + layer * 0.3;
      // The centre lies half a petal length out, so the petal runs from the middle of the picture
      // to `length`. The longest is 380, well inside the half size of 500.
      const double cx = 500 + std::cos(a) * length * 0.5, cy = 500 + std::sin(a) * length * 0.5;
      d.Polygon(EllipsePoints(cx, cy, length * 0.5, width * 0.5, a), Hex(outer));
      // The highlight shares the petal's centre and direction but is shorter and thinner, covering
      // 0.2 to 0.8 of its length.
      d.Polygon(EllipsePoints(cx, cy, length * 0.3, width * 0.2, a), Hex(Mix(outer, Rgb(0xFFFFFF), 0.35f)));
    }
  }
  d.Ellipse(430, 430, 570, 570, 0xF8C830);
  for (int i = 0; i < 12; ++i) {
    const double a = 2 * M_PI * i / 12;
    d.Ellipse(int(500 + 40 * std::cos(a)) - 9, int(500 + 40 * std::sin(a)) - 9, int(500 + 40 * std::cos(a)) + 9,
              int(500 + 40 * std::sin(a)) + 9, 0xA86010);
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: pelmora_samples FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Creates missing parent folders too and accepts one that already exists.
  std::filesystem::create_directories(folder);
  const auto at = [&](const char* name) { return (folder / name).string(); };
  using namespace imaging::writers;
  bool ok = true;
  // `&=` does not short-circuit, so a failed file does not stop the others from being written; the
  // exit code 1 then reports that at least one failed.
  ok &= WriteJpeg(at("lake_sunset.jpg"), LakeSunset(), {.quality = 90});
  ok &= WriteJpeg(at("dahlia.jpg"), Dahlia(), {.quality = 90});
  ok &= WriteBmp(at("meadow.bmp"), Meadow());
  ok &= WriteBmp(at("silk.bmp"), Silk());
  ok &= WriteGif(at("northern_lights.gif"), Aurora());
  ok &= WriteGif(at("stained_glass.gif"), StainedGlass());
  ok &= Harbour().Write(at("harbour.wmf"));
  ok &= Blossom().Write(at("blossom.wmf"));
  if (!ok) {
    std::fprintf(stderr, "pelmora_samples: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
