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

std::string ProfileColourSpace(const std::vector<uint8_t>& profile) {
  if (profile.size() < 132 || std::string(profile.begin() + 36, profile.begin() + 40) != "acsp") return {};
  return std::string(profile.begin() + 16, profile.begin() + 20);
}

std::unique_ptr<SrgbTransform> SrgbTransform::From(const std::vector<uint8_t>& profile) {
  if (ProfileColourSpace(profile).empty() || profile.size() > UINT_MAX) return nullptr;
  const ProfileHandle source(OpenFromMemory(profile));
  const ProfileHandle target(OpenSrgb());
  if (source.Get() == nullptr || target.Get() == nullptr) return nullptr;
  HPROFILE chain[] = {source.Get(), target.Get()};
  DWORD intents[] = {INTENT_PERCEPTUAL};
  const HTRANSFORM transform = ::CreateMultiProfileTransform(chain, 2, intents, 1, BEST_MODE, INDEX_DONT_CARE);
  if (transform == nullptr) return nullptr;
  return std::unique_ptr<SrgbTransform>(new SrgbTransform(transform));
}

SrgbTransform::~SrgbTransform() { ::DeleteColorTransform(static_cast<HTRANSFORM>(handle_)); }

// Through a buffer of R,G,B triplets, so that alpha stays and a failure
// leaves the pixels as they were. The format names are GDI's structures':
// BM_RGBTRIPLETS is an RGBTRIPLE, blue first; bytes in the order R, G, B
// are BM_BGRTRIPLETS.
bool SrgbTransform::ConvertRgba(uint8_t* rgba, size_t count) const {
  if (count == 0 || count > UINT_MAX / 4) return count == 0;
  std::vector<uint8_t> triplets(count * 3);
  for (size_t i = 0; i < count; ++i) std::copy(rgba + i * 4, rgba + i * 4 + 3, triplets.begin() + long(i * 3));
  if (!::TranslateBitmapBits(static_cast<HTRANSFORM>(handle_), triplets.data(), BM_BGRTRIPLETS, DWORD(count), 1, 0,
                             triplets.data(), BM_BGRTRIPLETS, 0, nullptr, 0))
    return false;
  for (size_t i = 0; i < count; ++i) std::copy(triplets.begin() + long(i * 3), triplets.begin() + long(i * 3 + 3), rgba + i * 4);
  return true;
}

bool SrgbTransform::ConvertCmyk(const uint8_t* cmyk, size_t count, uint8_t* rgba) const {
  if (count == 0 || count > UINT_MAX / 4) return count == 0;
  // Named as a 32-bit number with K highest, BM_KYMCQUADS is the bytes C,
  // M, Y, K (the format Wine's ICM has; it lacks BM_CMYKQUADS).
  std::vector<uint8_t> triplets(count * 3);
  if (!::TranslateBitmapBits(static_cast<HTRANSFORM>(handle_), const_cast<uint8_t*>(cmyk), BM_KYMCQUADS, DWORD(count), 1, 0,
                             triplets.data(), BM_BGRTRIPLETS, 0, nullptr, 0))
    return false;
  for (size_t i = 0; i < count; ++i) {
    std::copy(triplets.begin() + long(i * 3), triplets.begin() + long(i * 3 + 3), rgba + i * 4);
    rgba[i * 4 + 3] = 255;
  }
  return true;
}

bool ConvertToSrgb(uint8_t* rgba, int width, int height, const std::vector<uint8_t>& profile) {
  // A CMYK or grey profile describes other numbers than these pixels hold.
  if (rgba == nullptr || width <= 0 || height <= 0 || ProfileColourSpace(profile) != "RGB ") return false;
  const auto transform = SrgbTransform::From(profile);
  if (!transform) return false;
  // Row by row: a failure part way leaves the rest as it was.
  for (int y = 0; y < height; ++y)
    if (!transform->ConvertRgba(rgba + size_t(y) * width * 4, size_t(width))) return false;
  return true;
}

}  // namespace toolkit
