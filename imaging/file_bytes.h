// Reading a picture file. Only regular files are read: a FIFO, a device or
// a socket named like a picture could block the reader for ever (opening a
// FIFO waits for a writer), so the file is opened as toolkit opens every
// file the program reads, without waiting and only when it is regular.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace imaging {

// At most `limit` bytes from the start of the file; no bytes but the reason
// when it is not there, cannot be opened, is no regular file, or is larger
// than `fileLimit`.
Loaded<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t limit, uint64_t fileLimit);

// What both systems' ReadFileStart do once the file is open and its size
// known: at most `limit` bytes, read with `readSome(buffer, count)` (the
// bytes it read, 0 at the end or on an error).
template <class ReadSome>
Loaded<std::vector<uint8_t>> ReadOpenFile(uint64_t fileSize, size_t limit, uint64_t fileLimit, ReadSome readSome) {
  if (fileSize > fileLimit) return LoadFailure::kTooLarge;
  std::vector<uint8_t> read(std::min<uint64_t>(fileSize, limit));
  size_t filled = 0;
  while (filled < read.size()) {
    const size_t got = readSome(read.data() + filled, read.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  // A file that shrank while it was read is read as far as it goes.
  read.resize(filled);
  return read;
}

}  // namespace imaging
