// The dialog's skin, decoded from the pictures compiled into the program.
#pragma once

#include <FL/Fl_Image.H>

#include <memory>
#include <vector>

#include "dialog/surface.h"
#include "dialog/widgets_fltk.h"

namespace dialog {

struct Skin {
  Surface marble;                              // the strip tiled over the boxes
  std::unique_ptr<Fl_RGB_Image> header;        // plate under the section titles
  std::unique_ptr<Fl_RGB_Image> buttonUp;      // released face
  std::unique_ptr<Fl_RGB_Image> buttonDown;    // pressed face
  std::unique_ptr<Fl_RGB_Image> checkOff, checkOn;
  std::unique_ptr<Fl_RGB_Image> optionOff, optionOn;
  std::unique_ptr<Fl_RGB_Image> icon;
  PointerPicture handPointer;                  // the clickable controls
  PointerPicture linkPointer;                  // the link
  std::vector<std::unique_ptr<Fl_RGB_Image>> pointerImages;  // what the two pointers show
};

// Decodes every skin picture; a picture that cannot be decoded stays empty
// and its controls show nothing.
Skin LoadSkin();

}  // namespace dialog
