// One MCI command line, parsed.
//
// A line reads "verb device keywords...": the verb first, then the device
// name, alias or (for open) the file, then the verb's keywords with their
// values. Words are separated by blanks; a word that starts with a double
// quote runs to the next double quote and is taken whole, blanks and keywords
// inside it included, so a file name can never turn into keywords. A double
// quote anywhere else is refused. Verbs, keywords, device names and aliases
// are matched without regard to letter case; quoted words keep theirs.
//
// ParseMciCommand only reads the text: which device answers, and whether a
// position is valid, is decided when the command runs (mci_interpreter.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace music {

enum class MciVerb { kOpen, kClose, kPlay, kStop, kPause, kResume, kStatus, kSet };

enum class MciStatusItem {
  kMode,
  kCurrentTrack,
  kNumberOfTracks,
  kPosition,  // with a track: that track's start
  kLength,    // with a track: that track's length
  kReady,
  kMediaPresent,
  kTimeFormat,
};

enum class MciTimeFormat { kMilliseconds, kMsf, kTmsf };

struct MciCommand {
  MciVerb verb = MciVerb::kStatus;
  std::string target;          // device name or alias, lower-cased; for open the file as written
  bool targetQuoted = false;   // the target was a quoted word (always a file)
  bool wait = false;           // accepted and ignored: commands never wait
  bool notify = false;         // accepted and ignored: no window is notified
  // open
  std::string type;            // device type after "type", lower-cased
  std::string alias;           // after "alias", lower-cased
  bool shareable = false;
  // play
  std::optional<std::string> from;  // as written; the device reads it in its time format
  std::optional<std::string> to;
  // status
  std::optional<MciStatusItem> item;
  std::optional<int> track;    // "track N" of position and length
  // set
  std::optional<MciTimeFormat> timeFormat;

  bool operator==(const MciCommand&) const = default;
};

struct MciParse {
  uint32_t error = 0;  // an MciError; 0 when `command` holds the line
  MciCommand command;
};

MciParse ParseMciCommand(std::string_view line);

// The name a time format has in commands and in "status ... time format".
std::string_view MciTimeFormatName(MciTimeFormat format);

}  // namespace music
