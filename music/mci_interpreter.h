// Our stand-in for the system's MCI command-string service: parses each line
// (mci_command.h) and runs it on the open device it names.
//
// Devices are opened by "open", kept under their alias (or their own name)
// until "close", and found by that name in every other command. Nothing here
// blocks; the devices play in the background.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "music/mci_command.h"
#include "music/mci_device.h"

namespace music {

class MciInterpreter {
 public:
  explicit MciInterpreter(std::vector<MciDriver> drivers);
  ~MciInterpreter();

  // Parses and runs one line. 0 and the reply (often empty) on success, else
  // an MciError with `reply` untouched.
  uint32_t Send(std::string_view line, std::string& reply);
  uint32_t Run(const MciCommand& command, std::string& reply);

  bool IsOpen(const std::string& name) const { return devices_.count(name) != 0; }

 private:
  uint32_t Open(const MciCommand& command, std::string& reply);
  uint32_t Close(const MciCommand& command, std::string& reply);
  uint32_t Play(const MciCommand& command, std::string& reply);
  uint32_t Stop(const MciCommand& command, std::string& reply);
  uint32_t Pause(const MciCommand& command, std::string& reply);
  uint32_t Resume(const MciCommand& command, std::string& reply);
  uint32_t Status(const MciCommand& command, std::string& reply);
  uint32_t Set(const MciCommand& command, std::string& reply);

  MciDevice* Find(const MciCommand& command) const;
  const MciDriver* Driver(const std::string& type) const;

  std::vector<MciDriver> drivers_;
  std::map<std::string, std::unique_ptr<MciDevice>> devices_;  // by alias
};

}  // namespace music
