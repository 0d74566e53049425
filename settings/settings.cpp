#include "settings/settings.h"

#include "settings/ini_file.h"
#include "toolkit/files.h"
#include "toolkit/path_join.h"

namespace settings {
namespace {

// Empty gives the fallback; a value that does not convert leaves the field.
void ReadNumberInto(const IniDocument& file, const SettingKey& key, Settings& settings) {
  const std::string text = file.Get(kSection, key.key).value_or("");
  int16_t& field = key.number(settings);
  if (text.empty()) {
    field = key.fallback;
  } else if (const auto number =
                 ReadNumber(text, key.kind == KeyKind::kNumberNearest ? Rounding::kNearest : Rounding::kDown)) {
    field = *number;
  }
}

// The stored form of one key's value.
std::string ValueToSave(const SettingKey& key, Settings& settings) {
  if (key.kind == KeyKind::kText) return StoredText(settings.*key.text);
  return WriteNumber(key.number(settings));
}

}  // namespace

std::string SettingsFilePath(const std::string& programFolder) {
  // The path is shown in messages: it takes the platform's own separator.
  return toolkit::JoinPath(programFolder, kFileName);
}

const KnownKeys& SettingsFileKeys() {
  static const KnownKeys known = [] {
    KnownKeys keys{kSection, {}};
    for (const auto& key : kSettingKeys) keys.keys.emplace_back(key.key);
    return keys;
  }();
  return known;
}

std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file) {
  return IniDocument::Load(file, SettingsFileKeys()).Get(section, key).value_or("");
}

bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file) {
  IniDocument document = IniDocument::Load(file, SettingsFileKeys());
  document.Set(section, key, value);
  return document.Save(file) == WriteProblem::kNone;
}

void LoadSettings(Settings& settings, const std::string& file,
                  const std::function<void(const Settings&)>& folderRead) {
  // One read of the file serves every key.
  const IniDocument document = IniDocument::Load(file, SettingsFileKeys());
  for (const auto& key : kSettingKeys) {
    if (key.kind == KeyKind::kText) {
      settings.*key.text = document.Get(kSection, key.key).value_or("");
    } else {
      ReadNumberInto(document, key, settings);
    }
  }
  if (folderRead) folderRead(settings);
}

void KeepOnlyReachableMusic(Settings& settings, toolkit::FileSystem& files) {
  if (!settings.BgmFile.empty() && !toolkit::FileReadable(settings.BgmFile, files)) settings.BgmFile.clear();
  if (settings.BgmFile.empty() && settings.BgmKind == 2) settings.BgmKind = 0;
}

SaveResult SaveSettings(const Settings& settings, const std::string& file) {
  IniDocument document = IniDocument::Load(file, SettingsFileKeys());
  // The table reaches the fields through a mutable record.
  Settings record = settings;
  for (const auto& key : kSettingKeys) {
    const std::string value = ValueToSave(key, record);
    // Nothing is written when one text cannot be: the file keeps all of its
    // old contents.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return {WriteProblem::kNone, key.key};
    document.Set(kSection, key.key, value);
  }
  return {document.Save(file), nullptr};
}

}  // namespace settings
