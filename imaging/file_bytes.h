// Reading a picture file. Only regular files are read: a FIFO, a device or
// a socket named like a picture could block the reader for ever (opening a
// FIFO waits for a writer), so the file is opened as toolkit opens every
// file the program reads, without waiting and only when it is regular.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imaging {

// At most `limit` bytes from the start of the file; nullopt when it cannot
// be opened, is no regular file, or is larger than `fileLimit`.
std::optional<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t limit, uint64_t fileLimit);

}  // namespace imaging
