// The picture list: the pictures of the enabled kinds lying directly in the
// picture folder, as full paths in ordinal order, and the small path tests the
// settings store and the dialog share.
//
// Lists are used from index 1, as the show order is; slot 0 exists and is
// never read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/files.h"

namespace pictures {

constexpr int16_t kMaxPictures = 32767;

// The wildcard of each picture kind, by kind index.
inline constexpr std::array<const char*, 4> kKindPatterns = {"*.bmp", "*.gif", "*.jpg", "*.wmf"};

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
void BuildPictureList(PictureList& list, const std::string& folder, const std::array<int16_t, 4>& kindOn,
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
void BuildListOfFolder(PictureList& list, const std::string& folder, const std::array<int16_t, 4>& kindOn,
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
