// One reading of a folder, shared by the twelve listings of a picture-list
// build (three attribute scans times four kinds). Reading a folder of tens of
// thousands of entries twelve times over, and asking each picture's attributes
// three times, cost most of a second; the snapshot reads the folder once and
// each entry's attributes once.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/files.h"

namespace pictures {

class SnapshotListing;

class FolderSnapshot final : public toolkit::FileSystem {
 public:
  explicit FolderSnapshot(toolkit::FileSystem& files) : files_(files) {}

  std::unique_ptr<toolkit::DirectoryListing> List(const std::string& pattern, int attributeChoice) override;
  std::optional<int> AttributesOf(const std::string& path) override;
  bool CanOpenForReading(const std::string& path) override { return files_.CanOpenForReading(path); }

 private:
  struct Entry {
    std::string name;
    std::optional<int> attributes;  // nullopt: gone before it could be asked
  };
  struct Folder {
    bool opened = false;
    bool failed = false;  // the reading broke off after `entries`
    std::vector<Entry> entries;
  };
  Folder& Read(const std::string& folder);

  toolkit::FileSystem& files_;
  std::map<std::string, Folder> folders_;
  // The entry a listing gave last: the attribute query that follows it asks
  // for exactly that path, answered without a lookup.
  const std::string* lastFolder_ = nullptr;
  const Entry* lastEntry_ = nullptr;

  friend class SnapshotListing;
};

}  // namespace pictures
