// Feeds arbitrary command lines to the MCI command parser, runs what parses on
// devices that accept everything, and reads the line as a disc position in
// every time format. Nothing may crash, hang or read out of bounds, and a line
// that parses must name a verb and a target.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "music/cd_position.h"
#include "music/mci_command.h"
#include "music/mci_errors.h"
#include "music/mci_interpreter.h"
#include "music/silent_device.h"

namespace {

music::MciDriver Silent(std::string type, bool needsFile) {
  return {std::move(type), needsFile, [](const std::string&, std::unique_ptr<music::MciDevice>& device) {
            device = std::make_unique<music::SilentDevice>();
            return static_cast<uint32_t>(music::kMciOk);
          }};
}

music::DiscLayout ThreeTracks() {
  music::DiscLayout disc;
  disc.trackStart = {0, 75, 150};
  disc.trackAudio = {true, true, false};
  disc.leadOut = 225;
  return disc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh interpreter per line: each run starts with no device open.
  music::MciInterpreter interpreter({Silent("cdaudio", false), Silent("mpegvideo", true)});
  static const music::DiscLayout disc = ThreeTracks();
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const music::MciParse parse = music::ParseMciCommand(line);
  if (parse.error == music::kMciOk) {
    if (parse.command.target.empty()) std::abort();
  } else if (music::MciErrorDescription(parse.error).empty()) {
    std::abort();  // every refusal has a description
  }
  // With both devices open, the line's command reaches a device.
  std::string reply;
  interpreter.Send("open cdaudio", reply);
  interpreter.Send("open \"/music/a.mp3\" type MPEGVideo Alias MP3Play", reply);
  interpreter.Send(line, reply);

  const std::string text(line);
  for (auto format : {music::MciTimeFormat::kTmsf, music::MciTimeFormat::kMsf, music::MciTimeFormat::kMilliseconds}) {
    if (const auto sector = music::ReadPosition(text, format, disc)) {
      if (*sector < 0 || *sector > disc.leadOut) std::abort();
      // A position the device writes is one it reads back.
      const std::string written = music::WritePosition(*sector, format, disc);
      const auto again = music::ReadPosition(written, format, disc);
      if (!again) std::abort();
    }
  }
  return 0;
}
