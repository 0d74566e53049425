// The language the dialog speaks, and its texts in it.
//
// Every text the dialog and its message boxes show is written in Japanese
// where it is used (the layout table's captions, the messages); Text() gives
// it in the dialog's language. The translations are gettext catalogues made
// from po/*.po at build time and carried inside the program, so a copied
// binary keeps them. Japanese, and any text without a translation, is shown
// as it is written.
#pragma once

#include <string>

namespace dialog {

enum class Language { kJapanese, kEnglish };

// The language of a POSIX user: the first of LANGUAGE (its first entry),
// LC_ALL, LC_MESSAGES and LANG that is set and not empty decides; Japanese
// for "ja" (ja, ja_JP.UTF-8, ...), English for every other value and when
// none is set.
Language LanguageFromEnvironment(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

// The user's language: from the environment on Linux, from the user's UI
// language on Windows.
Language UserLanguage();

// The language Text() translates into from now on (Japanese until told).
void UseLanguage(Language language);
Language CurrentLanguage();

// `japanese` in the current language; `japanese` itself where the catalogue
// has no translation. The pointer stays valid for the program's life.
const char* Text(const char* japanese);
inline std::string Text(const std::string& japanese) { return Text(japanese.c_str()); }

// The translations of one compiled catalogue (a gettext .mo file), by their
// Japanese text; empty when the bytes are not a catalogue.
struct Catalogue;
const Catalogue& EnglishCatalogue();
// The translation of `japanese` in the catalogue, or nullptr.
const char* Lookup(const Catalogue& catalogue, const std::string& japanese);
size_t Size(const Catalogue& catalogue);

}  // namespace dialog
