// The parent side of WMF decoding: start the child, read its reply with a
// deadline, reap it. This runs on the picture worker thread of a program
// with several threads, so the child is started with posix_spawn, which
// runs nothing of ours between fork and exec.
#include "imaging/wmf_decoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace imaging {
namespace {

using Clock = std::chrono::steady_clock;

// Every program that can start the child can also be it, whatever its
// main() does: this runs before main() and turns the process into the
// child when it was started with the switch. Without it, a program whose
// main() does not know the switch (a test runner, say) would start itself
// over again with all its work for every metafile.
__attribute__((constructor)) void BecomeTheWmfChildWhenAsked() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find('\0', at), line.size());
    arguments.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  if (arguments.size() < 2 || arguments[1] != kWmfChildSwitch) return;
  ::_exit(WmfChildMain(std::vector<std::string>(arguments.begin() + 1, arguments.end())));
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Waits in short slices, so a cancellation is seen within a few
// milliseconds.
constexpr long long kSliceMilliseconds = 10;

// Reads exactly `size` bytes unless the pipe ends or fails, or the limit
// comes first.
bool ReadAll(int fd, void* buffer, size_t size, const WmfLimit& limit) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    if (limit.Over()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit.deadline - Clock::now()).count();
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, int(std::clamp<long long>(left, 0, kSliceMilliseconds)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t got = ::read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= size_t(got);
  }
  return true;
}

// Waits for the child until the limit, then kills it; true when it ended
// by itself with status 0.
bool Reap(pid_t child, const WmfLimit& limit) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (limit.Over()) break;
    ::usleep(1000);
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

pid_t StartChild(const std::string& executable, const std::vector<std::string>& arguments, int replyFd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, replyFd, kWmfReplyDescriptor);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int failed = ::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? child : -1;
}

}  // namespace

LoadResult DecodeWmfInChild(const std::string& path, const Fit& fit, const WmfDecodeOptions& options,
                            const std::atomic<bool>* cancelled) {
  const WmfLimit limit{Clock::now() + options.timeLimit, cancelled};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return LoadFailure::kBroken;
  Descriptor readEnd(ends[0]);
  // The write end is moved above the standard numbers and descriptor 3, so
  // the dup2 onto 3 always makes a fresh descriptor without close-on-exec.
  Descriptor writeEnd(::fcntl(ends[1], F_DUPFD_CLOEXEC, 10));
  ::close(ends[1]);
  if (writeEnd.get() < 0) return LoadFailure::kBroken;

  const pid_t child = StartChild(options.executable, WmfChildArguments(path, fit), writeEnd.get());
  writeEnd.Reset();  // the child holds the only write end: its death ends the pipe
  if (child < 0) return LoadFailure::kBroken;

  std::optional<Picture> picture = ReadWmfReply(
      fit, [&](void* bytes, size_t size) { return ReadAll(readEnd.get(), bytes, size, limit); });
  readEnd.Reset();  // a child still writing gets SIGPIPE
  if (!Reap(child, limit) || !picture) return limit.Failure();
  return std::move(*picture);
}

}  // namespace imaging
