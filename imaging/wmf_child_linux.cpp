// The child side of WMF decoding: libwmf's gd device plays the metafile
// into a true-colour image at exactly the size it is shown at (a metafile is
// drawn, not resampled, so it stays sharp at any size), and the rows go back
// to the parent on descriptor 3.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

#include "imaging/file_bytes.h"
#include "imaging/picture.h"
#include "imaging/wmf_decoder.h"
#include "imaging/wmf_objects.h"
#include "imaging/wmf_records.h"
#include "imaging/wmf_text_linux.h"
#include "toolkit/little_endian.h"

namespace imaging {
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
// leaves no core file behind, it cannot take the machine's memory, and it
// does not outlive the program.
void LimitTheChild() {
  // A parent that dies without ending us (killed, crashed) takes us along:
  // a hanging metafile must not keep a process alive for ever. (The signal
  // comes when the thread that started us ends; that thread waits for us.)
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) ::_exit(1);  // it died before that took hold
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

using toolkit::Le16;
using toolkit::Le32;
void Put16(std::vector<uint8_t>& out, uint32_t word) { toolkit::PutLe16(out, word); }

// Records that only set up the mapping from the metafile's units to the
// page; everything before the first drawing record is one of these or sets
// up pens, brushes and the like, which do not move anything.
bool SetsUpTheMapping(uint32_t function) {
  switch (function) {
    case wmf::kSetMapMode:
    case wmf::kSetWindowOrg:
    case wmf::kSetWindowExt:
    case wmf::kSetViewportOrg:
    case wmf::kSetViewportExt:
    case wmf::kOffsetWindowOrg:
    case wmf::kOffsetViewportOrg:
    case wmf::kScaleWindowExt:
    case wmf::kScaleViewportExt:
    case wmf::kSaveDc:
    case wmf::kRestoreDc:
      return true;
    default:
      return false;
  }
}

bool Draws(uint32_t function) {
  switch (function) {
    case wmf::kLineTo: case wmf::kPolyline: case wmf::kPolygon: case wmf::kPolyPolygon: case wmf::kRectangle:
    case wmf::kRoundRect: case wmf::kEllipse: case wmf::kArc: case wmf::kPie: case wmf::kChord:
    case wmf::kSetPixel: case wmf::kFloodFill: case wmf::kExtFloodFill: case wmf::kTextOut:
    case wmf::kExtTextOut: case wmf::kBitBlt: case wmf::kStretchBlt: case wmf::kDibBitBlt:
    case wmf::kDibStretchBlt: case wmf::kStretchDib: case wmf::kSetDibToDev: case wmf::kPatBlt:
    case wmf::kFillRegion: case wmf::kFrameRegion: case wmf::kInvertRegion: case wmf::kPaintRegion:
      return true;
    default:
      return false;
  }
}

// A metafile that draws nothing but marks the two corners of the header's
// box, after the records that set up the mapping of the real one: scanned by
// libwmf, its bounding box is the header's box in libwmf's device units.
std::optional<std::vector<uint8_t>> BoxProbe(const std::vector<uint8_t>& file, const PlaceableBox& box) {
  constexpr size_t kPlaceableSize = 22;
  if (file.size() < kPlaceableSize + 18) return std::nullopt;
  const uint8_t* header = file.data() + kPlaceableSize;
  const size_t headerWords = Le16(header + 2);
  if (headerWords < 9) return std::nullopt;
  std::vector<uint8_t> records;
  for (size_t at = kPlaceableSize + headerWords * 2; at + 6 <= file.size();) {
    const uint64_t words = Le32(&file[at]);
    const uint32_t function = Le16(&file[at + 4]);
    if (words < 3 || words * 2 > file.size() - at || Draws(function) || function == 0) break;
    if (SetsUpTheMapping(function)) records.insert(records.end(), &file[at], &file[at] + words * 2);
    at += size_t(words) * 2;
  }
  // Two EXTFLOODFILL records (x, y, colour, mode; stored last first): libwmf
  // notes their points in its bounding box exactly, with no pen around them.
  for (const auto& [x, y] : {std::pair(box.left, box.top), std::pair(box.right, box.bottom)})
    for (const uint32_t word : {8u, 0u, uint32_t(wmf::kExtFloodFill), 0u, 0u, 0u, uint32_t(uint16_t(y)),
                                uint32_t(uint16_t(x))})
      Put16(records, word);
  for (const uint32_t word : {3u, 0u, 0u}) Put16(records, word);  // end of file

  std::vector<uint8_t> probe(file.begin(), file.begin() + kPlaceableSize);
  const uint32_t totalWords = uint32_t(9 + records.size() / 2);
  for (const uint32_t word : {Le16(header), 9u, Le16(header + 4), totalWords & 0xFFFF, totalWords >> 16,
                              Le16(header + 10), std::max<uint32_t>(Le32(header + 12), 8) & 0xFFFF,
                              std::max<uint32_t>(Le32(header + 12), 8) >> 16, 0u})
    Put16(probe, word);
  probe.insert(probe.end(), records.begin(), records.end());
  return probe;
}

// libwmf's raster device draws an ELLIPSE record's outline but never fills
// it. Each one becomes a POLYGON on the same box, which it fills with the
// brush and outlines with the pen as the ellipse would be, with enough
// corners that no corner shows at the size the box has in the file's units.
std::vector<uint8_t> EllipsesAsPolygons(const std::vector<uint8_t>& file) {
  constexpr size_t kPlaceableSize = 22;
  const bool placeable = file.size() >= 4 && Le32(file.data()) == 0x9AC6CDD7;
  const size_t header = placeable ? kPlaceableSize : 0;
  if (file.size() < header + 18) return file;
  const size_t headerWords = Le16(&file[header + 2]);
  if (headerWords < 9 || header + headerWords * 2 > file.size()) return file;
  std::vector<uint8_t> out(file.begin(), file.begin() + long(header + headerWords * 2));
  bool changed = false;
  uint32_t largest = Le32(&file[header + 12]);
  size_t at = header + headerWords * 2;
  while (at + 6 <= file.size()) {
    const uint64_t words = Le32(&file[at]);
    const uint32_t function = Le16(&file[at + 4]);
    if (words < 3 || words * 2 > file.size() - at || function == 0) break;
    if (function != wmf::kEllipse || words < 7) {
      out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + words * 2));
      at += size_t(words) * 2;
      continue;
    }
    const auto parameter = [&](int i) { return double(int16_t(Le16(&file[at + 6 + size_t(i) * 2]))); };
    const double bottom = parameter(0), right = parameter(1), top = parameter(2), left = parameter(3);
    const double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    const int corners = std::clamp(int(std::lround(std::abs(rx) + std::abs(ry)) * 2), 16, 720);
    const uint32_t size = 3 + 1 + 2 * uint32_t(corners);
    Put16(out, size & 0xFFFF);
    Put16(out, size >> 16);
    Put16(out, wmf::kPolygon);
    Put16(out, uint32_t(corners));
    for (int i = 0; i < corners; ++i) {
      const double angle = 2 * M_PI * i / corners;
      Put16(out, uint32_t(uint16_t(int16_t(std::lround(cx + rx * std::cos(angle))))));
      Put16(out, uint32_t(uint16_t(int16_t(std::lround(cy + ry * std::sin(angle))))));
    }
    largest = std::max(largest, size);
    changed = true;
    at += size_t(words) * 2;
  }
  if (!changed) return file;
  out.insert(out.end(), file.begin() + long(at), file.end());
  const uint32_t total = uint32_t((out.size() - header) / 2);
  for (int i = 0; i < 4; ++i) out[header + 6 + size_t(i)] = uint8_t(total >> (8 * i));
  for (int i = 0; i < 4; ++i) out[header + 12 + size_t(i)] = uint8_t(largest >> (8 * i));
  return out;
}

