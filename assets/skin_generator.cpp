// Draws the settings dialog's skin: the marble strip, the header plate, the
// two button faces, the four marks, the two hand pointers and the window icon.
//
// usage: skin_generator OUTPUT_FOLDER
//
// Everything is computed from formulas, so the artwork is reproducible byte for
// byte and carries nobody else's pictures. The 24-bit pictures are written as
// uncompressed BMP files, the soft-edged ones as JPEG, the pointers as CUR and
// the icon as ICO files with their palettes and transparency masks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/picture_writers.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Grey(double v) { return {v, v, v}; }

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

struct Canvas {
  int width;
  int height;
  std::vector<Rgb> pixels;
  Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A hash of two integers to [0, 1): the grain of the marble.
double Grain(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

// Grey marble with fine horizontal streaks. Every wave has a whole number of
// periods across the strip in both directions, so the strip tiles without seams.
Canvas Marble() {
  constexpr int kW = 560, kH = 20;
  Canvas c(kW, kH, Grey(0));
  struct Wave {
    int kx, ky;
    double amplitude, phase;
  };
  const Wave warp[] = {{1, 0, 1.7, 0.3}, {3, 1, 0.9, 1.9}, {7, 0, 0.5, 4.1}, {2, 1, 0.6, 2.7}, {13, 1, 0.25, 0.8}};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double u = static_cast<double>(x) / kW, v = static_cast<double>(y) / kH;
      double turbulence = 0;
      for (const Wave& w : warp) turbulence += w.amplitude * std::sin(2 * kPi * (w.kx * u + w.ky * v) + w.phase);
      // Streaks: thin bands across y, bent by the turbulence.
      const double band = std::sin(2 * kPi * (2 * v) + turbulence * 2.2);
      const double vein = std::pow(1.0 - std::fabs(band), 6.0);
      const double cloud = 0.5 + 0.5 * std::sin(2 * kPi * (2 * u + v) + turbulence);
      const double grain = Grain(x, y) - 0.5;
      const double value = 188 + 14 * cloud - 46 * vein + 7 * grain;
      // A trace of blue keeps the grey from looking dead.
      c.At(x, y) = {value - 2, value, value + 5};
    }
  }
  return c;
}

// Coverage of a rounded rectangle at pixel (x, y), antialiased by 4 x 4 samples.
double RoundedCoverage(double x, double y, double left, double top, double right, double bottom, double radius) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      if (px < left || px > right || py < top || py > bottom) continue;
      const double cx = std::clamp(px, left + radius, right - radius);
      const double cy = std::clamp(py, top + radius, bottom - radius);
      if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) ++inside;
    }
  }
  return inside / 16.0;
}

const Rgb kMarbleMid = {190, 192, 197};

// A rounded button: dark rim, vertical gradient, a glossy upper half.
Canvas ButtonFace(const Rgb& top, const Rgb& bottom, const Rgb& rim) {
  constexpr int kW = 95, kH = 22;
  Canvas c(kW, kH, kMarbleMid);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double outer = RoundedCoverage(x, y, 0.5, 0.5, kW - 0.5, kH - 0.5, 6);
      const double inner = RoundedCoverage(x, y, 1.5, 1.5, kW - 1.5, kH - 1.5, 5);
      const double t = static_cast<double>(y) / (kH - 1);
      Rgb body = Mix(top, bottom, t);
      if (y < kH / 2) body = Mix(body, Grey(255), 0.28 * (1.0 - t * 2));
      if (y == 2) body = Mix(body, Grey(255), 0.35);
      Rgb pixel = Mix(rim, body, inner);
      c.At(x, y) = Mix(kMarbleMid, pixel, outer);
    }
  }
  return c;
}

// The light grey plate under a section title, with a dark bevelled rim.
Canvas HeaderPlate() {
  constexpr int kW = 95, kH = 22;
  Canvas c(kW, kH, Grey(0));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double t = static_cast<double>(y) / (kH - 1);
      Rgb pixel = Mix({232, 233, 236}, {204, 206, 211}, t);
      const bool rim = x == 0 || y == 0 || x == kW - 1 || y == kH - 1;
      const bool light = !rim && (x == 1 || y == 1);
      const bool shade = !rim && (x == kW - 2 || y == kH - 2);
      if (rim) pixel = {72, 74, 80};
      if (light) pixel = Grey(250);
      if (shade) pixel = {128, 130, 138};
      c.At(x, y) = pixel;
    }
  }
  return c;
}

