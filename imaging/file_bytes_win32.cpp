#include <windows.h>
#include <io.h>

#include <algorithm>

#include "imaging/file_bytes.h"
#include "toolkit/files.h"
#include "toolkit/wide_text.h"

namespace imaging {
namespace {

// Why a file that would not open is not read, from its attributes (which
// never open it).
LoadFailure WhyNotOpened(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(toolkit::Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
               ? LoadFailure::kNotFound
               : LoadFailure::kUnreadable;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return LoadFailure::kNotRegularFile;
  return LoadFailure::kUnreadable;
}

}  // namespace

Loaded<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t limit, uint64_t fileLimit) {
  // Only a regular file on a disk is opened: a pipe or a device (CON, COM1)
  // named like a picture would hold the reads for ever.
  const int fd = toolkit::OpenRegularFile(path);
  if (fd < 0) return WhyNotOpened(path);
  const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  Loaded<std::vector<uint8_t>> bytes = LoadFailure::kUnreadable;
  LARGE_INTEGER size{};
  if (file != INVALID_HANDLE_VALUE && ::GetFileSizeEx(file, &size) && size.QuadPart >= 0) {
    bytes = ReadOpenFile(uint64_t(size.QuadPart), limit, fileLimit, [file](uint8_t* buffer, size_t count) {
      DWORD got = 0;
      const DWORD want = DWORD(std::min<size_t>(count, 1u << 30));
      return ::ReadFile(file, buffer, want, &got, nullptr) ? size_t(got) : size_t(0);
    });
  }
  ::_close(fd);
  return bytes;
}

}  // namespace imaging
