/*
 * Joins by text alone, so an empty folder gives the separator followed by the name: "/a" on Linux.
 */
#include "toolkit/path_join.h"

#include "toolkit/process.h"

namespace toolkit {

std::string JoinPath(const std::string& folder, const std::string& name) {
  const char separator = PathSeparator();
  if (!folder.empty() && (folder.back() == '/' || folder.back() == separator)) return folder + name;
  return folder + separator + name;
}

}  // namespace toolkit
