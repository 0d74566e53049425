/*
 * Turns a cue sheet into a pair of files that libcdio can open. The CueImageLink constructor
 * checks the sheet and then its data file; a failed step returns with its reason in problem_ and
 * cue_ still empty. Only then does it make the temporary folder, link the data file and copy the
 * sheet. The object must live as long as libcdio reads through the folder, since its destructor
 * deletes it.
 */
#include "music/cue_sheet.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "toolkit/files.h"

namespace music {
namespace {

constexpr size_t kMaxSheetBytes = 1024 * 1024;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// `keyword` must be in upper case. "file a.bin" matches FILE; "FILENAME a" and a bare "FILE" do
// not.
bool StartsWithKeyword(std::string_view line, std::string_view keyword) {
  if (line.size() <= keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != keyword[i]) return false;
  }
  return line[keyword.size()] == ' ' || line[keyword.size()] == '\t';
}

}  // namespace

std::optional<std::string> CueDataFile(std::string_view cueText, const std::string& cueFolder) {
  if (cueText.substr(0, 3) == "\xEF\xBB\xBF") cueText.remove_prefix(3);
  while (!cueText.empty()) {
    const size_t end = cueText.find_first_of("\r\n");
    std::string_view line = Trim(cueText.substr(0, end));
    // Without a line end the rest becomes empty, which ends the loop; npos + 1 would wrap to 0 and
    // read the same line for ever.
    cueText = end == std::string_view::npos ? std::string_view() : cueText.substr(end + 1);
    if (!StartsWithKeyword(line, "FILE")) continue;
    line = Trim(line.substr(4));
    std::string_view name;
    if (!line.empty() && line.front() == '"') {
      const size_t close = line.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      name = line.substr(1, close - 1);
    } else {
      // Unquoted: the name is everything before the file type word.
      const size_t blank = line.find_last_of(" \t");
      // "My Disc.bin BINARY" gives "My Disc.bin"; a single word is taken whole.
      name = Trim(blank == std::string_view::npos ? line : line.substr(0, blank));
    }
    if (name.empty()) return std::nullopt;
    std::filesystem::path path{std::string(name)};
    if (path.is_relative()) path = std::filesystem::path(cueFolder) / path;
    return path.string();
  }
  return std::nullopt;
}

CueImageLink::CueImageLink(const std::string& cuePath) {
  // A sheet is a few lines; a bigger file is no sheet of ours.
  bool whole = false;
  const auto read = toolkit::ReadRegularFile(cuePath, kMaxSheetBytes, &whole);
  if (!read) {
    struct stat sheetInfo {};
    if (::stat(cuePath.c_str(), &sheetInfo) != 0) {
      problem_ = errno == ENOENT ? "it does not exist" : "it cannot be reached";
    } else {
      problem_ = S_ISREG(sheetInfo.st_mode) ? "it cannot be read" : "it is not a regular file";
    }
    return;
  }
  if (!whole) {
    problem_ = "it is too large for a sheet";
    return;
  }
  const std::string& sheet = *read;
  const std::string folder = std::filesystem::path(cuePath).parent_path().string();
  const auto data = CueDataFile(sheet, folder.empty() ? "." : folder);
  if (!data) {
    problem_ = "it names no data file (no FILE line)";
    return;
  }
  struct stat info {};
  if (::stat(data->c_str(), &info) != 0) {
    problem_ = "its data file " + *data + " is missing";
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    problem_ = "its data file " + *data + " is not a regular file";
    return;
  }

  // Set ahead for the two early returns below, and cleared once both steps are done.
  problem_ = "no private folder for it could be made";
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-cd-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  // Kept at once, so that the destructor removes the folder even when the link fails.
  folder_ = pattern;
  // A relative target would be resolved from the link's own folder, not from the working
  // directory.
  const std::string absolute = std::filesystem::absolute(*data).string();
  const std::string bin = folder_ + "/disc.bin";
  const std::string cue = folder_ + "/disc.cue";
  if (::symlink(absolute.c_str(), bin.c_str()) != 0) return;
  problem_.clear();
  std::ofstream(cue, std::ios::binary) << sheet;
  cue_ = cue;
}

CueImageLink::~CueImageLink() {
  if (folder_.empty()) return;
  std::error_code ignored;
  // Removes the link but not the data file it points to.
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace music
