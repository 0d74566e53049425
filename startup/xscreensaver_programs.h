// Adding the show to XScreenSaver's list of display modes. XScreenSaver runs
// only what the programs list of ~/.xscreensaver names; installing the mode's
// description makes it known to the settings window, not runnable. The file
// is the user's: it is changed by one added line and nothing else, once, and
// kept as it was beside it.
#pragma once

#include <optional>
#include <string>

namespace startup {

// The entry, as XScreenSaver itself lays entries out (it puts the folder of
// its display modes, where the program is linked, at the front of PATH).
inline constexpr char kXScreenSaverCommand[] = "pelmora --root";

struct ProgramsEdit {
  bool alreadyListed = false;
  std::string text;  // the whole file after the edit (as it was when already listed)
};

// Adds the entry at the end of the programs list of `fileText`, the text of a
// ~/.xscreensaver (empty when there is none). A file without a programs list
// gets one after its last line: the list of `systemDefaults` (the text of
// XScreenSaver's app-defaults file; empty when there is none) with the entry
// added, so that the user's choice of modes stays what it was.
ProgramsEdit AddToPrograms(const std::string& fileText, const std::string& systemDefaults);

// The comment line above a programs list that AddToPrograms made from the
// system's; XScreenSaver reads past it.
inline constexpr char kSystemListMark[] = "# The system's list of display modes, with Pelmora: pelmora --xscreensaver-add";

// Takes out what AddToPrograms put into `fileText`, and nothing else: the
// entry's line and the one backslash it added to the line before, or the
// whole list it wrote from the system's when that is still as it was written.
// `alreadyListed` tells whether there was anything to take out; `text` is the
// file after it (as it was when there was nothing).
ProgramsEdit RemoveFromPrograms(const std::string& fileText, const std::string& systemDefaults);

// Does it for the user's ~/.xscreensaver under `home`, keeping the file as it
// was in ~/.xscreensaver.before-pelmora. Says what it did on standard output
// (or why it could not on standard error) and returns the exit status.
int AddToXScreenSaver(const std::string& home);
// Takes the show out of it again, and the copy AddToXScreenSaver kept: for
// before the program goes. A file that lists Pelmora in another form of the
// user's own is left alone, and says so.
int RemoveFromXScreenSaver(const std::string& home);

// $HOME, or the password database's home folder when it is unset.
std::string HomeFolder();

}  // namespace startup
