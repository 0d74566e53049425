// What both systems' encoders share.
#include "toolkit/text_encoding.h"
#include "toolkit/utf8.h"

namespace toolkit {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

std::string SanitizeUtf8(const std::string& bytes) {
  std::string output;
  output.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t begin = i;
    const char32_t code = DecodeUtf8Step(bytes, i);
    if (code >= 0xD800 && code <= 0xDFFF) {
      output += kReplacement;
    } else {
      output.append(bytes, begin, i - begin);
    }
  }
  return output;
}

std::string DisplayText(const std::string& bytes) {
  if (IsWellFormedUtf8(bytes)) return bytes;
  // The reading keeps the bytes it cannot decode and puts U+FFFD for an
  // unassigned pair: either way the name does not read as CP932.
  std::string reading = Cp932ToUtf8(bytes);
  if (IsWellFormedUtf8(reading) && reading.find(kReplacement) == std::string::npos) return reading;
  return SanitizeUtf8(bytes);
}

}  // namespace toolkit
