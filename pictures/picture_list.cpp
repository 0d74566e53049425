#include "pictures/picture_list.h"

#include <algorithm>

#include "pictures/folder_snapshot.h"
#include "toolkit/utf8.h"
#include "toolkit/wildcard.h"

namespace pictures {
namespace {

bool ScanAccepts(int attributes, int16_t scan) { return attributes == scan; }

}  // namespace

bool NameIsOfKind(std::string_view name, const PictureKind& kind) {
  for (const std::string_view pattern : kind.patterns) {
    const std::string_view extension = pattern.substr(1);  // ".jpeg" of "*.jpeg"
    if (name.size() > extension.size() && toolkit::WildcardMatch(extension, name.substr(name.size() - extension.size()))) {
      return true;
    }
  }
  return false;
}

bool Utf16Less(const std::string& a, const std::string& b) { return toolkit::Utf16LessFrom(a, b, 0); }

void BuildPictureList(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                      toolkit::FileSystem& files) {
  list.PictureCount = 0;
  if (folder.empty()) return;
  FolderSnapshot snapshot(files);
  for (const int16_t scan : kScanAttributes) {
    list.ScanAttribute = scan;
    for (size_t kind = 0; kind < kKindCount; ++kind) {
      if (kindOn[kind] != 1) continue;
      for (const char* pattern : kKinds[kind].patterns) {
        AddMatchingFiles(list, folder + "/" + pattern, list.ScanAttribute, snapshot);
      }
    }
  }
  if (list.PictureCount > 1) SortPictureList(list);
}

void AddMatchingFiles(PictureList& list, const std::string& pattern, int16_t attribute, toolkit::FileSystem& files) {
  const std::string prefix = FolderPart(pattern) + "/";
  auto listing = files.List(pattern, attribute);
  if (!listing) return;
  std::string name;
  std::string path;
  while (listing->Next(name) == toolkit::DirectoryListing::Step::kName) {
    path.assign(prefix).append(name);
    const auto attributes = files.AttributesOf(path);
    if (!attributes) return;
    if (!ScanAccepts(*attributes, attribute)) continue;
    if (list.PictureCount == kMaxPictures) return;
    ++list.PictureCount;
    list.PictureFiles.resize(static_cast<size_t>(list.PictureCount) + 1);
    list.PictureFiles[static_cast<size_t>(list.PictureCount)] = path;
  }
}

void SortPictureList(PictureList& list) {
  if (list.PictureCount < 2) return;
  const auto first = list.PictureFiles.begin() + 1;
  const auto last = first + list.PictureCount;
  // Every entry of a build starts with the same folder: find that common
  // part once (cut back to where every entry decodes alike) and compare only
  // what follows.
  size_t common = first->size();
  for (auto it = first + 1; it != last && common > 0; ++it) {
    const size_t limit = std::min(common, it->size());
    common = static_cast<size_t>(std::mismatch(first->begin(), first->begin() + static_cast<std::ptrdiff_t>(limit), it->begin()).first - first->begin());
  }
  const size_t from = toolkit::Utf8SharedBoundary(*first, common);
  std::sort(first, last, [from](const std::string& a, const std::string& b) { return toolkit::Utf16LessFrom(a, b, from); });
}

void BuildListOfFolder(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                       toolkit::FileSystem& files) {
  list.PictureCount = 0;
  if (!folder.empty() && FolderExists(folder, files)) BuildPictureList(list, folder, kindOn, files);
}

bool FolderExists(const std::string& folder, toolkit::FileSystem& files) {
  auto listing = files.List(AddBackslash(folder) + "*.*", toolkit::kFolder);
  if (!listing) return false;
  std::string name;
  return listing->Next(name) == toolkit::DirectoryListing::Step::kName;
}

std::string AddBackslash(const std::string& path) {
  std::string result = path;
  if (toolkit::kNamesLoseTrailingBlanks) {
    while (!result.empty() && result.back() == ' ') result.pop_back();
  }
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string FolderPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  std::string folder = path.substr(0, slash + 1);
  folder.pop_back();
  return folder;
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace pictures
