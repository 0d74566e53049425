// Placeholder until the players land: a show without sound.
#include "music/show_music.h"

namespace music {
namespace {
// Calls are accepted and dropped. The monitor reads as inactive from the start, the same answer
// the real players give once a disc query has failed, so a caller needs no special case.
class Silent final : public ShowMusic {
 public:
  void CdOpen() override {}
  void CdMonitor() override {}
  bool CdMonitorActive() const override { return false; }
  void CdPreviousTrack() override {}
  void CdNextTrack() override {}
  void CdClose() override {}
  void Mp3Start() override {}
  void Mp3Monitor() override {}
  void Mp3Close() override {}
  void WavStart() override {}
  void WavStop() override {}
};
}  // namespace

std::unique_ptr<ShowMusic> CreateShowMusic(const settings::Settings&) { return std::make_unique<Silent>(); }

}  // namespace music
