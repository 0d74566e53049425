// What the caption-measuring tests of both builds check for each caption,
// measured in their own toolkit's metrics.
#pragma once

#include "dialog/layout.h"

namespace dialog::testing {

// The controls whose caption is a text of the catalogue drawn on one line.
constexpr bool HasFixedCaption(const Control& control) {
  // The size label's caption is a stand-in the page replaces.
  return (control.kind == Kind::kLabel || control.kind == Kind::kMarkCaption || control.kind == Kind::kButton) &&
         control.id != Id::kPreviewSize;
}

// The space a caption drawn `width` pixels wide takes beyond its control, as
// its alignment places it, stays inside its box and touches no other control
// (but the plate or face it lies on).
inline bool OverrunIsFree(const Control& control, int width) {
  if (width <= control.width) return true;
  const Rect place = PlaceOf(control.id);
  int left = place.x;
  if (control.align == Align::kCentre) left = place.x - (width - control.width) / 2;
  if (control.align == Align::kRight) left = place.x + control.width - width;
  const Rect drawn{left, place.y, width, place.height};
  if (!Within(drawn, InnerRect(control.panel))) return false;
  for (const Control& other : kControls) {
    if (&other == &control || other.panel != control.panel || other.kind == Kind::kPanel) continue;
    if (Overlap(drawn, PlaceOf(other.id)) && !Within(place, PlaceOf(other.id))) return false;
  }
  return true;
}

}  // namespace dialog::testing
