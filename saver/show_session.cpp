#include "saver/show_session.h"

#include <cctype>
#include <utility>


namespace saver {

std::string UpperEnding(const std::string& text) {
  std::string ending = text.size() > 3 ? text.substr(text.size() - 3) : text;
  for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ending;
}

MusicChoice ChooseMusic(int16_t bgmKind, const std::string& bgmFile) {
  if (bgmKind == 1) return MusicChoice::kCd;
  if (bgmKind != 2) return MusicChoice::kNone;
  const std::string ending = UpperEnding(bgmFile);
  if (ending == "WAV") return MusicChoice::kWav;
  if (ending == "MP3") return MusicChoice::kMp3;
  return MusicChoice::kNone;
}

void ShowTimer::Enable(int64_t nowMs) {
  enabled_ = true;
  nextMs_ = nowMs + intervalMs_;
}

bool ShowTimer::Due(int64_t nowMs) {
  if (!enabled_ || nowMs < nextMs_) return false;
  nextMs_ += intervalMs_;
  if (nextMs_ <= nowMs) nextMs_ = nowMs + intervalMs_;
  return true;
}

std::optional<int64_t> ShowTimer::UntilNext(int64_t nowMs) const {
  if (!enabled_) return std::nullopt;
  return nextMs_ > nowMs ? nextMs_ - nowMs : 0;
}

ShowSession::ShowSession(ShowMode mode, const settings::Settings& settings, SessionServices services)
    : mode_(mode), settings_(settings), services_(std::move(services)) {}

void ShowSession::StartMusic(int64_t nowMs) {
  // A player that fails to start leaves the show silent; its timer runs all
  // the same, and the monitor finds nothing to do.
  switch (ChooseMusic(settings_.BgmKind, settings_.BgmFile)) {
    case MusicChoice::kCd:
      services_.music.CdOpen();
      cdWatch_.Enable(nowMs);
      break;
    case MusicChoice::kWav:
      services_.music.WavStart();
      break;
    case MusicChoice::kMp3:
      services_.music.Mp3Start();
      mp3Watch_.Enable(nowMs);
      break;
    case MusicChoice::kNone:
      break;
  }
}

void ShowSession::RunTimers(int64_t nowMs) {
  if (ended_) return;
  if (mp3Watch_.Due(nowMs)) services_.music.Mp3Monitor();
  if (cdWatch_.Due(nowMs)) {
    services_.music.CdMonitor();
    // Once the monitor gives up, the ticks stop and the end of the show
    // leaves the CD device alone.
    if (!services_.music.CdMonitorActive()) cdWatch_.Disable();
  }
}

std::optional<int64_t> ShowSession::UntilNextTimer(int64_t nowMs) const {
  const auto a = mp3Watch_.UntilNext(nowMs);
  const auto b = cdWatch_.UntilNext(nowMs);
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

void ShowSession::KeyDown(int keyCode) {
  if (ended_) return;
  if (settings_.BgmKind == 1 && keyCode == kKeyLeft) {
    services_.music.CdPreviousTrack();
  } else if (settings_.BgmKind == 1 && keyCode == kKeyRight) {
    services_.music.CdNextTrack();
  } else {
    EndShow();
  }
}

void ShowSession::MouseDown() {
  if (ended_) return;
  EndShow();
}

void ShowSession::MouseMove() {
  // A show started without a command line ends on keys and clicks only.
  if (ended_ || mode_ == ShowMode::kPlain) return;
  const auto position = services_.cursorPosition ? services_.cursorPosition() : std::nullopt;
  mouseX_ = position ? static_cast<float>(position->x) : 0.0f;
  mouseY_ = position ? static_cast<float>(position->y) : 0.0f;
  // The window system reports a movement as soon as the window lies under
  // the pointer: the first one only sets the reference point.
  if (!haveFirstMouse_) {
    firstMouseX_ = mouseX_;
    firstMouseY_ = mouseY_;
    haveFirstMouse_ = true;
    return;
  }
  if (mouseX_ != firstMouseX_ && mouseY_ != firstMouseY_) {
    if (!EndShow()) haveFirstMouse_ = false;
  }
}

bool ShowSession::PasswordAllowsEnd() {
  if (mode_ != ShowMode::kScreenSaver) return true;
  if (toolkit::IsWindowsNT(services_.system)) return true;
  services_.pointer.ShowCursor(true);  // the password dialog needs it
  const auto answer = services_.system.VerifyPassword(services_.saverWindow);
  // Without a password service there is no password to keep the user out.
  if (!answer || *answer != 0) return true;
  services_.pointer.ShowCursor(false);
  return false;
}

bool ShowSession::EndShow() {
  if (ended_) return true;
  if (!PasswordAllowsEnd()) return false;
  FinishShow();
  return true;
}

void ShowSession::Terminate() {
  if (ended_) return;
  FinishShow();
}

void ShowSession::FinishShow() {
  stopRequested_ = true;
  if (cdWatch_.Enabled()) {
    cdWatch_.Disable();
    services_.music.CdClose();
  }
  if (settings_.BgmKind == 2) {
    const std::string ending = UpperEnding(settings_.BgmFile);
    if (ending == "WAV") services_.music.WavStop();
    if (ending == "MP3") services_.music.Mp3Close();
  }
  mp3Watch_.Disable();
  if (mode_ == ShowMode::kScreenSaver) {
    toolkit::SetSaverRunning(services_.system, true);
    services_.pointer.ShowCursor(true);
  }
  if (services_.freeMirror) services_.freeMirror();
  services_.system.SetScreenSaveActive(1);
  ended_ = true;
}

}  // namespace saver
