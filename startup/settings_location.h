// Where the settings file lives: beside the program, as a copied program
// carries its settings with it. An installed program's folder (/usr/bin) is
// not the user's to write, so there the file lives in the user's
// configuration folder instead.
#pragma once

#include <string>

namespace startup {

// `configHome` is $XDG_CONFIG_HOME, or $HOME/.config when that is unset;
// empty when neither is known.
std::string SettingsFileFor(const std::string& programFolder, bool programFolderWritable,
                            const std::string& configHome);

// The settings file of this process. Only reading it needs no folder, so
// nothing is created here (the preview reads no settings at all).
std::string SettingsFile();

// Creates the folder of the settings file when it is missing, before the
// settings dialog may save there.
void MakeSettingsFolder(const std::string& settingsFile);

}  // namespace startup
