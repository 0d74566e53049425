// The file services the picture list and the settings store rely on: a folder
// listing by wildcard pattern with attribute values, and a readability test.
//
// Attribute values follow the bits the show's scans compare against, mapped
// from POSIX file types and permissions (see files_posix.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace toolkit {

enum Attribute : int {
  kReadOnly = 1,
  kHidden = 2,
  kSystem = 4,
  kFolder = 16,
  kArchive = 32,
};

// One pass over the names that match a pattern, in the order the file system
// gives them. Next() yields names without their folder.
class DirectoryListing {
 public:
  enum class Step { kName, kEnd, kFailed };
  virtual ~DirectoryListing() = default;
  virtual Step Next(std::string& name) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Lists the entries of the pattern's folder whose name matches the
  // pattern's last component (wildcards * and ?, letter case ignored).
  // Folders are listed only when `attributeChoice` holds kFolder, hidden and
  // system entries only when it holds kHidden / kSystem. Returns nullptr when
  // the folder cannot be opened.
  virtual std::unique_ptr<DirectoryListing> List(const std::string& pattern,
                                                 int attributeChoice) = 0;

  // The attribute value of the entry at `path`, or nullopt when it cannot be
  // read. May be called from several threads at once.
  virtual std::optional<int> AttributesOf(const std::string& path) = 0;

  // True when the file can be opened for reading (a folder cannot).
  virtual bool CanOpenForReading(const std::string& path) = 0;
};

// Replaces the file at `path` with `bytes` in one step: written beside it and
// flushed to the disk first, so a crash leaves either the old file or the new
// one, never a part; a replaced file keeps its permissions. False when it
// could not be written (the old file is then as it was).
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

// The real file system of this machine.
FileSystem& RealFileSystem();

}  // namespace toolkit