Canvas CheckMark(bool on) {
  Canvas c(12, 12, kMarbleMid);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool rim = x == 0 || y == 0 || x == 11 || y == 11;
      Rgb pixel = rim ? Rgb{88, 90, 96} : Mix(Grey(226), Grey(246), y / 11.0);
      if (!rim && (x == 1 || y == 1)) pixel = Grey(150);
      if (on && x >= 3 && x <= 8 && y >= 3 && y <= 8) pixel = Mix({70, 120, 215}, {30, 70, 170}, (y - 3) / 5.0);
      c.At(x, y) = pixel;
    }
  }
  return c;
}

Canvas OptionMark(bool on) {
  Canvas c(13, 13, kMarbleMid);
  const double centre = 6.5;
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 13; ++x) {
      double ring = 0, face = 0, dot = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double dx = x + (sx + 0.5) / 4 - centre, dy = y + (sy + 0.5) / 4 - centre;
          const double d = std::sqrt(dx * dx + dy * dy);
          if (d <= 6.3) ring += 1 / 16.0;
          if (d <= 5.1) face += 1 / 16.0;
          if (d <= 2.6) dot += 1 / 16.0;
        }
      }
      Rgb pixel = Mix(kMarbleMid, {80, 82, 90}, ring);
      pixel = Mix(pixel, Mix(Grey(250), Grey(218), y / 12.0), face);
      if (on) pixel = Mix(pixel, Mix({235, 60, 50}, {170, 20, 20}, y / 12.0), dot);
      c.At(x, y) = pixel;
    }
  }
  return c;
}

// --- writers ---------------------------------------------------------------

imaging::Pixels PixelsOf(const Canvas& c) {
  imaging::Pixels pixels{c.width, c.height, {}};
  pixels.rgba.reserve(static_cast<size_t>(c.width) * c.height * 4);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const Rgb& p = c.At(x, y);
      pixels.rgba.insert(pixels.rgba.end(), {Byte(p.r), Byte(p.g), Byte(p.b), 255});
    }
  }
  return pixels;
}

bool WriteBmp(const std::string& path, const Canvas& c) { return imaging::writers::WriteBmp(path, PixelsOf(c)); }

// Full-resolution colour: the marks are too small for subsampled chroma.
bool WriteJpeg(const std::string& path, const Canvas& c) {
  imaging::writers::JpegOptions options;
  options.quality = 95;
  options.fullColour = true;
  return imaging::writers::WriteJpeg(path, PixelsOf(c), options);
}

using imaging::writers::IndexedIcon;

bool WriteIconFile(const std::string& path, const IndexedIcon& icon, int bits, bool pointer, int hotX, int hotY) {
  return imaging::writers::WriteBytes(path, imaging::writers::EncodeIcon(icon, {bits, pointer, hotX, hotY}));
}

// The pointing hand, drawn as text: '#' outline, '.' fill, ':' shade, blank
// transparent. The tip of the index finger is the hot spot's column.
const char* const kHand[] = {
    "            ##                  ",  //
    "           #..#                 ",  //
    "           #..#                 ",  //
    "           #..#                 ",  //
    "           #..#                 ",  //
    "           #..###               ",  //
    "           #..#..###            ",  //
    "           #..#..#..##          ",  //
    "        ## #..#..#..#.#         ",  //
    "       #..##........#..#        ",  //
    "       #...#...........#        ",  //
    "        #..............#        ",  //
    "         #.............#        ",  //
    "         #............:#        ",  //
    "          #...........#         ",  //
    "          #..........:#         ",  //
    "           #.........#          ",  //
    "           #........:#          ",  //
    "            #.......#           ",  //
    "            #########           ",  //
};

IndexedIcon HandPointer(bool twoColours, int hotX, int hotY) {
  IndexedIcon icon;
  // The 16-colour pointer uses the standard 16-colour palette; the two-colour
  // one only black and white.
  if (twoColours) {
    icon.palette = {0x000000, 0xFFFFFF};
  } else {
    icon.palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  }
  const int white = twoColours ? 1 : 15;
  const int shade = twoColours ? 1 : 7;
  // The finger tip of the drawing lies at column 12, row 0; move it to the hot spot.
  const int dx = hotX - 12, dy = hotY - 0;
  for (int row = 0; row < 20; ++row) {
    const std::string line = kHand[row];
    for (int col = 0; col < static_cast<int>(line.size()); ++col) {
      const char ch = line[col];
      const int x = col + dx, y = row + dy;
      if (ch == ' ' || x < 0 || x >= 32 || y < 0 || y >= 32) continue;
      icon.transparent[y * 32 + x] = false;
      icon.index[y * 32 + x] = static_cast<uint8_t>(ch == '#' ? 0 : ch == ':' ? shade : white);
    }
  }
  return icon;
}

