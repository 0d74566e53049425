#include "settings/ini_file.h"

#include <fstream>
#include <iterator>

#include "toolkit/files.h"
#include "toolkit/text_encoding.h"

namespace settings {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
// A settings file is a few hundred bytes; anything past this is not ours to
// read and would only cost memory.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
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

// The section a line opens, if it is a section line.
std::optional<std::string> SectionName(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
  const auto close = trimmed.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(trimmed.substr(1, close - 1));
}

// The key of a "key=value" line, if it is one.
std::optional<std::string> KeyName(const std::string& line) {
  const auto equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  if (SectionName(line)) return std::nullopt;
  return Trim(line.substr(0, equals));
}

}  // namespace

IniDocument IniDocument::Parse(const std::string& bytes) {
  std::string text;
  if (bytes.compare(0, 3, kBom) == 0) {
    text = toolkit::SanitizeUtf8(bytes.substr(3));
  } else {
    text = toolkit::Cp932ToUtf8(bytes);
  }
  IniDocument document;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A NUL ends what the other platform's reader sees of a line.
    if (const auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    document.lines_.push_back(std::move(line));
    start = end + 1;
  }
  return document;
}

IniDocument IniDocument::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < kMaxFileBytes && file.read(buffer, sizeof buffer).gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(file.gcount()));
  }
  if (bytes.size() > kMaxFileBytes) bytes.resize(kMaxFileBytes);
  return Parse(bytes);
}

std::optional<std::string> IniDocument::Get(const std::string& section, const std::string& key) const {
  bool inSection = false;
  bool seenSection = false;
  for (const auto& line : lines_) {
    if (const auto name = SectionName(line)) {
      // Only the first section of that name counts.
      if (inSection) return std::nullopt;
      inSection = !seenSection && SameName(*name, section);
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    const auto name = KeyName(line);
    if (name && SameName(*name, key)) return Trim(line.substr(line.find('=') + 1));
  }
  return std::nullopt;
}

void IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string newLine = key + "=" + value;
  bool inSection = false;
  std::optional<size_t> sectionEnd;  // where a new key of the section goes
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (const auto name = SectionName(lines_[i])) {
      if (inSection) break;
      inSection = !sectionEnd && SameName(*name, section);
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    const auto name = KeyName(lines_[i]);
    if (name && SameName(*name, key)) {
      lines_[i] = lines_[i].substr(0, lines_[i].find('=') + 1) + value;
      return;
    }
    if (!Trim(lines_[i]).empty()) sectionEnd = i + 1;
  }
  if (sectionEnd) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), newLine);
    return;
  }
  lines_.push_back("[" + section + "]");
  lines_.push_back(newLine);
}

std::string IniDocument::Serialize() const {
  std::string text;
  for (const auto& line : lines_) text += line + "\r\n";
  if (const auto cp932 = toolkit::Utf8ToCp932(text)) return *cp932;
  return kBom + text;
}

bool IniDocument::Save(const std::string& path) const { return toolkit::ReplaceFileContents(path, Serialize()); }

}  // namespace settings
