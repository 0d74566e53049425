/*
 * Carries out MCI requests for one music file by calling a borrowed AudioOutput, which must
 * outlive the device because the destructor still uses it. Open builds a device only once the file
 * has loaded, and the device then owns the Mix_Music until it is destroyed. No play state is kept
 * here: Play and Status ask the output for the mode each time. Play checks its arguments first, so
 * a refused request leaves the sound as it was.
 */
#include "music/mpeg_video_device_linux.h"

#include <SDL_mixer.h>

#include <cctype>
#include <cmath>

#include "toolkit/files.h"

namespace music {
namespace {

// Milliseconds as plain decimal digits; none for anything else.
std::optional<long long> Milliseconds(const std::string& text) {
  // Twelve digits at most keep the sum below far from overflowing.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

uint32_t MpegVideoDevice::Open(AudioOutput& output, const std::string& file,
                               std::unique_ptr<MciDevice>& device) {
  // Checked before loading, so that an unreadable path and an undecodable file give different
  // codes.
  if (!toolkit::RealFileSystem().CanOpenForReading(file)) return kMciFileNotFound;
  Mix_Music* music = OpenMusicFile(file, false);
  if (music == nullptr) return kMciInvalidFile;
  device.reset(new MpegVideoDevice(output, music));
  return kMciOk;
}

MpegVideoDevice::~MpegVideoDevice() {
  // Halt first: the output may still be playing the music that is freed next.
  output_.HaltMusic(this);
  Mix_FreeMusic(music_);
}

uint32_t MpegVideoDevice::Play(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  if (to) return kMciUnsupportedFunction;
  std::optional<long long> start;
  if (from) {
    start = Milliseconds(*from);
    if (!start) return kMciBadPosition;
    const double length = Mix_MusicDuration(music_);
    // An unknown length is not positive and skips this check. For a 2 s file, 2000 passes and 2001
    // is out of range.
    if (length > 0 && *start > std::llround(length * 1000)) return kMciOutOfRange;
  }
  const std::string mode = output_.MusicMode(this);
  if (!start && mode == "playing") return kMciOk;  // plays on
  if (!start && mode == "paused") {
    output_.PauseMusic(this, false);
    return kMciOk;
  }
  // Reached when stopped, or from any mode with a start given: 1500 becomes 1.5 seconds.
  output_.PlayMusic(this, music_, start ? static_cast<double>(*start) / 1000.0 : 0.0, /*loop=*/true);
  return kMciOk;
}

uint32_t MpegVideoDevice::Stop() {
  output_.HaltMusic(this);
  return kMciOk;
}

uint32_t MpegVideoDevice::Pause() {
  output_.PauseMusic(this, true);
  return kMciOk;
}

uint32_t MpegVideoDevice::Resume() {
  output_.PauseMusic(this, false);
  return kMciOk;
}

uint32_t MpegVideoDevice::Status(MciStatusItem item, std::optional<int> track, std::string& reply) {
  if (track) return kMciUnsupportedFunction;
  switch (item) {
    case MciStatusItem::kMode:
      reply = output_.MusicMode(this);
      return kMciOk;
    case MciStatusItem::kReady:
    case MciStatusItem::kMediaPresent:
      reply = "true";
      return kMciOk;
    case MciStatusItem::kTimeFormat:
      reply = "milliseconds";
      return kMciOk;
    case MciStatusItem::kLength: {
      const double length = Mix_MusicDuration(music_);
      if (length < 0) return kMciUnsupportedFunction;
      reply = std::to_string(std::llround(length * 1000));
      return kMciOk;
    }
    case MciStatusItem::kPosition: {
      // SDL_mixer gives -1 when it cannot tell the position; the clamp below turns that into 0.
      const double position = output_.MusicMode(this) == std::string("stopped") ? 0.0 : Mix_GetMusicPosition(music_);
      reply = std::to_string(std::llround(std::max(position, 0.0) * 1000));
      return kMciOk;
    }
    default:
      return kMciUnsupportedFunction;
  }
}

uint32_t MpegVideoDevice::SetTimeFormat(MciTimeFormat format) {
  return format == MciTimeFormat::kMilliseconds ? kMciOk : kMciBadTimeFormat;
}

}  // namespace music
