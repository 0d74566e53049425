// The settings dialog for real, the same scenarios on both builds: checked
// through the settings file it writes and through screenshots of its window.
// Every click names a control of the layout table; the driver (Linux or Wine)
// starts the program and puts the mouse there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dialog/testing/dialog_driver.h"
#include "imaging/picture.h"
#include "imaging/readers.h"
#include "imaging/testing/picture_writers.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/text_encoding.h"

namespace dialog::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::Blue;
using toolkit::testing::FindWindowByCaption;
using toolkit::testing::Red;
using toolkit::testing::RunCommand;
using toolkit::testing::WaitUntil;

const std::vector<std::string> kAllKinds = {" 1", " 1", " 1", " 1"};
// The count box inside its two-pixel edge.
const int kCountInside = PlaceOf(Id::kCount).width - 4;

class DialogScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = MakeDialogDriver();
    folder_ = driver_->Folder();
    pictures_ = driver_->Pictures();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { driver_.reset(); }

  DialogDriver& Dialog() { return *driver_; }
  fs::path SettingsFile() const { return driver_->SettingsFile(); }
  std::string Path(const fs::path& path) const { return driver_->ProgramPath(path); }
  bool Fltk() const { return !driver_->SystemColours(); }

  // A settings file naming `folder` (the picture folder when not given).
  void WriteSettings(const std::string& bgm = " 0", const std::string& repeat = " 0", const std::string& file = "",
                     std::optional<std::string> folder = std::nullopt) {
    WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", folder ? *folder : Path(pictures_),
                                                    kAllKinds, bgm, repeat, file)));
  }

  // A picture made by ImageMagick: `drawing` is the arguments "convert" takes before the file name.
  void MakePicture(const std::string& name, const std::vector<std::string>& drawing, const fs::path& in = {}) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), drawing.begin(), drawing.end());
    argv.push_back(((in.empty() ? pictures_ : in) / name).string());
    ASSERT_EQ(RunCommand(argv), 0) << name;
  }

  void ClickOk() { Dialog().Click(Id::kOkButton, 46, 8); }
  void ClickCancel() { Dialog().Click(Id::kCancelButton, 46, 8); }
  // Keeps a screenshot for a person to look at when PELMORA_SCREENSHOTS names a folder.
  void Keep(const Image& shot, const std::string& name) {
    if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) {
      shot.SavePpm(std::string(folder) + "/" + driver_->Name() + "_" + name + ".ppm");
    }
  }

  std::unique_ptr<DialogDriver> driver_;
  fs::path folder_;
  fs::path pictures_;
};

TEST_F(DialogScenario, AFreshDialogSavesEveryKeyInCp932BesideTheProgram) {
  Dialog().Open();
  ClickOk();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
}

TEST_F(DialogScenario, SettingsSavesEveryChoiceMadeWithMouseAndKeyboard) {
  const fs::path second = folder_ / "chosen pictures";
  fs::create_directory(second);
  MakePicture("one.bmp", {"-size", "20x10", "xc:red"}, second);
  const fs::path song = folder_ / "song.MP3";
  WriteBytes(song, "not really music");
  WriteSettings();
  Dialog().Open();

  Dialog().Click(OrderCaption(1), 10, 6);      // "ﾗﾝﾀﾞﾑ"
  Dialog().Click(Id::kSlideSpeedBar, 81, 8);   // slide speed: right arrow, twice
  Dialog().Click(Id::kSlideSpeedBar, 81, 8);
  Dialog().Click(Id::kWaveSizeBar, 69, 8);     // wave size: the track right of the thumb
  Dialog().Click(Id::kWaveSpeedBar, 6, 8);     // wave speed: left arrow
  Dialog().Click(KindCaption(1), 8, 6);        // "*.gif" off
  Dialog().Click(BgmCaption(1), 10, 6);        // "音楽CD" enables the repeat box
  Dialog().Click(Id::kRepeat, 12, 10);
  Dialog().PressKeys({"ctrl+a", "BackSpace"});
  Dialog().Type("7");
  Dialog().Click(BgmCaption(2), 20, 6);        // "MP3、MAV" enables the file button
  // Each chooser's answer shows at once: the file's name under its button,
  // the chosen folder's picture in the list that was empty (its line
  // selected, since its picture is previewed: drawn in the selection's
  // colours rather than black).
  const Point file = At(Id::kFileName, 0, 0), list = At(Id::kList, 2, 2);
  const auto notWhite = [&](const Image& shot) {
    const std::vector<uint32_t> area = Area(shot, list.x, list.y, 150, 200);
    return std::count_if(area.begin(), area.end(), [](uint32_t c) { return c != 0xFFFFFFu; });
  };
  EXPECT_EQ(Ink(Dialog().Shot(), file.x, file.y, 301, 25), 0);
  Dialog().Click(Id::kFileButton, 46, 8);      // "ﾌｧｲﾙ名"
  Dialog().Choose(kFileChooserTitle, song);
  EXPECT_TRUE(WaitUntil([&] { return Ink(Dialog().Shot(), file.x, file.y, 301, 25) > 20; }, 5s));
  EXPECT_EQ(Ink(Dialog().Shot(), list.x, list.y, 150, 200), 0);
  Dialog().Click(Id::kFolderButton, 50, 8);    // "ﾌｫﾙﾀﾞで指定..."
  Dialog().Choose(kFolderChooserTitle, second);
  EXPECT_TRUE(WaitUntil([&] { return notWhite(Dialog().Shot()) > 10; }, 5s));

  // "設定": pressed on the button, released away from it.
  Dialog().MoveTo(At(Id::kOkButton, 46, 8));
  Dialog().MouseDown();
  std::this_thread::sleep_for(150ms);
  Dialog().MoveTo(OnContent(200, 300));
  Dialog().MouseUp();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()), SettingsText(Choices(" 1", " 7", " 25", " 49", Path(second),
                                                            {" 1", " 0", " 1", " 1"}, " 2", " 7", Path(song))));
}

TEST_F(DialogScenario, CancelTheCloseBoxAndEscapeLeaveTheFileUntouched) {
  const std::string original = SettingsText(Choices(" 0", " 5", " 20", " 50", Path(pictures_), kAllKinds, " 1", " 3", ""));
  for (const char* way : {"cancel", "close box", "escape"}) {
    SCOPED_TRACE(way);
    WriteBytes(SettingsFile(), original);
    Dialog().Open();
    Dialog().Click(OrderCaption(1), 10, 6);  // "ﾗﾝﾀﾞﾑ"
    Dialog().Click(KindMark(0), 6, 6);       // the "*.bmp" mark
    Dialog().Click(Id::kClearButton, 40, 8); // "ｸﾘｱ"
    if (std::string(way) == "close box") {
      Dialog().RequestClose();
    } else if (std::string(way) == "escape") {
      Dialog().PressKeys({"Escape"});
    } else {
      ClickCancel();
    }
    EXPECT_EQ(Dialog().WaitForExit(), 0);
    EXPECT_EQ(ReadBytes(SettingsFile()), original);
  }
}

