// Our own reader and writer of the INI settings file. It reads what the
// private-profile functions of the other platform read, since users write
// these files by hand and with their editors:
// - a line ends at CR LF, LF, a CR alone, or CR CR LF (as some editors leave);
// - section and key names match without regard to ASCII letter case; only the
//   first section of a name counts, and in it the first of a key;
// - around a name or a value, blanks are space, tab, vertical tab and form
//   feed; Ctrl-Z, the old end-of-file mark, counts as one before a line's
//   text and after a value (editors of old left it at the start of a line);
//   any other character, the ideographic space among them, is part of the text;
// - one pair of matching quotes ("..." or '...') around a value is removed;
// - a NUL ends the name or the value it stands in;
// - in a CP932 file, a trail byte ("[", "]", "\") never splits a character.
// Writing rewrites an existing key in its place, puts a new key at the end of
// its section and starts a new file with its section.
//
// Files are CP932. A file that starts with a UTF-8 byte-order mark is UTF-8,
// its bytes taken as they are: a text that CP932 cannot hold exactly (or a
// file name that is not UTF-8 at all) is written that way rather than mangled.
// A file without the mark is UTF-8 too when it is well-formed UTF-8 and the
// keys we know are found only in its UTF-8 reading (what a Linux editor
// writes); such a file is written back as UTF-8 without the mark, as long as
// its text stays well-formed.
//
// A file longer than we read (see kMaxFileBytes), or one that is there but
// could not be read, is never written back: what we did not read would be
// lost.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/files.h"

namespace settings {

// Why a file could not be written.
enum class WriteProblem {
  kNone,
  kCannotWrite,    // no such folder, no room, no permission
  kReadOnly,       // the user made the file read-only: it is not replaced
  kNotAFile,       // the name is taken by a folder, a FIFO, a device
  kTooLarge,       // the file was longer than we read: writing it would cut it
  kUnreadable,     // the file is there but could not be read: writing it would lose it
  kUntrustedLink,  // a link another user put in a folder others may write
};

// The longest settings file read. A settings file is a few hundred bytes;
// anything longer is not ours to hold in memory.
inline constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

// The keys of one section that a file of ours holds: they tell which reading
// of a file without a byte-order mark is the one its writer meant.
struct KnownKeys {
  std::string section;
  std::vector<std::string> keys;
};

// How a file's text is stored.
enum class FileEncoding {
  kCp932,
  kUtf8WithMark,
  kUtf8,  // without a byte-order mark
};

class IniDocument {
 public:
  // Parses the bytes of a file (CP932, UTF-8 after a byte-order mark, or
  // UTF-8 without one as `known` tells it).
  static IniDocument Parse(const std::string& bytes, const KnownKeys& known = {});
  // Reads `path`; a missing or unreadable file, or one that is not a regular
  // file, gives an empty document. A file longer than kMaxFileBytes gives
  // what its first kMaxFileBytes hold, and Save refuses to replace it, as it
  // refuses a file that is there but could not be read. Links are followed
  // only where saving follows them (toolkit::ReplaceFileContents).
  static IniDocument Load(const std::string& path, const KnownKeys& known = {});

  FileEncoding Encoding() const { return encoding_; }
  // Why Load found nothing to read; kNone when it read the file.
  toolkit::ReadProblem LoadProblem() const { return loadProblem_; }

  // The value of the first `key` in the first section `section`, as reading
  // gives it; nullopt when there is none.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Sets the stored form of a value (see StoredText); it must hold no CR or LF.
  void Set(const std::string& section, const std::string& key, const std::string& value);

  // The file's bytes: UTF-8 without a BOM for a file read that way whose text
  // is still well-formed. A CP932 file stays CP932 when every line set or
  // added fits it and reads back the same; its other lines keep their bytes.
  // A file with a BOM becomes CP932 when all of its text fits. Else UTF-8
  // with a BOM.
  std::string Serialize() const;
  // Replaces the file atomically (a temporary file in the same folder, then a
  // rename), so a crash or a full disk never leaves a half-written file. A
  // symbolic link stays: the file it leads to is replaced. A read-only file,
  // or a name that is not a regular file, is left as it is, and so is a file
  // that was not read whole (kTooLarge, kUnreadable) and one behind a link
  // that is not followed (kUntrustedLink).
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
    // The line's bytes as read (line ends made CR LF), when they are not the
    // text itself: a line that is not changed is written back as it was, so
    // a byte that does not decode in one line makes no other line change.
    std::optional<std::string> bytes;
    bool changed = false;  // set or added: written from its text
  };
  static IniDocument ParseAs(const std::string& bytes, FileEncoding encoding);
  // Where to insert before line `insertAt`; or, when `splitAt` is not npos,
  // between the two parts of that run of other lines split at `splitAt` of
  // its text.
  std::vector<Line>::iterator SplitRun(size_t insertAt, size_t splitAt);
  void Add(Kind kind, std::string text, std::string name, std::string value, std::optional<std::string> bytes);

  std::vector<Line> lines_;
  FileEncoding encoding_ = FileEncoding::kCp932;
  bool readWhole_ = true;
  toolkit::ReadProblem loadProblem_ = toolkit::ReadProblem::kNone;
};

// The stored form of a text value, which reading gives back as it is: a text
// that begins or ends with a blank or a quote is put inside one pair of
// double quotes.
std::string StoredText(const std::string& text);

}  // namespace settings
