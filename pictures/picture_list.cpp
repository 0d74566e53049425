#include "pictures/picture_list.h"

#include <algorithm>

#include "pictures/folder_snapshot.h"

namespace pictures {
namespace {

bool ScanAccepts(int attributes, int16_t scan) { return attributes == scan; }

// Decodes one code point of UTF-8 at `i` (advancing it); a broken sequence
// counts as U+FFFD one byte at a time.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return code;
}

// The first UTF-16 code unit of a code point: supplementary characters begin
// with a high surrogate (0xD800..0xDBFF), which sorts them below U+E000..U+FFFF.
uint32_t Utf16Key(char32_t code) {
  if (code < 0x10000) return code;
  return 0xD800 + ((code - 0x10000) >> 10);
}

// Compares from byte `from` on, where both texts are known to agree up to a
// character boundary.
bool Utf16LessFrom(const std::string& a, const std::string& b, size_t from) {
  // Skip the common bytes at once and decode from the start of the character
  // where they first differ.
  const size_t limit = std::min(a.size(), b.size());
  size_t start = from + static_cast<size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(from),
                                                          a.begin() + static_cast<std::ptrdiff_t>(limit), b.begin() + static_cast<std::ptrdiff_t>(from)).first -
                                            (a.begin() + static_cast<std::ptrdiff_t>(from)));
  size_t backed = 0;
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80 && backed < 3) {
    --start;
    ++backed;
  }
  if (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) start = 0;  // not UTF-8 here
  size_t i = start;
  size_t j = start;
  while (i < a.size() && j < b.size()) {
    // Equal bytes are equal code units; only a difference needs decoding.
    if (a[i] == b[j] && static_cast<unsigned char>(a[i]) < 0x80) {
      ++i;
      ++j;
      continue;
    }
    const char32_t x = NextCodePoint(a, i);
    const char32_t y = NextCodePoint(b, j);
    if (x == y) continue;
    const uint32_t kx = Utf16Key(x);
    const uint32_t ky = Utf16Key(y);
    if (kx != ky) return kx < ky;
    // Same high surrogate: the low surrogates follow code point order.
    return x < y;
  }
  return i == a.size() && j < b.size();
}

}  // namespace

bool Utf16Less(const std::string& a, const std::string& b) { return Utf16LessFrom(a, b, 0); }

void BuildPictureList(PictureList& list, const std::string& folder, const std::array<int16_t, 4>& kindOn,
                      toolkit::FileSystem& files) {
  list.PictureCount = 0;
  if (folder.empty()) return;
  FolderSnapshot snapshot(files);
  for (const int16_t scan : kScanAttributes) {
    list.ScanAttribute = scan;
    for (size_t kind = 0; kind < kKindPatterns.size(); ++kind) {
      if (kindOn[kind] == 1) AddMatchingFiles(list, folder + "/" + kKindPatterns[kind], list.ScanAttribute, snapshot);
    }
  }
  if (list.PictureCount > 1) SortPictureList(list);
}

void AddMatchingFiles(PictureList& list, const std::string& pattern, int16_t attribute, toolkit::FileSystem& files) {
  const std::string prefix = FolderPart(pattern) + "/";
  auto listing = files.List(pattern, attribute);
  if (!listing) return;
  std::string name;
  std::string path;
  while (listing->Next(name) == toolkit::DirectoryListing::Step::kName) {
    path.assign(prefix).append(name);
    const auto attributes = files.AttributesOf(path);
    if (!attributes) return;
    if (!ScanAccepts(*attributes, attribute)) continue;
    if (list.PictureCount == kMaxPictures) return;
    ++list.PictureCount;
    list.PictureFiles.resize(static_cast<size_t>(list.PictureCount) + 1);
    list.PictureFiles[static_cast<size_t>(list.PictureCount)] = path;
  }
}

void SortPictureList(PictureList& list) {
  if (list.PictureCount < 2) return;
  const auto first = list.PictureFiles.begin() + 1;
  const auto last = first + list.PictureCount;
  // Every entry of a build starts with the same folder: find that common
  // part once (cut back to a whole character) and compare only what follows.
  size_t common = first->size();
  for (auto it = first + 1; it != last && common > 0; ++it) {
    const size_t limit = std::min(common, it->size());
    common = static_cast<size_t>(std::mismatch(first->begin(), first->begin() + static_cast<std::ptrdiff_t>(limit), it->begin()).first - first->begin());
  }
  while (common > 0 && common < first->size() && (static_cast<unsigned char>((*first)[common]) & 0xC0) == 0x80) --common;
  std::sort(first, last, [common](const std::string& a, const std::string& b) { return Utf16LessFrom(a, b, common); });
}

bool FolderExists(const std::string& folder, toolkit::FileSystem& files) {
  auto listing = files.List(AddBackslash(folder) + "*.*", toolkit::kFolder);
  if (!listing) return false;
  std::string name;
  return listing->Next(name) == toolkit::DirectoryListing::Step::kName;
}

std::string AddBackslash(const std::string& path) {
  std::string result = path;
  while (!result.empty() && result.back() == ' ') result.pop_back();
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

bool FileReadable(const std::string& path, toolkit::FileSystem& files) {
  std::string target = path;
  if (!target.empty() && target.back() == '/') target.pop_back();
  if (target.empty()) return false;
  return files.CanOpenForReading(target);
}

std::string FolderPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  std::string folder = path.substr(0, slash + 1);
  folder.pop_back();
  return folder;
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace pictures
