// The devices that MCI commands run on, in the shape of output drivers: each
// kind of device is a driver with a type name and an open call; an open device
// answers the required calls and may refuse the optional ones. Behind every
// real driver stands the silent device (silent_device.h), which takes its
// place when nothing can be heard, so such a machine still answers every
// command.
//
// All calls come from the user-interface thread and return at once; a device
// that plays does so in the background.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "music/mci_command.h"
#include "music/mci_errors.h"

namespace music {

class MciDevice {
 public:
  virtual ~MciDevice() = default;  // stops the device and frees what it holds

  // Required. `from` and `to` are positions as written in the command, in the
  // device's current time format.
  virtual uint32_t Play(const std::optional<std::string>& from, const std::optional<std::string>& to) = 0;
  virtual uint32_t Stop() = 0;
  // On success `reply` holds the answer (a mode word, a number, a position).
  virtual uint32_t Status(MciStatusItem item, std::optional<int> track, std::string& reply) = 0;

  // Optional.
  virtual uint32_t Pause() { return kMciUnsupportedFunction; }
  virtual uint32_t Resume() { return kMciUnsupportedFunction; }
  virtual uint32_t SetTimeFormat(MciTimeFormat) { return kMciUnsupportedFunction; }
};

struct MciDriver {
  std::string type;  // lower case, as named after "open" or "type"
  bool needsFile;    // opened as `open "file" type T` rather than `open T`
  // Opens one device; an MciError when it cannot, else 0 and `device` set.
  std::function<uint32_t(const std::string& file, std::unique_ptr<MciDevice>& device)> open;
};

}  // namespace music
