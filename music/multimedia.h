// The system's multimedia services as the music players use them: the MCI
// command-string call with its error texts, the count of wave outputs and the
// simple sound player. The players see only this interface;
// system_multimedia_linux.h has the real one, tests a scripted fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace music {

inline constexpr uint32_t kSoundAsync = 0x1;
inline constexpr uint32_t kSoundLoop = 0x8;

class Multimedia {
 public:
  virtual ~Multimedia() = default;
  // Runs one command line. With a buffer (length > 0) the reply is written
  // into it, NUL-terminated, on success only. 0 for success, else an error
  // code.
  virtual uint32_t SendString(const std::string& command, char* reply, size_t replyLength) = 0;
  // Writes the description of `code`, NUL-terminated, into the buffer; false
  // when there is none.
  virtual bool GetErrorString(uint32_t code, char* buffer, size_t length) = 0;
  // How many wave outputs there are: 0 when nothing can be heard.
  virtual uint32_t WaveOutDeviceCount() = 0;
  // Plays a sound file in the background (looped with kSoundLoop), replacing
  // any sound playing; with no file it stops the sound.
  virtual bool PlaySound(const std::string* file, uint32_t flags) = 0;
};

// The platform's own multimedia services: the MCI interpreter and SDL audio
// on Linux, winmm on Windows.
std::unique_ptr<Multimedia> CreatePlatformMultimedia();

// The text of a C buffer up to its first NUL (or its end).
inline std::string BufferText(const char* buffer, size_t length) {
  size_t n = 0;
  while (n < length && buffer[n] != '\0') ++n;
  return std::string(buffer, n);
}

}  // namespace music
