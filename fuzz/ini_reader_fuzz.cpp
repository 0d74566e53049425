// Any bytes as a settings file: the reader must neither crash nor hang, and
// what it writes back must read the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/ini_file.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto document = settings::IniDocument::Parse(bytes);
  for (const char* key : {"画像ﾁｪﾝｼﾞ", "ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "画像のﾌｫﾙﾀﾞ", "BGMﾌｧｲﾙ", "a"}) {
    if (const auto value = document.Get("Section", key)) {
      settings::ReadNumber(*value, settings::Rounding::kDown);
      settings::ReadNumber(*value, settings::Rounding::kNearest);
    }
  }
  document.Set("Section", "BGMﾘﾋﾟｰﾄ", " 3");
  const auto reread = settings::IniDocument::Parse(document.Serialize());
  if (reread.Get("section", "bgmﾘﾋﾟｰﾄ") != std::optional<std::string>("3")) __builtin_trap();
  return 0;
}
