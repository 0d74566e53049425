// What the program knows about its own process.
#pragma once

#include <string>

namespace toolkit {

// The command line's argument text: the arguments after the program's own
// path, joined by single blanks (empty when there are none).
std::string ArgumentText(int argc, const char* const* argv);

// The folder that holds the running program, without a trailing separator
// ("." when it cannot be found).
std::string ProgramFolder();

}  // namespace toolkit
