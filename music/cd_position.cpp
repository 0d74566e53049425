/*
 * Turns position text into sectors of the disc and back, for the three time formats. ReadPosition
 * checks the text field by field, adds the offset to a base sector and then tests the result
 * against the disc layout. WritePosition goes the other way, finding the track through TrackAt
 * when the format is TMSF.
 */
#include "music/cd_position.h"

#include <cctype>
#include <cstdio>

namespace music {
namespace {

// Up to `most` colon-separated decimal fields of at most three digits.
std::optional<std::vector<int>> Fields(const std::string& text, size_t most) {
  std::vector<int> fields;
  size_t i = 0;
  while (true) {
    size_t digits = 0;
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Three digits keep a value at 999 or less, so the sector arithmetic in ReadPosition cannot
      // overflow.
      if (++digits > 3) return std::nullopt;
      value = value * 10 + (text[i++] - '0');
    }
    // This also catches a trailing colon: "1:" comes round once more with no text left and is
    // refused.
    if (digits == 0) return std::nullopt;
    fields.push_back(value);
    if (fields.size() > most) return std::nullopt;
    if (i == text.size()) return fields;
    if (text[i++] != ':') return std::nullopt;
  }
}

std::string Msf(int sectors) {
  const int frames = sectors % kSectorsPerSecond;
  const int seconds = sectors / kSectorsPerSecond;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 60, seconds % 60, frames);
  return text;
}

}  // namespace

int DiscLayout::TrackAt(int sector) const {
  int track = firstTrack;
  for (int t = firstTrack; t <= LastTrack(); ++t) {
    if (Start(t) <= sector) track = t;
  }
  return track;
}

std::optional<int> ReadPosition(const std::string& text, MciTimeFormat format, const DiscLayout& disc) {
  std::optional<int> sector;
  if (format == MciTimeFormat::kMilliseconds) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    long long ms = 0;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      ms = ms * 10 + (c - '0');
    }
    // Nine digits at most keep the result within an int. The division rounds down: 1999 ms gives
    // 149.
    sector = static_cast<int>(ms * kSectorsPerSecond / 1000);
  } else {
    const auto fields = Fields(text, format == MciTimeFormat::kTmsf ? 4 : 3);
    if (!fields) return std::nullopt;
    std::vector<int> f = *fields;
    size_t at = 0;
    int base = 0;
    if (format == MciTimeFormat::kTmsf) {
      if (!disc.HasTrack(f[0])) return std::nullopt;
      base = disc.Start(f[0]);
      at = 1;
    } else {
      // MSF counts the lead-in, so 00:02:00 is 150 - 150 = sector 0.
      base = -kLeadInSectors;
    }
    // Short forms are filled up with zeros: TMSF "2" becomes 2, 0, 0, 0.
    f.resize(at + 3, 0);
    const int minutes = f[at], seconds = f[at + 1], frames = f[at + 2];
    if (seconds >= 60 || frames >= kSectorsPerSecond) return std::nullopt;
    sector = base + (minutes * 60 + seconds) * kSectorsPerSecond + frames;
  }
  // A TMSF offset may run past its own track, because this tests the whole disc and not the
  // track's end.
  if (disc.trackStart.empty() || *sector < disc.trackStart.front() || *sector > disc.leadOut) return std::nullopt;
  return sector;
}

std::string WritePosition(int sector, MciTimeFormat format, const DiscLayout& disc) {
  switch (format) {
    case MciTimeFormat::kMilliseconds:
      return std::to_string(static_cast<long long>(sector) * 1000 / kSectorsPerSecond);
    case MciTimeFormat::kMsf:
      return Msf(sector + kLeadInSectors);
    case MciTimeFormat::kTmsf: {
      const int track = disc.TrackAt(sector);
      char text[8];
      std::snprintf(text, sizeof text, "%02d:", track);
      return text + Msf(sector - disc.Start(track));
    }
  }
  return "";
}

std::string WriteLength(int sectors, MciTimeFormat format) {
  if (format == MciTimeFormat::kMilliseconds) {
    return std::to_string(static_cast<long long>(sectors) * 1000 / kSectorsPerSecond);
  }
  return Msf(sectors);
}

}  // namespace music
