#include "settings/ini_file.h"

#include <algorithm>
#include <string_view>

#include "toolkit/utf8.h"

#include "toolkit/files.h"
#include "toolkit/text_encoding.h"

namespace settings {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kCtrlZ = '\x1A';

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsLeadingBlank(char c) { return IsBlank(c) || c == kCtrlZ; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string_view TrimName(std::string_view text) {
  while (!text.empty() && IsLeadingBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A value as reading gives it: up to a NUL, without the blanks around it
// (and a trailing Ctrl-Z), without one pair of matching quotes around it.
std::string_view ReadValue(std::string_view text) {
  text = UpToNul(text);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == kCtrlZ)) text.remove_suffix(1);
  if (text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front()) text = text.substr(1, text.size() - 2);
  return text;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

enum class LineKind { kSection, kKey, kOther };

struct LineParts {
  LineKind kind = LineKind::kOther;
  std::string_view name;
  std::string_view value;
};

// Finds what a line is on the file's own bytes. Every byte that gives a line
// its form (line ends, "=", blanks, quotes, NUL) lies below CP932's trail
// bytes, so only the "]" that closes a section name must be looked for
// character by character.
LineParts SplitLine(std::string_view line, bool cp932) {
  size_t i = 0;
  while (i < line.size() && IsLeadingBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '[') {
    for (size_t j = i + 1; j < line.size(); ++j) {
      const auto c = static_cast<unsigned char>(line[j]);
      if (cp932 && toolkit::IsCp932LeadByte(c) && j + 1 < line.size() &&
          toolkit::IsCp932TrailByte(static_cast<unsigned char>(line[j + 1]))) {
        ++j;
        continue;
      }
      if (c == ']') return {LineKind::kSection, TrimName(UpToNul(line.substr(i + 1, j - i - 1))), {}};
    }
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return {LineKind::kKey, TrimName(UpToNul(line.substr(0, equals))), ReadValue(line.substr(equals + 1))};
}

// Lines with every line end (LF, CR LF, CR alone, CR CR LF) made CR LF, the
// last line given one too.
std::string WithCrLf(std::string_view lines) {
  std::string out;
  out.reserve(lines.size() + static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) + 2);
  for (size_t i = 0; i < lines.size();) {
    const size_t end = std::min(lines.find_first_of("\r\n", i), lines.size());
    out.append(lines, i, end - i);
    out += "\r\n";
    if (end == lines.size()) break;
    if (lines.compare(end, 3, "\r\r\n") == 0) {
      i = end + 3;
    } else if (lines.compare(end, 2, "\r\n") == 0) {
      i = end + 2;
    } else {
      i = end + 1;
    }
  }
  return out;
}

// The offset in `text` just after its first `lines` CR LF line ends.
size_t AfterLines(const std::string& text, size_t lines) {
  size_t at = 0;
  for (size_t i = 0; i < lines; ++i) at = text.find("\r\n", at) + 2;
  return at;
}

// Where the text a reader sees ends in a run of other lines (each ending in
// CR LF): after its last line that holds more than blanks; or before that
// line when an end-of-file mark (Ctrl-Z) stands at its end, since a reader
// that stops at the mark sees nothing after it. 0 for a run without text.
size_t EndOfSeenText(const std::string& run) {
  const size_t lastText = run.find_last_not_of(" \t\v\f\r\n\x1A");
  if (lastText == std::string::npos) return 0;
  const size_t lineEnd = run.find("\r\n", lastText) + 2;
  if (run.find(kCtrlZ, lastText) >= lineEnd) return lineEnd;
  const size_t before = lastText == 0 ? std::string::npos : run.rfind("\r\n", lastText - 1);
  return before == std::string::npos ? 0 : before + 2;
}

}  // namespace

void IniDocument::Add(Kind kind, std::string text, std::string name, std::string value,
                      std::optional<std::string> bytes) {
  lines_.push_back({kind, std::move(text), std::move(name), std::move(value), std::move(bytes), false});
}

IniDocument IniDocument::Parse(const std::string& bytes, const KnownKeys& known) {
  if (bytes.compare(0, 3, kBom) == 0) return ParseAs(bytes, FileEncoding::kUtf8WithMark);
  IniDocument cp932 = ParseAs(bytes, FileEncoding::kCp932);
  // Both readings agree on ASCII; only a file whose known keys show up when
  // read as UTF-8 alone is UTF-8 (a CP932 file is seldom well-formed UTF-8,
  // and then its keys read as CP932).
  if (known.keys.empty() || !toolkit::IsWellFormedUtf8(bytes)) return cp932;
  const auto found = [&known](const IniDocument& document) {
    return std::any_of(known.keys.begin(), known.keys.end(),
                       [&](const std::string& key) { return document.Get(known.section, key).has_value(); });
  };
  if (found(cp932)) return cp932;
  IniDocument utf8 = ParseAs(bytes, FileEncoding::kUtf8);
  return found(utf8) ? utf8 : cp932;
}

IniDocument IniDocument::ParseAs(const std::string& bytes, FileEncoding encoding) {
  std::string_view text = bytes;
  const bool utf8 = encoding != FileEncoding::kCp932;
  if (encoding == FileEncoding::kUtf8WithMark) text.remove_prefix(3);
  // ASCII reads the same in CP932, and in bulk, so it is taken as it is.
  const auto needsDecoding = [utf8](std::string_view part) {
    return !utf8 && !std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  const auto decode = [&](std::string_view part) {
    return needsDecoding(part) ? toolkit::Cp932ToUtf8(std::string(part)) : std::string(part);
  };
  IniDocument document;
  document.encoding_ = encoding;
  // The bytes of the run of other lines in progress, line ends included; it
  // is kept as one text, each line ending in CR LF, when the run ends.
  size_t runStart = std::string_view::npos;
  size_t runEnd = 0;
  const auto endRun = [&] {
    if (runStart == std::string_view::npos) return;
    const std::string_view run = text.substr(runStart, runEnd - runStart);
    if (needsDecoding(run)) {
      document.Add(Kind::kOther, WithCrLf(toolkit::Cp932ToUtf8(std::string(run))), "", "", WithCrLf(run));
    } else {
      document.Add(Kind::kOther, WithCrLf(run), "", "", std::nullopt);
    }
    runStart = std::string_view::npos;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    size_t next = 0;
    if (end == std::string_view::npos) {
      end = next = text.size();
    } else if (text[end] == '\n') {
      next = end + 1;
    } else if (text.compare(end, 2, "\r\n") == 0) {
      next = end + 2;
    } else if (text.compare(end, 3, "\r\r\n") == 0) {
      next = end + 3;
    } else {
      next = end + 1;  // a CR alone
    }
    const std::string_view line = text.substr(start, end - start);
    const LineParts parts = SplitLine(line, !utf8);
    if (parts.kind == LineKind::kOther) {
      if (runStart == std::string_view::npos) runStart = start;
      runEnd = next;
    } else {
      endRun();
      document.Add(parts.kind == LineKind::kSection ? Kind::kSection : Kind::kKey, decode(line), decode(parts.name),
                   decode(parts.value), needsDecoding(line) ? std::optional<std::string>(std::string(line)) : std::nullopt);
    }
    start = next;
  }
  endRun();
  return document;
}

IniDocument IniDocument::Load(const std::string& path, const KnownKeys& known) {
  bool whole = true;
  toolkit::ReadProblem problem = toolkit::ReadProblem::kNone;
  const auto bytes = toolkit::ReadFileToReplace(path, kMaxFileBytes, &whole, &problem);
  IniDocument document = bytes ? Parse(*bytes, known) : IniDocument();
  document.readWhole_ = bytes && whole;
  document.loadProblem_ = problem;
  return document;
}

std::optional<std::string> IniDocument::Get(const std::string& section, const std::string& key) const {
  bool inSection = false;
  bool seenSection = false;
  for (const auto& line : lines_) {
    if (line.kind == Kind::kSection) {
      // Only the first section of that name counts.
      if (inSection) return std::nullopt;
      inSection = !seenSection && SameName(line.name, section);
      seenSection = seenSection || inSection;
      continue;
    }
    if (inSection && line.kind == Kind::kKey && SameName(line.name, key)) return line.value;
  }
  return std::nullopt;
}

void IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
  bool inSection = false;
  // Where a new key of the section goes: before `insertAt`, or inside that
  // run of other lines at `splitAt`, after the last text a reader sees.
  std::optional<size_t> insertAt;
  size_t splitAt = std::string::npos;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::kSection) {
      if (inSection) break;
      inSection = !insertAt && SameName(line.name, section);
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (line.kind == Kind::kKey) {
      if (SameName(line.name, key)) {
        const size_t equals = line.text.find('=') + 1;
        // The same value again leaves the line as it was read.
        if (line.text.compare(equals, std::string::npos, value) == 0) return;
        line.text = line.text.substr(0, equals) + value;
        line.value = ReadValue(value);
        line.bytes.reset();
        line.changed = true;
        return;
      }
      insertAt = i + 1;
      splitAt = std::string::npos;
      continue;
    }
    const size_t end = EndOfSeenText(line.text);
    insertAt = end == line.text.size() ? i + 1 : i;
    splitAt = end == 0 || end == line.text.size() ? std::string::npos : end;
  }
  Line newLine{Kind::kKey, key + "=" + value, key, std::string(ReadValue(value)), std::nullopt, true};
  if (!insertAt) {
    // A new section at the end of the file, but before a closing
    // end-of-file mark, or readers that stop there would never see it.
    insertAt = lines_.size();
    if (!lines_.empty() && lines_.back().kind == Kind::kOther) {
      const std::string& last = lines_.back().text;
      const size_t end = EndOfSeenText(last);
      if (last.find(kCtrlZ, end) != std::string::npos) {
        insertAt = lines_.size() - 1;
        splitAt = end == 0 ? std::string::npos : end;
      }
    }
    auto at = SplitRun(*insertAt, splitAt);
    at = lines_.insert(at, {Kind::kSection, "[" + section + "]", section, "", std::nullopt, true});
    lines_.insert(at + 1, std::move(newLine));
    return;
  }
  lines_.insert(SplitRun(*insertAt, splitAt), std::move(newLine));
}

std::vector<IniDocument::Line>::iterator IniDocument::SplitRun(size_t insertAt, size_t splitAt) {
  const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(insertAt);
  if (splitAt == std::string::npos) return at;
  // The run keeps its lines up to `splitAt`; the rest follows what is
  // inserted. Its bytes as read split after as many lines.
  Line& run = *at;
  Line rest{Kind::kOther, run.text.substr(splitAt), "", "", std::nullopt, false};
  if (run.bytes) {
    const auto lines = std::count(run.text.begin(), run.text.begin() + static_cast<std::ptrdiff_t>(splitAt), '\n');
    const size_t bytesAt = AfterLines(*run.bytes, static_cast<size_t>(lines));
    rest.bytes = run.bytes->substr(bytesAt);
    run.bytes->resize(bytesAt);
  }
  run.text.resize(splitAt);
  return lines_.insert(at + 1, std::move(rest));
}

std::string IniDocument::Serialize() const {
  const auto lineEnd = [](const Line& line) { return line.kind == Kind::kOther ? "" : "\r\n"; };
  if (encoding_ == FileEncoding::kCp932) {
    // Only the lines written now decide whether the file stays CP932; the
    // others keep their bytes, whatever they hold.
    std::string bytes;
    bool fits = true;
    for (const auto& line : lines_) {
      if (!line.changed) {
        bytes += line.bytes ? *line.bytes : line.text;
      } else if (const auto cp932 = toolkit::Utf8ToCp932(line.text)) {
        bytes += *cp932;
      } else {
        fits = false;
        break;
      }
      bytes += lineEnd(line);
    }
    if (fits) return bytes;
  }
  std::string text;
  for (const auto& line : lines_) {
    text += line.text;
    text += lineEnd(line);
  }
  // Kept as its editor wrote it; our reader tells it by its keys, which are
  // all there once it has been saved.
  if (encoding_ == FileEncoding::kUtf8 && toolkit::IsWellFormedUtf8(text)) return text;
  if (encoding_ != FileEncoding::kCp932) {
    if (const auto cp932 = toolkit::Utf8ToCp932(text)) return *cp932;
  }
  return kBom + text;
}

WriteProblem IniDocument::Save(const std::string& path) const {
  switch (loadProblem_) {
    case toolkit::ReadProblem::kNone:
      if (!readWhole_) return WriteProblem::kTooLarge;
      break;
    case toolkit::ReadProblem::kMissing:
      break;
    case toolkit::ReadProblem::kNotAFile:
      return WriteProblem::kNotAFile;
    case toolkit::ReadProblem::kUnreadable:
      return WriteProblem::kUnreadable;
    case toolkit::ReadProblem::kUntrustedLink:
      return WriteProblem::kUntrustedLink;
  }
  switch (toolkit::ReplaceFileContents(path, Serialize())) {
    case toolkit::Replaced::kDone:
      return WriteProblem::kNone;
    case toolkit::Replaced::kReadOnly:
      return WriteProblem::kReadOnly;
    case toolkit::Replaced::kNotAFile:
      return WriteProblem::kNotAFile;
    case toolkit::Replaced::kUntrustedLink:
      return WriteProblem::kUntrustedLink;
    case toolkit::Replaced::kCannotWrite:
      break;
  }
  return WriteProblem::kCannotWrite;
}

std::string StoredText(const std::string& text) {
  if (text.empty()) return text;
  const bool changesOnReading = IsBlank(text.front()) || IsQuote(text.front()) || IsBlank(text.back()) ||
                                text.back() == kCtrlZ || IsQuote(text.back());
  return changesOnReading ? "\"" + text + "\"" : text;
}

}  // namespace settings
