/*
 * Serves repeated listings of a folder from one reading of it. List splits the pattern into folder
 * and leaf, Read fills the folder's entries and attributes on first use, and a SnapshotListing
 * then filters those entries by attribute choice and name. Each name handed out is also noted in
 * the owner, so that an AttributesOf call for that same path is answered from the snapshot; other
 * paths go to the underlying file system. Listings refer into the snapshot and must not outlive
 * it.
 */
#include "pictures/folder_snapshot.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "toolkit/wildcard.h"

namespace pictures {
namespace {

constexpr int kEverything = toolkit::kFolder | toolkit::kHidden | toolkit::kSystem;

// A wildcard pattern, looked at once: "*.*" takes everything, "*.ext" (the
// picture kinds) is a suffix compare, anything else a wildcard match.
class NamePattern {
 public:
  explicit NamePattern(std::string pattern) : pattern_(std::move(pattern)) {
    all_ = pattern_ == "*.*";
    // "*.jpg" qualifies, since nothing after its first character is special to the matcher. "*.*"
    // does not, but it is caught earlier by all_.
    suffix_ = pattern_.size() > 1 && pattern_[0] == '*' && pattern_.find_first_of("*?[\\", 1) == std::string::npos;
  }
  bool Matches(const std::string& name) const {
    if (all_) return true;
    if (!suffix_) return toolkit::WildcardMatch(pattern_, name);
    const size_t length = pattern_.size() - 1;
    // The tail still goes through WildcardMatch, so letters compare by the same rules as in the
    // general case. For "*.jpg" and "Photo.JPG" it compares ".jpg" with ".JPG".
    return name.size() >= length && toolkit::WildcardMatch(std::string_view(pattern_).substr(1), std::string_view(name).substr(name.size() - length));
  }

 private:
  std::string pattern_;
  bool all_ = false;
  bool suffix_ = false;
};

// Folder, hidden and system entries need their bit in the choice. Other bits, such as read-only,
// exclude nothing here, so a caller wanting an exact attribute value has to compare it itself.
bool Chosen(int attributes, int choice) {
  if ((attributes & toolkit::kFolder) && !(choice & toolkit::kFolder)) return false;
  if ((attributes & toolkit::kHidden) && !(choice & toolkit::kHidden)) return false;
  if ((attributes & toolkit::kSystem) && !(choice & toolkit::kSystem)) return false;
  return true;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

class SnapshotListing final : public toolkit::DirectoryListing {
 public:
  SnapshotListing(FolderSnapshot& owner, const std::string& folder, const std::vector<FolderSnapshot::Entry>& entries,
                  bool failsAtEnd, std::string leaf, int choice)
      : owner_(owner), folder_(folder), entries_(entries), failsAtEnd_(failsAtEnd), pattern_(std::move(leaf)),
        choice_(choice) {}

  Step Next(std::string& name) override {
    while (next_ < entries_.size()) {
      const auto& entry = entries_[next_++];
      // An entry that vanished while the folder was read is not listed.
      if (!entry.attributes || !Chosen(*entry.attributes, choice_) || !pattern_.Matches(entry.name)) continue;
      // There is one such note per snapshot. If two listings are read in turn, the later name
      // replaces the earlier, and a query for the earlier path goes to the file system.
      owner_.lastFolder_ = &folder_;
      owner_.lastEntry_ = &entry;
      name = entry.name;
      return Step::kName;
    }
    return failsAtEnd_ ? Step::kFailed : Step::kEnd;
  }

 private:
  FolderSnapshot& owner_;
  const std::string& folder_;
  const std::vector<FolderSnapshot::Entry>& entries_;
  bool failsAtEnd_;
  NamePattern pattern_;
  int choice_;
  size_t next_ = 0;
};

// A folder that could not be opened is remembered too, with `opened` false, and is not tried
// again. References to the result stay good while other folders are added, because std::map does
// not move its elements.
FolderSnapshot::Folder& FolderSnapshot::Read(const std::string& folder) {
  auto [it, inserted] = folders_.try_emplace(folder);
  Folder& snapshot = it->second;
  if (!inserted) return snapshot;
  auto listing = files_.List(folder + "*.*", kEverything);
  if (!listing) return snapshot;
  snapshot.opened = true;
  std::string name;
  for (;;) {
    const auto step = listing->Next(name);
    if (step != toolkit::DirectoryListing::Step::kName) {
      snapshot.failed = step == toolkit::DirectoryListing::Step::kFailed;
      break;
    }
    snapshot.entries.push_back({name, std::nullopt});
  }
  // Asking the attributes is nearly all the cost of a large folder (a system
  // call each, waiting on the file system), so a large folder is asked by a
  // few threads at once.
  auto& entries = snapshot.entries;
  // One thread per 2048 entries, at least 1 and at most 8 or the hardware's count: 6000 entries
  // ask for 2. hardware_concurrency may return 0, and the inner max keeps the upper bound from
  // falling below the lower.
  const size_t threads = std::clamp<size_t>(entries.size() / 2048, 1, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  // The ranges do not overlap and the vector no longer grows, so the threads need no lock here.
  // The underlying file system's AttributesOf is called from several threads at once and has to
  // allow that.
  const auto askRange = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) entries[i].attributes = files_.AttributesOf(folder + entries[i].name);
  };
  std::vector<std::thread> workers;
  const size_t share = (entries.size() + threads - 1) / threads;
  // Under a low process limit a thread may not start: the calling thread
  // then asks for every share that found no thread of its own.
  size_t started = 1;
  for (; started < threads; ++started) {
    try {
      workers.emplace_back(askRange, std::min(entries.size(), started * share),
                           std::min(entries.size(), (started + 1) * share));
    } catch (const std::system_error&) {
      break;
    }
  }
  askRange(0, std::min(entries.size(), share));
  // Empty when every thread started. With 20000 entries in 8 shares of 2500 and a failure at
  // started = 3, this covers 7500 to 20000.
  askRange(std::min(entries.size(), started * share), entries.size());
  // The joins must come before the return, as callers read the attributes without a lock.
  for (auto& worker : workers) worker.join();
  return snapshot;
}

std::unique_ptr<toolkit::DirectoryListing> FolderSnapshot::List(const std::string& pattern, int choice) {
  auto [folder, leaf] = SplitPath(pattern);
  const Folder& snapshot = Read(folder);
  if (!snapshot.opened) return nullptr;
  // The listing keeps a reference to the folder text, so it gets the map's own key; the local copy
  // ends with this call.
  const std::string& key = folders_.find(folder)->first;
  return std::make_unique<SnapshotListing>(*this, key, snapshot.entries, snapshot.failed, std::move(leaf), choice);
}

std::optional<int> FolderSnapshot::AttributesOf(const std::string& path) {
  if (lastEntry_ != nullptr && path.size() == lastFolder_->size() + lastEntry_->name.size() &&
      path.compare(0, lastFolder_->size(), *lastFolder_) == 0 &&
      path.compare(lastFolder_->size(), std::string::npos, lastEntry_->name) == 0) {
    // Not nullopt here, since Next skips entries without attributes before noting one.
    return lastEntry_->attributes;
  }
  return files_.AttributesOf(path);
}

}  // namespace pictures
