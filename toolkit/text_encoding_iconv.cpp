/*
 * Converts between UTF-8 and CP932 through iconv. Both public functions run one conversion loop
 * and differ in the callback they pass it: encoding gives up at the first input iconv rejects,
 * while decoding goes on.
 */
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "toolkit/text_encoding.h"

namespace toolkit {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `input`; on an input byte it cannot convert calls `onInvalid`,
  // which returns false to give up or true after skipping `skip` bytes.
  template <typename OnInvalid>
  bool Convert(const std::string& input, std::string& output, OnInvalid onInvalid) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) return false;
    // Clears any state a previous conversion left in the handle.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* out = buffer;
      size_t outLeft = sizeof buffer;
      const size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
      output.append(buffer, static_cast<size_t>(out - buffer));
      if (result != static_cast<size_t>(-1)) continue;
      // The buffer was full, which is no input error: `in` has advanced, and the next round goes
      // on with an emptied buffer.
      if (errno == E2BIG) continue;
      if (!onInvalid(output)) return false;
      // Skip one undecodable byte and start afresh.
      ++in;
      --inLeft;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    // A null input makes iconv write whatever it still holds, such as a closing shift sequence.
    iconv(handle_, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, static_cast<size_t>(out - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::optional<std::string> Utf8ToCp932(const std::string& utf8) {
  // Sanitizing changes only malformed text, so any difference means the input was not UTF-8.
  if (SanitizeUtf8(utf8) != utf8) return std::nullopt;
  Converter converter("CP932", "UTF-8");
  std::string output;
  if (!converter.Convert(utf8, output, [](std::string&) { return false; })) return std::nullopt;
  return output;
}

std::string Cp932ToUtf8(const std::string& cp932) {
  Converter converter("UTF-8", "CP932");
  std::string output;
  if (!converter.Convert(cp932, output, [](std::string& out) {
        out += kReplacement;
        return true;
      })) {
    // Reached only when iconv_open failed, since the callback never gives up.
    return SanitizeUtf8(cp932);
  }
  return output;
}

}  // namespace toolkit
