// What the program knows about its own process.
#pragma once

#include <string>

namespace toolkit {

// The folder that holds the running program, without a trailing separator
// ("." when it cannot be found).
std::string ProgramFolder();

// The separator between a folder and a name in the platform's own paths:
// "/" on Linux, "\\" on Windows (which takes "/" too, but shows paths with
// its own).
char PathSeparator();

}  // namespace toolkit
