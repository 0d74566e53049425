#include "dialog/widgets_fltk.h"

#include <FL/fl_draw.H>

#include <algorithm>

#include "dialog/text_layout.h"
#include "toolkit/text_encoding.h"

namespace dialog {

void UseDialogFont() {
  // Every face FLTK uses by default becomes the Japanese font, so message
  // boxes, the list and the combo box show kana and kanji as well.
  Fl::set_font(FL_HELVETICA, " IPAPGothic");
  Fl::set_font(FL_HELVETICA_BOLD, "BIPAPGothic");
  Fl::set_font(FL_COURIER, " IPAGothic");
  FL_NORMAL_SIZE = kFontSize;
}

void PointerKeeper::Apply() {
  if (window_ == nullptr) return;
  if (busy_) {
    window_->cursor(FL_CURSOR_WAIT);
  } else if (hovered_ != nullptr && hovered_->image != nullptr) {
    window_->cursor(hovered_->image, hovered_->hotX, hovered_->hotY);
  } else {
    window_->cursor(FL_CURSOR_DEFAULT);
  }
}

void RepaintArea(Fl_Widget* widget) {
  Fl_Widget* behind = widget->parent();
  if (behind == nullptr) {
    widget->redraw();
    return;
  }
  behind->damage(FL_DAMAGE_ALL, widget->x(), widget->y(), widget->w(), widget->h());
}

namespace {

void DrawImageBytes(const Surface& image, int x, int y) {
  if (image.Width() > 0 && image.Height() > 0) {
    fl_draw_image(image.Bytes().data(), x, y, image.Width(), image.Height(), 3);
  }
}

Fl_Color ToColour(uint32_t rgb) {
  return fl_rgb_color(static_cast<uchar>(rgb >> 16), static_cast<uchar>(rgb >> 8), static_cast<uchar>(rgb));
}

// The sunken 3-D border of a picture box: shadow and dark shadow on the top
// and left, highlight and light on the bottom and right.
void DrawSunkenBorder(int x, int y, int w, int h) {
  fl_color(ToColour(kEdgeShadow));
  fl_xyline(x, y, x + w - 2);
  fl_yxline(x, y, y + h - 2);
  fl_color(ToColour(kEdgeHighlight));
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
  fl_color(ToColour(kEdgeDarkShadow));
  fl_xyline(x + 1, y + 1, x + w - 3);
  fl_yxline(x + 1, y + 1, y + h - 3);
  fl_color(ToColour(kEdgeLight));
  fl_xyline(x + 1, y + h - 2, x + w - 2);
  fl_yxline(x + w - 2, y + 1, y + h - 2);
}

}  // namespace

PictureBox::PictureBox(int x, int y, int w, int h, bool border)
    : Fl_Group(x, y, w, h), border_(border), image_(w - 2 * Border(), h - 2 * Border(), 0xE0E0E0) {
  // A box type of its own makes a hidden child repaint this box; draw()
  // paints the image instead of the box.
  box(FL_FLAT_BOX);
  end();
}

void PictureBox::ResizeImage(int w, int h, uint32_t fill) {
  size(w, h);
  image_.Reset(w - 2 * Border(), h - 2 * Border(), fill);
}

void PictureBox::draw() {
  if (damage() & ~FL_DAMAGE_CHILD) {
    fl_push_clip(x(), y(), w(), h());
    if (border_) DrawSunkenBorder(x(), y(), w(), h());
    DrawImageBytes(image_, x() + Border(), y() + Border());
    fl_pop_clip();
  }
  fl_push_clip(x() + Border(), y() + Border(), w() - 2 * Border(), h() - 2 * Border());
  draw_children();
  fl_pop_clip();
}

Label::Label(int x, int y, int w, int h, const std::string& caption, Align align, bool border)
    : WithPointer<Fl_Widget>(x, y, w, h),
      caption_(caption),
      shown_(toolkit::DisplayText(caption)),
      align_(align),
      border_(border) {
  box(FL_NO_BOX);
  labelfont(FL_HELVETICA);
  labelsize(kFontSize);
  labelcolor(FL_BLACK);
}

void Label::Caption(const std::string& text) {
  if (text == caption_) return;
  caption_ = text;
  shown_ = toolkit::DisplayText(text);
  RepaintArea(this);
}

void Label::TextColour(uint32_t rgb) {
  const Fl_Color colour = ToColour(rgb);
  if (colour == labelcolor()) return;
  labelcolor(colour);
  RepaintArea(this);
}

int Label::TextWidth() const {
  fl_font(labelfont(), labelsize());
  return static_cast<int>(fl_width(shown_.c_str()) + 0.5);
}

void Label::draw() {
  const int inset = border_ ? 2 : 0;
  if (border_) DrawSunkenBorder(x(), y(), w(), h());
  fl_font(labelfont(), labelsize());
  // A disabled caption is drawn half way towards grey, as the system greys
  // a disabled control's text.
  fl_color(active_r() ? labelcolor() : fl_color_average(labelcolor(), FL_DARK3, 0.45f));
  Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP;
  if (align_ == Align::kLeft) align |= FL_ALIGN_LEFT;
  if (align_ == Align::kRight) align |= FL_ALIGN_RIGHT;
  const int tx = x() + inset + (border_ ? 1 : 0), ty = y() + inset;
  const int tw = w() - 2 * inset - (border_ ? 2 : 0), th = h() - 2 * inset;
  // A one-line caption may run past its box where this font is wider than
  // the one the layout was measured with; it is never changed, so nothing is
  // left behind. Captions that change or wrap keep to their boxes.
  const bool clip = border_ || wrap_;
  if (clip) fl_push_clip(x(), y(), w(), h());
  if (wrap_) {
    DrawWrapped(tx, ty, tw, th);
  } else if (border_ && DrawFitted(tx, ty, tw, th, align)) {
  } else {
    // Labels drop the '@' symbol codes and '&' shortcuts of FLTK: a folder
    // or file name is shown exactly as it is.
    fl_draw(shown_.c_str(), tx, ty, tw, th, align, nullptr, 0);
  }
  if (underline_ && !shown_.empty()) {
    const int width = TextWidth();
    int left = tx;
    if (align_ == Align::kCentre) left = tx + (tw - width) / 2;
    if (align_ == Align::kRight) left = tx + tw - width;
    const int baseline = ty + fl_height() - fl_descent() + 1;
    fl_xyline(left, baseline, left + width - 1);
  }
  if (clip) fl_pop_clip();
}

// A number in a bordered box that is wider than the box's inside ("32767" in
// the count box) would touch the edge or lose its first digit: it is drawn in
// the largest of the next smaller sizes, down to 8 pixels (seven digits in the
// count box), that keeps it inside, on the caption's own baseline. False when
// it fits as it is, or at none of them.
bool Label::DrawFitted(int x, int y, int w, int h, Fl_Align align) {
  if (shown_.empty() || fl_width(shown_.c_str()) <= w) return false;
  const int ascent = fl_height() - fl_descent();
  bool drawn = false;
  for (int size = labelsize() - 1; size >= kSmallestFittedSize && !drawn; --size) {
    fl_font(labelfont(), size);
    if (fl_width(shown_.c_str()) > w) continue;
    const int lower = ascent - (fl_height() - fl_descent());
    fl_draw(shown_.c_str(), x, y + lower, w, h - lower, align, nullptr, 0);
    drawn = true;
  }
  fl_font(labelfont(), labelsize());
  return drawn;
}

// As many lines as the box holds at the font's size, packed closer than the
// font's own line height where that is what makes them fit (two lines of a
// 13-pixel font in a 25-pixel box).
void Label::DrawWrapped(int x, int y, int w, int h) {
  const int lines = std::max(1, (h + 1) / labelsize());
  const int step = std::min(fl_height(), h / lines);
  const int ascent = std::min(fl_height() - fl_descent(), step - 1);
  const auto measure = [](const std::string& text) { return fl_width(text.c_str(), static_cast<int>(text.size())); };
  int baseline = y + ascent;
  for (const std::string& line : LayOutLines(shown_, w, lines, measure)) {
    fl_draw(line.c_str(), static_cast<int>(line.size()), x, baseline);
    baseline += step;
  }
}

int Label::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (onPress) onPress();
      return 1;
    case FL_DRAG:
      return 1;
    case FL_RELEASE: {
      // FLTK hands the release to the control that took the press, wherever
      // the pointer is now.
      const bool inside = Fl::event_inside(this);
      if (onRelease) onRelease();
      if (inside && onClick) onClick();
      return 1;
    }
    default:
      return WithPointer<Fl_Widget>::handle(event);
  }
}

