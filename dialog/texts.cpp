/*
 * Finds the English for a Japanese text in a gettext catalogue linked into the program as bytes.
 * Text() checks `current` and, for English, goes through Lookup() to EnglishCatalogue(), which
 * parses the bytes with Read() on its first call and keeps the result. UserLanguage() only reports
 * a language; Text() follows it once it is passed to UseLanguage().
 */
#include "dialog/texts.h"

#include <cstdint>
#include <cstring>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace assets {
extern const unsigned char dialog_en_mo[];
extern const std::size_t dialog_en_mo_size;
}  // namespace assets

namespace dialog {

struct Catalogue {
  std::map<std::string, std::string> texts;
};

namespace {

Language current = Language::kJapanese;

// Copies the four bytes because `at` need not be aligned for a uint32_t. It checks no bounds, so
// the caller must ensure that at + 4 lies within the bytes. Swapping turns 0x11223344 into
// 0x44332211.
uint32_t Word(const unsigned char* bytes, size_t at, bool swapped) {
  uint32_t value = 0;
  std::memcpy(&value, bytes + at, 4);
  if (swapped) value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
  return value;
}

// A gettext .mo file: a magic word, the number of strings, and two tables of
// (length, offset) pairs for the originals and their translations. Anything
// that points outside the bytes ends the reading with what was read.
Catalogue Read(const unsigned char* bytes, size_t size) {
  Catalogue catalogue;
  if (size < 28) return catalogue;
  const uint32_t magic = Word(bytes, 0, false);
  // The magic word read back to front means the file has the other byte order, so every later word
  // must be swapped too.
  const bool swapped = magic == 0xde120495u;
  if (magic != 0x950412deu && !swapped) return catalogue;
  const uint32_t count = Word(bytes, 8, swapped);
  const uint32_t originals = Word(bytes, 12, swapped), translations = Word(bytes, 16, swapped);
  const auto text = [&](uint32_t table, uint32_t i, std::string& out) {
    // Summed in 64 bits so that a bad table offset cannot wrap: in 32 bits, 0xFFFFFFF8 with i = 1
    // would give 0 and pass the check below.
    const uint64_t entry = uint64_t{table} + uint64_t{i} * 8;
    if (entry + 8 > size) return false;
    const uint32_t length = Word(bytes, entry, swapped), offset = Word(bytes, entry + 4, swapped);
    if (uint64_t{offset} + length > size) return false;
    out.assign(reinterpret_cast<const char*>(bytes) + offset, length);
    return true;
  };
  // A wildly large count still ends early, because the entry check fails once i * 8 + 8 exceeds
  // the size.
  for (uint32_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!text(originals, i, original) || !text(translations, i, translation)) break;
    // The header (the empty original) and untranslated entries are no texts.
    if (!original.empty() && !translation.empty()) catalogue.texts.emplace(original, translation);
  }
  return catalogue;
}

// The tests run left to right and stop at the terminator, so a short value such as "j" is not read
// past its end.
bool IsJapanese(const char* value) { return value[0] == 'j' && value[1] == 'a' && (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@' || value[2] == ':'); }

}  // namespace

Language LanguageFromEnvironment(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {language, lcAll, lcMessages, lang}) {
    if (value != nullptr && value[0] != '\0') return IsJapanese(value) ? Language::kJapanese : Language::kEnglish;
  }
  return Language::kEnglish;
}

Language UserLanguage() {
#ifdef _WIN32
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese : Language::kEnglish;
#else
  return LanguageFromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                 std::getenv("LANG"));
#endif
}

void UseLanguage(Language language) { current = language; }
Language CurrentLanguage() { return current; }

const Catalogue& EnglishCatalogue() {
  // Never changed after it is built, which keeps the pointers handed out by Lookup() valid.
  static const Catalogue english = Read(assets::dialog_en_mo, assets::dialog_en_mo_size);
  return english;
}

const char* Lookup(const Catalogue& catalogue, const std::string& japanese) {
  const auto found = catalogue.texts.find(japanese);
  return found == catalogue.texts.end() ? nullptr : found->second.c_str();
}

size_t Size(const Catalogue& catalogue) { return catalogue.texts.size(); }

const char* Text(const char* japanese) {
  // The null test must come before Lookup(), whose std::string parameter cannot be built from a
  // null pointer.
  if (current == Language::kJapanese || japanese == nullptr) return japanese;
  const char* english = Lookup(EnglishCatalogue(), japanese);
  return english != nullptr ? english : japanese;
}

}  // namespace dialog
