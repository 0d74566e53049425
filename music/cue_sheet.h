// Opening a BIN/CUE disc image with libcdio.
//
// libcdio 2.1 ignores the FILE line of a sheet and looks for a BIN named like
// the CUE itself, so a sheet that names another BIN does not open. We read the
// FILE line ourselves and give libcdio a private folder in which a copy of the
// sheet and a link to the BIN it names carry the same name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace music {

// The file named by the first FILE line of a sheet's text, relative names
// taken from `cueFolder`; none when the sheet names no file.
std::optional<std::string> CueDataFile(std::string_view cueText, const std::string& cueFolder);

// The private folder; removed with everything in it when this goes.
class CueImageLink {
 public:
  // Makes the folder for the sheet at `cuePath`; Valid() is false when the
  // sheet cannot be read, names no file, or its file does not exist, and
  // Problem() then says which.
  explicit CueImageLink(const std::string& cuePath);
  ~CueImageLink();
  CueImageLink(const CueImageLink&) = delete;
  CueImageLink& operator=(const CueImageLink&) = delete;

  bool Valid() const { return !cue_.empty(); }
  // The sheet to hand to cdio_open_cue.
  const std::string& Cue() const { return cue_; }
  // Why the sheet cannot be played, for the log ("its data file … is
  // missing"); empty when Valid().
  const std::string& Problem() const { return problem_; }

 private:
  std::string folder_;
  std::string problem_;
  std::string cue_;
};

}  // namespace music
