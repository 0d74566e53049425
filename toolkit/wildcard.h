// Matching a file name against a wildcard pattern as the folder listings do:
// * for any run of characters, ? for any one byte, letter case ignored for
// A to Z.
#pragma once

#include <string_view>

namespace toolkit {

bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace toolkit
