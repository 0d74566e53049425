// Little-endian numbers in file formats (BMP, ICO, GIF, Exif, WMF, WAV):
// read from bytes the caller has checked are there, written into buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace toolkit {

inline uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
// At `at` in bytes held as text (a file read into a string).
inline uint32_t Le16(std::string_view bytes, size_t at) {
  return Le16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
inline uint32_t Le32(std::string_view bytes, size_t at) {
  return Le32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
// Big-endian, for the Exif blocks that Motorola byte order writes.
inline uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
inline uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

inline void SetLe16(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}
inline void SetLe32(uint8_t* p, uint32_t value) {
  SetLe16(p, value & 0xFFFF);
  SetLe16(p + 2, value >> 16);
}
inline void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
inline void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

}  // namespace toolkit
