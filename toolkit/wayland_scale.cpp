#include "toolkit/wayland_scale.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

int Scaled(int size, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(size) * numerator / denominator));
}

}  // namespace

SurfaceScaling ScaleSurface(int logicalWidth, int logicalHeight, int scale120, bool viewport, int outputWidth,
                            int outputHeight) {
  scale120 = std::max(scale120, kScaleDenominator);
  const bool fractional = viewport && scale120 % kScaleDenominator != 0;
  const bool logical = logicalWidth > 0 && logicalHeight > 0;
  SurfaceScaling scaling;
  if (logical) {
    // A fractional scale's buffer is the logical size scaled and rounded, as
    // the compositor rounds it; without a viewport, the integer below it.
    const int numerator = fractional ? scale120 : scale120 / kScaleDenominator * kScaleDenominator;
    scaling.bufferWidth = Scaled(logicalWidth, numerator, kScaleDenominator);
    scaling.bufferHeight = Scaled(logicalHeight, numerator, kScaleDenominator);
  } else if (outputWidth > 0 && outputHeight > 0) {
    scaling.bufferWidth = outputWidth;
    scaling.bufferHeight = outputHeight;
  } else {
    return scaling;
  }
  if (fractional) {
    scaling.destinationWidth =
        logical ? logicalWidth : std::max(1, Scaled(scaling.bufferWidth, kScaleDenominator, scale120));
    scaling.destinationHeight =
        logical ? logicalHeight : std::max(1, Scaled(scaling.bufferHeight, kScaleDenominator, scale120));
    return scaling;
  }
  const int scale = scale120 / kScaleDenominator;
  // A buffer scale must divide the buffer's size.
  scaling.bufferScale = scaling.bufferWidth % scale == 0 && scaling.bufferHeight % scale == 0 ? scale : 1;
  return scaling;
}

}  // namespace toolkit
