#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "pictures/picture_list.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/text_encoding.h"

namespace settings {
namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

// What the dialog's controls hold when a test saves.
struct Controls {
  int16_t slide = 7;
  int16_t size = 21;
  int16_t speed = 300;
  std::string folder = "/photos";
  int16_t repeat = 4;
};

// Saves as the dialog does: the controls' values go into the record first.
SaveResult SaveAsDialog(Settings& s, const Controls& controls, const std::string& file) {
  s.SlideSpeed = controls.slide;
  s.WaveSize = controls.size;
  s.WaveSpeed = controls.speed;
  s.PictureFolder = controls.folder;
  s.BgmRepeat = controls.repeat;
  return SaveSettings(s, file);
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // Writes the settings file from UTF-8 lines, encoded as the program would.
  void WriteFile(const std::string& utf8) { folder_.Write("Pelmora.ini", *toolkit::Utf8ToCp932(utf8)); }
  // Loads as the program's start does, the folder's list built on the way.
  Settings Load() {
    Settings settings;
    LoadSettings(settings, file_, [this](const Settings& read) {
      pictures::BuildListOfFolder(pictures_, read.PictureFolder, read.KindOn, toolkit::RealFileSystem());
    });
    return settings;
  }
  // Saves `folder` as the dialog does, every kind on, and loads it back.
  Settings SaveFolderAndLoad(const std::string& folder) {
    Settings s;
    s.KindOn = {1, 1, 1, 1};
    Controls controls;
    controls.folder = folder;
    EXPECT_TRUE(SaveAsDialog(s, controls, file_)) << folder;
    return Load();
  }

  TempFolder folder_;
  std::string file_ = folder_ / "Pelmora.ini";
  pictures::PictureList pictures_;
};

// The path is shown in the dialog's messages ("read-only: ..."), so it is
// joined as the system writes its own paths.
TEST(SettingsFilePath, JoinsTheProgramFolderWithThePlatformsSeparator) {
#ifdef _WIN32
  EXPECT_EQ(SettingsFilePath(R"(Z:\tmp\wine\dlg)"), R"(Z:\tmp\wine\dlg\Pelmora.ini)");
  EXPECT_EQ(SettingsFilePath(R"(C:\)"), R"(C:\Pelmora.ini)");
  EXPECT_EQ(SettingsFilePath(R"(\\server\share)"), R"(\\server\share\Pelmora.ini)");
#else
  EXPECT_EQ(SettingsFilePath("/tmp/dlg"), "/tmp/dlg/Pelmora.ini");
  EXPECT_EQ(SettingsFilePath("/"), "/Pelmora.ini");
  EXPECT_EQ(SettingsFilePath("/home/me/a\\b"), "/home/me/a\\b/Pelmora.ini");  // a backslash is part of a name
#endif
}

TEST_F(SettingsFileTest, NoFileGivesTheDefaults) {
  const Settings s = Load();
  EXPECT_EQ(s.ChangeMode, 0);
  EXPECT_EQ(s.SlideSpeed, 5);
  EXPECT_EQ(s.WaveSize, 20);
  EXPECT_EQ(s.WaveSpeed, 50);
  EXPECT_EQ(s.KindOn, (std::array<int16_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(s.Subfolders, 0);
  EXPECT_EQ(s.PictureFolder, "");
  EXPECT_EQ(s.BgmKind, 0);
  EXPECT_EQ(s.BgmRepeat, 0);
  EXPECT_EQ(s.BgmFile, "");
  EXPECT_EQ(pictures_.PictureCount, 0);
}

TEST_F(SettingsFileTest, EachNumberIsReadWithItsOwnRoundingAndFallback) {
  struct Case {
    const char* key;
    const char* value;
    int16_t Settings::*field;
    int16_t expected;
  } const cases[] = {
      {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "abc", &Settings::SlideSpeed, 0},  // letters: stays 0, not the default
      {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "", &Settings::SlideSpeed, 5},     // present but empty: the default
      {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "2.5", &Settings::SlideSpeed, 2},
      {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "3.5", &Settings::SlideSpeed, 4},
      {"画像ﾁｪﾝｼﾞ", "1.9", &Settings::ChangeMode, 1},
      {"画像ﾁｪﾝｼﾞ", "-2.5", &Settings::ChangeMode, -3},
      {"波のｽﾋﾟｰﾄﾞ", "40000", &Settings::WaveSpeed, 0},
      {"波のｽﾋﾟｰﾄﾞ", "500", &Settings::WaveSpeed, 500},  // no range check
      {"波のｻｲｽﾞ", " 20.5 ", &Settings::WaveSize, 20},
      {"BGM区分", "1", &Settings::BgmKind, 1},
      {"BGMﾘﾋﾟｰﾄ", "12.7", &Settings::BgmRepeat, 12},
  };
  for (const auto& c : cases) {
    WriteFile(std::string("[Section]\r\n") + c.key + "=" + c.value + "\r\n");
    EXPECT_EQ(Load().*c.field, c.expected) << c.key << "=" << c.value;
  }
}

TEST_F(SettingsFileTest, KeysAreFoundWhateverTheirLetterCase) {
  WriteFile("[SECTION]\r\nbgm区分= 1\r\nbgmﾘﾋﾟｰﾄ= 3\r\n");
  const Settings s = Load();
  EXPECT_EQ(s.BgmKind, 1);
  EXPECT_EQ(s.BgmRepeat, 3);
}

TEST_F(SettingsFileTest, AKindKeyHolding2CountsAsOffForTheList) {
  folder_.Write("pics/a.jpg");
  folder_.Write("pics/b.bmp");
  WriteFile("[Section]\r\n画像種類_2= 2\r\n画像のﾌｫﾙﾀﾞ=" + folder_ / "pics" + "\r\n");
  const Settings s = Load();
  EXPECT_EQ(s.KindOn[2], 2);
  ASSERT_EQ(pictures_.PictureCount, 1);
  EXPECT_EQ(pictures_.PictureFiles[1], folder_ / "pics/b.bmp");
}

// An unplugged drive or a share that is offline today is still the user's
// choice: nothing is listed, and a save that chose no other folder writes it
// back as it was.
TEST_F(SettingsFileTest, AFolderThatCannotBeListedStaysAndListsNothing) {
  const std::string gone = folder_ / "gone";
  folder_.Write("file/a.jpg");
  for (const std::string& folder : {gone, folder_ / "file/a.jpg", gone + "/"}) {
    const std::string text = "[Section]\r\n画像のﾌｫﾙﾀﾞ=" + folder + "\r\n";
    WriteFile(text);
    Settings s = Load();
    EXPECT_EQ(s.PictureFolder, folder);
    EXPECT_EQ(pictures_.PictureCount, 0) << folder;
    Controls controls;
    controls.folder = s.PictureFolder;
    ASSERT_TRUE(SaveAsDialog(s, controls, file_));
    EXPECT_EQ(ReadIniValue(kSection, kPictureFolderKey, file_), folder);
  }
}

// The caller builds its list once the folder and the kinds are read.
TEST_F(SettingsFileTest, TheFolderIsHandedOverOnceItAndTheKindsAreRead) {
  WriteFile("[Section]\r\n画像のﾌｫﾙﾀﾞ=/photos\r\n画像種類_1=0\r\nBGM区分=2\r\nBGMﾌｧｲﾙ=" + folder_ / "gone.mp3" + "\r\n");
  Settings s;
  int calls = 0;
  LoadSettings(s, file_, [&](const Settings& read) {
    ++calls;
    EXPECT_EQ(read.PictureFolder, "/photos");
    EXPECT_EQ(read.KindOn, (std::array<int16_t, 5>{1, 0, 1, 1, 1}));
  });
  EXPECT_EQ(calls, 1);
}

// The show plays only a music file it can read; the settings keep what the
// user chose (see the next test).
TEST_F(SettingsFileTest, TheShowsMusicFileMustBeReadableAndItsKindFallsBackOnlyForSoundFiles) {
  const std::string song = folder_.Write("song.mp3");
#ifdef _WIN32
  // Windows' devices go by names of their own.
  const std::string fifo = "NUL";
  const std::string zero = "CON";
#else
  const std::string fifo = folder_ / "fifo.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string zero = folder_ / "zero.wav";
  std::filesystem::create_symlink("/dev/zero", zero);
#endif
  struct Case {
    const char* kind;
    std::string file;
    int16_t expectedKind;
    std::string expectedFile;
  } const cases[] = {
      {"2", song, 2, song},
      {"2", "", 0, ""},
      {"2", folder_ / "missing.mp3", 0, ""},
      {"1", folder_ / "missing.mp3", 1, ""},
      {"2", folder_.Path(), 0, ""},  // a folder is no music file
      {"2", fifo, 0, ""},            // nor a FIFO, which never ends
      {"2", zero, 0, ""},            // nor a device
  };
  for (const auto& c : cases) {
    WriteFile(std::string("[Section]\r\nBGM区分=") + c.kind + "\r\nBGMﾌｧｲﾙ=" + c.file + "\r\n");
    Settings s = Load();
    EXPECT_EQ(s.BgmFile, c.file) << "as read";
    KeepOnlyReachableMusic(s, toolkit::RealFileSystem());
    EXPECT_EQ(s.BgmKind, c.expectedKind) << c.kind << " " << c.file;
    EXPECT_EQ(s.BgmFile, c.expectedFile) << c.kind << " " << c.file;
  }
}

// A music file on an unplugged drive, or a path the other build saved, was
// saved back as no music at all; it is kept as the picture folder is.
TEST_F(SettingsFileTest, AMusicFileThatCannotBeReachedIsSavedBackAsItWas) {
#ifdef _WIN32
  const std::string elsewhere[] = {folder_ / "gone.mp3", "E:\\曲\\song.wav", "/media/usb/song.mp3"};
#else
  const std::string elsewhere[] = {folder_ / "gone.mp3", "/media/usb/曲.mp3", "E:\\曲\\song.wav"};
#endif
  for (const std::string& music : elsewhere) {
    WriteFile("[Section]\r\nBGM区分= 2\r\nBGMﾌｧｲﾙ=" + music + "\r\n");
    Settings s = Load();
    EXPECT_EQ(s.BgmKind, 2);
    EXPECT_EQ(s.BgmFile, music);
    ASSERT_TRUE(SaveSettings(s, file_));
    EXPECT_EQ(ReadIniValue(kSection, "BGM区分", file_), "2") << music;
    EXPECT_EQ(ReadIniValue(kSection, "BGMﾌｧｲﾙ", file_), music);
  }
}

TEST_F(SettingsFileTest, BadFilesGiveWhatCanBeReadAndDefaultsForTheRest) {
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  const std::string cases[] = {
      noise,
      "no section at all\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 9\r\n",
      std::string(3 * 1024 * 1024, '['),
      "[Section\r\n=\r\n==\r\n[]\r\n",
  };
  for (const auto& bytes : cases) {
    folder_.Write("Pelmora.ini", bytes);
    const Settings s = Load();
    EXPECT_EQ(s.SlideSpeed, 5);
    EXPECT_EQ(s.WaveSize, 20);
  }
}

TEST_F(SettingsFileTest, SavingAFreshFileWritesEveryKeyInOrderInCp932) {
  Settings s;
  s.ChangeMode = 1;
  s.KindOn = {1, 0, 1, -1, 0};
  s.Subfolders = 1;
  s.BgmKind = 1;
  s.BgmFile = "/music/曲.mp3";
  Controls controls;
  ASSERT_TRUE(SaveAsDialog(s, controls, file_));
  const std::string expected =
      "[Section]\r\n"
      "画像ﾁｪﾝｼﾞ= 1\r\n"
      "ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 7\r\n"
      "波のｻｲｽﾞ= 21\r\n"
      "波のｽﾋﾟｰﾄﾞ= 300\r\n"
      "画像のﾌｫﾙﾀﾞ=/photos\r\n"
      "画像種類_0= 1\r\n"
      "画像種類_1= 0\r\n"
      "画像種類_2= 1\r\n"
      "画像種類_3=-1\r\n"
      "BGM区分= 1\r\n"
      "BGMﾘﾋﾟｰﾄ= 4\r\n"
      "BGMﾌｧｲﾙ=/music/曲.mp3\r\n"
      "画像種類_4= 0\r\n"
      "ｻﾌﾞﾌｫﾙﾀﾞ= 1\r\n";
  EXPECT_EQ(ReadFile(file_), *toolkit::Utf8ToCp932(expected));
}

// Every file written before the newer kinds and the subfolder choice existed
// lacks their keys: it shows the newer kinds and only the folder itself, and a
// save adds both keys after the twelve it had, in the order a fresh file has.
TEST_F(SettingsFileTest, AFileWithoutTheNewerKeysGetsTheirDefaultsAndGainsThemAtTheEnd) {
  const std::string old =
      "[Section]\r\n画像ﾁｪﾝｼﾞ= 0\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 5\r\n波のｻｲｽﾞ= 20\r\n波のｽﾋﾟｰﾄﾞ= 50\r\n画像のﾌｫﾙﾀﾞ=/photos\r\n"
      "画像種類_0= 1\r\n画像種類_1= 1\r\n画像種類_2= 1\r\n画像種類_3= 0\r\nBGM区分= 0\r\nBGMﾘﾋﾟｰﾄ= 0\r\n"
      "BGMﾌｧｲﾙ=\r\n";
  folder_.Write("Pelmora.ini", *toolkit::Utf8ToCp932(old));
  Settings s = Load();
  EXPECT_EQ(s.KindOn, (std::array<int16_t, 5>{1, 1, 1, 0, 1}));
  EXPECT_EQ(s.Subfolders, 0);
  ASSERT_TRUE(SaveSettings(s, file_));
  EXPECT_EQ(toolkit::Cp932ToUtf8(ReadFile(file_)), old + "画像種類_4= 1\r\nｻﾌﾞﾌｫﾙﾀﾞ= 0\r\n");
}

TEST_F(SettingsFileTest, SavingRewritesKeysInPlaceAndKeepsForeignLines) {
  folder_.Write("Pelmora.ini", *toolkit::Utf8ToCp932("; mine\r\n[Section]\r\nBGMﾌｧｲﾙ=old\r\nExtra=keep\r\n"));
  Settings s;
  Controls controls;
  ASSERT_TRUE(SaveAsDialog(s, controls, file_));
  const std::string text = toolkit::Cp932ToUtf8(ReadFile(file_));
  EXPECT_EQ(text.rfind("; mine\r\n[Section]\r\nBGMﾌｧｲﾙ=\r\nExtra=keep\r\n画像ﾁｪﾝｼﾞ= 0\r\n", 0), 0u) << text;
}

TEST_F(SettingsFileTest, APathCp932CannotHoldSurvivesASaveAndALoad) {
  const std::string folder = folder_.MakeFolder("Fotos von Jürgen 한국");
  folder_.Write("Fotos von Jürgen 한국/a.jpg");
  const Settings loaded = SaveFolderAndLoad(folder);
  EXPECT_EQ(loaded.PictureFolder, folder);
  EXPECT_EQ(pictures_.PictureCount, 1);
}

TEST_F(SettingsFileTest, AFailedSaveIsReportedAndTheOldFileStays) {
  WriteFile("[Section]\r\nBGM区分= 1\r\n");
  Settings s;
  Controls controls;
  EXPECT_FALSE(SaveAsDialog(s, controls, folder_ / "missing-folder/Pelmora.ini"));
  EXPECT_EQ(ReadIniValue(kSection, "BGM区分", file_), "1");
}

TEST_F(SettingsFileTest, FolderNamesSurviveASaveAndAReloadByteForByte) {
  // A wave dash CP932 would turn into a full-width tilde, Latin-1 bytes that
  // are no UTF-8, blanks, quotes; the music file's name ends with a blank.
#ifdef _WIN32
  // Windows names are UTF-16 text (never bytes that are not UTF-8), hold no
  // quotes and lose a trailing blank.
  const char* const names[] = {"旅行〜夏", " with blanks", "ｶﾀｶﾅ 写真"};
  const std::string songName = "/song.mp3";
#else
  const char* const names[] = {"旅行〜夏", "caf\xE9", " with blanks", "\"quoted\"", "\x8E\xCA\x90\x5E"};
  const std::string songName = "/song.mp3 ";
#endif
  for (const std::string name : names) {
    const std::string folder = folder_.MakeFolder(name);
    folder_.Write(name + "/a.jpg");
    const std::string song = folder_.Write(name + songName);
    Settings s;
    s.KindOn = {1, 1, 1, 1};
    s.BgmKind = 2;
    s.BgmFile = song;
    Controls controls;
    controls.folder = folder;
    ASSERT_TRUE(SaveAsDialog(s, controls, file_)) << name;
    const Settings loaded = Load();
    EXPECT_EQ(loaded.PictureFolder, folder) << name;
    EXPECT_EQ(loaded.BgmFile, song) << name;
    EXPECT_EQ(pictures_.PictureCount, 1) << name;
    std::filesystem::remove(file_);
  }
}

TEST_F(SettingsFileTest, ALineBreakInANameIsRefusedAndTheFileKeepsItsContents) {
  WriteFile("[Section]\r\n画像種類_2= 1\r\n");
  const std::string before = ReadFile(file_);
  for (const std::string folder : {"/tmp/x\n画像種類_2= 0", "/tmp/x\r画像種類_2= 0"}) {
    Settings s;
    Controls controls;
    controls.folder = folder;
    const SaveResult result = SaveAsDialog(s, controls, file_);
    EXPECT_FALSE(result);
    EXPECT_STREQ(result.refusedKey, "画像のﾌｫﾙﾀﾞ");
    EXPECT_EQ(ReadFile(file_), before);
  }
  Settings s;
  s.BgmFile = "/music/a\nb.mp3";
  Controls controls;
  EXPECT_STREQ(SaveAsDialog(s, controls, file_).refusedKey, "BGMﾌｧｲﾙ");
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(SettingsFileTest, ValuesWrittenByHandAreReadAsTheUserMeantThem) {
  const std::string pictures = folder_.MakeFolder("写真");
  folder_.Write("写真/a.jpg");
  for (const std::string end : {"\r\n", "\r\r\n", "\r", "\n"}) {
    WriteFile("[Section]" + end + "画像のﾌｫﾙﾀﾞ=\"" + pictures + "\"" + end + "ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ=\"7\"" + end +
              "波のｻｲｽﾞ=''" + end + "波のｽﾋﾟｰﾄﾞ=\t70\x1A" + end);
    const Settings s = Load();
    EXPECT_EQ(s.PictureFolder, pictures);
    EXPECT_EQ(pictures_.PictureCount, 1);
    EXPECT_EQ(s.SlideSpeed, 7);
    EXPECT_EQ(s.WaveSize, 20);  // empty quotes: an empty value, the default
    EXPECT_EQ(s.WaveSpeed, 70);
  }
}

TEST_F(SettingsFileTest, SavingOverACarriageReturnFileRewritesItsKeysInPlace) {
  folder_.Write("Pelmora.ini", *toolkit::Utf8ToCp932("[Section]\rｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 3\rExtra=keep\r"));
  Settings s;
  Controls controls;
  ASSERT_TRUE(SaveAsDialog(s, controls, file_));
  const std::string text = toolkit::Cp932ToUtf8(ReadFile(file_));
  EXPECT_EQ(text.rfind("[Section]\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 7\r\nExtra=keep\r\n画像ﾁｪﾝｼﾞ= 0\r\n", 0), 0u) << text;
  EXPECT_EQ(text.find("\r[", 0), std::string::npos);
}

// What an editor on Linux writes: UTF-8 without a byte-order mark, LF line
// ends, a note of the user's own. It was read as CP932, every key fell back
// to its default, and a save turned the note into mojibake.
TEST_F(SettingsFileTest, AUtf8FileWithoutAMarkIsReadAndSavedAsUtf8) {
  const std::string pictures = folder_.MakeFolder("写真 2024");
  folder_.Write("写真 2024/a.jpg");
  const std::string note = "; 夏の写真 – ½ done ✓";
  folder_.Write("Pelmora.ini", note + "\n[Section]\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 9\n画像のﾌｫﾙﾀﾞ=" + pictures + "\nBGM区分= 1\n");
  Settings s = Load();
  EXPECT_EQ(s.SlideSpeed, 9);
  EXPECT_EQ(s.BgmKind, 1);
  EXPECT_EQ(s.PictureFolder, pictures);
  EXPECT_EQ(pictures_.PictureCount, 1);

  Controls controls;
  controls.slide = 3;
  controls.folder = s.PictureFolder;
  ASSERT_TRUE(SaveAsDialog(s, controls, file_));
  const std::string saved = ReadFile(file_);
  EXPECT_EQ(saved.rfind(note + "\r\n[Section]\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 3\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n", 0), 0u) << saved;
  const Settings again = Load();
  EXPECT_EQ(again.SlideSpeed, 3);
  EXPECT_EQ(again.BgmKind, 1);
  EXPECT_EQ(again.PictureFolder, pictures);
}

// A file the other platform's own profile functions wrote and read: one
// unassigned CP932 pair in a note made the whole file UTF-8 with a mark,
// and a Ctrl-Z line at its end hid the keys a save added after it.
TEST_F(SettingsFileTest, AnOddByteElsewhereOrAClosingCtrlZChangesNothingButTheKeysWritten) {
  const std::string note = "; \x85\x40\x80\r\n";
  folder_.Write("Pelmora.ini", note + *toolkit::Utf8ToCp932("[Section]\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 3\r\n") + "\x1A\r\n");
  Settings s = Load();
  s.PictureFolder = "/写真";
  ASSERT_TRUE(SaveSettings(s, file_));
  const std::string saved = ReadFile(file_);
  EXPECT_EQ(saved.rfind(note + *toolkit::Utf8ToCp932("[Section]\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 3\r\n画像ﾁｪﾝｼﾞ= 0\r\n"), 0), 0u);
  EXPECT_EQ(saved.substr(saved.size() - 3), "\x1A\r\n");
  EXPECT_NE(saved.find(*toolkit::Utf8ToCp932("画像のﾌｫﾙﾀﾞ=/写真\r\n")), std::string::npos);
  EXPECT_EQ(Load().PictureFolder, "/写真");
}

// Beyond the part we read lay a whole section and most of the user's lines:
// a save would have cut them off.
TEST_F(SettingsFileTest, AFileLongerThanWeReadIsNeverWrittenBack) {
  std::string text = *toolkit::Utf8ToCp932("[Section]\r\nBGM区分= 1\r\n");
  const std::string line = "; a line of the user's own, kept as it is\r\n";
  while (text.size() <= kMaxFileBytes) text += line;
  text += "[Other]\r\nmine=1\r\n";
  folder_.Write("Pelmora.ini", text);
  Settings s = Load();
  EXPECT_EQ(s.BgmKind, 1);
  Controls controls;
  const SaveResult result = SaveAsDialog(s, controls, file_);
  EXPECT_FALSE(result);
  EXPECT_EQ(result.problem, WriteProblem::kTooLarge);
  EXPECT_FALSE(WriteIniValue(kSection, "BGM区分", "2", file_));
  EXPECT_TRUE(ReadFile(file_) == text);

  // A file of exactly the size we read is read whole and saved.
  text.resize(kMaxFileBytes - 2);
  text += "\r\n";
  folder_.Write("Pelmora.ini", text);
  EXPECT_TRUE(SaveAsDialog(s, controls, file_));
}

// An old editor's end-of-file mark at the start of the section's line hid
// the whole section, and a save appended a second one of defaults.
TEST_F(SettingsFileTest, ACtrlZBeforeTheSectionLineHidesNothing) {
  WriteFile("\x1A[Section]\r\nBGM区分= 1\r\n\x1A\x1Aｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 8\r\n");
  Settings s = Load();
  EXPECT_EQ(s.BgmKind, 1);
  EXPECT_EQ(s.SlideSpeed, 8);
  Controls controls;
  ASSERT_TRUE(SaveAsDialog(s, controls, file_));
  const std::string text = toolkit::Cp932ToUtf8(ReadFile(file_));
  EXPECT_EQ(text.find("[Section]"), text.rfind("[Section]")) << text;
  EXPECT_EQ(text.rfind("\x1A[Section]\r\nBGM区分= 1\r\n", 0), 0u) << text;
}

#ifndef _WIN32
// On Linux a blank is part of a name: "pics " is not "pics".
TEST_F(SettingsFileTest, AFolderWhoseNameEndsInABlankIsKept) {
  const std::string pictures = folder_.MakeFolder("pics ");
  folder_.Write("pics /a.jpg");
  folder_.Write("pics/b.jpg");
  folder_.Write("pics/c.jpg");
  const Settings loaded = SaveFolderAndLoad(pictures);
  EXPECT_EQ(loaded.PictureFolder, pictures);
  ASSERT_EQ(pictures_.PictureCount, 1);
  EXPECT_EQ(pictures_.PictureFiles[1], folder_ / "pics /a.jpg");
}
#endif

#ifndef _WIN32
// Links are a POSIX matter; a read-only file on Windows is tested in
// toolkit/files_win32_test.cpp.
TEST_F(SettingsFileTest, SavingThroughALinkWritesItsTargetAndAReadOnlyFileIsNotWritten) {
  const std::string target = folder_.Write("dotfiles/Pelmora.ini", "[Section]\r\n");
  std::filesystem::create_symlink(target, file_);
  Settings s;
  Controls controls;
  ASSERT_TRUE(SaveAsDialog(s, controls, file_));
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  EXPECT_EQ(ReadIniValue(kSection, "画像のﾌｫﾙﾀﾞ", target), "/photos");

  ::chmod(target.c_str(), 0444);
  const std::string before = ReadFile(target);
  controls.folder = "/elsewhere";
  const SaveResult result = SaveAsDialog(s, controls, file_);
  EXPECT_EQ(result.problem, WriteProblem::kReadOnly);
  EXPECT_EQ(ReadFile(target), before);
}
#endif

// Saving and loading walk one table: a key written from one field is read
// back into that same field, whatever the table's order.
TEST_F(SettingsFileTest, EveryKeyOfTheTableIsWrittenFromAndReadIntoItsOwnField) {
  const std::string song = folder_.Write("song.mp3");
  Settings s;
  int16_t next = 2;
  for (const auto& key : kSettingKeys) {
    if (key.kind != KeyKind::kText) key.number(s) = next++;
  }
  s.BgmFile = song;
  Controls controls;
  controls.folder = folder_.Path();
  controls.slide = s.SlideSpeed;
  controls.size = s.WaveSize;
  controls.speed = s.WaveSpeed;
  controls.repeat = s.BgmRepeat;
  ASSERT_TRUE(SaveAsDialog(s, controls, file_));
  for (const auto& key : kSettingKeys) {
    const std::string stored = ReadIniValue(kSection, key.key, file_);
    if (key.kind == KeyKind::kText) {
      EXPECT_EQ(stored, s.*key.text) << key.key;
    } else {
      EXPECT_EQ(stored, std::to_string(key.number(s))) << key.key;
    }
  }
  Settings loaded = Load();
  for (const auto& key : kSettingKeys) {
    if (key.kind == KeyKind::kText) {
      EXPECT_EQ(loaded.*key.text, s.*key.text) << key.key;
    } else {
      EXPECT_EQ(key.number(loaded), key.number(s)) << key.key;
    }
  }
}

}  // namespace
}  // namespace settings
