// The multimedia services of Windows for the players: the real MCI
// (mciSendStringA, mciGetErrorStringA), waveOutGetNumDevs and PlaySoundA.
// Texts cross in the ANSI code page; a command the code page cannot hold (a
// file name with characters beyond it) goes through the W functions instead.
#pragma once

#include "music/multimedia.h"

namespace music {

class WindowsMultimedia final : public Multimedia {
 public:
  ~WindowsMultimedia() override;
  uint32_t SendString(const std::string& command, char* reply, size_t replyLength) override;
  bool GetErrorString(uint32_t code, char* buffer, size_t length) override;
  uint32_t WaveOutDeviceCount() override;
  bool PlaySound(const std::string* file, uint32_t flags) override;
};

}  // namespace music
