// The preview mode Corvane_R ("Preview Window"): the built-in still of the
// show (Img_Prev) inside the host's small window, or in a small window of its
// own, whatever window system draws it.
//
// A window argument that names a window puts the preview inside it; one that
// names none (or 0) opens a window of its own. A host that cannot be drawn
// into ends the program at once with a failure, as there is nothing anyone
// would see; one that went away while the preview set up ends it well.
//
// Nothing here reads the settings: the preview is the same whatever they say.
#include "startup/command_line.h"
#include "startup/preview.h"
#include "startup/preview_window.h"

namespace startup {

int RunPreview(const std::string& windowArgument) {
  const unsigned long host = ReadWindowHandle(windowArgument);
  const PreviewPicture& picture = BuiltInPreviewPicture();
  const auto window = CreatePreviewWindow(picture);
  if (!window) return 1;
  const int status = host != 0 ? window->OpenInHost(host)
                               : window->OpenOwn(picture.width > 0 ? picture.width : kPreviewWidth,
                                                 picture.height > 0 ? picture.height : kPreviewHeight);
  if (status < 0) return 0;  // the host had already gone: nothing left to show
  if (status > 0) return status;
  return window->Run();
}

}  // namespace startup
