// The user's settings and the settings file that keeps them between runs.
//
// One table (kSettingKeys) names every key with its default and how its value
// is read and written; loading, saving and their tests walk it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_file.h"
#include "toolkit/files.h"

namespace settings {

inline constexpr char kSection[] = "Section";
inline constexpr char kFileName[] = "Pelmora.ini";
// The key of the picture folder, also read as it stands to tell a user why a
// show has nothing to show.
inline constexpr char kPictureFolderKey[] = "画像のﾌｫﾙﾀﾞ";

struct Settings {
  int16_t ChangeMode = 0;   // 0 sequential, anything else random
  int16_t SlideSpeed = 0;   // 1..10 in the dialog
  int16_t WaveSize = 0;     // 1..50
  int16_t WaveSpeed = 0;    // 0..400
  std::array<int16_t, 5> KindOn{};  // bmp, gif, jpg, wmf, the newer kinds: exactly 1 is on
  std::string PictureFolder;        // without a trailing separator; empty for none
  int16_t BgmKind = 0;      // 0 none, 1 music CD, 2 one MP3 or WAV file
  int16_t BgmRepeat = 0;    // CD track played over and over; 0 for none
  std::string BgmFile;      // full path of the MP3 or WAV file; empty for none
  int16_t Subfolders = 0;   // exactly 1: the folders below the picture folder are listed too
};

enum class Rounding { kDown, kNearest };

// How a key's value is read and written.
enum class KeyKind {
  kNumberDown,     // a number rounded down
  kNumberNearest,  // a number to nearest, halves to even
  kText,           // a text taken as it is
};

struct SettingKey {
  const char* key;
  KeyKind kind;
  int16_t fallback;   // a number's value when the key is missing or empty
  bool leadingBlank;  // numbers are stored with a blank before a value that is not negative
  int16_t& (*number)(Settings&);  // the field of a number
  std::string Settings::*text;    // the field of a text
};

// Every key, in the order a fresh file lists them. Loading reads each into its
// field; saving writes each from it.
inline constexpr SettingKey kSettingKeys[] = {
    {"画像ﾁｪﾝｼﾞ", KeyKind::kNumberDown, 0, true, [](Settings& s) -> int16_t& { return s.ChangeMode; }, nullptr},
    {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", KeyKind::kNumberNearest, 5, true, [](Settings& s) -> int16_t& { return s.SlideSpeed; }, nullptr},
    {"波のｻｲｽﾞ", KeyKind::kNumberNearest, 20, true, [](Settings& s) -> int16_t& { return s.WaveSize; }, nullptr},
    {"波のｽﾋﾟｰﾄﾞ", KeyKind::kNumberNearest, 50, true, [](Settings& s) -> int16_t& { return s.WaveSpeed; }, nullptr},
    {kPictureFolderKey, KeyKind::kText, 0, false, nullptr, &Settings::PictureFolder},
    {"画像種類_0", KeyKind::kNumberDown, 1, true, [](Settings& s) -> int16_t& { return s.KindOn[0]; }, nullptr},
    {"画像種類_1", KeyKind::kNumberDown, 1, true, [](Settings& s) -> int16_t& { return s.KindOn[1]; }, nullptr},
    {"画像種類_2", KeyKind::kNumberDown, 1, true, [](Settings& s) -> int16_t& { return s.KindOn[2]; }, nullptr},
    {"画像種類_3", KeyKind::kNumberDown, 1, true, [](Settings& s) -> int16_t& { return s.KindOn[3]; }, nullptr},
    {"BGM区分", KeyKind::kNumberDown, 0, true, [](Settings& s) -> int16_t& { return s.BgmKind; }, nullptr},
    {"BGMﾘﾋﾟｰﾄ", KeyKind::kNumberDown, 0, true, [](Settings& s) -> int16_t& { return s.BgmRepeat; }, nullptr},
    {"BGMﾌｧｲﾙ", KeyKind::kText, 0, false, nullptr, &Settings::BgmFile},
    // Keys added after the first twelve come last, so a file written before
    // them gains them where a fresh file has them: at the end.
    {"画像種類_4", KeyKind::kNumberDown, 1, true, [](Settings& s) -> int16_t& { return s.KindOn[4]; }, nullptr},
    {"ｻﾌﾞﾌｫﾙﾀﾞ", KeyKind::kNumberDown, 0, true, [](Settings& s) -> int16_t& { return s.Subfolders; }, nullptr},
};

// A number in the usual decimal notation (optional sign, digits, optional
// fraction, blanks around it), rounded down or to nearest with halves to even;
// nullopt when the text is not such a number or the result lies outside the
// 16-bit signed range.
std::optional<int16_t> ReadNumber(std::string_view text, Rounding rounding);
// True when the text is a number in that notation, whatever its size.
bool IsNumber(std::string_view text);

// The stored form of a number: a blank before a value that is not negative.
std::string WriteNumber(int value);

// The settings file of a program folder.
std::string SettingsFilePath(const std::string& programFolder);

// The value of `key` in `section` of the INI file, or the empty text when the
// file, section or key is missing.
std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file);
// Sets one key, creating file and section when missing. False when the file
// could not be written.
bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file);

// The section and keys of our settings file, which tell its encoding.
const KnownKeys& SettingsFileKeys();

// Fills `settings` from the file as it holds them. A picture folder or a
// music file that cannot be reached now (an unplugged drive, an offline
// share) is kept, so that a save writes back what the user chose.
// `folderRead`, when given, runs as soon as the folder and the kinds are read:
// the caller builds its picture list there (pictures::BuildListOfFolder).
void LoadSettings(Settings& settings, const std::string& file,
                  const std::function<void(const Settings&)>& folderRead = nullptr);

// The music a show plays: a music file that cannot be read now (missing, a
// folder, a FIFO that would never end, a device) is none, and a show that was
// to play it plays nothing. Only the show's copy of the settings is changed
// so; the dialog saves the file as it was chosen.
void KeepOnlyReachableMusic(Settings& settings, toolkit::FileSystem& files);

struct SaveResult {
  // kNone when saved; otherwise why the file could not or may not be
  // replaced (see WriteProblem).
  WriteProblem problem = WriteProblem::kNone;
  // Set instead when a text holds a line break (or a NUL), which would split
  // its line in the file and turn the rest into keys of its own: the key of
  // that text.
  const char* refusedKey = nullptr;
  explicit operator bool() const { return problem == WriteProblem::kNone && refusedKey == nullptr; }
};

// Writes every key from the record in one atomic replacement of the file.
// When anything fails, the file stays as it was.
SaveResult SaveSettings(const Settings& settings, const std::string& file);

}  // namespace settings
