// What passes between the parent and the WMF child, the same on every
// system: the arguments the child is started with, its reply, and how long
// the parent waits for it. Only the process and the pipe are the system's.
#include <cstdio>
#include <cstdlib>

#include "imaging/wmf_decoder.h"

namespace imaging {

LoadFailure WmfLimit::Failure() const {
  if (Cancelled()) return LoadFailure::kCancelled;
  return std::chrono::steady_clock::now() >= deadline ? LoadFailure::kTimedOut : LoadFailure::kBroken;
}

std::vector<std::string> WmfChildArguments(const std::string& path, const Fit& fit) {
  char size[64];
  std::snprintf(size, sizeof size, "%.17g", fit.size);
  return {kWmfChildSwitch, path, fit.rule == Fit::Rule::kHeight ? "height" : "square", size};
}

std::optional<WmfChildRequest> ReadWmfChildArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() != 4) return std::nullopt;
  char* end = nullptr;
  const double size = std::strtod(arguments[3].c_str(), &end);
  if (end == arguments[3].c_str() || *end != '\0') return std::nullopt;
  if (arguments[2] != "height" && arguments[2] != "square") return std::nullopt;
  return WmfChildRequest{arguments[1], {arguments[2] == "height" ? Fit::Rule::kHeight : Fit::Rule::kSquare, size}};
}

std::optional<Picture> ReadWmfReply(const Fit& fit, const std::function<bool(void* bytes, size_t size)>& read) {
  WmfReplyHeader header;
  if (!read(&header, sizeof header) || header.magic != WmfReplyHeader::kMagic) return std::nullopt;
  const auto fitted = FitSize(header.naturalWidth, header.naturalHeight, fit);
  if (!fitted || uint32_t(fitted->pixelWidth) != header.pixelWidth ||
      uint32_t(fitted->pixelHeight) != header.pixelHeight)
    return std::nullopt;
  Picture reply{{fitted->pixelWidth, fitted->pixelHeight, {}}, fitted->shownWidth, fitted->shownHeight,
                int(header.naturalWidth), int(header.naturalHeight)};
  reply.pixels.rgba.resize(size_t(fitted->pixelWidth) * size_t(fitted->pixelHeight) * 4);
  if (!read(reply.pixels.rgba.data(), reply.pixels.rgba.size())) return std::nullopt;
  return reply;
}

}  // namespace imaging
