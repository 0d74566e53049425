// The picture list: the pictures of the enabled kinds lying in the picture
// folder (and, when the subfolders are chosen too, in every folder below it),
// as full paths in ordinal order, and the small path tests the settings store
// and the dialog share.
//
// Lists are used from index 1, as the show order is; slot 0 exists and is
// never read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/path_arena.h"
#include "toolkit/files.h"

namespace pictures {

// The most pictures a list holds: a library of a million pictures costs
// some 90 MB of paths.
constexpr int32_t kMaxPictures = 1'000'000;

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
  PathArena PictureFiles = PathArena{""};
  int32_t PictureCount = 0;
  // The list holds only the first pictures of a tree (BuildFirstPictures):
  // the show walks the rest on a thread of its own.
  bool Partial = false;
  // The attribute value the scan in progress accepts (0, 32 or 1).
  int16_t ScanAttribute = 0;
};

// The three scans, in order: no attribute, archive alone, read-only alone.
inline constexpr std::array<int16_t, 3> kScanAttributes = {0, toolkit::kArchive, toolkit::kReadOnly};

// How a walk gives a folder's pictures: sorted by their names (the show's
// list), or as the three attribute scans take them, kind by kind in each scan
// (the dialog's, whose list sorts itself).
enum class WalkOrder { kSorted, kByScan };

// What a walk is told of and may end with (false from either ends it).
struct WalkVisitor {
  // Each picture's full path, in the order of the walk.
  std::function<bool(std::string_view path)> picture;
  // After each entry read, with the number of pictures the folder being
  // read has shown so far (its pictures are given once it has been read
  // whole): a walk through a slow folder, or through many folders without
  // pictures, still lets its caller count and serve input.
  std::function<bool(size_t foundInFolder)> entryRead = nullptr;
};

// How the chosen folder itself could be read; the folders below are skipped
// quietly when they cannot be.
struct WalkOutcome {
  bool listed = false;     // the folder could be opened
  int error = 0;           // errno when it could not, or when its listing broke off
  bool brokeOff = false;   // its listing failed before its end
  bool stopped = false;    // the visitor ended the walk
};

// Walks `folder` for the pictures of the kinds whose `kindOn` entry is exactly
// 1: each folder is read once, and a file is a picture when its attribute
// value is one of the three the scans take (none, archive, read-only) and its
// name ends in an extension of a kind that is on. With `subfolders`, every
// folder below is walked too, each after its parent's own pictures and in the
// order of their names: folders whose names begin with a dot, and hidden or
// system folders, are not entered; a link to a folder is followed, and a
// folder already walked (a link to a parent, two links to each other, a link
// to a folder listed elsewhere) is not walked again.
WalkOutcome WalkPictures(const std::string& folder, const KindSwitches& kindOn, bool subfolders, WalkOrder order,
                         toolkit::FileSystem& files, const WalkVisitor& visitor);

// Rebuilds the list from `folder` (and the folders below it, with
// `subfolders`) for the kinds whose `kindOn` entry is exactly 1, in the order
// of the path below `folder`: a folder's own pictures by their names, then
// each folder below it by its name. At most kMaxPictures are taken. The walk
// ends early, with what it found, once `stop` is set.
void BuildPictureList(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                      toolkit::FileSystem& files, bool subfolders = false, const std::atomic<bool>* stop = nullptr);

// Appends every file the pattern lists whose attribute value equals
// `attribute`. Any failure ends the call; what was added stays.
void AddMatchingFiles(PictureList& list, const std::string& pattern, int16_t attribute,
                      toolkit::FileSystem& files);

// Orders PictureFiles[1..PictureCount] ascending by UTF-16 code units.
void SortPictureList(PictureList& list);

// True when `a` comes before `b` comparing UTF-16 code units of their UTF-8 text.
bool Utf16Less(std::string_view a, std::string_view b);

// The list of the settings' folder at start-up: empty when the folder is not
// set or cannot be listed now (the folder itself stays as the user chose it),
// else built for the kinds that are on.
void BuildListOfFolder(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                       toolkit::FileSystem& files, bool subfolders = false);

// The show's list at start-up when the folders below are chosen too: the
// pictures of the first folder in path order that has any, marked Partial
// when the tree holds more, so that the first picture of a library of
// hundreds of thousands does not wait for all of it to be walked. Empty, as
// BuildListOfFolder leaves it, when the folder is not set or cannot be
// listed now.
void BuildFirstPictures(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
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
