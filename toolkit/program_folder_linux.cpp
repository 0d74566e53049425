/*
 * Finds the program's folder by cutting the last name off the target of the /proc/self/exe link.
 */
#include <unistd.h>

#include <climits>

#include "toolkit/process.h"

namespace toolkit {

std::string ProgramFolder() {
  char buffer[PATH_MAX + 1];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return ".";
  // readlink writes no terminating null, so the length bounds the copy.
  std::string path(buffer, static_cast<size_t>(length));
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

char PathSeparator() { return '/'; }

}  // namespace toolkit
