#include "settings/settings.h"

#include "settings/ini_file.h"

namespace settings {
namespace {

// Every numeric key, in the order it is read, with its default for an empty
// value and its rounding. The folder and file keys follow their own rules.
struct NumberKey {
  const char* key;
  int16_t Settings::*field;
  int16_t fallback;
  Rounding rounding;
};

constexpr NumberKey kLeadingNumbers[] = {
    {"画像ﾁｪﾝｼﾞ", &Settings::ChangeMode, 0, Rounding::kDown},
    {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", &Settings::SlideSpeed, 5, Rounding::kNearest},
    {"波のｻｲｽﾞ", &Settings::WaveSize, 20, Rounding::kNearest},
    {"波のｽﾋﾟｰﾄﾞ", &Settings::WaveSpeed, 50, Rounding::kNearest},
};
constexpr char kKindKey[] = "画像種類_";
constexpr char kBgmKindKey[] = "BGM区分";
constexpr char kBgmRepeatKey[] = "BGMﾘﾋﾟｰﾄ";
constexpr char kBgmFileKey[] = "BGMﾌｧｲﾙ";

std::string KindKey(int index) { return kKindKey + std::to_string(index); }

// Empty gives the fallback; a value that does not convert leaves the field.
void ReadNumberInto(const IniDocument& file, const char* key, int16_t& field, int16_t fallback, Rounding rounding) {
  const std::string text = file.Get(kSection, key).value_or("");
  if (text.empty()) {
    field = fallback;
  } else if (const auto number = ReadNumber(text, rounding)) {
    field = *number;
  }
}

}  // namespace

std::string SettingsFilePath(const std::string& programFolder) {
  if (!programFolder.empty() && programFolder.back() == '/') return programFolder + kFileName;
  return programFolder + "/" + kFileName;
}

std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file) {
  return IniDocument::Load(file).Get(section, key).value_or("");
}

bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file) {
  IniDocument document = IniDocument::Load(file);
  document.Set(section, key, value);
  return document.Save(file);
}

void LoadSettings(Settings& settings, pictures::PictureList& pictures, const std::string& file,
                  toolkit::FileSystem& files) {
  // One read of the file serves every key.
  const IniDocument document = IniDocument::Load(file);
  for (const auto& key : kLeadingNumbers) {
    ReadNumberInto(document, key.key, settings.*key.field, key.fallback, key.rounding);
  }
  for (int index = 0; index < 4; ++index) {
    ReadNumberInto(document, KindKey(index).c_str(), settings.KindOn[index], 1, Rounding::kDown);
  }

  pictures.PictureCount = 0;
  settings.PictureFolder = document.Get(kSection, kPictureFolderKey).value_or("");
  if (!settings.PictureFolder.empty()) {
    if (pictures::FolderExists(settings.PictureFolder, files)) {
      pictures::BuildPictureList(pictures, settings.PictureFolder, settings.KindOn, files);
    } else {
      settings.PictureFolder.clear();
    }
  }

  ReadNumberInto(document, kBgmKindKey, settings.BgmKind, 0, Rounding::kDown);
  ReadNumberInto(document, kBgmRepeatKey, settings.BgmRepeat, 0, Rounding::kDown);

  settings.BgmFile = document.Get(kSection, kBgmFileKey).value_or("");
  if (!settings.BgmFile.empty() && !pictures::FileReadable(settings.BgmFile, files)) settings.BgmFile.clear();
  if (settings.BgmFile.empty() && settings.BgmKind == 2) settings.BgmKind = 0;
}

bool SaveSettings(Settings& settings, const DialogControls& controls, const std::string& file) {
  IniDocument document = IniDocument::Load(file);
  document.Set(kSection, kLeadingNumbers[0].key, WriteNumber(settings.ChangeMode));
  document.Set(kSection, kLeadingNumbers[1].key, WriteNumber(controls.SlideSpeedValue()));
  document.Set(kSection, kLeadingNumbers[2].key, WriteNumber(controls.WaveSizeValue()));
  document.Set(kSection, kLeadingNumbers[3].key, WriteNumber(controls.WaveSpeedValue()));
  settings.PictureFolder = controls.FolderPathCaption();
  document.Set(kSection, kPictureFolderKey, settings.PictureFolder);
  for (int index = 0; index < 4; ++index) {
    document.Set(kSection, KindKey(index), WriteNumber(settings.KindOn[index]));
  }
  document.Set(kSection, kBgmKindKey, WriteNumber(settings.BgmKind));
  // A number out of range keeps the old value; anything else that is not a
  // number (the empty text included) means no repeat.
  const std::string repeat = controls.RepeatText();
  if (const auto number = ReadNumber(repeat, Rounding::kNearest)) {
    settings.BgmRepeat = *number;
  } else if (!IsNumber(repeat)) {
    settings.BgmRepeat = 0;
  }
  document.Set(kSection, kBgmRepeatKey, WriteNumber(settings.BgmRepeat));
  document.Set(kSection, kBgmFileKey, settings.BgmFile);
  return document.Save(file);
}

}  // namespace settings
