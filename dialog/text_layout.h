// Breaking a caption into the lines of a label, apart from how the label
// draws them, so the rules are checked without a display.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dialog {

// The width of a text in pixels, in the label's font.
using MeasureText = std::function<double(const std::string&)>;

// The lines `text` takes in a label `width` pixels wide holding at most
// `maxLines` lines. A line breaks after its last blank that fits, or, when
// no blank falls inside it (a Japanese path, a path without blanks), at any
// character. When even maxLines lines cannot hold it, the end of the text
// (a file's or folder's own name) is kept and the middle gives way to "…".
// Characters are never split inside their UTF-8 bytes.
std::vector<std::string> LayOutLines(const std::string& text, double width, int maxLines,
                                     const MeasureText& measure);

}  // namespace dialog