ImageBox::ImageBox(int x, int y, int w, int h) : WithPointer<Fl_Widget>(x, y, w, h) { box(FL_NO_BOX); }

void ImageBox::Picture(const Fl_RGB_Image* picture) {
  if (picture == picture_) return;
  picture_ = picture;
  RepaintArea(this);
}

void ImageBox::draw() {
  if (picture_ == nullptr) return;
  if (picture_->w() == w() && picture_->h() == h()) {
    const_cast<Fl_RGB_Image*>(picture_)->draw(x(), y());
    return;
  }
  auto& copy = scaled_[picture_];
  if (!copy) copy.reset(const_cast<Fl_RGB_Image*>(picture_)->copy(w(), h()));
  copy->draw(x(), y());
}

int ImageBox::handle(int event) {
  if (event == FL_PUSH && onPress) {
    onPress();
    return 1;
  }
  if ((event == FL_RELEASE || event == FL_DRAG) && onPress) return 1;
  return WithPointer<Fl_Widget>::handle(event);
}

SortedList::SortedList(int x, int y, int w, int h) : WithPointer<Fl_Hold_Browser>(x, y, w, h) {
  color(FL_WHITE);
  textfont(FL_HELVETICA);
  textsize(kFontSize);
  // File names are shown as they are: each line starts with "@.", which
  // ends FLTK's formatting codes for the rest of the line. (No format
  // character at all would make FLTK read past the end of an empty line.)
  box(FL_DOWN_BOX);
  when(FL_WHEN_CHANGED);
}

