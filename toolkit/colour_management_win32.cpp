#include "toolkit/colour_management_win32.h"

#include <windows.h>
#include <icm.h>

#include <algorithm>
#include <climits>
#include <string>

namespace toolkit {
namespace {

class ProfileHandle {
 public:
  explicit ProfileHandle(HPROFILE handle) : handle_(handle) {}
  ~ProfileHandle() {
    if (handle_ != nullptr) ::CloseColorProfile(handle_);
  }
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;
  HPROFILE Get() const { return handle_; }

 private:
  HPROFILE handle_;
};

HPROFILE OpenFromMemory(const std::vector<uint8_t>& bytes) {
  PROFILE source{PROFILE_MEMBUFFER, const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size())};
  return ::OpenColorProfileW(&source, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// LCS_sRGB, which the headers spell as a multi-character constant.
constexpr DWORD kSrgbSpace = 0x73524742;  // 'sRGB'

HPROFILE OpenSrgb() {
  WCHAR path[MAX_PATH] = {};
  DWORD size = sizeof path;
  if (!::GetStandardColorSpaceProfileW(nullptr, kSrgbSpace, path, &size)) return nullptr;
  PROFILE target{PROFILE_FILENAME, path, DWORD((wcslen(path) + 1) * sizeof(WCHAR))};
  return ::OpenColorProfileW(&target, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

}  // namespace

bool ConvertToSrgb(uint8_t* rgba, int width, int height, const std::vector<uint8_t>& profile) {
  // The header's data colour space (bytes 16 to 19) must be RGB: a CMYK or
  // grey profile describes other numbers than these pixels hold.
  if (rgba == nullptr || width <= 0 || height <= 0 || profile.size() < 132 || profile.size() > UINT_MAX ||
      std::string(profile.begin() + 16, profile.begin() + 20) != "RGB " ||
      std::string(profile.begin() + 36, profile.begin() + 40) != "acsp") {
    return false;
  }
  const ProfileHandle source(OpenFromMemory(profile));
  const ProfileHandle target(OpenSrgb());
  if (source.Get() == nullptr || target.Get() == nullptr) return false;
  HPROFILE chain[] = {source.Get(), target.Get()};
  DWORD intents[] = {INTENT_PERCEPTUAL};
  const HTRANSFORM transform = ::CreateMultiProfileTransform(chain, 2, intents, 1, BEST_MODE, INDEX_DONT_CARE);
  if (transform == nullptr) return false;
  // Row by row through a buffer of R,G,B triplets, so that alpha stays and
  // a failure part way leaves the rest of the picture as it was. The format
  // names are GDI's structures': BM_RGBTRIPLETS is an RGBTRIPLE, blue
  // first; bytes in the order R, G, B are BM_BGRTRIPLETS.
  std::vector<uint8_t> triplets(size_t(width) * 3);
  bool converted = true;
  for (int y = 0; y < height && converted; ++y) {
    uint8_t* row = rgba + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x) std::copy(row + x * 4, row + x * 4 + 3, triplets.begin() + x * 3);
    converted = ::TranslateBitmapBits(transform, triplets.data(), BM_BGRTRIPLETS, DWORD(width), 1, 0, triplets.data(),
                                      BM_BGRTRIPLETS, 0, nullptr, 0) != FALSE;
    if (converted)
      for (int x = 0; x < width; ++x) std::copy(triplets.begin() + x * 3, triplets.begin() + x * 3 + 3, row + x * 4);
  }
  ::DeleteColorTransform(transform);
  return converted;
}

}  // namespace toolkit
