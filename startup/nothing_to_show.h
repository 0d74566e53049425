// Why a hosted show has nothing to show. A screen-saver host's window stays
// black then, and the host's log is the only place a user can learn why: the
// show says so there once, naming the settings file it read and the folder.
#pragma once

#include <string>

#include "imaging/picture.h"
#include "pictures/picture_list.h"
#include "settings/settings.h"
#include "toolkit/files.h"

namespace startup {

struct ShowSources {
  std::string settingsFile;
  // Why the settings file could not be read; kNone when it was.
  toolkit::ReadProblem settingsFileProblem = toolkit::ReadProblem::kMissing;
  // What the name is when it is no regular file: "a folder", "a FIFO".
  std::string settingsFileKind;
  std::string folder;  // as the settings file names it
  enum class Folder { kNone, kMissing, kUnreadable, kListed } folderState = Folder::kNone;
  std::string kinds;     // the enabled kinds, such as ".bmp, .jpg"
  int pictureCount = 0;  // pictures of those kinds in the folder
  // Why the show could load none of them, as the picture library said.
  imaging::LoadFailures failures;
};

// Looks again at what the show was to show: the settings file, the folder it
// names (LoadSettings forgets a folder that does not exist) and the list;
// the reasons the show's loads gave are taken as they are.
ShowSources LookAtShowSources(const std::string& settingsFile, const settings::Settings& settings,
                              const pictures::PictureList& pictures, toolkit::FileSystem& files,
                              const imaging::LoadFailures& failures = {});

// The one line for standard error, without its line end.
std::string NothingToShowLine(const ShowSources& sources);

}  // namespace startup
