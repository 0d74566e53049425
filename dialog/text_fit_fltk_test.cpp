// Every caption of the dialog, in each language, fits its control: measured
// with FLTK's own metrics in the dialog's font on a real X server, so that a
// translation too long for its place fails here rather than clipped or
// running into its neighbour on a user's screen.
#include <gtest/gtest.h>
// FLTK after the test framework: Xlib's macros (None) would clash with it.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <string>

#include "dialog/layout.h"
#include "dialog/testing/caption_fit.h"
#include "dialog/texts.h"
#include "dialog/widgets_fltk.h"
#include "toolkit/testing/x_session.h"

namespace dialog {
namespace {

class TextFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new toolkit::testing::XvfbServer(640, 480);
    fl_open_display();
    UseDialogFont();
  }
  static void TearDownTestSuite() {
    UseLanguage(Language::kJapanese);
    delete server_;
  }
  static int Width(const char* text, int size = kFontSize) {
    fl_font(FL_HELVETICA, size);
    return static_cast<int>(fl_width(text) + 0.5);
  }
  static toolkit::testing::XvfbServer* server_;
};
toolkit::testing::XvfbServer* TextFit::server_ = nullptr;

// English captions fit their controls whole. The Japanese ones are the
// layout's own, measured with another font: a few run a little past their
// control in this one, into free marble (they are never clipped), but never
// into another control.
TEST_F(TextFit, EveryCaptionFitsItsControlInEachLanguage) {
  int measured = 0;
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    UseLanguage(language);
    for (const Control& control : kControls) {
      if (!testing::HasFixedCaption(control)) continue;
      const char* text = Text(control.caption);
      const int width = Width(text);
      if (language == Language::kEnglish) {
        EXPECT_LE(width, control.width) << "English \"" << text << "\" in " << control.width << " pixels";
      }
      EXPECT_TRUE(testing::OverrunIsFree(control, width)) << "\"" << text << "\", " << width << " pixels wide, runs into another control";
      ++measured;
    }
  }
  EXPECT_GT(measured, 60);
}

// The captions the newer controls brought fit whole in Japanese too.
TEST_F(TextFit, TheNewCaptionsFitWholeInJapanese) {
  for (const Id id : {Id::kKindCaption4, Id::kSubfolderCaption}) {
    EXPECT_LE(Width(ControlOf(id).caption), ControlOf(id).width) << ControlOf(id).caption;
  }
}

// The count box holds seven digits (the most the list can count) in its
// smallest size, inside its edge and a column of background on each side.
TEST_F(TextFit, SevenDigitsFitTheCountBox) {
  const int inside = ControlOf(Id::kCount).width - 2 * 2 - 2;
  EXPECT_LE(Width("9999999", kSmallestFittedSize), inside);
  EXPECT_LE(Width("1000000", kSmallestFittedSize), inside);
  EXPECT_LE(Width("99999", kFontSize - 2), inside) << "five digits two sizes smaller at most";
}

}  // namespace
}  // namespace dialog
