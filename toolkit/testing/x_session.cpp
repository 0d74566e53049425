/*
 * Starts X servers and child processes for end-to-end tests, then looks at the screen from outside
 * as a separate X client. A started server writes its number into this process's DISPLAY, and that
 * variable is the link between the parts: the capture, search and close helpers open their own
 * short connection through it, and programs spawned later inherit it. So the server must be up
 * before any of them is used. Processes are forked, polled with waitpid and reaped once; the
 * stored pid and exit flag keep a finished child from being signalled again.
 */
#include "toolkit/testing/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace toolkit::testing {
namespace {

// The pointers lead into the given strings, so the vector must outlive the result and stay
// unchanged; the null at the end is what exec needs.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Gives the child's pid, or -1 when fork fails. A failed chdir or exec shows only later, as exit
// status 127.
pid_t Spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& extra,
            const std::string& folder, int stdoutFd, const std::string& stderrFile = "") {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto name = entry.substr(0, entry.find('='));
    // Inherited variables that `extra` names are dropped here, so the loop below can add its value
    // without leaving two entries of one name.
    if (extra.count(name) == 0) environment.push_back(entry);
  }
  for (const auto& [name, value] : extra) {
    // This marker value adds nothing, and as the inherited entry is already gone, the child runs
    // without the variable.
    if (value != "\x7f<unset>") environment.push_back(name + "=" + value);
  }
  // Both arrays are built before the fork, so the child need not allocate memory, which could hang
  // if another thread held the heap's lock.
  auto args = CStrings(argv);
  auto env = CStrings(environment);
  // The working folder needs fork: posix_spawn cannot change it portably.
  const pid_t pid = fork();
  if (pid == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    if (!stderrFile.empty()) {
      const int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, 2);
    }
    // The program is looked up in this process's PATH, even when `extra` gives the child another
    // one.
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  return pid;
}

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, std::vector<std::string> extraArguments, bool resets) {
  // Xvfb's own choice of a free display (-displayfd) starts at 0 for every
  // server, so tests starting side by side race for the same numbers. A random
  // number from a wide range rarely collides, and a server that lost anyway
  // ends at once and the next number is tried.
  std::mt19937 random(static_cast<unsigned>(getpid()) ^
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int number = 200 + static_cast<int>(random() % 30000);
    // A lock file means the number is probably taken; skipping it still uses up one of the 20
    // attempts. Numbers run from 200 to 30199.
    if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
    // Appended rather than ":" + ...: GCC 12 at -O3 warns wrongly about the latter.
    std::string display = ":";
    display += std::to_string(number);
    // -noreset: a server that resets when its last client leaves refuses
    // connections for a moment, as after the probe below.
    std::vector<std::string> argv{"Xvfb", display, "-nolisten", "tcp", "-screen", "0",
                                  std::to_string(width) + "x" + std::to_string(height) + "x24"};
    // Goes in right behind the display name; the caller's extra arguments follow at the end.
    if (!resets) argv.insert(argv.begin() + 2, "-noreset");
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    const pid_t pid = fork();
    if (pid == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      auto args = CStrings(argv);
      execvp(args[0], args.data());
      _exit(127);
    }
    bool ended = false;
    // The wait stops early when the server has ended. That is checked before connecting, because
    // after a lost race the connection would reach the other server on this number.
    const bool reachable = WaitUntil(
        [&] {
          int status = 0;
          if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            return true;
          }
          ::Display* connection = XOpenDisplay(display.c_str());
          if (connection == nullptr) return false;
          XCloseDisplay(connection);
          return true;
        },
        std::chrono::seconds(10));
    if (reachable && !ended) {
      pid_ = pid;
      display_ = display;
      setenv("DISPLAY", display_.c_str(), 1);
      // With dbus-x11 installed, a GTK or GIO program on this display (the
      // dialog's file chooser) would start a session bus of its own, whose
      // portal and gvfs outlive the test; without a bus they read local files.
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
      return;
    }
    // A server that ended was already reaped by the waitpid above, so its pid may belong to
    // another process by now and must not be killed.
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  throw std::runtime_error("Xvfb did not start");
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    // SIGTERM rather than SIGKILL lets Xvfb remove its lock file and socket.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

ChildProcess::ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> extra,
                           const std::string& folder, const std::string& stderrFile) {
  pid_ = Spawn(std::move(argv), extra, folder, -1, stderrFile);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Looks at least once, even with a timeout of zero. The status is kept on success, since a child
// can be reaped only once.
bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (exited_) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = DecodeStatus(status);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

int RunCommand(const std::vector<std::string>& argv, std::string* output) {
  int fds[2] = {-1, -1};
  // Close-on-exec keeps the pipe's own descriptors out of the program; the copy dup2 makes on its
  // standard output stays open.
  if (output != nullptr && pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(argv, {}, "", output != nullptr ? fds[1] : -1);
  if (output != nullptr) {
    // Without this close the read loop would never see the end of the output. Reading comes before
    // waitpid because a child that fills the pipe blocks until somebody reads.
    close(fds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return DecodeStatus(status);
}

// The condition is tested before the clock, so it runs at least once, and once more after the last
// sleep even if the deadline has passed by then.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Image::SavePpm(const std::string& path) const {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (const uint32_t p : pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(Red(p)), static_cast<unsigned char>(Green(p)),
                                  static_cast<unsigned char>(Blue(p))};
    std::fwrite(rgb, 1, 3, file);
  }
  // Closing writes out what is still buffered, so a failure at that point is reported too.
  return std::fclose(file) == 0;
}

Image CaptureScreen(unsigned long window) {
  Image image;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return image;
  const Window target = window != 0 ? window : DefaultRootWindow(display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, target, &attributes) != 0) {
    XImage* shot = XGetImage(display, target, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot != nullptr) {
      image.width = attributes.width;
      image.height = attributes.height;
      image.pixels.resize(static_cast<size_t>(image.width) * image.height);
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          // Rows lie one after another: in a picture 1024 wide, x = 5, y = 2 is element 2053. The
          // mask keeps the low 24 bits.
          image.pixels[static_cast<size_t>(y) * image.width + x] =
              static_cast<uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF);
        }
      }
      XDestroyImage(shot);
    }
  }
  XCloseDisplay(display);
  return image;
}

