#include "pictures/picture_list.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "toolkit/utf8.h"
#include "toolkit/wildcard.h"

namespace pictures {
namespace {

// Equality, not a bit test: a file that is both archive and read-only (32 + 1 = 33) matches none
// of the scans, and no file is accepted by two of them.
bool ScanAccepts(int attributes, int16_t scan) { return attributes == scan; }

// Which of the three scans takes a file of this attribute value, or -1.
int ScanOf(int attributes) {
  for (size_t scan = 0; scan < kScanAttributes.size(); ++scan) {
    if (attributes == kScanAttributes[scan]) return static_cast<int>(scan);
  }
  return -1;
}

// The extensions of the kinds that are on, in small letters, each with its
// kind: a name is looked up by the text after its last dot, which is the
// same as matching it against every "*.ext" of those kinds.
class KindsOn {
 public:
  explicit KindsOn(const KindSwitches& kindOn) {
    for (size_t kind = 0; kind < kKindCount; ++kind) {
      if (kindOn[kind] != 1) continue;
      for (const std::string_view pattern : kKinds[kind].patterns) extensions_.push_back({pattern.substr(2), static_cast<int>(kind)});
    }
  }
  bool Any() const { return !extensions_.empty(); }
  // The kind of a file name, or -1.
  int KindOf(std::string_view name) const {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return -1;
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, kind] : extensions_) {
      if (known.size() == extension.size() && toolkit::WildcardMatch(known, extension)) return kind;
    }
    return -1;
  }

 private:
  std::vector<std::pair<std::string_view, int>> extensions_;
};

struct FoundPicture {
  std::string name;
  int scan;
  int kind;
};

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

bool Utf16Less(std::string_view a, std::string_view b) { return toolkit::Utf16LessFrom(a, b, 0); }

WalkOutcome WalkPictures(const std::string& folder, const KindSwitches& kindOn, bool subfolders, WalkOrder order,
                         toolkit::FileSystem& files, const WalkVisitor& visitor) {
  WalkOutcome outcome;
  const KindsOn kinds(kindOn);
  // Folders still to walk, as the prefix their pictures' paths begin with,
  // the next one last: each folder's subfolders go on in reverse order of
  // their names, so that they are walked in order, each one whole before
  // the next.
  struct Pending {
    std::string prefix;
    // The identity of the folder it was found in, when it was not reached
    // through a link.
    std::optional<toolkit::FolderIdentity> parent;
  };
  std::vector<Pending> pending{{folder + "/", std::nullopt}};
  std::set<toolkit::FolderIdentity> walked;
  std::vector<FoundPicture> found;
  std::vector<std::pair<std::string, bool>> below;  // name, reached through a link
  std::string path;
  toolkit::FolderEntry entry;
  bool top = true;
  while (!pending.empty()) {
    const std::string prefix = std::move(pending.back().prefix);
    const auto parent = pending.back().parent;
    pending.pop_back();
    errno = 0;
    auto listing = files.ListFolder(prefix);
    if (!listing) {
      if (top) outcome.error = errno != 0 ? errno : ENOENT;
      top = false;
      continue;
    }
    if (top) outcome.listed = true;
    const auto identity = listing->Identity(parent);
    if (identity && !walked.insert(*identity).second) continue;
    found.clear();
    below.clear();
    for (;;) {
      errno = 0;
      const auto step = listing->Next(entry);
      if (step == toolkit::DirectoryListing::Step::kName) {
        if (entry.type == toolkit::EntryType::kFile) {
          const int scan = ScanOf(entry.attributes);
          const int kind = scan < 0 ? -1 : kinds.KindOf(entry.name);
          if (kind >= 0) found.push_back({entry.name, scan, kind});
        } else if (entry.type == toolkit::EntryType::kFolder && subfolders && entry.name[0] != '.' &&
                   (entry.attributes & (toolkit::kHidden | toolkit::kSystem)) == 0) {
          below.emplace_back(entry.name, entry.link);
        }
        if (visitor.entryRead && !visitor.entryRead(found.size())) {
          outcome.stopped = true;
          return outcome;
        }
        continue;
      }
      // A folder whose listing broke off keeps what it gave.
      if (step == toolkit::DirectoryListing::Step::kFailed && top) {
        outcome.brokeOff = true;
        outcome.error = errno != 0 ? errno : EIO;
      }
      break;
    }
    listing.reset();
    top = false;
    if (order == WalkOrder::kSorted) {
      std::sort(found.begin(), found.end(), [](const FoundPicture& a, const FoundPicture& b) { return Utf16Less(a.name, b.name); });
    } else {
      std::stable_sort(found.begin(), found.end(), [](const FoundPicture& a, const FoundPicture& b) {
        return a.scan != b.scan ? a.scan < b.scan : a.kind < b.kind;
      });
    }
    for (const FoundPicture& picture : found) {
      path.assign(prefix).append(picture.name);
      if (!visitor.picture(path)) {
        outcome.stopped = true;
        return outcome;
      }
    }
    std::sort(below.begin(), below.end(), [](const auto& a, const auto& b) { return Utf16Less(b.first, a.first); });
    for (const auto& [name, link] : below) {
      pending.push_back({prefix + name + "/", link ? std::nullopt : identity});
    }
  }
  return outcome;
}

