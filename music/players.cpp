#include "music/players.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace music {
namespace {

constexpr char kCd[] = "cdaudio";

bool ContainsErr(const std::string& text) {
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) == 'E' &&
        std::toupper(static_cast<unsigned char>(text[i + 1])) == 'R' &&
        std::toupper(static_cast<unsigned char>(text[i + 2])) == 'R')
      return true;
  }
  return false;
}

// A 16-bit integer from a number, rounded half to even; none when it does not
// fit, the way the track arithmetic fails on a number out of range.
std::optional<int16_t> ToInt16(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
  return static_cast<int16_t>(rounded);
}

// The whole reply read as a number; none when it is not one.
std::optional<double> WholeNumber(const std::string& text) {
  if (!settings::IsNumber(text)) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

std::string FirstSeven(const char* buffer, size_t length) { return BufferText(buffer, length).substr(0, 7); }

}  // namespace

double LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  }
  if (i == digits || (i == digits + 1 && text[digits] == '.')) return 0.0;
  return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

MusicPlayers::MusicPlayers(const settings::Settings& settings, Multimedia& multimedia)
    : settings_(settings), multimedia_(multimedia), channel_(multimedia) {}

void MusicPlayers::Send(const std::string& command) { multimedia_.SendString(command, nullptr, 0); }

void MusicPlayers::CdOpen() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf");
}

void MusicPlayers::CdClose() {
  Send("stop cdaudio");
  Send("close cdaudio");
}

void MusicPlayers::CdMonitor() {
  cdMonitorActive_ = true;
  const std::string current = channel_.MciQuery("status cdaudio current track");
  if (ContainsErr(current)) {
    cdMonitorActive_ = false;
    return;
  }
  const std::string count = channel_.MciQuery("status cdaudio number of tracks");
  if (ContainsErr(count)) {
    cdMonitorActive_ = false;
    return;
  }
  multimedia_.SendString("status cdaudio mode", cdModeBuffer_.data(), 255);
  const bool stopped = FirstSeven(cdModeBuffer_.data(), cdModeBuffer_.size()) == "stopped";

  if (settings_.BgmRepeat == 0) {
    if (stopped) channel_.MciPlay(kCd, "", "");
    return;
  }
  const std::optional<double> track = WholeNumber(current);
  if (!track) {
    // A track reply that is no number: the monitor cannot tell where the
    // disc is, so it gives up as on any other failure.
    cdMonitorActive_ = false;
    return;
  }
  if (*track != settings_.BgmRepeat || stopped) {
    const std::string position =
        channel_.MciQuery("status cdaudio position track " + std::to_string(settings_.BgmRepeat));
    channel_.MciPlay(kCd, position, "");
  }
}

void MusicPlayers::CdStepTrack(int step) {
  // Each step runs even when the one before failed, as with a failure text
  // in place of the track number, which counts as track 0.
  int16_t track = 0;
  if (const auto number = ToInt16(LeadingNumber(channel_.MciQuery("status cdaudio current track")))) {
    track = *number;
  }
  int16_t target = 0;
  if (const auto next = ToInt16(static_cast<double>(track) + step)) target = *next;
  const std::string position = channel_.MciQuery("status cdaudio position track " + std::to_string(target));
  channel_.MciPlay(kCd, position, "");
}

void MusicPlayers::CdPreviousTrack() { CdStepTrack(-1); }
void MusicPlayers::CdNextTrack() { CdStepTrack(+1); }

void MusicPlayers::Mp3Start() {
  const std::string& file = settings_.BgmFile;
  // The path goes into the command in double quotes, so blanks and words such
  // as "type" or "alias" in it stay part of the name. A double quote of its
  // own would end the quoted name early; such a path is not sent at all.
  if (file.find('"') != std::string::npos) return;
  const std::string open = "open \"" + file + "\" type MPEGVideo Alias MP3Play";
  if (multimedia_.SendString(open, nullptr, 0) == 0) Send("play MP3Play");
}

bool MusicPlayers::Mp3IsPlaying() {
  // A failed query leaves the buffer as it was; its old contents decide.
  multimedia_.SendString("status MP3Play mode", mp3ModeBuffer_.data(), mp3ModeBuffer_.size());
  return FirstSeven(mp3ModeBuffer_.data(), mp3ModeBuffer_.size()) == "playing";
}

void MusicPlayers::Mp3Monitor() {
  if (Mp3IsPlaying()) return;
  Send("stop MP3Play");
  Send("play MP3Play from 0");
}

void MusicPlayers::Mp3Close() {
  Send("stop MP3Play");
  Send("close MP3Play");
}

void MusicPlayers::WavStart() {
  if (multimedia_.WaveOutDeviceCount() > 0) multimedia_.PlaySound(&settings_.BgmFile, kSoundAsync | kSoundLoop);
}

void MusicPlayers::WavStop() { multimedia_.PlaySound(nullptr, 0); }

}  // namespace music
