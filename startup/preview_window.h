// The window the preview mode draws its still into, one implementation per
// window system (preview_window_x11.cpp, preview_window_win32.cpp); the rules
// both follow are in RunPreview (preview_window.cpp).
#pragma once

#include <memory>

#include "startup/preview_picture.h"

namespace startup {

// The caption of the preview's window, in a host or of its own.
inline constexpr char kPreviewCaption[] = "Preview Window";
// The size of a window of its own when there is no picture to take it from.
inline constexpr int kPreviewWidth = 152;
inline constexpr int kPreviewHeight = 112;

// Shows `picture` at its own size from the top-left corner on black.
class PreviewWindow {
 public:
  virtual ~PreviewWindow() = default;
  // Puts the window inside the host window `host`, covering it and following
  // its size; the host's destruction ends Run with 0. Returns 0 when set up,
  // a negative number when the host went away meanwhile, otherwise the exit
  // status to end with (the host cannot hold the window).
  virtual int OpenInHost(unsigned long host) = 0;
  // A window of its own, width x height inside, that a key or its close box
  // ends. Returns 0 when set up, otherwise the exit status to end with.
  virtual int OpenOwn(int width, int height) = 0;
  // Runs until the window has gone; returns the exit status.
  virtual int Run() = 0;
};

// The window system's preview window for `picture` (which must outlive it);
// nullptr, said on standard error, when the window system cannot be reached.
std::unique_ptr<PreviewWindow> CreatePreviewWindow(const PreviewPicture& picture);

}  // namespace startup