TEST_F(DialogScenario, AFileThatCannotBeWrittenIsNamedAndTheDialogStaysOpen) {
  // A folder where the file should be makes every write fail, even for root.
  fs::create_directory(SettingsFile());
  Dialog().Open();
  EXPECT_TRUE(Dialog().NoOtherWindow());
  ClickOk();
  // A message box says so; the dialog stays.
  ASSERT_TRUE(Dialog().MessageShown());
  EXPECT_FALSE(Dialog().ExitsWithin(200ms));
  EXPECT_NE(FindWindowByCaption(kCaption), 0u);
  std::this_thread::sleep_for(300ms);
  Keep(toolkit::testing::CaptureScreen(), "message");
  EXPECT_TRUE(Dialog().AcknowledgeMessage());
  EXPECT_NE(FindWindowByCaption(kCaption), 0u);
  ClickCancel();  // "ｷｬﾝｾﾙ" still works
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  EXPECT_TRUE(fs::is_directory(SettingsFile()));
}

TEST_F(DialogScenario, AReadOnlyFileIsNotReplacedAndTheMessageSaysSo) {
  WriteSettings(" 0", " 0", "", "");
  const std::string original = ReadBytes(SettingsFile());
  fs::permissions(SettingsFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Dialog().Open();
  Dialog().Click(Id::kSlideSpeedBar, 69, 8);  // a change to save
  ClickOk();
  ASSERT_TRUE(Dialog().MessageShown());
  EXPECT_FALSE(Dialog().ExitsWithin(100ms));
  EXPECT_TRUE(Dialog().AcknowledgeMessage());
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()), original);
  EXPECT_EQ(fs::status(SettingsFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Names an archive from the other platform leaves: Shift_JIS bytes in a folder
// named so too, kept by the settings file's UTF-8 form as they are. Where the
// system names files in Unicode (Windows), the same names arrive decoded and
// the settings file holds them in CP932, their Shift_JIS bytes again.
TEST_F(DialogScenario, AFolderOfShiftJisNamesIsListed) {
  const bool raw = Dialog().Cannot().rawByteFileNames;
  const auto name = [&](const std::string& shiftJis) { return raw ? shiftJis : toolkit::Cp932ToUtf8(shiftJis); };
  const fs::path folder = folder_ / name("\x8E\xCA\x90\x5E");
  fs::create_directory(folder);
  const std::string kana[] = {"\x83\x65", "\x83\x58", "\x83\x67", "\x8E\xCA", "\x90\x5E",
                              "\x97\xB7", "\x8D\x73", "\x89\xC4", "\xE3\x81", "\x81\x60"};
  MakePicture("first.jpg", {"-size", "8x8", "xc:blue"}, folder);
  for (int i = 0; i < 40; ++i) {
    fs::copy_file(folder / "first.jpg", folder / (name(kana[i % 10] + kana[(i * 7 + 3) % 10]) + std::to_string(i) + ".jpg"));
  }
  fs::remove(folder / "first.jpg");
  const std::string line = "画像のﾌｫﾙﾀﾞ=" + Path(folder) + "\r\n";
  if (raw) {
    WriteBytes(SettingsFile(), "\xEF\xBB\xBF[Section]\r\n" + line);
  } else {
    WriteBytes(SettingsFile(), SettingsText({{"画像のﾌｫﾙﾀﾞ", Path(folder)}}));
  }
  Dialog().Open();
  const Point list = At(Id::kList, 0, 0), count = At(Id::kCount, 0, 0);
  const Image shot = Dialog().Shot();
  EXPECT_GT(Ink(shot, list.x + 2, list.y + 2, 150, 200), 200);  // a list full of names
  EXPECT_GT(Ink(shot, count.x + 2, count.y + 2, kCountInside, 13), 5);     // "40"
  Keep(shot, "shift_jis");
  ClickOk();  // "設定" saves the folder back as it is
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  const std::string saved = ReadBytes(SettingsFile());
  EXPECT_NE(saved.find(raw ? line : toolkit::Utf8ToCp932(line).value()), std::string::npos) << saved;
}

// Names from an archive made on Japanese Windows whose second byte is the
// backslash: ソ, 表, 能, 十, 予. Each line shows its name read as CP932 (a name
// handed to the list as bytes read past FLTK's line), and the preview opens
// the file by its own name.
TEST_F(DialogScenario, ShiftJisNamesWithABackslashTrailAreDrawnAndPreviewed) {
  const bool raw = Dialog().Cannot().rawByteFileNames;
  for (const std::string shiftJis : {"\x83\x5C", "\x95\x5C", "\x94\x5C", "\x8F\x5C", "\x97\x5C"}) {
    const std::string name = (raw ? shiftJis : toolkit::Cp932ToUtf8(shiftJis)) + ".bmp";
    ASSERT_TRUE(imaging::testing::WriteBmp((pictures_ / name).string(), imaging::testing::SolidPixels(8, 8, 0x0000FF)));
  }
  WriteSettings();
  Dialog().Open();
  const Point list = At(Id::kList, 0, 0), count = At(Id::kCount, 0, 0), box = At(Id::kPreview, 0, 0);
  const Image shot = Dialog().Shot();
  Keep(shot, "backslash_names");
  // Every one of the five lines holds a name, a kanji and ".bmp"; nothing below them.
  const int lineHeight = 14;
  for (int line = 0; line < 5; ++line) {
    EXPECT_GT(Ink(shot, list.x + 3, list.y + 3 + line * lineHeight, 60, lineHeight - 3), 25) << "line " << line;
  }
  EXPECT_EQ(Ink(shot, list.x + 3, list.y + 3 + 6 * lineHeight, 60, 3 * lineHeight), 0);
  EXPECT_GT(Ink(shot, count.x + 2, count.y + 2, kCountInside, 13), 3);  // "5"
  Dialog().Click(Id::kList, 30, 8);
  EXPECT_TRUE(WaitUntil([&] { return Dialog().Shot().At(box.x + 50, box.y + 50) == 0x0000FFu; }, 10s));
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

// A folder that cannot be reached when the dialog opens (an unplugged drive,
// an offline share, a folder removed since): the show has nothing to show,
// but the dialog shows the folder, and a save that chose no other writes it
// back as it was.
TEST_F(DialogScenario, AFolderThatCannotBeReachedIsShownAndSavedBackUnchanged) {
  for (const std::string& folder : {Path(folder_ / "media" / "usb stick" / "写真"), std::string(R"(\\server\share\pics)")}) {
    SCOPED_TRACE(folder);
    const std::string stored = SettingsText(Choices(" 0", " 5", " 20", " 50", folder, kAllKinds, " 0", " 0", ""));
    WriteBytes(SettingsFile(), stored);
    Dialog().Open();
    const Point path = At(Id::kFolderPath, 0, 0), count = At(Id::kCount, 0, 0);
    const Image shot = Dialog().Shot();
    EXPECT_GT(Ink(shot, path.x, path.y, 281, 29), Fltk() ? 100 : 50);  // the folder's name
    EXPECT_EQ(Ink(shot, count.x + 3, count.y + 3, kCountInside - 2, 11), 0);
    Dialog().Click(KindCaption(1), 8, 6);  // "*.gif" off, and on again
    Dialog().Click(KindCaption(1), 8, 6);
    ClickOk();
    EXPECT_EQ(Dialog().WaitForExit(), 0);
    EXPECT_EQ(ReadBytes(SettingsFile()), stored);
  }
}

// Choosing another folder previews its first picture: the picture of the
// folder before never stays, and a folder without pictures empties the box.
TEST_F(DialogScenario, AChosenFolderReplacesThePreviewWithItsOwnFirstPicture) {
  namespace pictures = imaging::testing;
  const fs::path blue = folder_ / "blue pictures", none = folder_ / "no pictures";
  fs::create_directory(blue);
  fs::create_directory(none);
  ASSERT_TRUE(pictures::WriteBmp((pictures_ / "red.bmp").string(), pictures::SolidPixels(40, 40, 0xFF0000)));
  ASSERT_TRUE(pictures::WriteBmp((blue / "b1.bmp").string(), pictures::SolidPixels(40, 20, 0x0000FF)));
  ASSERT_TRUE(pictures::WriteBmp((blue / "b2.bmp").string(), pictures::SolidPixels(40, 40, 0x00FF00)));
  WriteSettings();
  Dialog().Open();
  const Point box = At(Id::kPreview, 0, 0), size = At(Id::kPreviewSize, 0, 0);
  Dialog().Click(Id::kList, 30, 8);
  ASSERT_TRUE(WaitUntil([&] { return Dialog().Shot().At(box.x + 50, box.y + 50) == 0xFF0000u; }, 10s));
  Dialog().Click(Id::kFolderButton, 50, 8);
  Dialog().Choose(kFolderChooserTitle, blue);
  // b1.bmp, 40 x 20, comes first: blue in the upper half of the box.
  EXPECT_TRUE(WaitUntil([&] { return Dialog().Shot().At(box.x + 50, box.y + 25) == 0x0000FFu; }, 10s));
  EXPECT_GT(Ink(Dialog().Shot(), size.x, size.y, 101, 13), 20);  // "40 * 20"
  Dialog().Click(Id::kFolderButton, 50, 8);
  Dialog().Choose(kFolderChooserTitle, none);
  EXPECT_TRUE(WaitUntil([&] { return Dialog().Shot().At(box.x + 50, box.y + 50) == 0xE0E0E0u; }, 10s));
  const Image shot = Dialog().Shot();
  Keep(shot, "emptied_preview");
  EXPECT_EQ(shot.At(box.x + 50, box.y + 25), 0xE0E0E0u);
  EXPECT_LT(Red(shot.At(box.x + 99, box.y + 99)), 120) << "the raised edge of the empty box";
  EXPECT_EQ(Ink(shot, size.x, size.y, 101, 13), 0);
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

// Counts stand whole and clear of their box's edges: the sunken edge, then at
// least one pixel of the box's own background. 2000 is what a folder commonly
// gives, 32767 what the list could hold before it was lifted (the first digit
// was lost to the edge).
TEST_F(DialogScenario, CountsUpTo32767KeepClearOfTheirBoxsEdges) {
  const Rect box = PlaceOf(Id::kCount);
  int made = 0;
  for (const int pictures : {2000, 32767}) {
    SCOPED_TRACE(pictures);
    for (; made < pictures; ++made) WriteBytes(pictures_ / toolkit::testing::NumberedName("p", made, ".bmp"), "");
    WriteSettings();
    Dialog().Open();
    const Point count = At(Id::kCount, 0, 0);
    const Image shot = Dialog().Shot();
    Keep(shot, "count_" + std::to_string(pictures));
    // A two-pixel edge: the inside runs from 2 to width - 3.
    int left = box.width, right = -1, columns = 0;
    bool inInk = false;
    int digits = 0;
    for (int x = 2; x <= box.width - 3; ++x) {
      const bool ink = Ink(shot, count.x + x, count.y + 2, 1, 13) > 0;
      if (ink) {
        left = std::min(left, x);
        right = std::max(right, x);
        ++columns;
      }
      digits += ink && !inInk;
      inInk = ink;
    }
    ASSERT_GE(right, 0) << "no digits";
    EXPECT_EQ(digits, pictures == 2000 ? 4 : 5) << "every digit stands apart";
    EXPECT_GT(right - left, pictures == 2000 ? 18 : 24);
    EXPECT_LE(right, box.width - 4);  // a column of background before the edge
    EXPECT_GE(left, 3);
    ClickCancel();
    EXPECT_EQ(Dialog().WaitForExit(), 0);
  }
}

// The X server going away ends the dialog at once with status 1 and a line
// that says so: a host can tell it from a normal end.
TEST_F(DialogScenario, TheXConnectionLostEndsTheDialogWithStatusOneAndAMessage) {
  if (!Dialog().Cannot().ownXConnection) GTEST_SKIP() << "the program does not hold the X connection here";
  WriteSettings();
  Dialog().Open();
  Dialog().StopXServer();
  ASSERT_TRUE(Dialog().ExitsWithin(10s));
  EXPECT_EQ(Dialog().WaitForExit(), 1);
  const std::string said = Dialog().ErrorOutput();
  EXPECT_NE(said.find("connection to the X server was lost; the settings dialog ends"), std::string::npos) << said;
}

TEST_F(DialogScenario, TheOpenedDialogShowsItsControlsWhereTheLayoutPutsThem) {
  WriteSettings(" 0", " 0", "", "");
  Dialog().Open();
  const Image shot = Dialog().Shot();
  ASSERT_EQ(shot.width, kClientWidth);
  ASSERT_EQ(shot.height, kClientHeight);
  Keep(shot, "dialog");

  // Sunken borders of the content box and of the three panels: shadow,
  // darker shadow, highlight. FLTK's are fixed greys; Windows takes the
  // system's colours.
  for (const Panel panel : {Panel::kContent, Panel::kPicture, Panel::kMotion, Panel::kMusic}) {
    const Rect b = BoxRect(panel);
    const uint32_t shadow = shot.At(b.x, b.y), dark = shot.At(b.x + 1, b.y + 1);
    EXPECT_TRUE(IsGrey(shadow) && IsGrey(dark) && Red(dark) + 30 < Red(shadow) && Red(shadow) < 200) << b.x << "," << b.y;
    if (Fltk()) {
      EXPECT_EQ(shadow, 0xA0A0A0u) << b.x << "," << b.y;
      EXPECT_EQ(dark, 0x696969u) << b.x << "," << b.y;
    }
    EXPECT_EQ(shot.At(b.x + b.width - 1, b.y + b.height - 1), 0xFFFFFFu) << b.x << "," << b.y;
    EXPECT_TRUE(IsMarble(shot.At(b.x + b.width - 3, b.y + b.height - 3))) << "marble reaches the corner of " << b.x;
  }
  // The list is white; the empty preview box is light grey with a raised edge.
  const Point list = At(Id::kList, 40, 40);
  EXPECT_EQ(shot.At(list.x, list.y), 0xFFFFFFu);
  const Point preview = At(Id::kPreview, 0, 0);
  if (Fltk()) {
    EXPECT_EQ(shot.At(preview.x, preview.y), 0xE3E3E3u);
  }
  EXPECT_EQ(shot.At(preview.x + 1, preview.y + 1), 0xFFFFFFu);
  EXPECT_EQ(shot.At(preview.x + 50, preview.y + 50), 0xE0E0E0u);
  EXPECT_LT(Red(shot.At(preview.x + 99, preview.y + 99)), 120);
  if (Fltk()) {
    EXPECT_EQ(shot.At(preview.x + 99, preview.y + 99), 0x696969u);
  }
  // Windows' scroll bars and combo box are the system's own, in its colours.
  if (!Fltk()) {
    for (const Point p : {At(Id::kSlideSpeedBar, 4, 4), At(Id::kWaveSizeBar, 4, 4), At(Id::kWaveSpeedBar, 4, 4),
                          At(Id::kRepeat, 41 - 6, 4)}) {
      EXPECT_TRUE(IsGrey(shot.At(p.x, p.y)) && Red(shot.At(p.x, p.y)) > 150) << p.x << "," << p.y;
    }
  }
  // Button faces are blue, header plates light grey.
  for (const Id face : {Id::kOkButtonFace, Id::kCancelButtonFace, Id::kFolderButtonFace, Id::kClearButtonFace,
                        Id::kFileButtonFace}) {
    const Point p = At(face, face == Id::kOkButtonFace || face == Id::kCancelButtonFace ? 10 : 4, 15);
    EXPECT_GT(Blue(shot.At(p.x, p.y)), Red(shot.At(p.x, p.y)) + 40) << p.x << "," << p.y;
  }
  const Point plate = At(Id::kOrderPlate, 3, 3);
  EXPECT_GT(Red(shot.At(plate.x, plate.y)), 200);
  // Check marks on (blue centre), the dotted option mark red, the empty one blue.
  const Point kind = At(KindMark(0), 6, 6);
  EXPECT_GT(Blue(shot.At(kind.x, kind.y)), Red(shot.At(kind.x, kind.y)) + 60);
  const Point sequential = At(OrderMark(0), 6, 6);
  EXPECT_GT(Red(shot.At(sequential.x, sequential.y)), Blue(shot.At(sequential.x, sequential.y)) + 80);
  const Point random = At(OrderMark(1), 6, 6);
  EXPECT_GT(Blue(shot.At(random.x, random.y)), 200);

  // Kept out of the task bar, with its own 32 x 32 icon.
  const auto state = WindowProperty(Dialog().Window(), "_NET_WM_STATE", "ATOM");
  EXPECT_NE(std::find(state.begin(), state.end(), AtomNamed("_NET_WM_STATE_SKIP_TASKBAR")), state.end());
  const auto icon = WindowProperty(Dialog().Window(), "_NET_WM_ICON", "CARDINAL");
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);

  // Japanese glyphs and digits, not boxes: each of these leaves ink, and no
  // two look the same (遅 速 小 大, and the values 5 and 20).
  const std::vector<Point> glyphs = {At(Id::kSlideSpeedLow, 0, 0), At(Id::kSlideSpeedHigh, 0, 0),
                                     At(Id::kWaveSizeLow, 0, 0),   At(Id::kWaveSizeHigh, 0, 0),
                                     At(Id::kSlideSpeedValue, 14, 2), At(Id::kWaveSizeValue, 14, 2)};
  std::vector<std::vector<uint32_t>> seen;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Point g = glyphs[i];
    EXPECT_GT(Ink(shot, g.x, g.y, 13, 13), i < 4 && Fltk() ? 10 : 5) << g.x << "," << g.y;
    seen.push_back(Area(shot, g.x, g.y, 13, 13));
  }
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " and " << j;
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

TEST_F(DialogScenario, ClickableControlsShowTheHandAndTheLinkItsOwn) {
  // A sound file as the source, so that the file button is enabled.
  const fs::path song = folder_ / "song.WAV";
  WriteBytes(song, "RIFF");
  WriteSettings(" 2", " 0", Path(song), "");
  Dialog().Open();
  const ShownPointer hand{32, 32, 12, 1}, linkHand{32, 32, 12, 10};
  struct Case {
    const char* control;
    Point at;
    ShownPointer expected;
  };
  const Case cases[] = {
      {"order caption", At(OrderCaption(1), 10, 6), hand},
      {"order mark", At(OrderMark(0), 6, 6), hand},
      {"kind mark", At(KindMark(1), 6, 6), hand},
      {"*.jpg mark", At(KindMark(2), 6, 6), hand},
      {"kind caption", At(KindCaption(2), 8, 6), hand},
      {"folder button", At(Id::kFolderButton, 50, 8), hand},
      {"file list", At(Id::kList, 50, 50), hand},
      {"file list, lower", At(Id::kList, 60, 100), hand},
      {"wave size bar", At(Id::kWaveSizeBar, 40, 8), hand},
      {"music source caption", At(BgmCaption(0), 10, 6), hand},
      {"file button", At(Id::kFileButton, 46, 8), hand},
      {"OK button", At(Id::kOkButton, 46, 8), hand},
      {"link", At(Id::kLink, 30, 7), linkHand},
  };
  for (const Case& c : cases) {
    // Over the bare marble the pointer is the default one.
    Dialog().MoveTo(OnContent(300, 440));
    EXPECT_TRUE(WaitUntil([&] { return !(CurrentPointer() == c.expected); }, 5s)) << c.control;
    Dialog().MoveTo(c.at);
    EXPECT_TRUE(WaitUntil([&] { return CurrentPointer() == c.expected; }, 5s)) << c.control << ": " << CurrentPointer();
  }
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

TEST_F(DialogScenario, KindTogglesRebuildTheListAndTheCount) {
  for (const char* name : {"a.bmp", "b.bmp"}) MakePicture(name, {"-size", "8x8", "xc:red"});
  MakePicture("c.gif", {"-size", "8x8", "xc:green"});
  MakePicture("d.jpg", {"-size", "8x8", "xc:blue"});
  WriteSettings();
  Dialog().Open();
  // Windows' list box keeps its right edge for a scroll bar.
  const int width = Fltk() ? 165 : 150;
  const Point list = At(Id::kList, 0, 0), count = At(Id::kCount, 0, 0);
  auto listArea = [&](const Image& shot) { return Area(shot, list.x + 2, list.y + 2, width, 200); };
  auto countArea = [&](const Image& shot) { return Area(shot, count.x + 2, count.y + 2, kCountInside, 13); };
  const Image full = Dialog().Shot();
  EXPECT_GT(Ink(full, list.x + 2, list.y + 2, width, 80), 50);  // four names
  EXPECT_GT(Ink(full, count.x + 2, count.y + 2, kCountInside, 13), 5);    // "4"

  // Each screenshot waits until the dialog has served the clicks (a busy
  // machine serves them late).
  Image shot;
  const auto settles = [&](const std::function<bool(const Image&)>& done) {
    return WaitUntil([&] { return done(shot = Dialog().Shot()); }, 5s);
  };
  Dialog().Click(KindMark(0), 6, 6);  // bmp off: two names left
  EXPECT_TRUE(settles([&](const Image& fewer) { return countArea(fewer) != countArea(full); }));
  EXPECT_NE(listArea(shot), listArea(full));
  EXPECT_GT(Ink(shot, list.x + 2, list.y + 2, width, 80), 20);

  for (const int kind : {1, 2, 3}) Dialog().Click(KindCaption(kind), 8, 6);  // the rest off, by caption
  EXPECT_TRUE(settles([&](const Image& none) { return Ink(none, list.x + 2, list.y + 2, width, 200) == 0; }));
  EXPECT_EQ(Ink(shot, count.x + 3, count.y + 3, kCountInside - 2, 11), 0);

  for (const int kind : {0, 1, 2, 3}) Dialog().Click(KindMark(kind), 6, 6);
  EXPECT_TRUE(settles([&](const Image& again) { return listArea(again) == listArea(full); }));
  EXPECT_EQ(countArea(shot), countArea(full));
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

// The kinds that came later and the subfolders: each mark switches by a click
// on itself or on its caption, the list follows at once, and both keys are
// saved. A WebP file is listed under the fifth kind.
TEST_F(DialogScenario, TheNewerKindsAndTheSubfolderMarkToggleAndAreSaved) {
  MakePicture("a.bmp", {"-size", "8x8", "xc:red"});
  const fs::path webp = pictures_ / "b.webp";
  MakePicture("b.png", {"-size", "8x8", "xc:blue"});
  ASSERT_EQ(RunCommand({"cwebp", "-quiet", (pictures_ / "b.png").string(), "-o", webp.string()}), 0);
  fs::remove(pictures_ / "b.png");
  WriteSettings();
  Dialog().Open();
  const int width = Fltk() ? 165 : 150;
  const Point list = At(Id::kList, 0, 0), count = At(Id::kCount, 0, 0);
  const Rect countBox = PlaceOf(Id::kCount);
  auto listArea = [&](const Image& shot) { return Area(shot, list.x + 2, list.y + 2, width, 60); };
  auto countArea = [&](const Image& shot) { return Area(shot, count.x + 2, count.y + 2, countBox.width - 4, 13); };
  // Both lines: the bitmap and the WebP file.
  const Image both = Dialog().Shot();
  Keep(both, "newer_kinds");
  EXPECT_GT(Ink(both, list.x + 3, list.y + 3 + 14, 60, 11), 10) << "a second line, b.webp";
  const Point fifth = At(KindMark(4), 6, 6), subfolders = At(Id::kSubfolderMark, 6, 6);
  EXPECT_GT(Blue(both.At(fifth.x, fifth.y)), Red(both.At(fifth.x, fifth.y)) + 60) << "the fifth kind is on";
  EXPECT_LT(Blue(both.At(subfolders.x, subfolders.y)), Red(both.At(subfolders.x, subfolders.y)) + 60)
      << "the subfolders are off";

  Image shot;
  const auto settles = [&](const std::function<bool(const Image&)>& done) {
    return WaitUntil([&] { return done(shot = Dialog().Shot()); }, 5s);
  };
  const auto marked = [](const Image& s, Point p) { return Blue(s.At(p.x, p.y)) > Red(s.At(p.x, p.y)) + 60; };
  Dialog().Click(KindMark(4), 6, 6);  // the newer kinds off by their mark: the WebP line goes
  EXPECT_TRUE(settles([&](const Image& s) { return !marked(s, fifth) && countArea(s) != countArea(both); }));
  EXPECT_EQ(Ink(shot, list.x + 3, list.y + 3 + 14, 60, 11), 0);
  EXPECT_GT(Ink(shot, list.x + 3, list.y + 3, 60, 11), 10);
  Dialog().Click(KindCaption(4), 6, 6);  // and on again by the caption
  EXPECT_TRUE(settles([&](const Image& s) { return marked(s, fifth) && listArea(s) == listArea(both); }));
  EXPECT_EQ(countArea(shot), countArea(both));

  Dialog().Click(Id::kSubfolderMark, 6, 6);  // on by its mark
  EXPECT_TRUE(settles([&](const Image& s) { return marked(s, subfolders); }));
  Dialog().Click(Id::kSubfolderCaption, 10, 6);  // off by the caption
  EXPECT_TRUE(settles([&](const Image& s) { return !marked(s, subfolders); }));
  Dialog().Click(Id::kSubfolderCaption, 10, 6);  // on again
  Dialog().Click(KindCaption(4), 6, 6);          // the newer kinds off
  EXPECT_TRUE(settles([&](const Image& s) { return marked(s, subfolders) && !marked(s, fifth); }));
  Keep(shot, "newer_kinds_off_subfolders_on");
  ClickOk();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()), SettingsText(Choices(" 0", " 5", " 20", " 50", Path(pictures_),
                                                            {" 1", " 1", " 1", " 1", " 0"}, " 0", " 0", "", " 1")));
}

// A user whose desktop speaks English reads the dialog in English; the
// window keeps its caption (a second start is refused by it), the controls
// their places, and the settings file is the same bytes, whatever the
// language it was saved in.
TEST_F(DialogScenario, InEnglishTheDialogReadsInEnglishAndSavesTheSameBytes) {
  MakePicture("a.bmp", {"-size", "8x8", "xc:red"});
  std::map<std::string, Image> shots;
  std::map<std::string, std::string> saved;
  for (const auto& [name, language] : std::map<std::string, std::map<std::string, std::string>>{
           {"english", kEnglish}, {"japanese", {}}}) {
    SCOPED_TRACE(name);
    WriteSettings();
    Dialog().Open(language);
    shots[name] = Dialog().Shot();
    Keep(shots[name], name);
    Dialog().Click(OrderCaption(1), 10, 6);      // "ﾗﾝﾀﾞﾑ", "Mix"
    Dialog().Click(KindCaption(4), 6, 6);        // the newer kinds off
    Dialog().Click(Id::kSubfolderCaption, 10, 6);
    Dialog().Click(Id::kSlideSpeedBar, 81, 8);
    ClickOk();
    EXPECT_EQ(Dialog().WaitForExit(), 0);
    saved[name] = ReadBytes(SettingsFile());
  }
  EXPECT_EQ(saved["english"], saved["japanese"]);
  EXPECT_EQ(saved["english"], SettingsText(Choices(" 1", " 6", " 20", " 50", Path(pictures_), {" 1", " 1", " 1", " 1", " 0"},
                                                   " 0", " 0", "", " 1")));
  // Each caption of the buttons, titles and marks reads otherwise; the
  // marble, the list and the panels' edges are the same.
  const Image& english = shots["english"];
  const Image& japanese = shots["japanese"];
  for (const Id id : {Id::kOkButton, Id::kCancelButton, Id::kFolderButton, Id::kPictureTitle, Id::kKindCaption4,
                      Id::kSubfolderCaption, Id::kOrderCaption1, Id::kBgmCaption2}) {
    const Rect r = PlaceOf(id);
    EXPECT_NE(Area(english, r.x, r.y, r.width, r.height), Area(japanese, r.x, r.y, r.width, r.height))
        << static_cast<int>(id);
  }
  const Point list = At(Id::kList, 2, 2);
  EXPECT_EQ(Area(english, list.x, list.y, 60, 12), Area(japanese, list.x, list.y, 60, 12)) << "the same file";
  for (const Panel panel : {Panel::kContent, Panel::kPicture, Panel::kMotion, Panel::kMusic}) {
    const Rect b = BoxRect(panel);
    EXPECT_EQ(english.At(b.x, b.y), japanese.At(b.x, b.y));
    EXPECT_EQ(english.At(b.x + b.width - 1, b.y + b.height - 1), japanese.At(b.x + b.width - 1, b.y + b.height - 1));
  }
  // Escape cancels in English too.
  const std::string before = ReadBytes(SettingsFile());
  Dialog().Open(kEnglish);
  Dialog().Click(OrderCaption(0), 10, 6);
  Dialog().PressKeys({"Escape"});
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()), before);
}

TEST_F(DialogScenario, PreviewShowsA200By100PictureAs100By50WithItsSize) {
  namespace pictures = imaging::testing;
  ASSERT_TRUE(pictures::WriteBmp((pictures_ / "wide.bmp").string(),
                                 pictures::QuadrantPixels(200, 100, 0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF)));
  WriteSettings();
  Dialog().Open();
  const Point size = At(Id::kPreviewSize, 0, 0), box = At(Id::kPreview, 0, 0), count = At(Id::kCount, 0, 0);
  EXPECT_EQ(Ink(Dialog().Shot(), size.x, size.y, 101, 13), 0);              // emptied at load
  EXPECT_GT(Ink(Dialog().Shot(), count.x + 3, count.y + 2, kCountInside - 2, 13), 3);       // "1"
  Dialog().Click(Id::kList, 30, 8);                                           // the list's only line
  ASSERT_TRUE(WaitUntil([&] { return Dialog().Shot().At(box.x + 25, box.y + 25) == 0xFF0000u; }, 10s));
  const Image shot = Dialog().Shot();
  EXPECT_EQ(shot.At(box.x + 75, box.y + 25), 0x0000FFu);
  EXPECT_EQ(shot.At(box.x + 49, box.y + 25), 0xFF0000u);
  EXPECT_EQ(shot.At(box.x + 50, box.y + 25), 0x0000FFu);
  // The raised edge runs around the 100 x 50 picture, and the marble shows below it.
  EXPECT_LT(Red(shot.At(box.x + 99, box.y + 25)), 120);
  EXPECT_LT(Red(shot.At(box.x + 50, box.y + 49)), 120);
  if (Fltk()) {
    EXPECT_EQ(shot.At(box.x, box.y + 25), 0xE3E3E3u);
    EXPECT_EQ(shot.At(box.x + 99, box.y + 25), 0x696969u);
    EXPECT_EQ(shot.At(box.x + 50, box.y + 49), 0x696969u);
  }
  EXPECT_TRUE(IsMarble(shot.At(box.x + 50, box.y + 60)));
  EXPECT_GT(Ink(shot, size.x, size.y, 101, 13), 20);  // "200 * 100"
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

TEST_F(DialogScenario, APictureThatCannotBeLoadedLeavesTheLoadingSurfaceInThePreview) {
  // A JPEG that is no JPEG, and a bitmap whose header claims 60000 x 60000
  // pixels (decoding it would ask for about 10 GB).
  WriteBytes(pictures_ / "broken.jpg", "\xFF\xD8 this is not a picture");
  ASSERT_TRUE(imaging::testing::WriteBytes((pictures_ / "huge.bmp").string(),
                                           imaging::testing::BmpClaimingSize(60000, 60000)));
  WriteSettings();
  Dialog().Open();
  const Point box = At(Id::kPreview, 0, 0), size = At(Id::kPreviewSize, 0, 0);
  for (const int line : {0, 1}) {
    SCOPED_TRACE(line == 0 ? "broken.jpg" : "huge.bmp");
    Dialog().Click(Id::kList, 30, 8 + 15 * line);
    // The empty black loading surface of 45 x 41 is shown as 100 x 91.
    ASSERT_TRUE(WaitUntil([&] { return Dialog().Shot().At(box.x + 50, box.y + 45) == 0x000000u; }, 10s));
    const Image shot = Dialog().Shot();
    EXPECT_LT(Red(shot.At(box.x + 50, box.y + 90)), 120);
    if (Fltk()) {
      EXPECT_EQ(shot.At(box.x + 50, box.y + 90), 0x696969u);
    }
    EXPECT_TRUE(IsMarble(shot.At(box.x + 50, box.y + 96)));
    EXPECT_GT(Ink(shot, size.x, size.y, 101, 13), 20);  // "45 * 41"
  }
  EXPECT_FALSE(Dialog().ExitsWithin(0ms));
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

// The preview is the picture library's own decode at the box's size: the
// same pixels the show's loader gives for the same file, upright, with the
// upright size in the label. Pictures the library refuses leave the last
// preview and its label in place.
TEST_F(DialogScenario, ThePreviewShowsWhatTheShowsDecoderMakesOfEachFile) {
  if (!Dialog().Cannot().previewMatchesHostLibrary) {
    GTEST_SKIP() << "the expected pixels come from this machine's picture library";
  }
  namespace testing = imaging::testing;
  const imaging::Pixels quadrants = testing::QuadrantPixels(60, 40, 0xD02010, 0x10C030, 0x2040D0, 0xF0E040);
  ASSERT_TRUE(testing::WriteBmp(pictures_ / "source.bmp", quadrants));
  MakePicture("a_cmyk.jpg", {(pictures_ / "source.bmp").string(), "-colorspace", "CMYK"});
  std::string space;
  ASSERT_EQ(RunCommand({"identify", "-format", "%[colorspace]", (pictures_ / "a_cmyk.jpg").string()}, &space), 0);
  ASSERT_EQ(space, "CMYK");
  for (const int orientation : {3, 6, 8}) {
    ASSERT_TRUE(testing::WriteJpeg(pictures_ / ("b_exif" + std::to_string(orientation) + ".jpg"), quadrants,
                                   {.exifOrientation = orientation}));
  }
  const std::string source = (pictures_ / "source.bmp").string();
  ASSERT_EQ(RunCommand({"convert", source, "-type", "Palette", "BMP2:" + (pictures_ / "c_os2.bmp").string()}), 0);
  ASSERT_EQ(RunCommand({"convert", source, "-type", "Palette", "-compress", "RLE",
                        "BMP3:" + (pictures_ / "d_rle8.bmp").string()}),
            0);
  testing::WmfDrawing drawing(200, 100);
  drawing.HeaderBox(-10, -10, 210, 110);
  drawing.Rectangle(0, 0, 100, 50, 0xD02010);
  drawing.Rectangle(100, 0, 200, 50, 0x10C030);
  drawing.Rectangle(0, 50, 200, 100, 0x2040D0);
  ASSERT_TRUE(drawing.Write(pictures_ / "e_drawing.wmf"));
  // Compressed data changed from its middle on until the codes no longer
  // make the frame (a FLTK-style reader shows noise there).
  auto gif = testing::EncodeGif(testing::StripedPixels(40, 40, {0xD02010, 0x2040D0, 0x10C030}, 3));
  for (size_t at = gif.size() / 2; at + 2 < gif.size() && imaging::DecodeGif(gif.data(), gif.size()); ++at)
    gif[at] ^= 0xA5;
  ASSERT_FALSE(imaging::DecodeGif(gif.data(), gif.size()));
  ASSERT_TRUE(testing::WriteBytes(pictures_ / "f_broken.gif", gif));
  ASSERT_TRUE(testing::WriteBytes(pictures_ / "g_huge.bmp", testing::BmpClaimingSize(60000, 60000)));
  // Plain pictures of the sizes the labels must name.
  ASSERT_TRUE(testing::WriteBmp(pictures_ / "h_40x60.bmp", testing::SolidPixels(40, 60, 0x808080)));
  ASSERT_TRUE(testing::WriteBmp(pictures_ / "i_220x120.bmp", testing::SolidPixels(220, 120, 0x808080)));
  fs::remove(pictures_ / "source.bmp");
  WriteSettings();
  Dialog().Open();

  const Point box = At(Id::kPreview, 0, 0), size = At(Id::kPreviewSize, 0, 0);
  const auto label = [&](const Image& shot) { return Area(shot, size.x, size.y, 101, 13); };
  // The box as the library's decode of `name` at the preview's size, on
  // black, inside the raised edge.
  const auto matches = [&](const Image& shot, const imaging::Picture& expected) {
    const imaging::Pixels& p = expected.pixels;
    for (int y = 2; y < p.height - 2; ++y)
      for (int x = 2; x < p.width - 2; ++x) {
        const uint8_t* c = &p.rgba[(size_t(y) * p.width + x) * 4];
        const uint32_t onBlack = uint32_t(c[0] * c[3] / 255) << 16 | uint32_t(c[1] * c[3] / 255) << 8 | c[2] * c[3] / 255;
        if (shot.At(box.x + x, box.y + y) != onBlack) return false;
      }
    return shot.At(box.x + p.width - 1, box.y + p.height / 2) == 0x696969u;
  };
  const std::vector<std::string> lines = {"a_cmyk.jpg", "b_exif3.jpg", "b_exif6.jpg", "b_exif8.jpg", "c_os2.bmp",
                                          "d_rle8.bmp", "e_drawing.wmf", "f_broken.gif", "g_huge.bmp", "h_40x60.bmp",
                                          "i_220x120.bmp"};
  std::map<std::string, std::vector<uint32_t>> labels;
  std::optional<imaging::Picture> shown;
  for (size_t line = 0; line < lines.size(); ++line) {
    const std::string& name = lines[line];
    SCOPED_TRACE(name);
    const auto expected = imaging::LoadPicture((pictures_ / name).string(), imaging::Fit::IntoSquare(100));
    const bool refused = name == "f_broken.gif" || name == "g_huge.bmp";
    ASSERT_EQ(!expected, refused);
    if (expected) shown = expected.value;
    Dialog().Click(Id::kList, 30, 8 + 14 * static_cast<int>(line));  // lines 14 pixels apart
    // Each file by itself: one that previews wrong does not hide the others.
    if (!WaitUntil([&] { return matches(Dialog().Shot(), *shown); }, 10s)) {
      ADD_FAILURE() << "the preview is not the library's decode";
      continue;
    }
    if (!refused) {
      EXPECT_TRUE(matches(Dialog().Shot(), *expected));
      labels[name] = label(Dialog().Shot());
    } else {
      EXPECT_EQ(label(Dialog().Shot()), labels["e_drawing.wmf"]) << "the label stays";
    }
  }
  // Upright sizes: the turned photos read 40 * 60 like a plain 40 x 60
  // picture, the one turned half round 60 * 40; the metafile its header's
  // 220 * 120.
  EXPECT_EQ(labels["b_exif6.jpg"], labels["h_40x60.bmp"]);
  EXPECT_EQ(labels["b_exif8.jpg"], labels["h_40x60.bmp"]);
  EXPECT_EQ(labels["b_exif3.jpg"], labels["a_cmyk.jpg"]);
  EXPECT_NE(labels["b_exif3.jpg"], labels["h_40x60.bmp"]);
  EXPECT_EQ(labels["e_drawing.wmf"], labels["i_220x120.bmp"]);
  // The colours are the pictures' own: the CMYK photo's red quadrant.
  const auto cmyk = imaging::LoadPicture((pictures_ / "a_cmyk.jpg").string(), imaging::Fit::IntoSquare(100));
  ASSERT_TRUE(cmyk);
  EXPECT_LE(testing::ColourDistance(testing::ColourAt(cmyk->pixels, 20, 15), 0xD02010), 8);
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

// A metafile whose decoder hangs holds neither the dialog nor the preview:
// the next line clicked previews at once, and the hung decode, given up,
// never replaces it.
TEST_F(DialogScenario, AHangingMetafileDoesNotHoldTheDialog) {
  imaging::testing::WmfDrawing drawing(100, 100);
  drawing.Rectangle(0, 0, 100, 100, 0x00FF00);
  ASSERT_TRUE(drawing.Write(pictures_ / "a_hangs.wmf"));
  MakePicture("b_red.bmp", {"-size", "100x100", "xc:red"});
  WriteSettings();
  Dialog().Open({{"PELMORA_WMF_CHILD_FAULT", "hang"}});
  const Point box = At(Id::kPreview, 0, 0);
  const auto started = std::chrono::steady_clock::now();
  Dialog().Click(Id::kList, 30, 8);       // the metafile: its child hangs for its five seconds
  Dialog().Click(Id::kList, 30, 8 + 14);  // the bitmap
  ASSERT_TRUE(WaitUntil([&] { return Dialog().Shot().At(box.x + 50, box.y + 50) == 0xFF0000u; }, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  // Past the child's time limit the bitmap is still there.
  std::this_thread::sleep_until(started + 6s);
  EXPECT_EQ(Dialog().Shot().At(box.x + 50, box.y + 50), 0xFF0000u);
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

// Paths without blanks (Japanese ones above all) wrap at any character into
// both lines of Folder_Path and lbl_Fname; too long even for two lines, they
// keep their end, the folder's or file's own name, in view. Two paths that
// differ only in their last character must therefore look different.
TEST_F(DialogScenario, LongPathsWrapAndKeepTheirOwnNameInView) {
  const fs::path deep = pictures_ / "とても長いフォルダの名前がここに続きます" / "さらに深いところにあるフォルダ" /
                        "もう一つ下のフォルダ" / "家族の写真";
  const Point folder = At(Id::kFolderPath, 0, 0), file = At(Id::kFileName, 0, 0);
  std::vector<std::vector<uint32_t>> folders, files;
  for (const char* last : {"一", "二"}) {
    SCOPED_TRACE(last);
    const fs::path pictures = deep.string() + last;
    fs::create_directories(pictures);
    const fs::path song = pictures / ("お気に入りのアルバムから一番長い名前の曲_最後の版" + std::string(last) + ".mp3");
    WriteBytes(song, "not really music");
    WriteSettings(" 2", " 0", Path(song), Path(pictures));
    Dialog().Open();
    const Image shot = Dialog().Shot();
    Keep(shot, std::string("labels") + last);
    // Both lines of each label carry text; lbl_Fname's second line lies
    // whole inside its 25 pixels.
    EXPECT_GT(Ink(shot, folder.x, folder.y, 281, 13), 40);
    EXPECT_GT(Ink(shot, folder.x, folder.y + 15, 281, 13), 40);
    EXPECT_GT(Ink(shot, file.x, file.y, 301, 12), 40);
    EXPECT_GT(Ink(shot, file.x, file.y + 12, 301, 12), 40);
    EXPECT_GT(Ink(shot, file.x, file.y + 20, 301, 5), 10) << "the lower part of the second line";
    // Nothing outside the boxes.
    EXPECT_EQ(Ink(shot, folder.x, folder.y + 29, 281, 4), 0);
    EXPECT_EQ(Ink(shot, file.x + 301, file.y, 8, 25), 0);
    folders.push_back(Area(shot, folder.x, folder.y, 281, 29));
    files.push_back(Area(shot, file.x, file.y, 301, 25));
    ClickCancel();
    EXPECT_EQ(Dialog().WaitForExit(), 0);
  }
  EXPECT_NE(folders[0], folders[1]) << "the folder's own name is in view";
  EXPECT_NE(files[0], files[1]) << "the file's own name is in view";
}

TEST_F(DialogScenario, AClickIntoEachTrackMovesItsBarByTheLargeStep) {
  WriteSettings(" 0", " 0", "", "");
  Dialog().Open();
  // Just inside the right arrow, well right of each thumb.
  for (const Id bar : kBarIds) Dialog().Click(bar, 89 - 17 - 3, 8);
  ClickOk();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  const std::string saved = toolkit::Cp932ToUtf8(ReadBytes(SettingsFile()));
  for (const char* line : {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 6\r\n", "波のｻｲｽﾞ= 25\r\n", "波のｽﾋﾟｰﾄﾞ= 60\r\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
  }
}

TEST_F(DialogScenario, DraggingTheWaveSpeedThumbMovesItsLabelBeforeTheRelease) {
  WriteSettings(" 0", " 0", "", "");
  Dialog().Open();
  const Point label = At(Id::kWaveSpeedValue, 0, 0);
  auto labelArea = [&] { return Area(Dialog().Shot(), label.x + 2, label.y + 2, 25, 13); };
  const auto before = labelArea();
  // The thumb of 0..400 at 50 sits near the left of the track.
  Dialog().MoveTo(At(Id::kWaveSpeedBar, 17 + 5, 8));
  Dialog().MouseDown();
  Dialog().MoveTo(At(Id::kWaveSpeedBar, 17 + 20, 8));
  // The label changes while the button is still held.
  EXPECT_TRUE(WaitUntil([&] { return labelArea() != before; }, 3s));
  Dialog().MouseUp();
  ClickOk();  // "設定"
  EXPECT_EQ(Dialog().WaitForExit(), 0);
  const std::string saved = toolkit::Cp932ToUtf8(ReadBytes(SettingsFile()));
  EXPECT_EQ(saved.find("波のｽﾋﾟｰﾄﾞ= 50\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("波のｽﾋﾟｰﾄﾞ= "), std::string::npos) << saved;
}

// The desktop opens an address with xdg-open from PATH (Wine does too): a
// recording stand-in takes its place.
TEST_F(DialogScenario, TheLinkHandsTheHomePageToTheDesktopsOpener) {
  const fs::path bin = folder_ / "bin", record = folder_ / "opened.txt";
  fs::create_directory(bin);
  WriteBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$PELMORA_TEST_RECORD\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  WriteSettings(" 0", " 0", "", "");
  const char* path = std::getenv("PATH");
  Dialog().Open({{"PATH", bin.string() + ":" + (path != nullptr ? path : "")}, {"PELMORA_TEST_RECORD", record.string()}});
  Dialog().Click(Id::kLink, 30, 7);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; }, 15s));
  EXPECT_EQ(ReadBytes(record), "https://pelmora.example.org/|");
  ClickCancel();
  EXPECT_EQ(Dialog().WaitForExit(), 0);
}

}  // namespace
}  // namespace dialog::testing
