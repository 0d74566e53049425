/*
 * Turns the program's arguments into a CommandLine and reads window ids in two ways.
 * ParseCommandLine joins the text first, then matches the arguments against the long options, and
 * consults the environment's window only once the loop is done. Host window ids go through a
 * strict reader whose refusal becomes an error text; ReadWindowHandle instead keeps whatever
 * digits it can read. Nothing is printed here: problems travel back in the result.
 */
#include "startup/command_line.h"

#include <cstdint>

namespace startup {
namespace {

// A window id as XScreenSaver writes it: decimal or 0x hexadecimal, nothing else.
std::optional<unsigned long> StrictWindowId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused at the
  // x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // The length limit keeps the sum well inside 64 bits: ten decimal digits reach at most
  // 9999999999, which the range check after the loop refuses. Leading zeros count towards the
  // length.
  if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
  }
  // Zero is refused because hostWindow uses 0 for "no window given".
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<unsigned long>(value);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& xscreensaverWindow) {
  CommandLine result;
  result.argumentText = ArgumentText(arguments);
  // XScreenSaver's settings preview passes both --root and --window-id: the
  // named window wins, wherever it stands, and $XSCREENSAVER_WINDOW is read
  // only when no window is named.
  bool windowNamed = false;
  bool root = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help") {
      result.help = true;
    } else if (argument == "--version") {
      result.version = true;
    } else if (argument == "--xscreensaver-add") {
      result.xscreensaverAdd = true;
    } else if (argument == "--xscreensaver-remove") {
      result.xscreensaverRemove = true;
    } else if (argument == "--root" || argument == "-root") {
      result.hostMode = true;
      root = true;
    } else if (argument == "--window-id" || argument == "-window-id" || argument.rfind("--window-id=", 0) == 0) {
      result.hostMode = true;
      std::string value;
      if (argument.rfind("--window-id=", 0) == 0) {
        value = argument.substr(12);
      } else if (i + 1 < arguments.size()) {
        // Steps past the value so that the loop does not read it as an option: in "--window-id
        // --root" the second word is taken as the id and refused, and root stays false.
        value = arguments[++i];
      }
      const auto id = StrictWindowId(value);
      if (!id) {
        result.error = "--window-id needs a window id (decimal or 0x hexadecimal)";
      } else {
        result.hostWindow = *id;
        windowNamed = true;
      }
    } else if (argument.rfind("--", 0) == 0 && !result.unknownOption) {
      result.unknownOption = argument;
    }
  }
  if (root && !windowNamed && xscreensaverWindow) {
    if (const auto id = StrictWindowId(*xscreensaverWindow)) {
      result.hostWindow = *id;
    } else {
      result.error = "XSCREENSAVER_WINDOW does not name a window: " + *xscreensaverWindow;
    }
  }
  return result;
}

unsigned long ReadWindowHandle(const std::string& windowArgument) {
  size_t i = 0;
  while (i < windowArgument.size() && (windowArgument[i] == ' ' || windowArgument[i] == '\t')) ++i;
  const bool hex = i + 2 < windowArgument.size() && windowArgument[i] == '0' &&
                   (windowArgument[i + 1] == 'x' || windowArgument[i + 1] == 'X');
  // Taken to 32 bits: the digits beyond them wrap away.
  uint32_t value = 0;
  const int base = hex ? 16 : 10;
  if (hex) i += 2;
  for (; i < windowArgument.size(); ++i) {
    const char c = windowArgument[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Stopping keeps the digits read so far: "1234abc" gives 1234, and "-5" gives 0.
    if (digit < 0) break;
    // Unsigned arithmetic wraps modulo 2^32, so 4294967297 ends as 429496729 * 10 + 7, which
    // leaves 1.
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  return static_cast<unsigned long>(value);
}

}  // namespace startup
