// Every caption of the dialog, in each language, fits its control: measured
// with GDI in the dialog's own font, as the Windows dialog draws it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dialog/layout.h"
#include "dialog/skin_win32.h"
#include "dialog/testing/caption_fit.h"
#include "dialog/texts.h"
#include "toolkit/text_encoding.h"

namespace dialog {
namespace {

// Each test gets its own memory device context with the dialog font selected, so text can be
// measured without a window.
class TextFitWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    font_ = win32::MakeDialogFont(13);
    ASSERT_NE(dc_, nullptr);
    ASSERT_NE(font_, nullptr);
    previous_ = SelectObject(dc_, font_);
  }
  void TearDown() override {
    // The chosen language outlives the fixture, so it is put back for whatever test runs next.
    UseLanguage(Language::kJapanese);
    // A font must not be deleted while a device context still has it selected, so the old one goes
    // back first.
    SelectObject(dc_, previous_);
    DeleteObject(font_);
    DeleteDC(dc_);
  }
  // The first conversion only counts UTF-16 units and the second fills the buffer. The byte count
  // is passed explicitly, so no terminator is measured: "あ" is three bytes but one unit.
  int Width(const char* utf8) const {
    const std::string text = utf8;
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    SIZE size{};
    GetTextExtentPoint32W(dc_, wide.c_str(), length, &size);
    return size.cx;
  }
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

TEST_F(TextFitWin32, EveryCaptionFitsItsControlInEachLanguage) {
  int measured = 0;
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    UseLanguage(language);
    for (const Control& control : kControls) {
      if (!testing::HasFixedCaption(control)) continue;
      const char* text = Text(control.caption);
      const int width = Width(text);
      // A failed conversion or measurement leaves the width at 0, which would pass every upper
      // limit below.
      EXPECT_GT(width, 0) << text;
      if (language == Language::kEnglish) {
        EXPECT_LE(width, control.width) << "English \"" << text << "\" in " << control.width << " pixels";
      }
      EXPECT_TRUE(testing::OverrunIsFree(control, width))
          << "\"" << text << "\", " << width << " pixels wide, runs into another control";
      ++measured;
    }
  }
  // Counts both languages together, so a filter that skipped nearly everything cannot pass
  // unnoticed.
  EXPECT_GT(measured, 60);
  // English is still in use here, but these captions come straight from the layout, not through
  // Text(), so the Japanese wording is measured.
  for (const Id id : {Id::kKindCaption4, Id::kSubfolderCaption}) {
    EXPECT_LE(Width(ControlOf(id).caption), ControlOf(id).width) << ControlOf(id).caption;
  }
}

}  // namespace
}  // namespace dialog
