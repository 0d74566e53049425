/*
 * Turns a result code into a sentence for people by searching one constant table. The parser, the
 * interpreter and the devices share these codes, so their texts stand together here. A new code
 * needs its own row, or its description comes back empty.
 */
#include "music/mci_errors.h"

#include <utility>

namespace music {
namespace {

// Rows follow the order of the enum for easy comparison; the search does not depend on it. kMciOk
// has no row, which is why success has no description.
constexpr std::pair<uint32_t, std::string_view> kDescriptions[] = {
    {kMciUnrecognizedKeyword, "A keyword of the command is not known to this command or device."},
    {kMciUnrecognizedCommand, "The command verb is not known."},
    {kMciHardware, "The device failed while carrying out the command."},
    {kMciInvalidDeviceName, "The device is not open or its name is not known."},
    {kMciDeviceOpen, "The device is already open under this name."},
    {kMciMissingCommandString, "The command line is empty."},
    {kMciParamOverflow, "The reply does not fit into the reply buffer."},
    {kMciMissingStringArgument, "A keyword needs a value that is missing."},
    {kMciBadInteger, "A number in the command is not a decimal integer."},
    {kMciMissingParameter, "The command needs a keyword that is missing."},
    {kMciUnsupportedFunction, "The device does not support this command."},
    {kMciFileNotFound, "The file does not exist."},
    {kMciDeviceNotReady, "The device is not ready: no disc, or the disc cannot be read."},
    {kMciOutOfRange, "The position or track lies outside the medium."},
    {kMciDuplicateAlias, "Another device is already open under this alias."},
    {kMciMissingDeviceName, "The command names no device."},
    {kMciBadTimeFormat, "The device does not support this time format."},
    {kMciNoClosingQuote, "A quoted value has no closing double quote."},
    {kMciDuplicateFlags, "A keyword is given twice."},
    {kMciInvalidFile, "The file cannot be played by this device."},
    {kMciFilenameRequired, "The device type needs a file name."},
    {kMciExtraCharacters, "A double quote stands inside a word, or text follows a closing quote."},
    {kMciDeviceNotInstalled, "There is no CD drive and no disc image."},
    {kMciBadPosition, "The position is not written in the device's time format."},
    {kMciNoAudioTracks, "The disc holds no audio tracks."},
};

}  // namespace

std::string_view MciErrorDescription(uint32_t code) {
  for (const auto& [known, text] : kDescriptions) {
    // The view points at a string literal, so it stays valid for the whole run and callers need
    // not copy it.
    if (known == code) return text;
  }
  // Reached for 0 and for unknown numbers alike, so an empty text alone does not tell success from
  // an unknown code.
  return {};
}

}  // namespace music
