#include "dialog/text_layout.h"

#include <algorithm>

namespace dialog {
namespace {

constexpr char kEllipsis[] = "…";

// Byte offsets where a character starts, and the end.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

// Greedy lines from the front; `at` indexes into `starts`.
std::vector<std::string> WrapFromFront(const std::string& text, const std::vector<size_t>& starts, double width,
                                       const MeasureText& measure) {
  std::vector<std::string> lines;
  size_t first = 0;
  const size_t count = starts.size() - 1;
  while (first < count) {
    // The most characters that fit, at least one so the loop moves on.
    size_t end = first + 1;
    while (end < count && measure(text.substr(starts[first], starts[end + 1] - starts[first])) <= width) ++end;
    size_t breakAt = end;
    if (end < count) {
      // Prefer to break after the last blank of the line.
      for (size_t i = end; i > first + 1; --i) {
        if (text[starts[i - 1]] == ' ') {
          breakAt = i;
          break;
        }
      }
    }
    lines.push_back(text.substr(starts[first], starts[breakAt] - starts[first]));
    first = breakAt;
  }
  return lines;
}

}  // namespace

std::vector<std::string> LayOutLines(const std::string& text, double width, int maxLines,
                                     const MeasureText& measure) {
  if (text.empty() || maxLines < 1) return {};
  const std::vector<size_t> starts = CharacterStarts(text);
  std::vector<std::string> lines = WrapFromFront(text, starts, width, measure);
  if (static_cast<int>(lines.size()) <= maxLines) return lines;

  // Too long: the lines after the first are filled from the end backwards,
  // character by character, so the name stands whole at the end.
  const size_t count = starts.size() - 1;
  std::vector<std::string> tail;
  size_t end = count;
  for (int line = 1; line < maxLines && end > 0; ++line) {
    size_t first = end - 1;
    while (first > 0 && measure(text.substr(starts[first - 1], starts[end] - starts[first - 1])) <= width) --first;
    tail.insert(tail.begin(), text.substr(starts[first], starts[end] - starts[first]));
    end = first;
  }
  // The first line: the start of the text (up to half the line, so the top
  // folder shows), "…", and as much as fits of what comes before the tail.
  size_t head = 0;
  while (head < end && measure(text.substr(0, starts[head + 1]) + kEllipsis) <= width / 2) ++head;
  std::string first = text.substr(0, starts[head]) + kEllipsis;
  size_t back = end;
  while (back > head &&
         measure(first + text.substr(starts[back - 1], starts[end] - starts[back - 1])) <= width) {
    --back;
  }
  first += text.substr(starts[back], starts[end] - starts[back]);
  if (maxLines == 1) {
    // One line only: the start, "…" and the very end.
    return {first};
  }
  tail.insert(tail.begin(), first);
  return tail;
}

}  // namespace dialog
