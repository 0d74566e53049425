// Placeholder until the dialog lands.
#include "dialog/dialog.h"

namespace dialog {
int ShowSettingsDialog(settings::Settings&, pictures::PictureList&, const std::string&, toolkit::FileSystem&) {
  return 0;
}
}  // namespace dialog