namespace {

// Xlib's default handler ends the process on an error, and a window may vanish between being
// listed and being asked for its name.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Searches depth first, a window before its children, and gives the first match or 0. The caption
// must match exactly, in _NET_WM_NAME or else in the older WM_NAME.
unsigned long Search(Display* display, Window window, const std::string& caption, Atom netWmName,
                     Atom utf8) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool match = false;
  // The length counts units of 32 bits, so at most 4096 bytes of the title are read.
  if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    match = std::string(reinterpret_cast<char*>(data), count) == caption;
  }
  if (data != nullptr) XFree(data);
  if (!match) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
      match = caption == name;
      XFree(name);
    }
  }
  if (match) return window;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  unsigned long found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &n) != 0) {
    for (unsigned int i = 0; i < n && found == 0; ++i) found = Search(display, children[i], caption, netWmName, utf8);
    if (children != nullptr) XFree(children);
  }
  return found;
}

}  // namespace

unsigned long FindWindowByCaption(const std::string& caption) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  // The handler holds for the whole process, not just this connection, so the previous one is put
  // back below.
  auto* previous = XSetErrorHandler(IgnoreErrors);
  const unsigned long found = Search(display, DefaultRootWindow(display), caption,
                                     XInternAtom(display, "_NET_WM_NAME", False),
                                     XInternAtom(display, "UTF8_STRING", False));
  // Errors still on their way must arrive while IgnoreErrors is in place.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

bool CaptionShown(const std::string& caption) { return FindWindowByCaption(caption) != 0; }

// Asks the window to close as a window manager would; the program decides what to do, so callers
// must wait for the effect.
void SendCloseRequest(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace toolkit::testing
