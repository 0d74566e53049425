// Random byte strings as file names: the picture list's comparison must be a
// strict weak order (irreflexive, asymmetric, transitive, and with
// transitive incomparability) on every triple it is given, agree with the
// order of the code units decoding gives, and the sort must put any list in
// that order. Decoding must give the bytes back.
//
// The input is cut at 0x00 bytes into names, each put after one folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture_list.h"
#include "toolkit/utf8.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= input.size() && names.size() < 64) {
    const size_t end = std::min(input.find('\0', start), input.size());
    names.push_back("/home/\xE5\x86\x99/" + input.substr(start, end - start));
    start = end + 1;
  }
  const auto less = pictures::Utf16Less;
  for (const auto& a : names) {
    Check(toolkit::Utf16ToUtf8(toolkit::Utf8ToUtf16(a)) == a);
    Check(!less(a, a));
    for (const auto& b : names) {
      Check(less(a, b) == (toolkit::Utf8ToUtf16(a) < toolkit::Utf8ToUtf16(b)));
      Check(!(less(a, b) && less(b, a)));
      for (const auto& c : names) {
        if (less(a, b) && less(b, c)) Check(less(a, c));
        const bool abEqual = !less(a, b) && !less(b, a);
        const bool bcEqual = !less(b, c) && !less(c, b);
        if (abEqual && bcEqual) Check(!less(a, c) && !less(c, a));
      }
    }
  }
  pictures::PictureList list;
  list.PictureFiles = {""};
  for (const auto& name : names) list.PictureFiles.push_back(name);
  list.PictureCount = static_cast<int32_t>(names.size());
  pictures::SortPictureList(list);
  std::vector<std::string> sorted(list.PictureFiles.begin() + 1, list.PictureFiles.end());
  Check(std::is_sorted(sorted.begin(), sorted.end(), less));
  std::sort(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  Check(names == sorted);
  return 0;
}
