// The "cdaudio" device on libcdio: the system's default CD drive, or the
// BIN/CUE disc image that $PELMORA_CDROM names.
//
// A worker thread owns the disc: it reads the table of contents once after
// open, then, while the device plays, reads audio sectors ahead into a ring
// of about a second, from which the sound output pulls. So no command waits
// for the drive: a query answers from what the worker has found, and waits at
// most a moment for the table of contents right after open. The position the
// device reports is the sector being heard, not the one being read.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "music/audio_output_linux.h"
#include "music/cd_position.h"
#include "music/mci_device.h"

namespace music {

class CdAudioDevice final : public MciDevice, private PcmSource {
 public:
  // Opens the device on the image or the default drive; fails when there is
  // neither. The disc itself is looked at in the background.
  static uint32_t Open(AudioOutput& output, std::unique_ptr<MciDevice>& device);
  ~CdAudioDevice() override;

  uint32_t Play(const std::optional<std::string>& from, const std::optional<std::string>& to) override;
  uint32_t Stop() override;
  uint32_t Pause() override;
  uint32_t Resume() override;
  uint32_t Status(MciStatusItem item, std::optional<int> track, std::string& reply) override;
  uint32_t SetTimeFormat(MciTimeFormat format) override;

 private:
  enum class Disc { kUnknown, kNone, kNoAudio, kReady };

  CdAudioDevice(AudioOutput& output, std::string imagePath, std::string drivePath);
  void Work();
  void FillSamples(uint8_t* stream, int length) override;
  // With the lock held.
  Disc WaitForDisc(std::unique_lock<std::mutex>& lock);
  int HeardSector() const;
  void ClearRing();

  AudioOutput& output_;
  const std::string imagePath_;
  const std::string drivePath_;
  MciTimeFormat format_ = MciTimeFormat::kMsf;  // the user-interface thread's alone

  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  Disc disc_ = Disc::kUnknown;
  DiscLayout layout_;
  bool playing_ = false;
  bool paused_ = false;
  int position_ = 0;    // where play starts (heard position while playing)
  int end_ = 0;         // the sector after the last one to play
  int readSector_ = 0;  // the next sector to read
  long long heardBytes_ = 0;
  unsigned generation_ = 0;  // a read begun before a new play is thrown away
  std::vector<uint8_t> ring_;
  size_t ringHead_ = 0;
  size_t ringSize_ = 0;

  std::thread worker_;  // started once everything above exists
};

}  // namespace music