class Metafile {
 public:
  Metafile() {
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api_, flags, &options) != wmf_E_None) api_ = nullptr;
    if (api_ != nullptr) DrawMetafileTextOurselves(api_);
  }
  ~Metafile() {
    if (api_ != nullptr) wmf_api_destroy(api_);
  }
  Metafile(const Metafile&) = delete;
  Metafile& operator=(const Metafile&) = delete;

  // Reads the metafile from memory that outlives this object, and scans it.
  bool Open(std::vector<uint8_t>& bytes) {
    if (api_ == nullptr || wmf_mem_open(api_, bytes.data(), long(bytes.size())) != wmf_E_None) return false;
    return wmf_scan(api_, 0, &box_) == wmf_E_None;
  }

  // What the metafile draws, in libwmf's device units.
  const wmfD_Rect& DrawnBox() const { return box_; }

  // The size libwmf gives a metafile without a placeable header, at the
  // screen's 96 dots per inch.
  bool NaturalSize(unsigned& width, unsigned& height) {
    width = height = 0;
    return wmf_display_size(api_, &width, &height, 96.0, 96.0) == wmf_E_None && width > 0 && height > 0;
  }

  // Plays the metafile into width x height pixels, R,G,B,A, with `frame`
  // (in libwmf's device units) filling them.
  std::optional<std::vector<uint8_t>> Render(int width, int height, wmfD_Rect frame) {
    wmf_gd_t* device = WMF_GD_GetData(api_);
    device->type = wmf_gd_image;
    device->bbox = frame;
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

// The header's box in libwmf's device units, or nullopt when the probe
// cannot tell it.
std::optional<wmfD_Rect> HeaderFrame(const std::vector<uint8_t>& file, const PlaceableBox& box) {
  auto probe = BoxProbe(file, box);
  if (!probe) return std::nullopt;
  Metafile scanned;
  if (!scanned.Open(*probe)) return std::nullopt;
  const wmfD_Rect frame = scanned.DrawnBox();
  if (!(frame.BR.x > frame.TL.x) || !(frame.BR.y > frame.TL.y)) return std::nullopt;
  return frame;
}

}  // namespace

