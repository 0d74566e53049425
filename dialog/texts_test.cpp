#include "dialog/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "dialog/layout.h"
#include "dialog/pages.h"
#include "settings/settings.h"

namespace dialog {
namespace {

// Restores the Japanese the other tests expect.
struct InEnglish {
  InEnglish() { UseLanguage(Language::kEnglish); }
  ~InEnglish() { UseLanguage(Language::kJapanese); }
};

bool Ascii(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80) return false;
  }
  return true;
}

TEST(Language, TheFirstVariableThatIsSetDecidesInTheUsualOrder) {
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", Language::kJapanese},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", Language::kEnglish},
      {nullptr, nullptr, "ja_JP.eucJP", "en_US.UTF-8", Language::kJapanese},
      {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", Language::kEnglish},
      {"ja:en", "C.UTF-8", nullptr, nullptr, Language::kJapanese},
      {"fr", nullptr, nullptr, "ja_JP.UTF-8", Language::kEnglish},
      {"", "", "", "ja_JP.UTF-8", Language::kJapanese},  // empty counts as not set
      {nullptr, nullptr, nullptr, "ja", Language::kJapanese},
      {nullptr, nullptr, nullptr, "ja@euro", Language::kJapanese},
      {nullptr, nullptr, nullptr, "jav_ID", Language::kEnglish},  // Javanese
      {nullptr, nullptr, nullptr, "C", Language::kEnglish},
      {nullptr, nullptr, nullptr, nullptr, Language::kEnglish},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageFromEnvironment(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
        << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// The catalogue the program carries holds an English text for every Japanese
// caption of the layout table and for the choosers' titles; in Japanese every
// text is the table's own, byte for byte.
TEST(Texts, EveryJapaneseCaptionHasItsEnglishAndJapaneseStaysAsWritten) {
  EXPECT_GE(Size(EnglishCatalogue()), 30u);
  for (const Control& control : kControls) {
    EXPECT_STREQ(Text(control.caption), control.caption);
    if (Ascii(control.caption) || control.kind == Kind::kCredit) continue;  // the credit line is a name
    const char* english = Lookup(EnglishCatalogue(), control.caption);
    ASSERT_NE(english, nullptr) << control.caption;
    EXPECT_TRUE(Ascii(english)) << control.caption << ": " << english;
  }
  InEnglish english;
  EXPECT_STREQ(Text(ControlOf(Id::kOkButton).caption), "OK");
  EXPECT_STREQ(Text(ControlOf(Id::kCancelButton).caption), "Cancel");
  EXPECT_STREQ(Text(kFolderChooserTitle), "Click a folder to select it, then press OK");
  EXPECT_STREQ(Text(kFileChooserTitle), "Open file");
  EXPECT_STREQ(Text(kBgmFilterName), "Music files (MP3 WAV)");
  // What is not Japanese stays as it is: the link, the credit line, the
  // window's caption (a second start is refused by it).
  EXPECT_STREQ(Text(ControlOf(Id::kLink).caption), "https://pelmora.example.org/");
  EXPECT_STREQ(Text(kCaption), "Pelmoraの設定");
}

TEST(Texts, MessagesSpeakTheDialogsLanguageAndNameTheFile) {
  settings::SaveResult readOnly;
  readOnly.problem = settings::WriteProblem::kReadOnly;
  settings::SaveResult refused;
  refused.refusedKey = "画像のﾌｫﾙﾀﾞ";
  const std::string japanese = SaveFailureMessage(readOnly, "/home/u/Pelmora.ini");
  EXPECT_EQ(japanese, "設定を保存できませんでした。次のファイルは読み取り専用です:\n/home/u/Pelmora.ini");
  EXPECT_EQ(FolderWalkErrorText(0), "オーバーフローしました。");
  InEnglish english;
  EXPECT_EQ(SaveFailureMessage(readOnly, "/home/u/Pelmora.ini"),
            "The settings could not be saved. This file is read-only:\n/home/u/Pelmora.ini");
  EXPECT_EQ(SaveFailureMessage(refused, "/x"),
            "The settings could not be saved. The name \"画像のﾌｫﾙﾀﾞ\" holds a line break and cannot be written to the "
            "file.\nRename the folder or file, or choose another.");
  // Every reason a save can fail for reads in English but for the file's name.
  for (const auto problem : {settings::WriteProblem::kCannotWrite, settings::WriteProblem::kReadOnly,
                             settings::WriteProblem::kNotAFile, settings::WriteProblem::kTooLarge,
                             settings::WriteProblem::kUnreadable, settings::WriteProblem::kUntrustedLink}) {
    settings::SaveResult failed;
    failed.problem = problem;
    const std::string text = SaveFailureMessage(failed, "/f");
    EXPECT_TRUE(Ascii(text.c_str())) << text;
    EXPECT_EQ(text.substr(text.size() - 4), ":\n/f") << text;
  }
  for (const int code : {0, 2, 13, 24, 5}) {
    const std::string text = FolderWalkErrorText(code);
    EXPECT_TRUE(Ascii(text.c_str())) << code << ": " << text;
  }
}

}  // namespace
}  // namespace dialog
