// The child side of WMF decoding: libwmf's gd device plays the metafile
// into a true-colour image at exactly the size the show needs (a metafile is
// drawn, not resampled, so it stays sharp at any size), and the rows go back
// to the parent on descriptor 3.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

#include "saver/picture_source.h"
#include "saver/wmf_decoder.h"

namespace saver {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define PELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELMORA_ADDRESS_SANITIZER 1
#endif
#endif

// The largest picture (100 megapixels) takes 400 MB as gd's image and as
// our copy each; a metafile that makes libwmf want more than this is broken.
constexpr rlim_t kChildMemory = rlim_t(2) << 30;

// A crash of the child is expected now and then and costs one picture: it
// leaves no core file behind, and it cannot take the machine's memory.
void LimitTheChild() {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(PELMORA_ADDRESS_SANITIZER)  // the sanitizer reserves terabytes of address space
  const rlimit memory{kChildMemory, kChildMemory};
  ::setrlimit(RLIMIT_AS, &memory);
#endif
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    size -= size_t(written);
  }
  return true;
}

void ApplyTestFault() {
  const char* fault = std::getenv(kWmfChildFaultVariable);
  if (fault == nullptr) return;
  const std::string kind = fault;
  if (kind == "crash") ::raise(SIGSEGV);
  if (kind == "hang")
    for (;;) ::pause();
}

class Metafile {
 public:
  Metafile() {
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api_, flags, &options) != wmf_E_None) api_ = nullptr;
  }
  ~Metafile() {
    if (api_ != nullptr) wmf_api_destroy(api_);
  }
  Metafile(const Metafile&) = delete;
  Metafile& operator=(const Metafile&) = delete;

  bool Open(const std::string& path) {
    if (api_ == nullptr || wmf_file_open(api_, path.c_str()) != wmf_E_None) return false;
    return wmf_scan(api_, 0, &box_) == wmf_E_None;
  }

  // The picture's own size at the screen's 96 dots per inch.
  bool NaturalSize(unsigned& width, unsigned& height) {
    width = height = 0;
    return wmf_display_size(api_, &width, &height, 96.0, 96.0) == wmf_E_None && width > 0 && height > 0;
  }

  // Plays the metafile into width x height pixels, R,G,B,A.
  std::optional<std::vector<uint8_t>> Render(int width, int height) {
    wmf_gd_t* device = WMF_GD_GetData(api_);
    device->type = wmf_gd_image;
    device->bbox = box_;
    device->width = unsigned(width);
    device->height = unsigned(height);
    if (wmf_play(api_, 0, &box_) != wmf_E_None || device->gd_image == nullptr) return std::nullopt;
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    if (pixels == nullptr) return std::nullopt;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
      // gd's true colour: 7 bits of transparency (0 opaque, 127 clear), then R, G, B.
      const auto colour = uint32_t(pixels[i]);
      const uint32_t clear = (colour >> 24) & 0x7F;
      rgba[i * 4 + 0] = uint8_t(colour >> 16);
      rgba[i * 4 + 1] = uint8_t(colour >> 8);
      rgba[i * 4 + 2] = uint8_t(colour);
      rgba[i * 4 + 3] = uint8_t(255 - (clear * 255 + 63) / 127);
    }
    return rgba;
  }

 private:
  wmfAPI* api_ = nullptr;
  wmfD_Rect box_{};
};

}  // namespace

int WmfChildMain(const std::vector<std::string>& arguments) {
  struct stat replyTarget;
  if (arguments.size() != 3 || ::fstat(kWmfReplyDescriptor, &replyTarget) != 0) return 2;
  LimitTheChild();
  ApplyTestFault();
  char* end = nullptr;
  const double targetHeight = std::strtod(arguments[2].c_str(), &end);
  if (end == arguments[2].c_str() || *end != '\0') return 2;

  Metafile metafile;
  unsigned naturalWidth = 0, naturalHeight = 0;
  if (!metafile.Open(arguments[1]) || !metafile.NaturalSize(naturalWidth, naturalHeight)) return 1;
  const auto size = ScaleToHeight(naturalWidth, naturalHeight, targetHeight);
  if (!size) return 1;
  const auto rgba = metafile.Render(size->pixelWidth, size->pixelHeight);
  if (!rgba) return 1;

  WmfReplyHeader header;
  header.naturalWidth = naturalWidth;
  header.naturalHeight = naturalHeight;
  header.pixelWidth = uint32_t(size->pixelWidth);
  header.pixelHeight = uint32_t(size->pixelHeight);
  if (!WriteAll(kWmfReplyDescriptor, &header, sizeof header) ||
      !WriteAll(kWmfReplyDescriptor, rgba->data(), rgba->size()))
    return 1;
  ::close(kWmfReplyDescriptor);
  return 0;
}

}  // namespace saver
