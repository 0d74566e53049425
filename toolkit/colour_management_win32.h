// Pictures' own colour profiles turned into sRGB with the system's colour
// management (ICM, mscms.dll), which the show's screen is taken to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

// The data colour space a profile's header names: "RGB ", "CMYK", "GRAY", ...
// (empty when the bytes are no profile's header).
std::string ProfileColourSpace(const std::vector<uint8_t>& profile);

// A transform from the colour space `profile` describes into sRGB.
class SrgbTransform {
 public:
  // Null when the profile cannot be read, or the system cannot convert
  // from it.
  static std::unique_ptr<SrgbTransform> From(const std::vector<uint8_t>& profile);
  ~SrgbTransform();
  SrgbTransform(const SrgbTransform&) = delete;
  SrgbTransform& operator=(const SrgbTransform&) = delete;

  // R,G,B,A pixels in place (alpha kept), for an RGB profile.
  bool ConvertRgba(uint8_t* rgba, size_t count) const;
  // C,M,Y,K pixels (0 no ink) into R,G,B,A ones (alpha 255), for a CMYK
  // profile.
  bool ConvertCmyk(const uint8_t* cmyk, size_t count, uint8_t* rgba) const;

 private:
  explicit SrgbTransform(void* handle) : handle_(handle) {}
  void* handle_;
};

// Converts R,G,B,A pixels (alpha kept) from the RGB colour space `profile`
// describes into sRGB, in place. False, with the pixels as they were, when
// the profile cannot be read, is not an RGB one, or the system cannot
// convert with it.
bool ConvertToSrgb(uint8_t* rgba, int width, int height, const std::vector<uint8_t>& profile);

}  // namespace toolkit
