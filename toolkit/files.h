// The file services the picture list and the settings store rely on: a folder
// listing by wildcard pattern with attribute values, a readability test, and
// the one way every file the program reads is opened.
//
// Attribute values follow the bits the show's scans compare against, mapped
// from POSIX file types and permissions (see files_posix.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace toolkit {

// Whether the file system drops blanks at the end of a name, so that
// "pics " opens "pics" (Windows does). On Linux a blank is part of a name.
#ifdef _WIN32
inline constexpr bool kNamesLoseTrailingBlanks = true;
#else
inline constexpr bool kNamesLoseTrailingBlanks = false;
#endif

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

// What an entry of a folder is; a symbolic link counts as what it names.
enum class EntryType { kFile, kFolder, kOther };

struct FolderEntry {
  std::string name;
  EntryType type = EntryType::kOther;
  // The attribute value the picture scans compare, as AttributesOf gives
  // it, except that a listing which reads an entry's type from the folder
  // itself (Linux) does not read the owner's write permission: a read-only
  // file there carries archive like any other, which a stat per entry would
  // be needed to tell.
  int attributes = 0;
  // The entry is a symbolic link (on Windows, a junction or any other
  // reparse point), whatever it leads to.
  bool link = false;
};

// Which folder a path finally names: two paths to one folder (through a
// link) give the same identity.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t node = 0;
  auto operator<=>(const FolderIdentity&) const = default;
};

// One pass over every entry of a folder but "." and "..".
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // The identity of the folder that was opened, when the system gives one.
  // `parent` is the identity of the folder it was listed in when it was
  // reached from there other than through a link: a system on which only a
  // link leads onto another volume (Windows) takes the volume from it
  // instead of asking, which costs as much as the listing.
  virtual std::optional<FolderIdentity> Identity(const std::optional<FolderIdentity>& parent) const = 0;
  virtual DirectoryListing::Step Next(FolderEntry& entry) = 0;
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

  // True when the file is a regular file that can be opened for reading (a
  // folder, a FIFO or a device is not).
  virtual bool CanOpenForReading(const std::string& path) = 0;

  // Lists every entry of `folder` (a path without a separator at its end,
  // or with one) with its type. The real file systems take the type from the
  // folder's own records and ask the file system only for a link or an
  // entry of unknown type; this default, for stand-ins, asks AttributesOf
  // for each entry of List and gives no identity. Returns nullptr, with
  // errno set where the system sets one, when the folder cannot be opened.
  virtual std::unique_ptr<FolderListing> ListFolder(const std::string& folder);
};

// True when `path` names a regular file that can be opened for reading; a
// separator at its end is ignored (the user's text named the file).
inline bool FileReadable(std::string path, FileSystem& files) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return !path.empty() && files.CanOpenForReading(path);
}

// Opens `path` for reading only when it is a regular file, without waiting:
// a FIFO with no writer, a device or a socket would otherwise hold the open or
// the reads for ever. Returns a descriptor (close-on-exec, reads blocking as
// usual, which for a regular file they never do for long) or -1.
int OpenRegularFile(const std::string& path);

// The first `limit` bytes of a regular file (all of it when it is smaller),
// opened as OpenRegularFile does; nullopt when it cannot be read. `whole`, when
// given, tells whether the file held nothing beyond what was read.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit, bool* whole = nullptr);

// Why a file that is to be replaced later could not be read.
enum class ReadProblem {
  kNone,
  kMissing,        // no such file (yet): replacing it makes it
  kNotAFile,       // a folder, a FIFO, a device
  kUnreadable,     // no permission to read it, or a read that failed
  kUntrustedLink,  // a link another user put in a folder others may write
};

// Reads the file that ReplaceFileContents would replace, as ReadRegularFile
// does, following only the links that replacing follows; `problem` says why
// nothing was read.
std::optional<std::string> ReadFileToReplace(const std::string& path, size_t limit, bool* whole,
                                             ReadProblem* problem);

// What a name that is there but is no regular file is, as a user would say
// it in a message: "a folder", "a FIFO", "a device"; links are followed.
std::string KindOfName(const std::string& path);

// How replacing a file went.
enum class Replaced {
  kDone,
  kCannotWrite,    // no such folder, no room, no permission
  kReadOnly,       // the user made the file read-only: it is not replaced
  kNotAFile,       // the name is taken by a folder, a FIFO, a device
  kUntrustedLink,  // a link another user put in a folder others may write
};

// Replaces the file that `path` finally names (links are followed and stay
// as they are) with `bytes` in one step: written beside it and flushed to the
// disk first, so a crash leaves either the old file or the new one, never a
// part. The new file keeps the permissions of the one it replaces. When it
// fails, the old file is as it was and nothing is left beside it.
//
// A link is followed as the kernel's protected_symlinks rule would follow
// it, whether or not the system turns that rule on: a link that lies in a
// sticky or world-writable folder and belongs to another user than this
// process's or root is not followed, since whoever made it could aim it at
// any file of ours. The name beside the file is created anew with a name
// nobody can guess, so another user of a shared folder can neither take it
// over nor hold it.
Replaced ReplaceFileContents(const std::string& path, const std::string& bytes);

// The real file system of this machine.
FileSystem& RealFileSystem();

}  // namespace toolkit
