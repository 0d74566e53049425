// The skinned settings dialog.
#pragma once

#include <string>

#include "pictures/picture_list.h"
#include "settings/settings.h"
#include "toolkit/files.h"

namespace dialog {

// Shows the dialog modally; returns when it has closed ("設定" having saved
// to `settingsFile`, or cancelled). Returns the process's exit status.
int ShowSettingsDialog(settings::Settings& settings, pictures::PictureList& pictures,
                       const std::string& settingsFile, toolkit::FileSystem& files);

}  // namespace dialog
