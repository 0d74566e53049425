/*
 * Works out the settings path from the program folder, whether it is writable, and the
 * environment. Creating the folder is a separate step, for a caller about to save.
 */
#include "startup/settings_location.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/settings.h"
#include "toolkit/process.h"

namespace startup {

std::string SettingsFileFor(const std::string& programFolder, bool programFolderWritable,
                            const std::string& configHome) {
  if (programFolderWritable || configHome.empty()) return settings::SettingsFilePath(programFolder);
  return settings::SettingsFilePath(configHome + "/pelmora");
}

std::string SettingsFile() {
  const std::string folder = toolkit::ProgramFolder();
  std::string configHome;
  // Only an absolute path counts; an empty or relative value falls through to HOME. If neither is
  // absolute, configHome stays empty and the program folder is used, writable or not.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    configHome = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    configHome = std::string(home) + "/.config";
  }
  const bool writable = ::access(folder.c_str(), W_OK) == 0;
  return SettingsFileFor(folder, writable, configHome);
}

void MakeSettingsFolder(const std::string& settingsFile) {
  const auto folder = std::filesystem::path(settingsFile).parent_path();
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

}  // namespace startup
