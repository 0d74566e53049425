// Reading a picture file. Only regular files are read: a FIFO, a device or
// a socket named like a picture could block the reader for ever (opening a
// FIFO waits for a writer), so the file is opened as toolkit opens every
// file the program reads, without waiting and only when it is regular.
#pragma once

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

}  // namespace imaging
