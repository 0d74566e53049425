// Paths put together as the platform writes its own.
#pragma once

#include <string>

namespace toolkit {

// `name` inside `folder`, with one of the platform's separators between them
// (see PathSeparator in toolkit/process.h): none is added after a folder that
// already ends in one ("/", "C:\\").
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace toolkit
