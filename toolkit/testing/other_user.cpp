/*
 * Finds or makes one fixed account and runs a callback under its ids in a forked child, so the
 * test process itself stays root.
 */
#include "toolkit/testing/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "toolkit/testing/x_session.h"

namespace toolkit::testing {

namespace {
constexpr char kUserName[] = "pelmora-other";
}  // namespace

std::optional<UserIds> OtherUser() {
  if (::geteuid() != 0) return std::nullopt;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const passwd* user = ::getpwnam(kUserName)) return UserIds{user->pw_uid, user->pw_gid};
    // Tests side by side may race to make it; the loser finds it made.
    if (attempt == 0) RunCommand({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUserName});
  }
  return std::nullopt;
}

int RunAsUser(const UserIds& user, const std::function<int()>& action) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Groups go first and the uid last: once setuid has given up root, setgroups and setgid would
    // be refused.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(255);
    ::_exit(action() & 0xFF);
  }
  int status = 0;
  pid_t ended = -1;
  // A signal can interrupt the wait; trying again keeps the child's status from being lost.
  do {
    ended = ::waitpid(pid, &status, 0);
  } while (ended < 0 && errno == EINTR);
  return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace toolkit::testing
