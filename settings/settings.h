// The user's settings and the settings file that keeps them between runs.
//
// One table (kKeys in settings.cpp) names every key with its default and how
// its value is read; loading, saving and their tests walk it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pictures/picture_list.h"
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
  std::array<int16_t, 4> KindOn{};  // bmp, gif, jpg, wmf: exactly 1 is on
  std::string PictureFolder;        // without a trailing separator; empty for none
  int16_t BgmKind = 0;      // 0 none, 1 music CD, 2 one MP3 or WAV file
  int16_t BgmRepeat = 0;    // CD track played over and over; 0 for none
  std::string BgmFile;      // full path of the MP3 or WAV file; empty for none
};

enum class Rounding { kDown, kNearest };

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

// Fills `settings` from the file and builds the picture list of its folder.
void LoadSettings(Settings& settings, pictures::PictureList& pictures, const std::string& file,
                  toolkit::FileSystem& files);

// The controls of the settings dialog that saving reads.
class DialogControls {
 public:
  virtual ~DialogControls() = default;
  virtual int SlideSpeedValue() const = 0;
  virtual int WaveSizeValue() const = 0;
  virtual int WaveSpeedValue() const = 0;
  virtual std::string FolderPathCaption() const = 0;
  virtual std::string RepeatText() const = 0;
};

// Writes all twelve keys from the record and the dialog's controls in one
// atomic replacement of the file. False (and the file as it was) when it
// cannot be written.
bool SaveSettings(Settings& settings, const DialogControls& controls, const std::string& file);

}  // namespace settings
