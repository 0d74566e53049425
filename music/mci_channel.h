// The three ways the CD player sends commands whose replies it needs: MciSend
// keeps the reply (or the device's error description), MciQuery turns a
// failure into the text "Error:" plus the code, MciPlay builds a play command.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "music/multimedia.h"

namespace music {

inline constexpr char kNoCommandText[] = "コマンド文字列が指定されていません";
inline constexpr char kNoErrorText[] = "Error (文字列が取れません)";

class MciChannel {
 public:
  explicit MciChannel(Multimedia& multimedia) : multimedia_(multimedia) {}

  // 0 and the reply, -1 for an empty command (nothing is sent), else the
  // device's code and its description in `reply`.
  int32_t MciSend(const std::string& command, std::string& reply);
  // The reply, or "Error:" and the code when the command failed.
  std::string MciQuery(const std::string& command);
  // "play DEVICE [from FROM] [to TO]"; empty texts leave their keyword out.
  int32_t MciPlay(const std::string& device, const std::string& from, const std::string& to);

  const std::string& MciLastReply() const { return lastReply_; }

 private:
  Multimedia& multimedia_;
  std::array<char, 512> replyBuffer_{};
  std::array<char, 256> errorBuffer_{};
  std::string lastReply_;
};

}  // namespace music
