// POSIX folder listing with the attribute mapping the picture scans expect:
// folder 16 for a directory, hidden 2 for a dot name, system 4 for anything that
// is neither a regular file nor a directory, read-only 1 for a file its owner may
// not write, archive 32 for every other regular file (a new file on the other
// platform carries archive). So an ordinary picture is taken by the archive scan,
// a read-only one by the read-only scan, and dot files never.
#include "toolkit/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "toolkit/random.h"

namespace toolkit {
namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The folder part of a path with its last separator; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether a link may be followed, by the rule of the kernel's
// protected_symlinks: in a folder others may write (or sticky, as shared
// folders are), only a link of our own or of root's. Anyone else's could have
// been aimed at any file of ours after we chose the name.
bool LinkMayBeFollowed(const std::string& link, const struct stat& linkInfo) {
  if (linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == 0) return true;
  const std::string folder = FolderOf(link);
  struct stat folderInfo {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0) return false;
  return (folderInfo.st_mode & (S_ISVTX | S_IWOTH)) == 0;
}

struct LinkTarget {
  std::string path;  // the file that `path` finally names
  bool trusted = true;
};

// The file that `path` finally names, following symbolic links: saving
// replaces that file and leaves the links as they are.
LinkTarget FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {path, true};
    if (!LinkMayBeFollowed(path, info)) return {path, false};
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return {path, true};
    target.resize(static_cast<size_t>(length));
    if (target.front() != '/') target = FolderOf(path) + target;
    path = std::move(target);
  }
  return {path, true};
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `at` is a folder descriptor the path is relative to, or AT_FDCWD.
std::optional<int> AttributesFromStat(int at, const std::string& path) {
  struct stat info {};
  if (::fstatat(at, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISLNK(info.st_mode) && ::fstatat(at, path.c_str(), &info, 0) != 0) return std::nullopt;
  int value = 0;
  const std::string name = BaseName(path);
  const bool hidden = !name.empty() && name[0] == '.' && name != "." && name != "..";
  if (hidden) value |= kHidden;
  if (S_ISDIR(info.st_mode)) {
    value |= kFolder;
  } else if (!S_ISREG(info.st_mode)) {
    value |= kSystem;
  } else if ((info.st_mode & S_IWUSR) == 0) {
    value |= kReadOnly;
  } else if (!hidden) {
    value |= kArchive;
  }
  return value;
}

// Case-insensitive match of a name against a wildcard pattern. The patterns
// the program lists with are "*.ext", which a suffix compare answers far
// faster than fnmatch; anything else goes to fnmatch.
class NameMatcher {
 public:
  explicit NameMatcher(std::string pattern) : pattern_(std::move(pattern)) {
    matchAll_ = pattern_ == "*.*";
    simpleSuffix_ = pattern_.size() > 1 && pattern_[0] == '*' &&
                    pattern_.find_first_of("*?[\\", 1) == std::string::npos;
  }
  bool Matches(const char* name) const {
    if (matchAll_) return true;
    if (!simpleSuffix_) return ::fnmatch(pattern_.c_str(), name, FNM_CASEFOLD) == 0;
    const size_t length = std::strlen(name);
    const size_t suffix = pattern_.size() - 1;
    return length >= suffix && ::strncasecmp(name + length - suffix, pattern_.c_str() + 1, suffix) == 0;
  }

 private:
  std::string pattern_;
  // "*.*" means every entry there, "." and ".." included.
  bool matchAll_ = false;
  bool simpleSuffix_ = false;
};

class PosixListing final : public DirectoryListing {
 public:
  PosixListing(DIR* dir, std::string folder, std::string pattern, int choice)
      : dir_(dir), folder_(std::move(folder)), matcher_(std::move(pattern)), choice_(choice) {}
  ~PosixListing() override { ::closedir(dir_); }

  Step Next(std::string& name) override {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) return errno == 0 ? Step::kEnd : Step::kFailed;
      // Dot names are matched like any other; the attribute filter below keeps
      // hidden ones out unless they were asked for.
      if (!matcher_.Matches(entry->d_name)) continue;
      if (!Wanted(*entry)) continue;
      name = entry->d_name;
      return Step::kName;
    }
  }

 private:
  bool Wanted(const dirent& entry) const {
    int attributes = 0;
    if (entry.d_type == DT_REG || entry.d_type == DT_DIR) {
      // The entry's type is enough to filter; no stat needed.
      const bool dots = std::strcmp(entry.d_name, ".") == 0 || std::strcmp(entry.d_name, "..") == 0;
      if (entry.d_name[0] == '.' && !dots) attributes |= kHidden;
      if (entry.d_type == DT_DIR) attributes |= kFolder;
    } else {
      const auto stated = AttributesFromStat(::dirfd(dir_), entry.d_name);
      if (!stated) return false;  // vanished since readdir: not listed
      attributes = *stated;
    }
    if ((attributes & kFolder) && !(choice_ & kFolder)) return false;
    if ((attributes & kHidden) && !(choice_ & kHidden)) return false;
    if ((attributes & kSystem) && !(choice_ & kSystem)) return false;
    return true;
  }

  DIR* dir_;
  std::string folder_;
  NameMatcher matcher_;
  int choice_;
};

// Every entry of a folder, typed from readdir's d_type; only a link, or an
// entry whose file system leaves the type unknown, costs a stat.
class PosixFolderListing final : public FolderListing {
 public:
  PosixFolderListing(DIR* dir, std::optional<FolderIdentity> identity) : dir_(dir), identity_(identity) {}
  ~PosixFolderListing() override { ::closedir(dir_); }

