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
  // A list whose last line goes on to nothing ends the file: ours takes that
  // dangling backslash over, and the line before stays as it was.
  std::string entry = EntryLine(Continued(end));
  if (!Continued(end)) {
    // The list ends on an entry of its own: it now goes on to ours. That line
    // gets one backslash and nothing else, so that taking ours out again
    // gives it back byte for byte; an entry without its \n gets it at the
    // start of ours.
    const std::string trimmed = Trimmed(end.substr(last == first ? end.find(':') + 1 : 0));
    if (!trimmed.empty() && (trimmed.size() < 2 || trimmed.compare(trimmed.size() - 2, 2, "\\n") != 0)) {
      entry = "\\n" + entry;
    }
    end += "\\";
  }
  lines.insert(lines.begin() + static_cast<long>(last) + 1, entry);
}

// The lines the entry may stand in after an AddToPrograms, or after
// xscreensaver-settings wrote the file again (its own layout, "-" in front
// when the user switched the mode off).
enum class OurLine { kNone, kContinued, kLast };
OurLine IsOurEntry(const std::string& line) {
  for (const std::string& form : {line, line.rfind('-', 0) == 0 ? line.substr(1) : std::string()}) {
    if (form == EntryLine(true)) return OurLine::kContinued;
    if (form == EntryLine(false) || form == "\\n" + EntryLine(false)) return OurLine::kLast;
  }
  return OurLine::kNone;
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

// XScreenSaver's app-defaults file: the list a user without one of their own gets.
std::string SystemDefaults() {
  for (const char* file : {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver"}) {
    if (const auto text = ReadWhole(file)) return *text;
  }
  return "";
}

// ~/.xscreensaver, or the file its link names (as one kept with other
// dotfiles: the link stays a link and its target is what changes).
std::string XScreenSaverFile(const std::string& home) {
  std::string path = home + "/.xscreensaver";
  std::error_code error;
  if (fs::is_symlink(path, error)) path = fs::canonical(path, error).string();
  return path;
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
  // After a last line with its line end, a blank line; after one without,
  // only that line end: either can be told apart when the list goes again.
  edit.text = fileText;
  if (!edit.text.empty()) edit.text += '\n';
  edit.text += std::string(kSystemListMark) + "\n" + JoinLines(block, true);
  return edit;
}

ProgramsEdit RemoveFromPrograms(const std::string& fileText, const std::string& systemDefaults) {
  ProgramsEdit edit;
  edit.text = fileText;
  bool endsWithNewline = false;
  std::vector<std::string> lines = SplitLines(fileText, &endsWithNewline);
  const auto list = FindResource(lines, "programs");
  if (!list) return edit;
  size_t first = list->first;
  size_t last = list->second;
  bool removed = false;
  for (size_t i = first + 1; i <= last && i < lines.size();) {
    const OurLine ours = IsOurEntry(lines[i]);
    if (ours == OurLine::kNone) {
      ++i;
      continue;
    }
    lines.erase(lines.begin() + static_cast<long>(i));
    --last;
    removed = true;
    // It was the list's last line: the backslash that led to it goes too.
    if (ours == OurLine::kLast && Continued(lines[i - 1])) lines[i - 1].pop_back();
    if (ours == OurLine::kLast) break;
  }
  if (!removed) return edit;
  edit.alreadyListed = true;

  // A list that AddToPrograms wrote whole, from the system's, still as it was
  // written: it goes with its mark, and the line end or blank line before it.
  if (first > 0 && lines[first - 1] == kSystemListMark) {
    bool defaultsEnd = false;
    std::vector<std::string> defaults = SplitLines(systemDefaults, &defaultsEnd);
    std::vector<std::string> block = {"programs:"};
    if (const auto system = FindResource(defaults, "*programs")) {
      block.assign(defaults.begin() + static_cast<long>(system->first),
                   defaults.begin() + static_cast<long>(system->second) + 1);
      block.front().erase(0, block.front().find('*') + 1);
    }
    const std::vector<std::string> written(lines.begin() + static_cast<long>(first),
                                           lines.begin() + static_cast<long>(last) + 1);
    size_t from = first - 1;
    size_t to = first;  // the mark alone when the user changed the list since
    if (written == block) {
      to = last + 1;
      const bool atTheEnd = to == lines.size();
      if (from > 0 && lines[from - 1].empty()) {
        --from;
      } else if (atTheEnd && from > 0) {
        endsWithNewline = false;
      }
    }
    lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
    if (lines.empty()) endsWithNewline = false;
  }
  edit.text = JoinLines(lines, endsWithNewline);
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
  const std::string path = XScreenSaverFile(home);
  std::error_code error;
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
  const ProgramsEdit edit = AddToPrograms(*original, SystemDefaults());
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

int RemoveFromXScreenSaver(const std::string& home) {
  if (home.empty()) {
    std::fputs("pelmora: no home folder to find ~/.xscreensaver in\n", stderr);
    return 1;
  }
  const std::string path = XScreenSaverFile(home);
  const std::string backup = home + "/.xscreensaver.before-pelmora";
  std::error_code error;
  // The copy the add kept is of no use once the entry is out; it goes in any case.
  const auto dropBackup = [&] {
    if (fs::is_regular_file(backup, error) && fs::remove(backup, error)) {
      std::printf("pelmora: removed %s\n", backup.c_str());
    }
  };
  if (!fs::exists(path, error)) {
    std::printf("pelmora: there is no %s; nothing changed\n", path.c_str());
    dropBackup();
    return 0;
  }
  const auto original = fs::is_regular_file(path, error) ? ReadWhole(path) : std::nullopt;
  if (!original) {
    std::fprintf(stderr, "pelmora: cannot read %s; nothing changed\n", path.c_str());
    return 1;
  }
  const ProgramsEdit edit = RemoveFromPrograms(*original, SystemDefaults());
  if (!edit.alreadyListed) {
    if (AddToPrograms(*original, "").alreadyListed) {
      std::printf("pelmora: %s lists pelmora in a line of your own, which stays; nothing changed\n", path.c_str());
    } else {
      std::printf("pelmora: %s does not list pelmora; nothing changed\n", path.c_str());
    }
    dropBackup();
    return 0;
  }
  // A file that held only what the add wrote (there was none before) goes.
  if (edit.text.empty() && !fs::exists(backup, error)) {
    if (!fs::remove(path, error)) {
      std::fprintf(stderr, "pelmora: cannot remove %s; nothing changed\n", path.c_str());
      return 1;
    }
    std::printf("pelmora: removed %s, which held only Pelmora's entry\n", path.c_str());
    return 0;
  }
  if (!WriteReplacing(path, edit.text, fs::status(path, error).permissions())) {
    std::fprintf(stderr, "pelmora: cannot write %s; nothing changed\n", path.c_str());
    return 1;
  }
  std::printf("pelmora: took \"%s\" out of the programs list in %s\n", kXScreenSaverCommand, path.c_str());
  dropBackup();
  return 0;
}

}  // namespace startup
