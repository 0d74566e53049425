// A second user of this machine, for the cases where what matters is that a
// file, a link or a folder belongs to somebody else.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace toolkit::testing {

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// The ids of a user made for these tests (made on first use, and kept, as the
// compositor's user is); nullopt when the tests do not run as root, who alone
// can make one and act for it.
std::optional<UserIds> OtherUser();

// Runs `action` in a child process as `user`, with no other groups, and gives
// its return value (0 to 255), or -1 when the child could not become the
// user or did not end by itself.
int RunAsUser(const UserIds& user, const std::function<int()>& action);

}  // namespace toolkit::testing
