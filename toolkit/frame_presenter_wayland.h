// The picture's frames on a Wayland surface through wl_shm buffers: the
// sibling of frame_presenter_x11.cpp, used by the outputs' side
// (wayland_screens_wayland.cpp), which owns the surfaces.
//
// Pixels: the frame is drawn in memory of our own and each Present copies
// into a free wl_shm buffer what changed since that buffer was last shown,
// so a buffer the compositor still holds is never written. Only the
// rectangles of this frame are damaged. A frame that finds every buffer
// still the compositor's waits in memory, and the first buffer that comes
// back takes the newest one. Scale: see toolkit/wayland_scale.h.
//
// Pacing: each frame asks for a wl_surface.frame callback, and the next waits
// for it at most a little more than the output's period: a compositor that
// stops calling back (an output hidden or off) slows nothing, and no wait
// ever outlasts its limit or a signal.
//
// Only for the sources of the Wayland layer (it speaks libwayland's types).
#pragma once

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolkit/frame_presenter.h"

struct wp_viewport;

namespace toolkit::wayland {

// A wl_shm buffer of 32-bit XRGB pixels, the layout of toolkit::PixelFrame.
class ShmBuffer {
 public:
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t size = stride * static_cast<size_t>(height);
    if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
    const int fd = memfd_create("pelmora-frame", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      close(fd);
      return nullptr;
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    close(fd);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                                  WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    auto made = std::unique_ptr<ShmBuffer>(new ShmBuffer(buffer, static_cast<uint32_t*>(memory), width, height, size));
    wl_buffer_add_listener(buffer, &kListener, made.get());
    return made;
  }
  ~ShmBuffer() {
    wl_buffer_destroy(buffer_);
    munmap(pixels_, size_);
  }
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  uint32_t* Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Busy() const { return busy_; }
  void SetBusy() { busy_ = true; }
  // The frame whose pixels this buffer holds (0: none yet).
  uint64_t shownFrame = 0;

 private:
  ShmBuffer(wl_buffer* buffer, uint32_t* pixels, int width, int height, size_t size)
      : buffer_(buffer), pixels_(pixels), width_(width), height_(height), size_(size) {}
  static void OnRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }
  static constexpr wl_buffer_listener kListener{OnRelease};

  wl_buffer* buffer_;
  uint32_t* pixels_;
  int width_;
  int height_;
  size_t size_;
  bool busy_ = false;
};

// The picture's surface as the presenter sees it; the outputs' side keeps
// it up to date.
struct PictureTarget {
  wl_surface* surface = nullptr;
  wp_viewport* viewport = nullptr;
  // The size the compositor gave it, logical pixels (0: up to us).
  int logicalWidth = 0;
  int logicalHeight = 0;
  bool configured = false;
  // The buffer scale and viewport destination last set, to set them only when
  // they change.
  int bufferScale = 1;
  int destinationWidth = -1;
  int destinationHeight = -1;
  // The picture's surface has taken a frame of the presenter.
  bool presented = false;
  // Frames still to be damaged whole after a configure. A compositor that
  // repaints only the damage into output buffers of its own (sway's) may
  // hold some that never saw the surface's first frames: as many whole
  // frames as it may have buffers bring each of them up to date.
  int wholeFrames = 0;
};

// What the presenter asks of the connection and the outputs.
class PictureHost {
 public:
  // The picture's surface; null while it is on none (its output just went).
  virtual PictureTarget* Picture() const = 0;
  virtual bool Lost() const = 0;
  // Reads and handles what the compositor sent, waiting at most `limit`;
  // false when a signal cut the wait short or the connection is gone.
  virtual bool Pump(std::chrono::milliseconds limit) = 0;
  virtual wl_display* Display() const = 0;
  virtual wl_shm* Shm() const = 0;
  // Damage in buffer pixels (wl_surface version 4) rather than the surface's.
  virtual bool DamageBuffer() const = 0;
  // The scale the picture's surface is drawn at, in 120ths.
  virtual int PictureScale120() const = 0;
  virtual int PictureRefreshMilliHz() const = 0;

 protected:
  ~PictureHost() = default;
};

class PicturePresenter : public FramePresenter {
 public:
  // The picture moved to another surface: everything is shown there afresh.
  virtual void Retarget() = 0;
  // Puts the newest frame into a buffer the compositor let go, when one is
  // waiting for it.
  virtual void ShowPending() = 0;
};

std::unique_ptr<PicturePresenter> CreatePicturePresenter(PictureHost& host);

}  // namespace toolkit::wayland
