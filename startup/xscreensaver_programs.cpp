#include "startup/xscreensaver_programs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "toolkit/files.h"

namespace startup {
namespace {

namespace fs = std::filesystem;

// The file's lines without their line ends; `endsWithNewline` tells whether
// the last one had one.
std::vector<std::string> SplitLines(const std::string& text, bool* endsWithNewline) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    if (end == std::string::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  *endsWithNewline = !text.empty() && text.back() == '\n';
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, bool endsWithNewline) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || endsWithNewline) text += '\n';
  }
  return text;
}

bool Continued(const std::string& line) { return !line.empty() && line.back() == '\\'; }

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// The first and last line of the resource `name` ("programs" or
// "*programs"), skipping comments and the continuation lines of others.
std::optional<std::pair<size_t, size_t>> FindResource(const std::vector<std::string>& lines,
                                                      const std::string& name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trimmed(lines[i]);
    const bool isComment = !line.empty() && (line[0] == '#' || line[0] == '!');
    size_t last = i;
    while (Continued(lines[last]) && last + 1 < lines.size()) ++last;
    if (!isComment && line.rfind(name + ":", 0) == 0) return std::make_pair(i, last);
    i = last;
  }
  return std::nullopt;
}

// Whether an entry of the list runs the show: "[-] [visual:] ["name"] command".
bool RunsTheShow(std::string entry) {
  entry = Trimmed(entry);
  if (!entry.empty() && entry[0] == '-') entry = Trimmed(entry.substr(1));
  const size_t word = entry.find_first_of(" \t");
  if (word != std::string::npos && entry[word - 1] == ':') entry = Trimmed(entry.substr(word));
  if (!entry.empty() && entry[0] == '"') {
    const size_t close = entry.find('"', 1);
    entry = close == std::string::npos ? "" : Trimmed(entry.substr(close + 1));
  }
  const std::string program = entry.substr(0, entry.find_first_of(" \t"));
  const size_t slash = program.rfind('/');
  return (slash == std::string::npos ? program : program.substr(slash + 1)) == "pelmora";
}

bool Lists(const std::vector<std::string>& lines, size_t first, size_t last) {
  std::string value = lines[first].substr(lines[first].find(':') + 1);
  for (size_t i = first;; ++i) {
    if (i > first) value += lines[i];
    if (Continued(value)) value.pop_back();
    if (i == last) break;
  }
  // Entries end with the two characters \ and n.
  size_t begin = 0;
  for (;;) {
    const size_t end = value.find("\\n", begin);
    if (RunsTheShow(value.substr(begin, end == std::string::npos ? std::string::npos : end - begin))) return true;
    if (end == std::string::npos) return false;
    begin = end + 2;
  }
}

std::string EntryLine(bool continued) {
  return std::string("\t\t\t\t") + kXScreenSaverCommand + "\t\t\t\t    \\n" + (continued ? "\\" : "");
}

