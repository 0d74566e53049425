// Stands in for the settings dialog until the native one is built: closes at
// once, saving nothing.
#include "dialog/dialog.h"

namespace dialog {

int ShowSettingsDialog(settings::Settings&, pictures::PictureList&, const std::string&, toolkit::FileSystem&) { return 0; }

}  // namespace dialog
