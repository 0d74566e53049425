/*
 * Serves listings, attributes and open checks from the entries a test puts into `folders`. Paths
 * are cut after their last '/', so the keys of `folders` must end in one. List filters the names
 * and hands them to a ScriptedListing, which gives them out one by one. AttributesOf reads the
 * index that List rebuilds, so a test must list before it asks, while CanOpenForReading searches
 * `folders` directly.
 */
#include "toolkit/testing/fakes.h"

#include "toolkit/wildcard.h"

namespace toolkit::testing {
namespace {

class ScriptedListing final : public DirectoryListing {
 public:
  ScriptedListing(std::vector<std::string> names, std::optional<size_t> failAfter)
      : names_(std::move(names)), failAfter_(failAfter) {}
  Step Next(std::string& name) override {
    // Tested before the end: with two names and failAfter 2, both names come out and then kFailed,
    // not kEnd.
    if (failAfter_ && index_ >= *failAfter_) return Step::kFailed;
    if (index_ >= names_.size()) return Step::kEnd;
    name = names_[index_++];
    return Step::kName;
  }

 private:
  std::vector<std::string> names_;
  std::optional<size_t> failAfter_;
  size_t index_ = 0;
};

std::pair<std::string, std::string> Split(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

std::unique_ptr<DirectoryListing> ScriptedFileSystem::List(const std::string& pattern, int choice) {
  const auto [folder, leaf] = Split(pattern);
  const auto found = folders.find(folder);
  if (found == folders.end()) return nullptr;
  std::vector<std::string> names;
  // Reached only for a known folder; a List that returns null leaves the index as it was.
  Reindex();
  for (const auto& entry : found->second) {
    // "*.*" takes every name, even one without a dot, and bypasses WildcardMatch.
    if (leaf != "*.*" && !WildcardMatch(leaf, entry.name)) continue;
    if ((entry.attributes & kFolder) && !(choice & kFolder)) continue;
    if ((entry.attributes & kHidden) && !(choice & kHidden)) continue;
    if ((entry.attributes & kSystem) && !(choice & kSystem)) continue;
    names.push_back(entry.name);
  }
  return std::make_unique<ScriptedListing>(std::move(names), failAfter);
}

std::optional<int> ScriptedFileSystem::AttributesOf(const std::string& path) {
  const auto [folder, leaf] = Split(path);
  if (unreadable.count(leaf)) return std::nullopt;
  const auto found = index_.find(folder + leaf);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

void ScriptedFileSystem::Reindex() {
  index_.clear();
  for (const auto& [path, entries] : folders) {
    for (const auto& entry : entries) index_[path + entry.name] = entry.attributes;
  }
}

bool ScriptedFileSystem::CanOpenForReading(const std::string& path) {
  const auto [folder, leaf] = Split(path);
  const auto found = folders.find(folder);
  if (found == folders.end()) return false;
  for (const auto& entry : found->second) {
    if (entry.name == leaf) return !(entry.attributes & kFolder);
  }
  return false;
}

}  // namespace toolkit::testing
