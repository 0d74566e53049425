// Our own reader and writer of the INI settings file, keeping the behaviour
// the settings rely on from the private-profile functions of the other
// platform: section and key names match without regard to letter case, blanks
// around values are ignored, an existing key is rewritten in its place, a new
// key goes to the end of its section, a new file starts with its section.
//
// Files are CP932. A file that starts with a UTF-8 byte-order mark is UTF-8:
// a text that CP932 cannot hold is written that way rather than mangled.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace settings {

class IniDocument {
 public:
  // Parses the bytes of a file (CP932, or UTF-8 after a byte-order mark).
  static IniDocument Parse(const std::string& bytes);
  // Reads `path`; a missing or unreadable file gives an empty document.
  static IniDocument Load(const std::string& path);

  // The value of the first `key` in the first section `section`, blanks
  // around it removed; nullopt when there is none.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);

  // The file's bytes: CP932 when every text fits it, else UTF-8 with a BOM.
  std::string Serialize() const;
  // Replaces `path` atomically (a temporary file in the same folder, then a
  // rename), so a crash or a full disk never leaves a half-written file.
  bool Save(const std::string& path) const;

 private:
  // Lines as UTF-8 text, without their line ends.
  std::vector<std::string> lines_;
};

}  // namespace settings
