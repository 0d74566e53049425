// What the show asks of the background music, player by player. The show
// decides which player runs and when its timers tick; the players decide what
// is sent to the devices.
#pragma once

#include <memory>

#include "settings/settings.h"

namespace music {

class ShowMusic {
 public:
  virtual ~ShowMusic() = default;
  // Music CD.
  virtual void CdOpen() = 0;
  virtual void CdMonitor() = 0;  // every 200 ms while monitoring is on
  virtual bool CdMonitorActive() const = 0;
  virtual void CdPreviousTrack() = 0;
  virtual void CdNextTrack() = 0;
  virtual void CdClose() = 0;
  // One sound file.
  virtual void Mp3Start() = 0;
  virtual void Mp3Monitor() = 0;  // every 1000 ms
  virtual void Mp3Close() = 0;
  virtual void WavStart() = 0;
  virtual void WavStop() = 0;
};

// The players on the real devices, reading `settings` as they run.
std::unique_ptr<ShowMusic> CreateShowMusic(const settings::Settings& settings);

}  // namespace music