int WmfChildMain(const std::vector<std::string>& arguments) {
  const auto request = ReadWmfChildArguments(arguments);
  struct stat replyTarget;
  if (!request || ::fstat(kWmfReplyDescriptor, &replyTarget) != 0) return 2;
  LimitTheChild();
  if (wmfChildTestHook != nullptr) wmfChildTestHook();

  constexpr uint64_t kMaxMetafileBytes = 64ULL << 20;
  auto bytes = ReadFileStart(request->path, kMaxMetafileBytes, kMaxMetafileBytes);
  if (!bytes || !MetafileRecordsAreWhole(*bytes)) return 1;
  *bytes = EllipsesAsPolygons(KeepEveryMetafileObject(*bytes));
  // A placeable metafile is framed by its header's box, as the system's own
  // player frames it; a bare one by what it draws.
  const auto box = ReadPlaceableBox(bytes->data(), bytes->size());
  const auto frame = box ? HeaderFrame(*bytes, *box) : std::nullopt;
  Metafile metafile;
  unsigned naturalWidth = 0, naturalHeight = 0;
  if (!metafile.Open(*bytes)) return 1;
  if (frame) {
    naturalWidth = unsigned(box->NaturalWidth());
    naturalHeight = unsigned(box->NaturalHeight());
  } else if (!metafile.NaturalSize(naturalWidth, naturalHeight)) {
    return 1;
  }
  const auto fitted = FitSize(naturalWidth, naturalHeight, request->fit);
  if (!fitted) return 1;
  const auto rgba = metafile.Render(fitted->pixelWidth, fitted->pixelHeight, frame.value_or(metafile.DrawnBox()));
  if (!rgba) return 1;

  const auto header = WmfReplyHeader::For(naturalWidth, naturalHeight, *fitted);
  if (!WriteAll(kWmfReplyDescriptor, &header, sizeof header) ||
      !WriteAll(kWmfReplyDescriptor, rgba->data(), rgba->size()))
    return 1;
  ::close(kWmfReplyDescriptor);
  return 0;
}

}  // namespace imaging
