/*
 * Checks the lenient window reader and the argument parser through their public functions, with no
 * window system involved. The environment's window is passed in as a value, so no test depends on
 * the real environment. Tables and loops cover the number forms, both orders of the host options
 * and the choice of the unknown option.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

namespace startup {
namespace {

TEST(ReadWindowHandle, ReadsLenientlyAndAcceptsHexadecimal) {
  struct Case {
    const char* text;
    unsigned long handle;
  } const cases[] = {
      {"1234", 1234},       {"  1234", 1234},     {"1234abc", 1234}, {"abc", 0},
      {"", 0},              {"0x2a00007", 0x2a00007}, {"0X1F", 0x1F}, {"0x", 0},
      {"4294967295", 4294967295UL}, {"4294967296", 0}, {"-5", 0},
      // Wider than 32 bits: taken to the low 32.
      {"4294967297", 1}, {"18446744073709551617", 1}, {"0x1000000002a", 0x2a},
  };
  // The quotes in the failure message make an empty or blank-led text visible.
  for (const auto& c : cases) EXPECT_EQ(ReadWindowHandle(c.text), c.handle) << '"' << c.text << '"';
}

TEST(ParseCommandLine, JoinsTheArgumentsAndRecognisesTheLinuxForms) {
  // The one-letter forms set no flag; they reach the result only through the joined text.
  const auto windows = ParseCommandLine({"/p", "1234"}, std::nullopt);
  EXPECT_EQ(windows.argumentText, "/p 1234");
  EXPECT_FALSE(windows.hostMode);

  EXPECT_TRUE(ParseCommandLine({"--help"}, std::nullopt).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}, std::nullopt).version);
  EXPECT_TRUE(ParseCommandLine({"--xscreensaver-add"}, std::nullopt).xscreensaverAdd);
  EXPECT_FALSE(ParseCommandLine({"--xscreensaver-add"}, std::nullopt).hostMode);

  const auto root = ParseCommandLine({"--root"}, std::string("0x1e00004"));
  EXPECT_TRUE(root.hostMode);
  EXPECT_EQ(root.hostWindow, 0x1e00004UL);
  EXPECT_EQ(ParseCommandLine({"-root"}, std::nullopt).hostWindow, 0UL);  // the root window itself

  EXPECT_EQ(ParseCommandLine({"--window-id", "0x400007"}, std::nullopt).hostWindow, 0x400007UL);
  // 4194311 is 0x400007 in decimal, so both spellings of the option must give the same window.
  EXPECT_EQ(ParseCommandLine({"--window-id=4194311"}, std::nullopt).hostWindow, 4194311UL);
  for (const std::vector<std::string>& both : {std::vector<std::string>{"--root", "--window-id", "0x77"},
                                               {"--window-id", "0x77", "--root"}}) {
    // The environment names a different, valid window, so a result of 0x55 would show that it had
    // overridden the option.
    EXPECT_EQ(ParseCommandLine(both, std::string("0x55")).hostWindow, 0x77UL);
  }
  EXPECT_TRUE(ParseCommandLine({"--window-id"}, std::nullopt).error.has_value());
  // The strict reader refuses the whole text here, where ReadWindowHandle would stop at the x and
  // return 12.
  EXPECT_TRUE(ParseCommandLine({"--window-id", "12x"}, std::nullopt).error.has_value());
  EXPECT_TRUE(ParseCommandLine({"--root"}, std::string("nonsense")).error.has_value());
  // A named window makes a malformed $XSCREENSAVER_WINDOW irrelevant, wherever
  // --root stands.
  for (const std::vector<std::string>& both : {std::vector<std::string>{"--root", "--window-id", "0x77"},
                                               {"--window-id", "0x77", "--root"}}) {
    const auto parsed = ParseCommandLine(both, std::string("nonsense"));
    // The first argument in the message tells which of the two orders failed.
    EXPECT_FALSE(parsed.error.has_value()) << both[0];
    EXPECT_EQ(parsed.hostWindow, 0x77UL) << both[0];
  }
}

// Pins that the first unknown long option is kept, that recognised options before it do not hide
// it, and that a bare "--" counts as one.
TEST(ParseCommandLine, AnUnknownLongOptionIsNamedAndTheOneLetterSwitchesStayAsTheyAre) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> unknown;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--root", "--fps"}, "--fps"},
      {{"--"}, "--"},
      {{"--bogus", "--other"}, "--bogus"},
      {{"--xscreensaver-add", "--typo"}, "--typo"},
      {{"--help", "--bogus"}, "--bogus"},  // main prints the help: --help wins
      {{"-bogus"}, std::nullopt},          // one letter counts: b
      {{"/c:1234"}, std::nullopt},
      {{"-s"}, std::nullopt},
      {{"--root"}, std::nullopt},
      {{"--window-id=12"}, std::nullopt},
      {{"--xscreensaver-remove"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Comparing the optionals whole also checks absence: nullopt equals only an option that was
    // never set.
    EXPECT_EQ(ParseCommandLine(c.arguments, std::nullopt).unknownOption, c.unknown) << c.arguments[0];
  }
}

}  // namespace
}  // namespace startup
