// The multimedia services of this system: our MCI interpreter with the
// "cdaudio" and "MPEGVideo" devices, and the simple sound player, all on one
// sound output. When the output cannot be opened at all, every device opens
// as the silent one.
#pragma once

#include "music/audio_output_linux.h"
#include "music/mci_interpreter.h"
#include "music/multimedia.h"

namespace music {

class SystemMultimedia final : public Multimedia {
 public:
  SystemMultimedia();
  ~SystemMultimedia() override;

  uint32_t SendString(const std::string& command, char* reply, size_t replyLength) override;
  bool GetErrorString(uint32_t code, char* buffer, size_t length) override;
  uint32_t WaveOutDeviceCount() override;
  bool PlaySound(const std::string* file, uint32_t flags) override;

  AudioOutput& Output() { return output_; }

 private:
  AudioOutput output_;          // first in, last out: the devices play on it
  MciInterpreter interpreter_;
};

}  // namespace music