  // A mount point on Linux is a plain folder: the device is always asked.
  std::optional<FolderIdentity> Identity(const std::optional<FolderIdentity>&) const override { return identity_; }

  DirectoryListing::Step Next(FolderEntry& entry) override {
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(dir_);
      if (found == nullptr) return errno == 0 ? DirectoryListing::Step::kEnd : DirectoryListing::Step::kFailed;
      const char* name = found->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      const bool hidden = name[0] == '.';
      entry.link = found->d_type == DT_LNK;
      if (found->d_type == DT_REG) {
        entry.type = EntryType::kFile;
        entry.attributes = hidden ? kHidden : kArchive;
      } else if (found->d_type == DT_DIR) {
        entry.type = EntryType::kFolder;
        entry.attributes = kFolder | (hidden ? kHidden : 0);
      } else if (found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) {
        struct stat own {};
        if (found->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir_), name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
          entry.link = S_ISLNK(own.st_mode);
        }
        const auto stated = AttributesFromStat(::dirfd(dir_), name);
        if (!stated) continue;  // a dangling link, or gone since readdir
        entry.attributes = *stated;
        entry.type = (*stated & kFolder) ? EntryType::kFolder : (*stated & kSystem) ? EntryType::kOther : EntryType::kFile;
      } else {
        entry.type = EntryType::kOther;
        entry.attributes = kSystem | (hidden ? kHidden : 0);
      }
      entry.name = name;
      return DirectoryListing::Step::kName;
    }
  }

 private:
  DIR* dir_;
  std::optional<FolderIdentity> identity_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<FolderListing> ListFolder(const std::string& folder) override {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return nullptr;
    std::optional<FolderIdentity> identity;
    struct stat info {};
    if (::fstat(::dirfd(dir), &info) == 0) {
      identity = FolderIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    }
    return std::make_unique<PosixFolderListing>(dir, identity);
  }

  std::unique_ptr<DirectoryListing> List(const std::string& pattern, int choice) override {
    const auto slash = pattern.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    std::string leaf = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return nullptr;
    return std::make_unique<PosixListing>(dir, std::move(folder), std::move(leaf), choice);
  }

  std::optional<int> AttributesOf(const std::string& path) override {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return AttributesFromStat(AT_FDCWD, trimmed);
  }

  bool CanOpenForReading(const std::string& path) override {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
};

}  // namespace

int OpenRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

namespace {

// Reads an open file as ReadRegularFile does.
std::optional<std::string> ReadOpenFile(int fd, size_t limit, bool* whole) {
  struct stat info {};
  std::string bytes;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(std::min(limit, static_cast<size_t>(info.st_size)));
  char buffer[65536];
  bool failed = false;
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  if (whole != nullptr) {
    char probe = 0;
    *whole = bytes.size() < limit || ::read(fd, &probe, 1) == 0;
  }
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit, bool* whole) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  auto bytes = ReadOpenFile(fd, limit, whole);
  ::close(fd);
  return bytes;
}

std::optional<std::string> ReadFileToReplace(const std::string& path, size_t limit, bool* whole,
                                             ReadProblem* problem) {
  const auto fail = [problem](ReadProblem why) {
    *problem = why;
    return std::nullopt;
  };
  const LinkTarget target = FollowLinks(path);
  if (!target.trusted) return fail(ReadProblem::kUntrustedLink);
  // The name was just found to be no link; one put there since is not
  // followed either.
  const int fd = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) {
    // A link loop, or a link put there since, is as unreadable as a file
    // without the permission to read it.
    if (errno == ENOENT || errno == ENOTDIR) return fail(ReadProblem::kMissing);
    return fail(ReadProblem::kUnreadable);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(ReadProblem::kNotAFile);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  auto bytes = ReadOpenFile(fd, limit, whole);
  ::close(fd);
  *problem = bytes ? ReadProblem::kNone : ReadProblem::kUnreadable;
  return bytes;
}

namespace {

// Creates a new file beside `target` whose name nobody can guess, only if no
// file of that name was there: in a folder others may write, a name known in
// advance could be taken, or held open, by someone else first.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = target + ".tmp." + UnguessableLetters(12);
    // The mode a new settings file has always had, less the user's umask.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes what is written to a folder's entries last through a crash.
void SyncFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Replaced ReplaceFileContents(const std::string& path, const std::string& bytes) {
  const LinkTarget resolved = FollowLinks(path);
  if (!resolved.trusted) return Replaced::kUntrustedLink;
  const std::string& target = resolved.path;
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return Replaced::kNotAFile;
  // A file its owner may not write was made read-only on purpose; one that is
  // not ours to write is not ours to replace either.
  if (exists && ((existing.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)) {
    return Replaced::kReadOnly;
  }
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (fd < 0) return Replaced::kCannotWrite;
  bool ok = WriteAll(fd, bytes);
  // Keep the permissions of the file being replaced.
  if (exists) ok = ok && ::fchmod(fd, existing.st_mode & 07777) == 0;
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return Replaced::kCannotWrite;
  }
  SyncFolderOf(target);
  return Replaced::kDone;
}

std::string KindOfName(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "missing";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return S_ISREG(info.st_mode) ? "a file" : "no regular file";
}

FileSystem& RealFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace toolkit
