// The picture list: the pictures of the enabled kinds lying directly in the
// picture folder, as full paths in ordinal order, and the small path tests the
// settings store and the dialog share.
//
// Lists are used from index 1, as the show order is; slot 0 exists and is
// never read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/files.h"

namespace pictures {

constexpr int16_t kMaxPictures = 32767;

// The picture kinds, by kind index: the caption the dialog names a kind by,
// the shorter list of extensions a message names it by, and every wildcard
// that lists its files. A JPEG is as often
// named .jpeg (phones, cameras) as .jpg; the last kind gathers the kinds of
// today's desktops and phones. Which decoder reads a file is told by its first
// bytes, not by these names.
struct PictureKind {
  std::string_view caption;
  std::string_view named;
  std::span<const char* const> patterns;
};
inline constexpr const char* kBmpPatterns[] = {"*.bmp"};
inline constexpr const char* kGifPatterns[] = {"*.gif"};
inline constexpr const char* kJpegPatterns[] = {"*.jpg", "*.jpeg", "*.jpe", "*.jfif"};
inline constexpr const char* kWmfPatterns[] = {"*.wmf"};
inline constexpr const char* kNewerPatterns[] = {"*.png",  "*.webp", "*.heic", "*.heif",
                                                 "*.hif",  "*.avif", "*.tif",  "*.tiff"};
inline constexpr std::array<PictureKind, 5> kKinds = {{
    {"*.bmp", ".bmp", kBmpPatterns},
    {"*.gif", ".gif", kGifPatterns},
    {"*.jpg", ".jpg/.jpeg", kJpegPatterns},
    {"*.wmf", ".wmf", kWmfPatterns},
    {"*.png", ".png/.webp/.heic/.avif/.tif", kNewerPatterns},
}};
inline constexpr size_t kKindCount = kKinds.size();
// Which kinds are on, by kind index: a kind is listed when its entry is exactly 1.
using KindSwitches = std::array<int16_t, kKindCount>;

// True when `name` ends in one of the kind's extensions, letter case ignored.
// The dialog asks it of what a listing by pattern gave: Windows also lists
// "x.jpeg" for "*.jpg" (through its short name), which must not come twice.
bool NameIsOfKind(std::string_view name, const PictureKind& kind);

struct PictureList {
  // Full paths at indexes 1 to PictureCount; entries above the count are left
  // from an earlier, longer build and mean nothing.
  std::vector<std::string> PictureFiles = std::vector<std::string>(1);
  int16_t PictureCount = 0;
  // The attribute value the scan in progress accepts (0, 32 or 1).
  int16_t ScanAttribute = 0;
};

// The three scans, in order: no attribute, archive alone, read-only alone.
inline constexpr std::array<int16_t, 3> kScanAttributes = {0, toolkit::kArchive, toolkit::kReadOnly};

// Rebuilds the list from `folder` for the kinds whose `kindOn` entry is exactly
// 1, then sorts it.
void BuildPictureList(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                      toolkit::FileSystem& files);

// Appends every file the pattern lists whose attribute value equals
// `attribute`. Any failure ends the call; what was added stays.
void AddMatchingFiles(PictureList& list, const std::string& pattern, int16_t attribute,
                      toolkit::FileSystem& files);

// Orders PictureFiles[1..PictureCount] ascending by UTF-16 code units.
void SortPictureList(PictureList& list);

// True when `a` comes before `b` comparing UTF-16 code units of their UTF-8 text.
bool Utf16Less(const std::string& a, const std::string& b);

// The list of the settings' folder at start-up: empty when the folder is not
// set or cannot be listed now (the folder itself stays as the user chose it),
// else built for the kinds that are on.
void BuildListOfFolder(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                       toolkit::FileSystem& files);

bool FolderExists(const std::string& folder, toolkit::FileSystem& files);
// The path ending in exactly one "/" added if missing. Where the file system
// drops blanks at the end of a name, they are removed first; on Linux they
// are part of the name and stay.
std::string AddBackslash(const std::string& path);
using toolkit::FileReadable;
// The folder part of a path or pattern, without its trailing "/".
std::string FolderPart(const std::string& path);
// The file name of a full path (the text after its last "/").
std::string FileNamePart(const std::string& path);

}  // namespace pictures
