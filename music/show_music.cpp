/*
 * Joins the players to the platform's multimedia services behind the ShowMusic interface. One
 * object creates the services, hands them to MusicPlayers and passes each call straight through.
 */
#include "music/show_music.h"

#include "music/multimedia.h"
#include "music/players.h"

namespace music {
namespace {

// The players together with the services they play on, which live as long.
class PlatformShowMusic final : public ShowMusic {
 public:
  explicit PlatformShowMusic(const settings::Settings& settings)
      : multimedia_(CreatePlatformMultimedia()), players_(settings, *multimedia_) {}

  void CdOpen() override { players_.CdOpen(); }
  void CdMonitor() override { players_.CdMonitor(); }
  bool CdMonitorActive() const override { return players_.CdMonitorActive(); }
  void CdPreviousTrack() override { players_.CdPreviousTrack(); }
  void CdNextTrack() override { players_.CdNextTrack(); }
  void CdClose() override { players_.CdClose(); }
  void Mp3Start() override { players_.Mp3Start(); }
  void Mp3Monitor() override { players_.Mp3Monitor(); }
  void Mp3Close() override { players_.Mp3Close(); }
  void WavStart() override { players_.WavStart(); }
  void WavStop() override { players_.WavStop(); }

 private:
  // Must stay declared before players_, which holds a reference to it: members are built in this
  // order and destroyed in reverse.
  std::unique_ptr<Multimedia> multimedia_;
  MusicPlayers players_;
};

}  // namespace

// The settings are kept by reference, so they must outlive the returned object.
std::unique_ptr<ShowMusic> CreateShowMusic(const settings::Settings& settings) {
  return std::make_unique<PlatformShowMusic>(settings);
}

}  // namespace music
