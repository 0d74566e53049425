// Positions on an audio disc in the three time formats of the CD device.
//
// A disc is a row of sectors of 1/75 s; a track starts at a sector. TMSF
// names a position as track:minutes:seconds:frames from that track's start,
// MSF as minutes:seconds:frames from the disc's start including the two-second
// lead-in, milliseconds from the start of the first sector. Shorter forms
// ("3", "3:01") leave the later fields at 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "music/mci_command.h"

namespace music {

inline constexpr int kSectorsPerSecond = 75;
inline constexpr int kLeadInSectors = 150;

struct DiscLayout {
  int firstTrack = 1;
  std::vector<int> trackStart;  // sector of each track from the first, in order
  std::vector<bool> trackAudio;
  int leadOut = 0;              // the sector after the last track

  int LastTrack() const { return firstTrack + static_cast<int>(trackStart.size()) - 1; }
  bool HasTrack(int track) const { return track >= firstTrack && track <= LastTrack(); }
  int Start(int track) const { return trackStart[track - firstTrack]; }
  int End(int track) const { return track == LastTrack() ? leadOut : Start(track + 1); }
  bool Audio(int track) const { return trackAudio[track - firstTrack]; }
  // The track that holds `sector`; the last one at or after the lead-out.
  int TrackAt(int sector) const;
};

// The sector `text` names, or none when it is not written in `format` or
// lies outside the disc. The lead-out itself is accepted as an end.
std::optional<int> ReadPosition(const std::string& text, MciTimeFormat format, const DiscLayout& disc);

std::string WritePosition(int sector, MciTimeFormat format, const DiscLayout& disc);
// A duration of `sectors`: "mm:ss:ff" in both frame formats.
std::string WriteLength(int sectors, MciTimeFormat format);

}  // namespace music
