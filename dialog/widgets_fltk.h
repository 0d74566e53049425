// The skinned controls of the settings dialog, built on FLTK: picture boxes
// with a persistent image, transparent labels, picture-only images, the
// self-sorting list, and a scroll bar with a page step of its own.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog/pages.h"
#include "dialog/surface.h"

namespace dialog {

// The dialog's font: IPA P Gothic, named with a leading blank (a leading
// letter would be read as a style), at 9.75 points on a 96 dpi screen.
inline constexpr int kFontSize = 13;
// The smallest size a number is drawn in to fit its box.
inline constexpr int kSmallestFittedSize = 8;
void UseDialogFont();

// A custom pointer: the picture and its hot spot.
struct PointerPicture {
  const Fl_RGB_Image* image = nullptr;
  int hotX = 0;
  int hotY = 0;
};

// Keeps the window's pointer in step with the control under it: a control
// that was given a pointer shows it while the mouse is over it, and an
// application-wide hourglass overrides every control.
class PointerKeeper {
 public:
  void Attach(Fl_Window* window) { window_ = window; }
  void Enter(const PointerPicture* pointer) {
    hovered_ = pointer;
    Apply();
  }
  void Leave(const PointerPicture* pointer) {
    if (hovered_ == pointer) hovered_ = nullptr;
    Apply();
  }
  void SetBusy(bool busy) {
    busy_ = busy;
    Apply();
  }

 private:
  void Apply();
  Fl_Window* window_ = nullptr;
  const PointerPicture* hovered_ = nullptr;
  bool busy_ = false;
};

// Shows its own pointer over a control once one is given to it.
template <class Base>
class WithPointer : public Base {
 public:
  using Base::Base;
  void GivePointer(PointerKeeper* keeper, const PointerPicture* pointer) {
    keeper_ = keeper;
    pointer_ = pointer;
  }
  int handle(int event) override {
    const int used = Base::handle(event);
    if (keeper_ != nullptr && pointer_ != nullptr) {
      if (event == FL_ENTER) {
        keeper_->Enter(pointer_);
        return 1;
      }
      if (event == FL_LEAVE) {
        keeper_->Leave(pointer_);
        return 1;
      }
      if (event == FL_MOVE) return 1;
    }
    return used;
  }

 private:
  PointerKeeper* keeper_ = nullptr;
  const PointerPicture* pointer_ = nullptr;
};

// Redraws the area of a control that has no background of its own, so the
// picture of the box behind it shows through again.
void RepaintArea(Fl_Widget* widget);

// A picture box: an optional sunken two-pixel border around a persistent
// image, drawn once by the program and shown on every repaint; controls on
// the box are its children.
class PictureBox : public Fl_Group {
 public:
  PictureBox(int x, int y, int w, int h, bool border);
  int Border() const { return border_ ? 2 : 0; }
  // Window coordinates of a point given inside the box's inner area.
  int InnerX(int x) const { return this->x() + Border() + x; }
  int InnerY(int y) const { return this->y() + Border() + y; }
  Surface& Image() { return image_; }
  // Resizes the box (the image covers its inner area) and clears the image.
  void ResizeImage(int w, int h, uint32_t fill);
  void draw() override;

 private:
  bool border_;
  Surface image_;
};

// A transparent text label. Its caption is kept as given (a folder or file
// name is bytes) and drawn as its display text.
class Label : public WithPointer<Fl_Widget> {
 public:
  enum class Align { kLeft, kCentre, kRight };
  Label(int x, int y, int w, int h, const std::string& caption, Align align = Align::kLeft,
        bool border = false);
  void Caption(const std::string& text);
  const std::string& Caption() const { return caption_; }
  void TextColour(uint32_t rgb);
  void Underline(bool on) { underline_ = on; }
  // Several lines, broken at blanks or, where a line has none, at any
  // character; a caption too long for them keeps its end (see
  // LayOutLines).
  void Wrap(bool on) { wrap_ = on; }
  // Width of the caption in the dialog's font.
  int TextWidth() const;

  std::function<void()> onPress;    // mouse down, any button
  std::function<void()> onRelease;  // mouse up, wherever the pointer is by then
  std::function<void()> onClick;    // press and release on the label

  void draw() override;
  int handle(int event) override;

 private:
  void DrawWrapped(int x, int y, int w, int h);
  bool DrawFitted(int x, int y, int w, int h, Fl_Align align);
  std::string caption_;
  std::string shown_;
  Align align_;
  bool border_;
  bool underline_ = false;
  bool wrap_ = false;
};

// An image control: shows a picture (stretched to its size) or nothing.
class ImageBox : public WithPointer<Fl_Widget> {
 public:
  ImageBox(int x, int y, int w, int h);
  void Picture(const Fl_RGB_Image* picture);
  const Fl_RGB_Image* Picture() const { return picture_; }
  std::function<void()> onPress;
  void draw() override;
  int handle(int event) override;

 private:
  const Fl_RGB_Image* picture_ = nullptr;
  std::map<const Fl_RGB_Image*, std::unique_ptr<Fl_Image>> scaled_;
};

// The file list: keeps its lines sorted by what they show, scrolls sideways
// to a fixed extent, and reports every change of its selected line. Each
// line keeps the file name it stands for.
class SortedList : public WithPointer<Fl_Hold_Browser> {
 public:
  SortedList(int x, int y, int w, int h);
  // Replaces every line: sorted once, added in one go, drawn once.
  void Fill(const std::vector<ListLine>& lines);
  void Clear();
  // The file name of line `line` (from 1), or nullptr outside the list.
  const std::string* NameOf(int line) const;
  void ScrollExtent(int pixels) { extent_ = pixels; }
  int full_width() const override { return extent_ > 0 ? extent_ : Fl_Hold_Browser::full_width(); }

 private:
  int extent_ = 0;
  std::vector<std::string> names_;  // by line, from line 1
};

// A horizontal scroll bar whose click into the track moves by its own large
// step (FLTK derives that step from the thumb's size otherwise), repeating
// while the button is held.
class StepScrollBar : public WithPointer<Fl_Scrollbar> {
 public:
  StepScrollBar(int x, int y, int w, int h, int minimum, int maximum, int smallStep, int largeStep, int initial);
  ~StepScrollBar() override { Fl::remove_timeout(Repeat, this); }
  int handle(int event) override;

 private:
  // The thumb's left and right edge in window coordinates, as FLTK draws it.
  std::pair<int, int> Thumb() const;
  bool PageOnce();
  static void Repeat(void* self);
  int largeStep_;
  int pagingDirection_ = 0;
};

}  // namespace dialog
