// Any bytes as a settings file: the reader must neither crash nor hang; what
// it writes back must read the same; and any text value (any bytes but CR,
// LF and NUL, which saving refuses) written into it reads back as it was. It
// is read as the program reads it, its encoding told by our keys.
//
// The input is split at its first 0xFF 0xFE: the file before, the value after
// (without one, the whole input is both).
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/ini_file.h"
#include "settings/settings.h"

namespace {

constexpr const char* kKeys[] = {"画像ﾁｪﾝｼﾞ", "ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "画像のﾌｫﾙﾀﾞ", "BGMﾌｧｲﾙ", "a", "k"};

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\xFF\xFE");
  const std::string bytes = split == std::string::npos ? input : input.substr(0, split);
  std::string value = split == std::string::npos ? input : input.substr(split + 2);
  for (char& c : value) {
    if (c == '\r' || c == '\n' || c == '\0') c = '_';
  }

  const settings::KnownKeys& known = settings::SettingsFileKeys();
  auto document = settings::IniDocument::Parse(bytes, known);
  for (const char* key : kKeys) {
    if (const auto found = document.Get("Section", key)) {
      settings::ReadNumber(*found, settings::Rounding::kDown);
      settings::ReadNumber(*found, settings::Rounding::kNearest);
    }
  }
  // Written back untouched, the file reads the same.
  const auto again = settings::IniDocument::Parse(document.Serialize(), known);
  for (const char* key : kKeys) Check(again.Get("Section", key) == document.Get("Section", key));

  document.Set("Section", "BGMﾘﾋﾟｰﾄ", " 3");
  document.Set("Section", "画像のﾌｫﾙﾀﾞ", settings::StoredText(value));
  const auto reread = settings::IniDocument::Parse(document.Serialize(), known);
  Check(reread.Get("section", "bgmﾘﾋﾟｰﾄ") == std::optional<std::string>("3"));
  Check(reread.Get("Section", "画像のﾌｫﾙﾀﾞ") == value);
  return 0;
}
