// Result codes of the command-string interpreter and their descriptions.
//
// The numbers follow the classic MCI numbering (a base of 256) so that code
// written against that interface reads naturally; codes from 512 up are this
// interpreter's own. Zero is success.
#pragma once

#include <cstdint>
#include <string_view>

namespace music {

enum MciError : uint32_t {
  kMciOk = 0,
  kMciUnrecognizedKeyword = 259,
  kMciUnrecognizedCommand = 261,
  kMciHardware = 262,
  kMciInvalidDeviceName = 263,
  kMciDeviceOpen = 265,
  kMciMissingCommandString = 267,
  kMciParamOverflow = 268,
  kMciMissingStringArgument = 269,
  kMciBadInteger = 270,
  kMciMissingParameter = 273,
  kMciUnsupportedFunction = 274,
  kMciFileNotFound = 275,
  kMciDeviceNotReady = 276,
  kMciOutOfRange = 282,
  kMciDuplicateAlias = 289,
  kMciMissingDeviceName = 292,
  kMciBadTimeFormat = 293,
  kMciNoClosingQuote = 294,
  kMciDuplicateFlags = 295,
  kMciInvalidFile = 296,
  kMciFilenameRequired = 304,
  kMciExtraCharacters = 305,
  kMciDeviceNotInstalled = 306,
  kMciBadPosition = 512,
  kMciNoAudioTracks = 513,
};

// Our description of `code`, or an empty view for a code we do not know.
std::string_view MciErrorDescription(uint32_t code);

}  // namespace music
