#include <windows.h>
#include <io.h>

#include <algorithm>

#include "imaging/file_bytes.h"
#include "toolkit/files.h"

namespace imaging {

std::optional<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t limit, uint64_t fileLimit) {
  // Only a regular file on a disk is opened: a pipe or a device (CON, COM1)
  // named like a picture would hold the reads for ever.
  const int fd = toolkit::OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  std::optional<std::vector<uint8_t>> bytes;
  LARGE_INTEGER size{};
  if (file != INVALID_HANDLE_VALUE && ::GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
      uint64_t(size.QuadPart) <= fileLimit) {
    std::vector<uint8_t> read(std::min<uint64_t>(uint64_t(size.QuadPart), limit));
    size_t filled = 0;
    while (filled < read.size()) {
      DWORD got = 0;
      const DWORD want = DWORD(std::min<size_t>(read.size() - filled, 1u << 30));
      if (!::ReadFile(file, read.data() + filled, want, &got, nullptr) || got == 0) break;
      filled += got;
    }
    // A file that shrank while it was read is read as far as it goes.
    read.resize(filled);
    bytes = std::move(read);
  }
  ::_close(fd);
  return bytes;
}

}  // namespace imaging
