#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "toolkit/text_encoding.h"
#include "toolkit/utf8.h"

namespace toolkit {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (Usable()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `input`. At input it cannot convert, calls `onInvalid` with the
  // rest of the input; it returns how many bytes it dealt with (0 to give up).
  template <typename OnInvalid>
  bool Convert(const std::string& input, std::string& output, OnInvalid onInvalid) {
    if (!Usable()) return false;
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
      if (errno == E2BIG) continue;
      const size_t skip = onInvalid(output, reinterpret_cast<const unsigned char*>(in), inLeft);
      if (skip == 0) return false;
      in += skip;
      inLeft -= skip;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(handle_, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, static_cast<size_t>(out - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

// CP932 bytes to UTF-8, keeping what does not decode as it is.
std::optional<std::string> DecodeCp932(const std::string& cp932) {
  Converter converter("UTF-8", "CP932");
  std::string output;
  const bool done = converter.Convert(cp932, output, [](std::string& out, const unsigned char* rest, size_t left) {
    if (left < 2 || !IsCp932LeadByte(rest[0]) || !IsCp932TrailByte(rest[1])) {
      out += static_cast<char>(rest[0]);
      return size_t{1};
    }
    // An unassigned pair is one character. Its trail byte, kept alone, would
    // read as the ASCII character it looks like ("]", a letter), so such a
    // pair becomes one replacement character; a pair of two bytes above ASCII
    // cannot be misread and is kept as it is.
    if (rest[1] < 0x80) {
      out += kReplacement;
    } else {
      out.append(reinterpret_cast<const char*>(rest), 2);
    }
    return size_t{2};
  });
  if (!done) return std::nullopt;
  return output;
}

}  // namespace

std::optional<std::string> Utf8ToCp932(const std::string& utf8) {
  if (!IsWellFormedUtf8(utf8)) return std::nullopt;
  Converter converter("CP932", "UTF-8");
  std::string output;
  if (!converter.Convert(utf8, output, [](std::string&, const unsigned char*, size_t) { return size_t{0}; })) {
    return std::nullopt;
  }
  // CP932 gives several characters one form (〜 U+301C and ～ U+FF5E are both
  // 0x8160): such a text would come back changed.
  if (DecodeCp932(output) != utf8) return std::nullopt;
  return output;
}

std::string Cp932ToUtf8(const std::string& cp932) {
  // Without a converter the bytes are the best text there is.
  return DecodeCp932(cp932).value_or(cp932);
}

}  // namespace toolkit
