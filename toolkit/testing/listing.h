// Every name a real listing gives, sorted, for comparing with a list.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/files.h"

namespace toolkit::testing {

inline std::vector<std::string> ListAll(const std::string& pattern, int choice) {
  std::vector<std::string> names;
  auto listing = RealFileSystem().List(pattern, choice);
  if (!listing) return names;
  std::string name;
  while (listing->Next(name) == DirectoryListing::Step::kName) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace toolkit::testing
