// The command line's text, read the same way on every system.
#include "toolkit/process.h"

namespace toolkit {
namespace {

// Byte length of the UTF-8 character at `i` (1 for a stray byte).
size_t CharacterLength(const std::string& text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  if (i + length > text.size()) length = 1;
  return length;
}

// Byte offset of the character numbered `index` (0-based), or npos.
size_t CharacterOffset(const std::string& text, size_t index) {
  size_t offset = 0;
  for (size_t n = 0; n < index; ++n) {
    if (offset >= text.size()) return std::string::npos;
    offset += CharacterLength(text, offset);
  }
  return offset < text.size() ? offset : std::string::npos;
}

}  // namespace

std::string ArgumentText(const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

std::string SwitchLetter(const std::string& argumentText) {
  const size_t offset = CharacterOffset(argumentText, 1);
  if (offset == std::string::npos) return "";
  std::string letter = argumentText.substr(offset, CharacterLength(argumentText, offset));
  if (letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
  return letter;
}

std::string WindowArgument(const std::string& argumentText) {
  const size_t offset = CharacterOffset(argumentText, 3);
  return offset == std::string::npos ? "" : argumentText.substr(offset);
}

}  // namespace toolkit
