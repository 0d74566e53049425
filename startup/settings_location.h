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

// The settings file of this process, creating the configuration folder when
// it is the one chosen.
std::string SettingsFile();

}  // namespace startup