// The window icon: a small framed picture above its own rippled reflection,
// the show in miniature. 256 colours: a 6 x 6 x 6 cube and a grey ramp.
IndexedIcon WindowIcon() {
  IndexedIcon icon;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) icon.palette.push_back(static_cast<uint32_t>(r * 51 << 16 | g * 51 << 8 | b * 51));
  for (int i = 0; i < 40; ++i) {
    const uint32_t v = static_cast<uint32_t>(i * 255 / 39);
    icon.palette.push_back(v << 16 | v << 8 | v);
  }
  auto nearest = [&](const Rgb& c) {
    int best = 0;
    double bestDistance = 1e18;
    for (int i = 0; i < static_cast<int>(icon.palette.size()); ++i) {
      const uint32_t p = icon.palette[i];
      const double dr = c.r - (p >> 16 & 0xFF), dg = c.g - (p >> 8 & 0xFF), db = c.b - (p & 0xFF);
      const double d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return static_cast<uint8_t>(best);
  };
  auto scene = [](double u, double v) -> Rgb {
    // Sky, a sun and a hill: u, v in [0, 1] over the upper picture.
    Rgb sky = Mix({90, 150, 230}, {200, 225, 250}, v);
    const double sun = std::hypot(u - 0.72, v - 0.3);
    if (sun < 0.16) sky = {250, 210, 80};
    const double hill = 0.62 + 0.18 * std::sin(u * 5.0 + 0.6);
    if (v > hill) sky = Mix({70, 150, 70}, {30, 90, 40}, (v - hill) * 3);
    return sky;
  };
  for (int y = 1; y < 31; ++y) {
    for (int x = 1; x < 31; ++x) {
      Rgb pixel;
      if (y <= 16) {
        pixel = scene((x - 1) / 29.0, (y - 1) / 15.0);
      } else {
        // The reflection: mirrored, squashed, shifted by a wave and darkened.
        const double depth = (y - 17) / 13.0;
        const double shift = std::sin(y * 1.7) * (1 + depth * 2);
        const double u = std::clamp((x - 1 + shift) / 29.0, 0.0, 1.0);
        const double v = std::clamp(1.0 - depth, 0.0, 1.0);
        pixel = Mix(scene(u, v), {20, 50, 110}, 0.35 + 0.25 * depth);
      }
      if (x == 1 || x == 30 || y == 1 || y == 30) pixel = {60, 60, 70};
      icon.index[y * 32 + x] = nearest(pixel);
      icon.transparent[y * 32 + x] = false;
    }
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skin_generator OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const Rgb blueTop = {110, 160, 235}, blueBottom = {35, 80, 175};
  const Rgb paleTop = {185, 210, 245}, paleBottom = {120, 160, 220};
  bool ok = WriteBmp(folder + "skin_marble.bmp", Marble());
  ok = WriteBmp(folder + "skin_header.bmp", HeaderPlate()) && ok;
  ok = WriteJpeg(folder + "skin_button_up.jpg", ButtonFace(blueTop, blueBottom, {20, 40, 100})) && ok;
  ok = WriteJpeg(folder + "skin_button_down.jpg", ButtonFace(paleTop, paleBottom, {60, 90, 150})) && ok;
  ok = WriteJpeg(folder + "skin_check_off.jpg", CheckMark(false)) && ok;
  ok = WriteJpeg(folder + "skin_check_on.jpg", CheckMark(true)) && ok;
  ok = WriteJpeg(folder + "skin_option_off.jpg", OptionMark(false)) && ok;
  ok = WriteJpeg(folder + "skin_option_on.jpg", OptionMark(true)) && ok;
  ok = WriteIconFile(folder + "skin_hand.cur", HandPointer(false, 12, 1), 4, true, 12, 1) && ok;
  ok = WriteIconFile(folder + "skin_link_hand.cur", HandPointer(true, 12, 10), 1, true, 12, 10) && ok;
  ok = WriteIconFile(folder + "skin_icon.ico", WindowIcon(), 8, false, 0, 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "skin_generator: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
