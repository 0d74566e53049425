/*
 * Decides where settings are saved and which file they are read from. SettingsFile and
 * SettingsReadFile gather the facts from the file system and environment, then pass them to
 * functions that decide from their arguments, so tests can supply any owner and mode. The path
 * from SettingsFile is what SettingsReadFile and MakeSettingsFolder take.
 */
#include "startup/settings_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/settings.h"
#include "toolkit/process.h"

namespace startup {

bool ProgramFolderIsOwn(bool runningAsRoot, const ProgramFolderAccess& folder) {
  if (!runningAsRoot) return folder.writable;
  // Whoever else may change the folder may put a link there under the
  // settings file's name, aimed at any file of root's; a settings file found
  // there may be such a link.
  const bool othersMayChange = folder.ownerUid != 0 || (folder.mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersMayChange) return false;
  if (folder.settingsBeside) return true;
  // For a folder of root's, 0755 has this bit and counts as installed, while 0700 lacks it and is
  // root's own.
  const bool othersMayEnter = (folder.mode & S_IXOTH) != 0;
  return !othersMayEnter;
}

std::string SettingsFileFor(const std::string& programFolder, bool programFolderWritable,
                            const std::string& configHome) {
  if (programFolderWritable || configHome.empty()) return settings::SettingsFilePath(programFolder);
  return settings::SettingsFilePath(configHome + "/pelmora");
}

std::string SettingsReadFileFor(const std::string& saveFile, bool saveFileExists, const std::string& besideFile,
                                bool besideFileExists, const ProgramFolderAccess& folder) {
  // The result may name a file that does not exist, when there is neither a saved file nor
  // defaults.
  if (saveFileExists || saveFile == besideFile || !besideFileExists) return saveFile;
  const bool installed = folder.ownerUid == 0 && (folder.mode & (S_IWGRP | S_IWOTH)) == 0;
  return installed ? besideFile : saveFile;
}

std::string SettingsReadFile(const std::string& saveFile) {
  const std::string folder = toolkit::ProgramFolder();
  const std::string besideFile = settings::SettingsFilePath(folder);
  // Only owner and mode are filled in, as SettingsReadFileFor looks at nothing else.
  ProgramFolderAccess access;
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    access.ownerUid = status.st_uid;
    // The mask drops the file type bits: a directory's 040755 becomes 0755.
    access.mode = status.st_mode & 07777;
  }
  struct stat found {};
  // lstat does not follow links, so even a dangling link counts as an existing file.
  const bool saveFileExists = ::lstat(saveFile.c_str(), &found) == 0;
  const bool besideFileExists = ::lstat(besideFile.c_str(), &found) == 0;
  return SettingsReadFileFor(saveFile, saveFileExists, besideFile, besideFileExists, access);
}

std::string SettingsFile() {
  const std::string folder = toolkit::ProgramFolder();
  std::string configHome;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    configHome = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    configHome = std::string(home) + "/.config";
  }
  ProgramFolderAccess access;
  access.writable = ::access(folder.c_str(), W_OK) == 0;
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    access.ownerUid = status.st_uid;
    access.mode = status.st_mode & 07777;
  }
  struct stat beside {};
  // Looked up before the choice, since a file found here keeps root in a 0755 folder it would
  // otherwise leave.
  access.settingsBeside = ::lstat(settings::SettingsFilePath(folder).c_str(), &beside) == 0;
  return SettingsFileFor(folder, ProgramFolderIsOwn(::geteuid() == 0, access), configHome);
}

void MakeSettingsFolder(const std::string& settingsFile) {
  const auto folder = std::filesystem::path(settingsFile).parent_path();
  std::error_code ignored;
  // A bare file name has no parent, so there is nothing to create. With the error code, a failure
  // does not throw and goes unreported.
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

}  // namespace startup
