// The show's life apart from its drawing: starting the music and ticking its
// timers, the input that ends the show (keys, buttons, counted pointer
// movements), the password step of the older system family, and the ordered
// ending. It sees no window: the window code feeds it events and the clock,
// and it calls the music, system and pointer services, so that every rule here
// is tested without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "music/show_music.h"
#include "saver/show_mode.h"
#include "settings/settings.h"
#include "toolkit/system_services.h"

namespace saver {

// What plays during the show, chosen from the settings.
enum class MusicChoice { kNone, kCd, kWav, kMp3 };

// BgmKind 1 is the CD; BgmKind 2 plays the file whose name ends (in any case)
// in WAV or MP3; anything else plays nothing.
MusicChoice ChooseMusic(int16_t bgmKind, const std::string& bgmFile);

// The last three characters of `text`, upper-cased (the whole text when
// shorter).
std::string UpperEnding(const std::string& text);

// Key codes the show tells apart.
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyRight = 39;

// A timer of the window, ticked from the frame loop's yield.
class ShowTimer {
 public:
  explicit ShowTimer(int64_t intervalMs) : intervalMs_(intervalMs) {}
  void Enable(int64_t nowMs);
  void Disable() { enabled_ = false; }
  bool Enabled() const { return enabled_; }
  // Ticks due at `nowMs`: at most one, however late the loop is, so that a
  // stalled loop does not flood the player with monitor calls.
  bool Due(int64_t nowMs);
  // Milliseconds from `nowMs` to the next tick, or nullopt when disabled.
  std::optional<int64_t> UntilNext(int64_t nowMs) const;

 private:
  int64_t intervalMs_;
  int64_t nextMs_ = 0;
  bool enabled_ = false;
};

struct PointerPosition {
  int x = 0;
  int y = 0;
};

struct SessionServices {
  music::ShowMusic& music;
  toolkit::SystemServices& system;
  toolkit::Pointer& pointer;
  // The pointer's place on the screen; nullopt when it cannot be read.
  std::function<std::optional<PointerPosition>()> cursorPosition;
  // Releases the mirror surface of the picture on screen.
  std::function<void()> freeMirror;
  // The saver window handed to the password dialog as its parent.
  uintptr_t saverWindow = 0;
};

class ShowSession {
 public:
  ShowSession(ShowMode mode, const settings::Settings& settings, SessionServices services);

  // Starts the music and enables its timer.
  void StartMusic(int64_t nowMs);
  // Runs the timer ticks due at `nowMs`.
  void RunTimers(int64_t nowMs);
  // Milliseconds until the next timer tick, nullopt when no timer runs.
  std::optional<int64_t> UntilNextTimer(int64_t nowMs) const;

  void KeyDown(int keyCode);
  void MouseDown();
  void MouseMove();

  // Asks whether the show may end and, if so, ends it. False when the
  // password was refused and the show goes on.
  bool EndShow();
  // Ends the show without asking: the host or the system wants us gone.
  void Terminate();

  bool StopRequested() const { return stopRequested_; }
  bool Ended() const { return ended_; }
  bool Mp3WatchEnabled() const { return mp3Watch_.Enabled(); }
  bool CdWatchEnabled() const { return cdWatch_.Enabled(); }

 private:
  bool PasswordAllowsEnd();
  void FinishShow();

  ShowMode mode_;
  const settings::Settings& settings_;
  SessionServices services_;
  ShowTimer mp3Watch_{1000};  // Timer1: the MP3 file's monitor, each second
  ShowTimer cdWatch_{200};    // Timer2: the CD's monitor, five times a second
  bool stopRequested_ = false;
  bool ended_ = false;
  float mouseX_ = 0;
  float mouseY_ = 0;
  float firstMouseX_ = 0;
  float firstMouseY_ = 0;
  bool haveFirstMouse_ = false;
};

}  // namespace saver
