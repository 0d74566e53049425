// On Windows the settings file always lies beside the program, as the
// program has carried it there since its first versions.
#include "settings/settings.h"
#include "startup/settings_location.h"
#include "toolkit/process.h"

namespace startup {

std::string SettingsFile() { return settings::SettingsFilePath(toolkit::ProgramFolder()); }

}  // namespace startup
