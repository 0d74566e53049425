// How a Wayland surface of a given logical size is drawn at its output's own
// pixel size, for an integer scale (wl_surface.set_buffer_scale) or a
// fractional one (wp_fractional_scale_v1, in 120ths, through a wp_viewport
// whose destination is the logical size). Pure arithmetic: no connection.
#pragma once

namespace toolkit {

// The fractional scale protocol's denominator: 1.5 is 180.
constexpr int kScaleDenominator = 120;

struct SurfaceScaling {
  // The buffer in pixels; 0 x 0 when neither the compositor nor the output
  // said a size.
  int bufferWidth = 0;
  int bufferHeight = 0;
  // wl_surface.set_buffer_scale: 1 where the viewport scales instead, or
  // where the scale does not divide the buffer.
  int bufferScale = 1;
  // The viewport's destination in logical pixels; 0 x 0 when no viewport
  // is needed (an integer scale).
  int destinationWidth = 0;
  int destinationHeight = 0;
};

// `logicalWidth` x `logicalHeight`: the size the compositor configured, 0 x 0
// when it left the size to us, and then the output's pixel size `outputWidth`
// x `outputHeight` is the buffer's. `scale120`: the scale in 120ths (a value
// below 120 counts as 120). `viewport`: whether the compositor offers
// wp_viewporter (without it a fractional scale is drawn at the integer scale
// below it).
SurfaceScaling ScaleSurface(int logicalWidth, int logicalHeight, int scale120, bool viewport, int outputWidth,
                            int outputHeight);

}  // namespace toolkit
