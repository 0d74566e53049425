// The device that stands in for any other when nothing can be heard at all:
// it takes every command and plays nothing. Its mode is always "stopped" and
// it knows no tracks, so a CD monitor gives up on its first tick and a sound
// file monitor keeps restarting nothing.
#pragma once

#include "music/mci_device.h"

namespace music {

class SilentDevice final : public MciDevice {
 public:
  uint32_t Play(const std::optional<std::string>&, const std::optional<std::string>&) override { return kMciOk; }
  uint32_t Stop() override { return kMciOk; }
  uint32_t Pause() override { return kMciOk; }
  uint32_t Resume() override { return kMciOk; }
  uint32_t SetTimeFormat(MciTimeFormat) override { return kMciOk; }
  uint32_t Status(MciStatusItem item, std::optional<int>, std::string& reply) override {
    switch (item) {
      case MciStatusItem::kMode:
        reply = "stopped";
        return kMciOk;
      case MciStatusItem::kReady:
      case MciStatusItem::kMediaPresent:
        reply = "false";
        return kMciOk;
      default:
        return kMciDeviceNotReady;
    }
  }
};

}  // namespace music
