/*
 * Sends command text to the multimedia layer and turns its result code and buffers into strings,
 * with MciQuery and MciPlay both going through MciSend.
 */
#include "music/mci_channel.h"

namespace music {

int32_t MciChannel::MciSend(const std::string& command, std::string& reply) {
  if (command.empty()) {
    reply = kNoCommandText;
    return -1;
  }
  const uint32_t result = multimedia_.SendString(command, replyBuffer_.data(), replyBuffer_.size());
  if (result != 0) {
    if (multimedia_.GetErrorString(result, errorBuffer_.data(), errorBuffer_.size())) {
      reply = BufferText(errorBuffer_.data(), errorBuffer_.size());
    } else {
      reply = kNoErrorText;
    }
    return static_cast<int32_t>(result);
  }
  reply = BufferText(replyBuffer_.data(), replyBuffer_.size());
  return 0;
}

std::string MciChannel::MciQuery(const std::string& command) {
  // On failure lastReply_ holds the error description, which the caller can still fetch with
  // MciLastReply after getting "Error:" and the code.
  const int32_t result = MciSend(command, lastReply_);
  if (result != 0) return "Error:" + std::to_string(result);
  return lastReply_;
}

int32_t MciChannel::MciPlay(const std::string& device, const std::string& from, const std::string& to) {
  std::string command = "play " + device;
  // The texts go in unchecked, so judging them is left to the device.
  if (!from.empty()) command += " from " + from;
  if (!to.empty()) command += " to " + to;
  return MciSend(command, lastReply_);
}

}  // namespace music
