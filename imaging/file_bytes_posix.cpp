#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "imaging/file_bytes.h"
#include "toolkit/files.h"

namespace imaging {
namespace {

// Why a file that would not open is not read: looked at without opening
// it, which never waits.
LoadFailure WhyNotOpened(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno == EACCES ? LoadFailure::kUnreadable : LoadFailure::kNotFound;
  return S_ISREG(status.st_mode) ? LoadFailure::kUnreadable : LoadFailure::kNotRegularFile;
}

}  // namespace

Loaded<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t limit, uint64_t fileLimit) {
  // Opened without waiting, and only when it is a regular file.
  const int fd = toolkit::OpenRegularFile(path);
  if (fd < 0) return WhyNotOpened(path);
  Loaded<std::vector<uint8_t>> bytes = LoadFailure::kUnreadable;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && status.st_size >= 0) {
    bytes = ReadOpenFile(uint64_t(status.st_size), limit, fileLimit, [fd](uint8_t* buffer, size_t count) {
      for (;;) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got >= 0) return size_t(got);
        if (errno != EINTR) return size_t(0);
      }
    });
  }
  ::close(fd);
  return bytes;
}

}  // namespace imaging
