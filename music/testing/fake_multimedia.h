// A scripted stand-in for the multimedia services: answers each command from
// a table the test fills and records everything the players ask, in order.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "music/multimedia.h"

namespace music::testing {

struct Answer {
  // A constructor rather than an aggregate: GCC 12 at -O2 takes the strings of
  // braced tables of answers for uninitialised.
  Answer(uint32_t code = 0, std::string reply = {}) : code(code), reply(std::move(reply)) {}
  uint32_t code;
  std::string reply;
};

class FakeMultimedia final : public Multimedia {
 public:
  std::map<std::string, Answer> answers;  // by command; a missing one succeeds with no reply
  std::map<uint32_t, std::string> descriptions;
  uint32_t waveOuts = 1;

  std::vector<std::string> sent;       // commands, and "PlaySound FILE FLAGS" / "PlaySound - 0"
  std::vector<size_t> replyLengths;    // the buffer length of each command

  uint32_t SendString(const std::string& command, char* reply, size_t replyLength) override {
    sent.push_back(command);
    replyLengths.push_back(replyLength);
    const auto found = answers.find(command);
    const Answer answer = found == answers.end() ? Answer{} : found->second;
    if (answer.code == 0 && reply != nullptr && replyLength > 0) {
      const size_t n = std::min(answer.reply.size(), replyLength - 1);
      std::memcpy(reply, answer.reply.data(), n);
      reply[n] = '\0';
    }
    return answer.code;
  }
  bool GetErrorString(uint32_t code, char* buffer, size_t length) override {
    const auto found = descriptions.find(code);
    if (found == descriptions.end()) return false;
    std::snprintf(buffer, length, "%s", found->second.c_str());
    return true;
  }
  uint32_t WaveOutDeviceCount() override { return waveOuts; }
  bool PlaySound(const std::string* file, uint32_t flags) override {
    sent.push_back("PlaySound " + (file ? *file : std::string("-")) + " " + std::to_string(flags));
    replyLengths.push_back(0);
    return true;
  }
};

}  // namespace music::testing
