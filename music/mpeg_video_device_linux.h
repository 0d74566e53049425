// The "MPEGVideo" device: one sound file (MP3, and whatever else SDL_mixer
// reads) played in the background. Positions are in milliseconds; "play ...
// from 0" starts the file again from its beginning.
//
// A "play" goes on from the beginning when the file ends, without a gap: the
// program's one use of the device is its music played over and over, and a
// restart from the player's once-a-second look would leave up to a second of
// silence at every repeat. The decoder (mpg123) removes the encoder's delay
// and padding that a LAME/Xing header names, so the last sample of the file
// is followed by its first one.
#pragma once

#include <memory>
#include <string>

#include "music/audio_output_linux.h"
#include "music/mci_device.h"

namespace music {

class MpegVideoDevice final : public MciDevice {
 public:
  static uint32_t Open(AudioOutput& output, const std::string& file, std::unique_ptr<MciDevice>& device);
  ~MpegVideoDevice() override;

  uint32_t Play(const std::optional<std::string>& from, const std::optional<std::string>& to) override;
  uint32_t Stop() override;
  uint32_t Pause() override;
  uint32_t Resume() override;
  uint32_t Status(MciStatusItem item, std::optional<int> track, std::string& reply) override;
  uint32_t SetTimeFormat(MciTimeFormat format) override;

 private:
  MpegVideoDevice(AudioOutput& output, _Mix_Music* music) : output_(output), music_(music) {}

  AudioOutput& output_;
  _Mix_Music* music_;
};

}  // namespace music
