// The command line's text, read the same way on every system: the mode
// letter and the window argument come from the joined text, not from the
// separate arguments.
#pragma once

#include <string>
#include <vector>

namespace startup {

// The command line's argument text: the arguments after the program's own
// path, joined by single blanks (empty when there are none).
std::string ArgumentText(const std::vector<std::string>& arguments);

// The mode letter: the argument text's second character, upper-cased; empty
// when the text is shorter than two characters. Only this letter selects the
// mode, and every test of the mode computes it afresh from the text.
std::string SwitchLetter(const std::string& argumentText);

// The window argument: the argument text from its fourth character on.
std::string WindowArgument(const std::string& argumentText);

}  // namespace startup
