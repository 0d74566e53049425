// Our own look at a WAV file's header before SDL_mixer is handed the file: a
// header that names 0 channels or a block of 0 bytes made the mixer divide by
// zero (SIGFPE) at every show start. A file that fails here is silence for
// that show.
//
// What is looked at: the RIFF/WAVE frame, the chunks up to the sample data
// (each within the bytes the file holds), the format chunk (an encoding the
// mixer decodes, 1 to 8 channels, a rate from 1 kHz to 384 kHz, the bits a
// sample of that encoding has, a block alignment of exactly one frame) and
// the data chunk (at least one whole frame present in the file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace music {

// How much of a file the check reads: the chunks before the samples (a list
// of tags, a cue list) fit in it many times over.
inline constexpr size_t kWavHeadBytes = 64 * 1024;

struct WavFormat {
  uint16_t encoding = 0;  // 1 integer PCM, 3 IEEE float, 6 A-law, 7 mu-law
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bitsPerSample = 0;
  uint16_t blockAlign = 0;
  uint64_t dataOffset = 0;  // where the samples begin
  uint64_t dataBytes = 0;   // the samples the file holds (the header's size, cut to the file)
};

struct WavCheck {
  std::optional<WavFormat> format;  // set when the mixer may have the file
  std::string problem;              // else why not, for the show's log
};

// Checks the first bytes of a file (`head`, up to kWavHeadBytes of them) whose
// whole length is `fileBytes`.
WavCheck CheckWavHeader(std::string_view head, uint64_t fileBytes);

}  // namespace music
