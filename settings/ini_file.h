// Our own reader and writer of the INI settings file. It reads what the
// private-profile functions of the other platform read, since users write
// these files by hand and with their editors:
// - a line ends at CR LF, LF, a CR alone, or CR CR LF (as some editors leave);
// - section and key names match without regard to ASCII letter case; only the
//   first section of a name counts, and in it the first of a key;
// - around a name or a value, blanks are space, tab, vertical tab and form
//   feed (and, after a value, Ctrl-Z, the old end-of-file mark); any other
//   character, the ideographic space among them, is part of the text;
// - one pair of matching quotes ("..." or '...') around a value is removed;
// - a NUL ends the name or the value it stands in;
// - in a CP932 file, a trail byte ("[", "]", "\") never splits a character.
// Writing rewrites an existing key in its place, puts a new key at the end of
// its section and starts a new file with its section.
//
// Files are CP932. A file that starts with a UTF-8 byte-order mark is UTF-8,
// its bytes taken as they are: a text that CP932 cannot hold exactly (or a
// file name that is not UTF-8 at all) is written that way rather than mangled.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace settings {

// Why a file could not be written.
enum class WriteProblem {
  kNone,
  kCannotWrite,    // no such folder, no room, no permission
  kReadOnly,       // the user made the file read-only: it is not replaced
  kNotAFile,       // the name is taken by a folder, a FIFO, a device
};

class IniDocument {
 public:
  // Parses the bytes of a file (CP932, or UTF-8 after a byte-order mark).
  static IniDocument Parse(const std::string& bytes);
  // Reads `path`; a missing or unreadable file, or one that is not a regular
  // file, gives an empty document.
  static IniDocument Load(const std::string& path);

  // The value of the first `key` in the first section `section`, as reading
  // gives it; nullopt when there is none.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Sets the stored form of a value (see StoredText); it must hold no CR or LF.
  void Set(const std::string& section, const std::string& key, const std::string& value);

  // The file's bytes: CP932 when every text fits it and reads back the same,
  // else UTF-8 with a BOM.
  std::string Serialize() const;
  // Replaces the file atomically (a temporary file in the same folder, then a
  // rename), so a crash or a full disk never leaves a half-written file. A
  // symbolic link stays: the file it leads to is replaced. A read-only file,
  // or a name that is not a regular file, is left as it is.
  WriteProblem Save(const std::string& path) const;

 private:
  enum class Kind { kSection, kKey, kOther };
  struct Line {
    Kind kind;
    // The text as written back: one line without its end for a section or a
    // key; for kOther a run of lines, each with its CR LF, so that a file of
    // millions of empty lines costs no more than its text.
    std::string text;
    std::string name;   // the section's or the key's name, as matched
    std::string value;  // a key's value, as read
  };
  void Add(Kind kind, std::string text, std::string name, std::string value);

  std::vector<Line> lines_;
};

// The stored form of a text value, which reading gives back as it is: a text
// that begins or ends with a blank or a quote is put inside one pair of
// double quotes.
std::string StoredText(const std::string& text);

}  // namespace settings
