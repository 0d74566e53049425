/*
 * Works out why a show has no picture and puts it into one sentence. LookAtShowSources reads the
 * settings file again, tests the folder and gathers everything in a ShowSources; NothingToShowLine
 * then words that snapshot without going back to the disk. Only the first cause that applies is
 * named, in the order settings file, folder name, chosen kinds, state of the folder, number of
 * pictures, failed loads.
 */
#include "startup/nothing_to_show.h"

namespace startup {

ShowSources LookAtShowSources(const std::string& settingsFile, const settings::Settings& settings,
                              const pictures::PictureList& pictures, toolkit::FileSystem& files,
                              const imaging::LoadFailures& failures) {
  ShowSources sources;
  sources.failures = failures;
  sources.settingsFile = settingsFile;
  const auto document = settings::IniDocument::Load(settingsFile, settings::SettingsFileKeys());
  sources.settingsFileProblem = document.LoadProblem();
  // Filled for this problem alone, as no other sentence uses it.
  if (sources.settingsFileProblem == toolkit::ReadProblem::kNotAFile) sources.settingsFileKind = toolkit::KindOfName(settingsFile);
  // A missing key and an empty value both become "", and so kNone below.
  sources.folder = document.Get(settings::kSection, settings::kPictureFolderKey).value_or("");
  // The order matters: a path that is absent or no folder must be sorted out as kMissing first, so
  // that a failing FolderExists can only mean a folder that will not list.
  if (sources.folder.empty()) {
    sources.folderState = ShowSources::Folder::kNone;
  } else if (const auto attributes = files.AttributesOf(sources.folder);
             !attributes || (*attributes & toolkit::kFolder) == 0) {
    sources.folderState = ShowSources::Folder::kMissing;
  } else if (!pictures::FolderExists(sources.folder, files)) {
    // There, but its listing cannot be opened.
    sources.folderState = ShowSources::Folder::kUnreadable;
  } else {
    sources.folderState = ShowSources::Folder::kListed;
  }
  for (size_t kind = 0; kind < pictures::kKindCount; ++kind) {
    // Only exactly 1 counts as on. With the first two kinds on, the text becomes ".bmp, .gif".
    if (settings.KindOn[kind] != 1) continue;
    if (!sources.kinds.empty()) sources.kinds += ", ";
    sources.kinds += pictures::kKinds[kind].named;
  }
  sources.pictureCount = pictures.PictureCount;
  return sources;
}

std::string NothingToShowLine(const ShowSources& sources) {
  const std::string& file = sources.settingsFile;
  const std::string choose = "; choose a picture folder with \"pelmora /c\"";
  const auto line = [](const std::string& reason) { return "pelmora: nothing to show: " + reason; };
  std::string reason;
  const std::string noFolder = ", so no picture folder" + choose;
  // Without a readable settings file the folder is unknown, so each problem returns here; only
  // kNone goes on to the checks below.
  switch (sources.settingsFileProblem) {
    case toolkit::ReadProblem::kNone:
      break;
    case toolkit::ReadProblem::kMissing:
      return line("no settings file " + file + noFolder);
    case toolkit::ReadProblem::kNotAFile:
      return line("the settings file " + file + " is " + sources.settingsFileKind + ", not a file" + noFolder);
    case toolkit::ReadProblem::kUnreadable:
      return line("the settings file " + file + " cannot be read" + noFolder);
    case toolkit::ReadProblem::kUntrustedLink:
      return line("the settings file " + file +
                  " is a link another user made in a folder others may write, which is not followed" + noFolder);
  }
  // The kinds are tested before the folder's state, so with no kind chosen the line says so even
  // if the folder is gone too.
  if (sources.folderState == ShowSources::Folder::kNone) {
    reason = "the settings file " + file + " names no picture folder" + choose;
  } else if (sources.kinds.empty()) {
    reason = "the settings file " + file + " chooses no kind of picture for the folder " + sources.folder +
             "; choose one with \"pelmora /c\"";
  } else {
    const std::string folder = "the picture folder " + sources.folder + " (named in " + file + ")";
    switch (sources.folderState) {
      case ShowSources::Folder::kMissing:
        reason = folder + " does not exist";
        break;
      case ShowSources::Folder::kUnreadable:
        reason = folder + " cannot be read";
        break;
      default:
        // Reached for kListed, as kNone was dealt with above.
        if (sources.pictureCount == 0) {
          reason = folder + " holds no pictures of the chosen kinds (" + sources.kinds + ")";
        } else {
          reason = "none of the " + std::to_string(sources.pictureCount) + " pictures (" + sources.kinds + ") in " +
                   folder + " could be loaded";
          // How many were what: "2 broken, 1 too large".
          const char* separator = ": ";
          for (const auto& [failure, count] : sources.failures) {
            if (failure == imaging::LoadFailure::kNone || count <= 0) continue;
            reason += separator + std::to_string(count) + " " + imaging::Describe(failure);
            separator = ", ";
          }
        }
        break;
    }
  }
  return line(reason);
}

}  // namespace startup
