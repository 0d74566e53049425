// What the program knows about its own process.
#pragma once

#include <string>
#include <vector>

namespace toolkit {

// The command line's argument text: the arguments after the program's own
// path, joined by single blanks (empty when there are none).
std::string ArgumentText(const std::vector<std::string>& arguments);

// The mode letter: the argument text's second character, upper-cased; empty
// when the text is shorter than two characters. Only this letter selects the
// mode, and every test of the mode computes it afresh from the text.
std::string SwitchLetter(const std::string& argumentText);

// The window argument: the argument text from its fourth character on.
std::string WindowArgument(const std::string& argumentText);

// The folder that holds the running program, without a trailing separator
// ("." when it cannot be found).
std::string ProgramFolder();

// The separator between a folder and a name in the platform's own paths:
// "/" on Linux, "\\" on Windows (which takes "/" too, but shows paths with
// its own).
char PathSeparator();

}  // namespace toolkit
