// The show's loop, written once for every window system: the picture turn
// (skips, the decode ahead, the wait for a late picture), the animate and
// idle states, resizes and exposures, the frame reports, the nothing-to-show
// note, and the input rules through ShowSession. It drives a ShowDisplay
// (saver/show_display.h), which only makes windows, reports their events,
// waits and presents.
//
// Frames start on the pacer's beat: move the show by the time that passed,
// load the next picture when this one has gone, draw, hand the events their
// turn and wait for the next beat. While nothing moves (no picture, or the
// next one still decoding) the screen is black and the loop sleeps in short
// bounded waits, so that input, the music's timers and SIGTERM are still
// answered at once. No decode is ever waited for.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "pictures/picture_list.h"
#include "saver/picture_prefetcher.h"
#include "saver/saver.h"
#include "saver/show_display.h"

namespace saver {

// What a test may put in place of the real clock and decoder.
struct ShowLoopOptions {
  // The show's clock (a steady one by default): every beat, step and timer
  // is read from it.
  std::function<std::chrono::nanoseconds()> clock = nullptr;
  // Decodes the show's pictures (the picture library by default).
  PicturePrefetcher::Loader loader = nullptr;
  // The show's decoder, when the caller keeps one of its own (then `loader`
  // is not used): a test waits on it for the worker's answers.
  PicturePrefetcher* prefetcher = nullptr;
  // Lists the pictures again for the next round when the folders below the
  // picture folder are shown too (the settings' folder and kinds on the real
  // file system by default). It runs on a thread of its own and ends early
  // once `stop` is set; false when the folder could not be read, which
  // keeps the list as it was.
  std::function<bool(pictures::PictureList& list, const std::atomic<bool>& stop)> relist = nullptr;
  // Told on the walk's thread once a walk's list is there to be taken (a
  // test's clock waits for it).
  std::function<void()> walked = nullptr;
};

// Runs the show on `display` until it ends; returns the process's exit
// status: 1 at once, with a message, when no window could be made.
int RunShowOn(ShowContext& context, ShowDisplay& display, const ShowLoopOptions& options = {});

// The window system the show runs on here (saver/show_display_choice_*.cpp,
// or the Windows display's own file).
std::unique_ptr<ShowDisplay> CreatePlatformShowDisplay(ShowContext& context);

}  // namespace saver
