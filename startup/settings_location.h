// Where the settings file lives: beside the program, as a copied program
// carries its settings with it. An installed program's folder (/usr/bin) is
// not the user's to write, so there the file lives in the user's
// configuration folder instead.
#pragma once

#include <string>

namespace startup {

// Whether the program's folder is the user's own to keep the settings in.
// For anyone but root that is whether the folder may be written. Root may
// write anywhere, so for root it is whether the folder is its own rather than
// an installed program's: a folder every user may enter but only root may
// change (/usr/bin, /opt/pelmora) is installed, and root keeps its settings
// per user there like everyone else. A folder anyone but root may change
// (another user's build folder, a shared one) is not root's either: that
// user could have put a link there for root to write through. A settings
// file that already lies beside the program in a folder of root's alone was
// put there on purpose (a build folder, a copy carried with its settings),
// so root keeps using it.
struct ProgramFolderAccess {
  bool writable = false;  // as this process may
  unsigned ownerUid = 0;
  unsigned mode = 0;      // permission bits
  bool settingsBeside = false;  // a settings file already lies in the folder
};
bool ProgramFolderIsOwn(bool runningAsRoot, const ProgramFolderAccess& folder);

// `configHome` is $XDG_CONFIG_HOME, or $HOME/.config when that is unset;
// empty when neither is known.
std::string SettingsFileFor(const std::string& programFolder, bool programFolderWritable,
                            const std::string& configHome);

// The settings file of this process. Only reading it needs no folder, so
// nothing is created here (the preview reads no settings at all).
std::string SettingsFile();

// The file the settings are read from: `saveFile` once it exists. Until then,
// where the save file is not the one beside the program, a settings file an
// administrator put beside an installed program (its folder root's alone to
// change: no other user's file) is every user's defaults.
std::string SettingsReadFileFor(const std::string& saveFile, bool saveFileExists, const std::string& besideFile,
                                bool besideFileExists, const ProgramFolderAccess& folder);

// The same for this process and the file SettingsFile() gave.
std::string SettingsReadFile(const std::string& saveFile);

// Creates the folder of the settings file when it is missing, before the
// settings dialog may save there.
void MakeSettingsFolder(const std::string& settingsFile);

}  // namespace startup
