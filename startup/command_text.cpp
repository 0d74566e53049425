/*
 * Joins the arguments into one text and cuts the mode letter and the window argument out of it by
 * counting UTF-8 characters, not bytes.
 */
#include "startup/command_text.h"

#include "toolkit/utf8.h"

namespace startup {

std::string ArgumentText(const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

std::string SwitchLetter(const std::string& argumentText) {
  size_t offset = toolkit::Utf8StepOffset(argumentText, 1);
  if (offset == std::string::npos) return "";
  const size_t begin = offset;
  // Moves offset past the character, so the difference from begin is its length in bytes.
  toolkit::DecodeUtf8Step(argumentText, offset);
  std::string letter = argumentText.substr(begin, offset - begin);
  // Only a single-byte a to z is raised; other characters pass unchanged.
  if (letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
  return letter;
}

std::string WindowArgument(const std::string& argumentText) {
  const size_t offset = toolkit::Utf8StepOffset(argumentText, 3);
  return offset == std::string::npos ? "" : argumentText.substr(offset);
}

}  // namespace startup