void SortedList::Fill(const std::vector<ListLine>& lines) {
  std::vector<size_t> order(lines.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Lines that show alike keep the order they came in.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return ListOrderLess(lines[a].shown, lines[b].shown); });
  Clear();
  names_.reserve(lines.size());
  for (const size_t i : order) {
    add(("@." + lines[i].shown).c_str());
    names_.push_back(lines[i].name);
  }
  redraw();
}

void SortedList::Clear() {
  clear();
  names_.clear();
}

const std::string* SortedList::NameOf(int line) const {
  if (line < 1 || static_cast<size_t>(line) > names_.size()) return nullptr;
  return &names_[static_cast<size_t>(line) - 1];
}

StepScrollBar::StepScrollBar(int x, int y, int w, int h, int minimum, int maximum, int smallStep, int largeStep,
                             int initial)
    : WithPointer<Fl_Scrollbar>(x, y, w, h), largeStep_(largeStep) {
  type(FL_HORIZONTAL);
  bounds(minimum, maximum);
  step(1);
  linesize(smallStep);
  // A square thumb, as the system's scroll bars have.
  const int track = w - 2 * h;
  slider_size(track > 0 ? std::min(1.0, static_cast<double>(h) / track) : 1.0);
  value(initial);
  when(FL_WHEN_CHANGED);
}

std::pair<int, int> StepScrollBar::Thumb() const {
  const int X = x() + Fl::box_dx(box()), W = w() - Fl::box_dw(box()), H = h() - Fl::box_dh(box());
  const int trackLeft = X + H, track = W - 2 * H;
  double val = 0.5;
  if (maximum() != minimum()) val = std::clamp((Fl_Slider::value() - minimum()) / (maximum() - minimum()), 0.0, 1.0);
  int size = static_cast<int>(slider_size() * track + 0.5);
  size = std::max(size, H / 2 + 1);
  const int left = trackLeft + static_cast<int>(val * (track - size) + 0.5);
  return {left, left + size};
}

bool StepScrollBar::PageOnce() {
  const auto [left, right] = Thumb();
  const int pointer = Fl::event_x();
  // Windows stops paging once the thumb has reached the pointer.
  if ((pagingDirection_ < 0 && pointer >= left) || (pagingDirection_ > 0 && pointer < right)) return false;
  const int lo = static_cast<int>(minimum()), hi = static_cast<int>(maximum());
  const int next = std::clamp(value() + pagingDirection_ * largeStep_, lo, hi);
  if (next == value()) return false;
  value(next);
  do_callback();
  return true;
}

void StepScrollBar::Repeat(void* self) {
  auto* bar = static_cast<StepScrollBar*>(self);
  if (bar->pagingDirection_ == 0 || Fl::pushed() != bar) return;
  if (bar->PageOnce()) Fl::repeat_timeout(0.05, Repeat, self);
}

int StepScrollBar::handle(int event) {
  if (event == FL_PUSH) {
    const int X = x() + Fl::box_dx(box()), W = w() - Fl::box_dw(box()), H = h() - Fl::box_dh(box());
    const int px = Fl::event_x();
    const auto [left, right] = Thumb();
    const bool inTrack = px >= X + H && px < X + W - H;
    if (inTrack && (px < left || px >= right)) {
      pagingDirection_ = px < left ? -1 : 1;
      PageOnce();
      Fl::add_timeout(0.4, Repeat, this);
      return 1;
    }
  }
  if (pagingDirection_ != 0) {
    if (event == FL_DRAG) return 1;
    if (event == FL_RELEASE) {
      pagingDirection_ = 0;
      Fl::remove_timeout(Repeat, this);
      return 1;
    }
  }
  return WithPointer<Fl_Scrollbar>::handle(event);
}

}  // namespace dialog
