/*
 * Carries out command lines: Send parses a line, Run picks the handler for its verb, and the
 * handler finds the named device and passes the call on. Open is the one handler that consults the
 * drivers; it stores the new device in a map under a name, and the other handlers look devices up
 * there. The map owns the devices, so removing an entry destroys the device.
 */
#include "music/mci_interpreter.h"

#include <cctype>
#include <utility>

namespace music {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

using Handler = uint32_t (MciInterpreter::*)(const MciCommand&, std::string&);

}  // namespace

MciInterpreter::MciInterpreter(std::vector<MciDriver> drivers) : drivers_(std::move(drivers)) {}

// Members are destroyed in reverse order of declaration, so the open devices go before the drivers
// that made them.
MciInterpreter::~MciInterpreter() = default;

// A line that fails to parse returns here, before any device is touched.
uint32_t MciInterpreter::Send(std::string_view line, std::string& reply) {
  const MciParse parse = ParseMciCommand(line);
  if (parse.error != kMciOk) return parse.error;
  return Run(parse.command, reply);
}

uint32_t MciInterpreter::Run(const MciCommand& command, std::string& reply) {
  struct Entry {
    MciVerb verb;
    Handler handler;
  };
  static constexpr Entry kHandlers[] = {
      {MciVerb::kOpen, &MciInterpreter::Open},     {MciVerb::kClose, &MciInterpreter::Close},
      {MciVerb::kPlay, &MciInterpreter::Play},     {MciVerb::kStop, &MciInterpreter::Stop},
      {MciVerb::kPause, &MciInterpreter::Pause},   {MciVerb::kResume, &MciInterpreter::Resume},
      {MciVerb::kStatus, &MciInterpreter::Status}, {MciVerb::kSet, &MciInterpreter::Set},
  };
  for (const Entry& entry : kHandlers) {
    if (entry.verb == command.verb) {
      // Handlers write into a local string, so even a device that fills its reply and then fails
      // leaves the caller's text alone. On success the reply is replaced in full: "play" turns an
      // old reply into an empty one.
      std::string answer;
      const uint32_t result = (this->*entry.handler)(command, answer);
      if (result == kMciOk) reply = std::move(answer);
      return result;
    }
  }
  return kMciUnrecognizedCommand;
}

// The pointer refers into drivers_, which does not change after construction. `type` must already
// be in lower case.
const MciDriver* MciInterpreter::Driver(const std::string& type) const {
  for (const MciDriver& driver : drivers_) {
    if (driver.type == type) return &driver;
  }
  return nullptr;
}

MciDevice* MciInterpreter::Find(const MciCommand& command) const {
  // Aliases and device types are kept lower-cased and the parser lower-cases
  // every unquoted name; a quoted one is a file name, which must match as
  // written.
  const auto found = devices_.find(command.target);
  // The map keeps ownership; the pointer is good until the device is closed.
  return found == devices_.end() ? nullptr : found->second.get();
}

// Settles driver, file and name first, then checks the name, and only then calls the driver, so a
// refused command opens nothing.
uint32_t MciInterpreter::Open(const MciCommand& command, std::string&) {
  const MciDriver* driver = nullptr;
  std::string file;
  std::string name;
  if (!command.type.empty()) {
    driver = Driver(command.type);
    if (driver == nullptr) return kMciInvalidDeviceName;
    if (driver->needsFile) {
      file = command.target;
      // For "open" the parser leaves the target as written, but later commands bring unquoted
      // names in lower case. The key is lowered to match them, while `file` keeps its case for the
      // driver.
      name = command.targetQuoted ? command.target : Lower(command.target);
    } else {
      if (command.targetQuoted || Lower(command.target) != driver->type) return kMciUnrecognizedKeyword;
      name = driver->type;
    }
  } else {
    // Without a type the word after "open" must be a device type itself.
    if (command.targetQuoted) return kMciInvalidDeviceName;
    driver = Driver(Lower(command.target));
    if (driver == nullptr) return kMciInvalidDeviceName;
    if (driver->needsFile) return kMciFilenameRequired;
    name = driver->type;
  }
  // The alias replaces the name rather than adding a second one. After "open cdaudio type cdaudio
  // alias cd2" the name "cdaudio" is still free, and a further "open cdaudio" is accepted.
  if (!command.alias.empty()) name = command.alias;
  if (devices_.count(name) != 0) return command.alias.empty() ? kMciDeviceOpen : kMciDuplicateAlias;

  std::unique_ptr<MciDevice> device;
  const uint32_t result = driver->open(file, device);
  if (result != kMciOk) return result;
  // Guards the map against a driver that reports success without setting a device; Find could not
  // tell such an entry from a missing one.
  if (device == nullptr) return kMciHardware;
  devices_.emplace(std::move(name), std::move(device));
  return kMciOk;
}

uint32_t MciInterpreter::Close(const MciCommand& command, std::string&) {
  // Only the unquoted word means all devices; a quoted "all" is looked up as a name like any
  // other.
  if (!command.targetQuoted && command.target == "all") {
    devices_.clear();
    return kMciOk;
  }
  if (Find(command) == nullptr) return kMciInvalidDeviceName;
  devices_.erase(command.target);
  return kMciOk;
}

uint32_t MciInterpreter::Play(const MciCommand& command, std::string&) {
  MciDevice* device = Find(command);
  return device == nullptr ? kMciInvalidDeviceName : device->Play(command.from, command.to);
}

uint32_t MciInterpreter::Stop(const MciCommand& command, std::string&) {
  MciDevice* device = Find(command);
  return device == nullptr ? kMciInvalidDeviceName : device->Stop();
}

uint32_t MciInterpreter::Pause(const MciCommand& command, std::string&) {
  MciDevice* device = Find(command);
  return device == nullptr ? kMciInvalidDeviceName : device->Pause();
}

uint32_t MciInterpreter::Resume(const MciCommand& command, std::string&) {
  MciDevice* device = Find(command);
  return device == nullptr ? kMciInvalidDeviceName : device->Resume();
}

uint32_t MciInterpreter::Status(const MciCommand& command, std::string& reply) {
  MciDevice* device = Find(command);
  if (device == nullptr) return kMciInvalidDeviceName;
  // Run can be called with a command that was not parsed from a line, so `item` may be empty; it
  // then asks for the mode.
  return device->Status(command.item.value_or(MciStatusItem::kMode), command.track, reply);
}

uint32_t MciInterpreter::Set(const MciCommand& command, std::string&) {
  MciDevice* device = Find(command);
  if (device == nullptr) return kMciInvalidDeviceName;
  return device->SetTimeFormat(command.timeFormat.value_or(MciTimeFormat::kMilliseconds));
}

}  // namespace music
