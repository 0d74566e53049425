// Feeds arbitrary bytes to the WAV header check as the head of a file of that
// length and of a longer one. Nothing may crash or read out of bounds, and a
// header that passes must describe what the mixer can play: a whole frame of
// samples inside the file, at least one channel, a block of one frame.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "music/wav_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  for (const uint64_t fileBytes : {static_cast<uint64_t>(size), static_cast<uint64_t>(size) + 4096}) {
    const music::WavCheck check = music::CheckWavHeader(head, fileBytes);
    if (!check.format) {
      if (check.problem.empty()) std::abort();  // every refusal says why
      continue;
    }
    const music::WavFormat& format = *check.format;
    if (format.channels == 0 || format.channels > 8 || format.rate == 0) std::abort();
    if (format.blockAlign == 0 || format.blockAlign != format.channels * (format.bitsPerSample / 8)) std::abort();
    if (format.dataBytes < format.blockAlign || format.dataOffset + format.dataBytes > fileBytes) std::abort();
  }
  return 0;
}
