// Pictures' own colour profiles turned into sRGB with the system's colour
// management (ICM, mscms.dll), which the show's screen is taken to be.
#pragma once

#include <cstdint>
#include <vector>

namespace toolkit {

// Converts R,G,B,A pixels (alpha kept) from the RGB colour space `profile`
// describes into sRGB, in place. False, with the pixels as they were, when
// the profile cannot be read, is not an RGB one, or the system cannot
// convert with it.
bool ConvertToSrgb(uint8_t* rgba, int width, int height, const std::vector<uint8_t>& profile);

}  // namespace toolkit