// Adds the entry as the list's last, in lines[first..last].
void InsertEntry(std::vector<std::string>& lines, size_t first, size_t last) {
  std::string& end = lines[last];
  if (last > first && Trimmed(end).empty() && !Continued(end)) {
    // The blank line that ends a list as XScreenSaver writes it: the entry
    // goes just above it, and every other line stays as it was.
    lines.insert(lines.begin() + static_cast<long>(last), EntryLine(true));
    return;
  }
  if (!Continued(end)) {
    // The list ends on an entry of its own: it now goes on to ours.
    const std::string trimmed = Trimmed(end.substr(last == first ? end.find(':') + 1 : 0));
    if (trimmed.empty()) {
      end += "\\";
    } else {
      end += trimmed.size() >= 2 && trimmed.compare(trimmed.size() - 2, 2, "\\n") == 0 ? "\\" : "\\n\\";
    }
  }
  lines.insert(lines.begin() + static_cast<long>(last) + 1, EntryLine(false));
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

// Writes `text` to a new file beside `path` and puts it in place in one step,
// so that XScreenSaver, which rereads the file when it changes, never sees
// half of it.
bool WriteReplacing(const std::string& path, const std::string& text, fs::perms permissions) {
  const std::string temporary = path + ".pelmora-new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.flush();
    if (!file) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::permissions(temporary, permissions, error);
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

// ~/.xscreensaver is a few kilobytes; anything this long is not one.
constexpr size_t kMaxSettingsBytes = 16 * 1024 * 1024;

}  // namespace

ProgramsEdit AddToPrograms(const std::string& fileText, const std::string& systemDefaults) {
  ProgramsEdit edit;
  bool endsWithNewline = false;
  std::vector<std::string> lines = SplitLines(fileText, &endsWithNewline);
  if (const auto list = FindResource(lines, "programs")) {
    if (Lists(lines, list->first, list->second)) {
      edit.alreadyListed = true;
      edit.text = fileText;
      return edit;
    }
    InsertEntry(lines, list->first, list->second);
    edit.text = JoinLines(lines, endsWithNewline);
    return edit;
  }

  // No list of the user's own: XScreenSaver runs the system's. Ours is that
  // list with the entry added.
  bool defaultsEndWithNewline = false;
  std::vector<std::string> defaults = SplitLines(systemDefaults, &defaultsEndWithNewline);
  std::vector<std::string> block;
  if (const auto list = FindResource(defaults, "*programs")) {
    block.assign(defaults.begin() + static_cast<long>(list->first),
                 defaults.begin() + static_cast<long>(list->second) + 1);
    block.front().erase(0, block.front().find('*') + 1);
    if (Lists(block, 0, block.size() - 1)) {
      edit.alreadyListed = true;
      edit.text = fileText;
      return edit;
    }
  }
  if (block.empty()) {
    block = {"programs:"};
  }
  InsertEntry(block, 0, block.size() - 1);
  edit.text = fileText;
  if (!edit.text.empty() && !endsWithNewline) edit.text += '\n';
  if (!edit.text.empty()) edit.text += '\n';
  edit.text += JoinLines(block, true);
  return edit;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "";
}

int AddToXScreenSaver(const std::string& home) {
  if (home.empty()) {
    std::fputs("pelmora: no home folder to find ~/.xscreensaver in\n", stderr);
    return 1;
  }
  std::string path = home + "/.xscreensaver";
  std::error_code error;
  // A link (as to a file kept with other dotfiles) stays a link: its target
  // is what changes.
  if (fs::is_symlink(path, error)) path = fs::canonical(path, error).string();
  const fs::file_status status = fs::status(path, error);
  const bool exists = fs::exists(status);
  // Nothing is written, not even the copy of the file as it was, for a name
  // that is no file: its "contents" would only be an empty copy.
  if (exists && !fs::is_regular_file(status)) {
    std::fprintf(stderr, "pelmora: %s is %s, not a file; nothing changed\n", path.c_str(), toolkit::KindOfName(path).c_str());
    return 1;
  }
  bool whole = true;
  const auto original =
      exists ? toolkit::ReadRegularFile(path, kMaxSettingsBytes, &whole) : std::optional<std::string>("");
  if (!original || !whole) {
    std::fprintf(stderr, "pelmora: cannot read %s; nothing changed\n", path.c_str());
    return 1;
  }
  std::string defaults;
  for (const char* file : {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver"}) {
    if (const auto text = ReadWhole(file)) {
      defaults = *text;
      break;
    }
  }
  const ProgramsEdit edit = AddToPrograms(*original, defaults);
  if (edit.alreadyListed) {
    std::printf("pelmora: %s already lists pelmora; nothing changed\n", path.c_str());
    return 0;
  }
  const std::string backup = home + "/.xscreensaver.before-pelmora";
  const bool hadBackup = fs::exists(fs::symlink_status(backup, error));
  auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  if (exists) {
    permissions = fs::status(path, error).permissions();
    if (!WriteReplacing(backup, *original, permissions)) {
      std::fprintf(stderr, "pelmora: cannot keep %s as %s; nothing changed\n", path.c_str(), backup.c_str());
      return 1;
    }
  }
  if (!WriteReplacing(path, edit.text, permissions)) {
    if (exists && !hadBackup) fs::remove(backup, error);
    std::fprintf(stderr, "pelmora: cannot write %s; nothing changed\n", path.c_str());
    return 1;
  }
  std::printf("pelmora: added \"%s\" to the programs list in %s", kXScreenSaverCommand, path.c_str());
  if (exists) std::printf(" (the file as it was: %s)", backup.c_str());
  std::puts("; pick \"Pelmora\" in xscreensaver-settings");
  return 0;
}

}  // namespace startup
