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
#include <unistd.h>

namespace toolkit {
namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<int> AttributesFromStat(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) return std::nullopt;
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

class PosixListing final : public DirectoryListing {
 public:
  PosixListing(DIR* dir, std::string folder, std::string pattern, int choice)
      : dir_(dir), folder_(std::move(folder)), pattern_(std::move(pattern)), choice_(choice),
        matchAll_(pattern_ == "*.*") {}
  ~PosixListing() override { ::closedir(dir_); }

  Step Next(std::string& name) override {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) return errno == 0 ? Step::kEnd : Step::kFailed;
      const std::string candidate = entry->d_name;
      // Dot names are matched like any other; the attribute filter below keeps
      // hidden ones out unless they were asked for.
      if (!matchAll_ && ::fnmatch(pattern_.c_str(), candidate.c_str(), FNM_CASEFOLD) != 0) continue;
      const auto attributes = AttributesFromStat(folder_ + candidate);
      if (!attributes) continue;  // vanished since readdir: not listed
      if ((*attributes & kFolder) && !(choice_ & kFolder)) continue;
      if ((*attributes & kHidden) && !(choice_ & kHidden)) continue;
      if ((*attributes & kSystem) && !(choice_ & kSystem)) continue;
      name = candidate;
      return Step::kName;
    }
  }

 private:
  DIR* dir_;
  std::string folder_;
  std::string pattern_;
  int choice_;
  // "*.*" means every entry there, "." and ".." included.
  bool matchAll_;
};

class PosixFileSystem final : public FileSystem {
 public:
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
    return AttributesFromStat(trimmed);
  }

  bool CanOpenForReading(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    ::close(fd);
    return regular;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace toolkit
