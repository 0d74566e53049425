// What the program knows about its own process.
#pragma once

#include <string>

namespace toolkit {

// The folder that holds the running program, without a trailing separator
// ("." when it cannot be found).
std::string ProgramFolder();

}  // namespace toolkit