void BuildPictureList(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                      toolkit::FileSystem& files, bool subfolders, const std::atomic<bool>* stop) {
  list.PictureCount = 0;
  list.Partial = false;
  if (folder.empty()) return;
  list.PictureFiles.clear();
  list.PictureFiles.push_back("");
  const auto goOn = [stop](size_t) { return stop == nullptr || !stop->load(std::memory_order_relaxed); };
  WalkPictures(folder, kindOn, subfolders, WalkOrder::kSorted, files,
               {[&list](std::string_view path) {
                  if (list.PictureCount == kMaxPictures) return false;
                  list.PictureFiles.push_back(path);
                  ++list.PictureCount;
                  return true;
                },
                goOn});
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
    list.PictureFiles.truncate(static_cast<size_t>(list.PictureCount));
    list.PictureFiles.push_back(path);
  }
}

void SortPictureList(PictureList& list) {
  if (list.PictureCount < 2) return;
  const auto& files = list.PictureFiles;
  const size_t last = static_cast<size_t>(list.PictureCount) + 1;
  // Every entry of a build starts with the same folder: find that common
  // part once (cut back to where every entry decodes alike) and compare only
  // what follows.
  const std::string_view first = files[1];
  size_t common = first.size();
  for (size_t i = 2; i < last && common > 0; ++i) {
    const std::string_view other = files[i];
    const size_t limit = std::min(common, other.size());
    common = static_cast<size_t>(std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(limit), other.begin()).first - first.begin());
  }
  const size_t from = toolkit::Utf8SharedBoundary(first, common);
  list.PictureFiles.Sort(1, last, [from](std::string_view a, std::string_view b) { return toolkit::Utf16LessFrom(a, b, from); });
}

void BuildListOfFolder(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                       toolkit::FileSystem& files, bool subfolders) {
  list.PictureCount = 0;
  if (!folder.empty() && FolderExists(folder, files)) BuildPictureList(list, folder, kindOn, files, subfolders);
}

void BuildFirstPictures(PictureList& list, const std::string& folder, const KindSwitches& kindOn,
                        toolkit::FileSystem& files) {
  list.PictureCount = 0;
  list.Partial = false;
  if (folder.empty() || !FolderExists(folder, files)) return;
  list.PictureFiles.clear();
  list.PictureFiles.push_back("");
  // The walk gives a folder's pictures once it has read the folder whole:
  // the first entry of the next folder after one that gave any ends it.
  const WalkOutcome outcome = WalkPictures(folder, kindOn, true, WalkOrder::kSorted, files,
                                           {[&list](std::string_view path) {
                                              list.PictureFiles.push_back(path);
                                              ++list.PictureCount;
                                              return list.PictureCount < kMaxPictures;
                                            },
                                            [&list](size_t) { return list.PictureCount == 0; }});
  list.Partial = outcome.stopped;
}

// The folder counts as existing when its listing opens and yields at least one name.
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
  // An empty path becomes "/".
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
