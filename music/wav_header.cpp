/*
 * Judges a WAV file by its first bytes and returns either its filled format or a phrase saying why
 * it was refused. CheckWavHeader walks the chunks in file order and passes the format chunk's body
 * to ReadFormat, which fills the WavFormat and applies the limits. The data chunk ends the walk,
 * so the format has to come before it.
 */
#include "music/wav_header.h"

#include <algorithm>

#include "toolkit/little_endian.h"

namespace music {
namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kALaw = 6;
constexpr uint16_t kMuLaw = 7;
constexpr uint16_t kExtensible = 0xFFFE;

uint16_t Le16(std::string_view bytes, size_t at) { return static_cast<uint16_t>(toolkit::Le16(bytes, at)); }
using toolkit::Le32;

WavCheck Refuse(std::string problem) { return {std::nullopt, std::move(problem)}; }

bool BitsFit(uint16_t encoding, uint16_t bits) {
  switch (encoding) {
    case kPcm:
      return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kFloat:
      return bits == 32 || bits == 64;
    case kALaw:
    case kMuLaw:
      return bits == 8;
    default:
      return false;
  }
}

// Reads the format chunk's body into `format`; the problem, or empty.
std::string ReadFormat(std::string_view body, WavFormat& format) {
  // The fields read below end at byte 16; bytes 8 to 11, the average byte rate, are not looked at.
  if (body.size() < 16) return "its format chunk is too short";
  format.encoding = Le16(body, 0);
  format.channels = Le16(body, 2);
  format.rate = Le32(body, 4);
  format.blockAlign = Le16(body, 12);
  format.bitsPerSample = Le16(body, 14);
  if (format.encoding == kExtensible) {
    // The true encoding is the first two bytes of the sub-format's GUID.
    if (body.size() < 40 || Le16(body, 16) < 22) return "its extensible format chunk is too short";
    // Only an upper bound is kept: 20 valid bits in a 24-bit sample pass, and so does 0.
    const uint16_t validBits = Le16(body, 18);
    if (validBits > format.bitsPerSample) return "it has more valid bits than bits per sample";
    format.encoding = Le16(body, 24);
  }
  if (format.encoding != kPcm && format.encoding != kFloat && format.encoding != kALaw &&
      format.encoding != kMuLaw) {
    return "its encoding " + std::to_string(format.encoding) + " is not one the player decodes";
  }
  if (format.channels < 1 || format.channels > 8) {
    return "its header names " + std::to_string(format.channels) + " channels";
  }
  if (format.rate < 1000 || format.rate > 384000) {
    return "its header names a rate of " + std::to_string(format.rate) + " Hz";
  }
  if (!BitsFit(format.encoding, format.bitsPerSample)) {
    return "its header names " + std::to_string(format.bitsPerSample) + " bits per sample";
  }
  // BitsFit has let only multiples of 8 through, so the division is exact: 2 channels of 16 bits
  // need 2 * 2 = 4 bytes. As there is at least one channel, a block of 0 bytes fails here.
  if (format.blockAlign != format.channels * (format.bitsPerSample / 8)) {
    return "its block alignment of " + std::to_string(format.blockAlign) + " bytes is not one frame";
  }
  return "";
}

}  // namespace

WavCheck CheckWavHeader(std::string_view head, uint64_t fileBytes) {
  // After this cut, a bound checked against the head also holds for the file.
  head = head.substr(0, static_cast<size_t>(std::min<uint64_t>(head.size(), fileBytes)));
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") {
    return Refuse("it is not a RIFF WAVE file");
  }
  WavFormat format;
  bool haveFormat = false;
  // Chunks follow one another, each padded to an even length.
  uint64_t at = 12;
  while (at + 8 <= head.size()) {
    const std::string_view id = head.substr(static_cast<size_t>(at), 4);
    const uint64_t size = Le32(head, static_cast<size_t>(at) + 4);
    const uint64_t body = at + 8;
    if (id == "fmt ") {
      if (haveFormat) return Refuse("it has two format chunks");
      // The format chunk must lie whole within the head, since substr would silently shorten it;
      // the data chunk may run on beyond.
      if (body + size > head.size()) return Refuse("its format chunk runs past the file's head");
      const std::string problem = ReadFormat(head.substr(static_cast<size_t>(body), static_cast<size_t>(size)), format);
      if (!problem.empty()) return Refuse(problem);
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return Refuse("its samples come before their format");
      format.dataOffset = body;
      // A recorder that never finished writes a size past the end: the
      // samples are what the file holds.
      format.dataBytes = std::min(size, fileBytes > body ? fileBytes - body : 0);
      // With a block of 4 bytes, 3 bytes of data are refused, and so is an empty data chunk.
      if (format.dataBytes < format.blockAlign) return Refuse("it holds no whole sample frame");
      return {format, ""};
    }
    // A 5-byte chunk at 12 has its body at 20, so the next begins at 20 + 5 + 1 = 26. The sum is
    // 64-bit, so a huge 32-bit size cannot wrap it back; it ends the loop instead.
    at = body + size + (size & 1);
  }
  return Refuse(haveFormat ? "no sample data follows its header" : "it has no format chunk");
}

}  // namespace music
