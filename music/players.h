// The music CD player and the sound-file player of the show.
//
// The CD player opens the "cdaudio" device at the show's set-up and then only
// watches it: every 200 ms tick CdMonitor asks for the current track, the track
// count and the mode. A stopped disc is started again; with a repeat track set,
// a disc that is stopped or has left that track is sent back to the track's
// start. A failed track query means there is no drive, no disc or no audio:
// monitoring ends for the rest of the show and the show stays silent.
// Positions are never taken apart: the start of a track, as the device reports
// it, goes back into the play command unchanged.
//
// The sound-file player plays an MP3 once per "play" under the alias
// "MP3Play" and restarts it from its start on the 1000 ms tick after it
// ended; a WAV is looped by the simple sound player until the show ends.
#pragma once

#include <array>
#include <string>

#include "music/mci_channel.h"
#include "music/multimedia.h"
#include "music/show_music.h"
#include "settings/settings.h"

namespace music {

class MusicPlayers final : public ShowMusic {
 public:
  MusicPlayers(const settings::Settings& settings, Multimedia& multimedia);

  void CdOpen() override;
  void CdMonitor() override;
  bool CdMonitorActive() const override { return cdMonitorActive_; }
  void CdPreviousTrack() override;
  void CdNextTrack() override;
  void CdClose() override;

  void Mp3Start() override;
  bool Mp3IsPlaying();
  void Mp3Monitor() override;
  void Mp3Close() override;
  void WavStart() override;
  void WavStop() override;


 private:
  void Send(const std::string& command);  // no reply wanted, result ignored
  void CdStepTrack(int step);

  const settings::Settings& settings_;
  Multimedia& multimedia_;
  MciChannel channel_;
  bool cdMonitorActive_ = false;
  std::array<char, 256> cdModeBuffer_{};
  std::array<char, 30> mp3ModeBuffer_{};
};

// The number a text begins with (blanks before it skipped, a sign and a
// fraction allowed), 0 when it begins with none, as when a failure text
// stands in for a track number.
double LeadingNumber(const std::string& text);

}  // namespace music
