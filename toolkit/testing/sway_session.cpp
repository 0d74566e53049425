/*
 * Runs a private sway process for a test, drives it through swaymsg and grim, and sends it pointer
 * input over a Wayland protocol described by hand. Start makes a runtime folder, forks, changes
 * user when root and waits until sway answers on its IPC socket; only then does it point this
 * process's environment at it. VirtualPointer connects through that environment, so a session has
 * to be up first. The later methods work with the pid, folder and socket path that Start stored; a
 * pid of -1 means there is no process to signal.
 */
#include "toolkit/testing/sway_session.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace toolkit::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kUserName[] = "pelmora-compositor";

// The compositor's socket inside its runtime folder.
constexpr char kSocketName[] = "wayland-1";

// The wlr virtual pointer protocol (sway's zwlr_virtual_pointer_manager_v1):
// no Debian package ships its description for a client, so the few requests
// the tests send are spelled out here.
const wl_interface* kNoTypes[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// Declared ahead because the manager's type table points to it, while its definition needs the
// request table further down.
extern const wl_interface kVirtualPointerInterface;
// One entry for each argument of create_virtual_pointer: the seat, then the interface of the
// object it makes.
const wl_interface* kCreateTypes[2] = {&wl_seat_interface, &kVirtualPointerInterface};
const wl_message kManagerRequests[2] = {{"create_virtual_pointer", "?on", kCreateTypes}, {"destroy", "", kNoTypes}};
const wl_interface kVirtualPointerManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0,
                                                      nullptr};
// A request's place in this table is its opcode, so the order must stay as the protocol has it:
// button, third here, is sent as 2. The shared kNoTypes needs an entry for each argument of the
// longest signature, the five of motion_absolute.
const wl_message kPointerRequests[9] = {
    {"motion", "uff", kNoTypes},      {"motion_absolute", "uuuuu", kNoTypes}, {"button", "uuu", kNoTypes},
    {"axis", "uuf", kNoTypes},        {"frame", "", kNoTypes},                {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes},    {"axis_discrete", "uufi", kNoTypes},    {"destroy", "", kNoTypes}};
const wl_interface kVirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};
enum PointerRequest : uint32_t { kMotion = 0, kButton = 2, kFrame = 4, kDestroy = 8 };
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

// The pointers lead into the given strings, which must outlive the result unchanged; the closing
// null is the end mark execvpe looks for.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Reads a binary PPM with 8 bits a channel. The image stays empty when the file is missing, of
// another format or cut short, because its size is set only after all pixel bytes were read.
Image ReadPpm(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  in >> magic >> width >> height >> maximum;
  // A single whitespace byte parts the header from the pixels; skipping more could swallow pixel
  // bytes that look like spaces.
  in.get();
  if (!in || magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return image;
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // Bytes 0x12, 0x34, 0x56 become 0x123456.
    image.pixels[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  }
  return image;
}

}  // namespace

// Looks the user up, creates it when missing and run as root, then looks again: the second look
// decides, not the result of useradd.
std::optional<std::pair<uid_t, gid_t>> CompositorUser() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const passwd* user = getpwnam(kUserName)) return std::make_pair(user->pw_uid, user->pw_gid);
    if (attempt == 0 && geteuid() == 0) {
      // Tests side by side may race to make it; the loser finds it made.
      RunCommand({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUserName});
    }
  }
  // Run by an ordinary user, the compositor runs as that user.
  if (geteuid() != 0) return std::make_pair(geteuid(), getegid());
  return std::nullopt;
}

SwaySession::SwaySession(int width, int height, bool wholeRepaints) : wholeRepaints_(wholeRepaints) {
  Start("output HEADLESS-1 mode " + std::to_string(width) + "x" + std::to_string(height) + " position 0 0\n",
        {"WLR_BACKENDS=headless"});
}

// The host's socket is given by its full path, since the nested sway has a runtime folder of its
// own. Only a pointer to the host is kept, so the host must outlive this session.
SwaySession::SwaySession(const SwaySession* host) : host_(host) {
  Start("", {"WLR_BACKENDS=wayland", "WAYLAND_DISPLAY=" + host->runtime_ + "/" + kSocketName});
}

void SwaySession::Start(const std::string& outputs, const std::vector<std::string>& backend) {
  const auto user = CompositorUser();
  if (!user) throw std::runtime_error("no user to run sway as");
  char pattern[] = "/tmp/pelmora-sway-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no runtime folder");
  runtime_ = pattern;
  const std::string config = runtime_ + "/config";
  {
    // The inner scope closes the file, so the config is written out before sway starts.
    std::ofstream out(config);
    out << outputs << "default_border none\n"
        << "focus_follows_mouse no\n";
  }
  if (chown(runtime_.c_str(), user->first, user->second) != 0 || chmod(runtime_.c_str(), 0700) != 0 ||
      chown(config.c_str(), user->first, user->second) != 0) {
    throw std::runtime_error("runtime folder not given to the compositor's user");
  }
  // A headless output of this sway repaints only what its last frame
  // damaged into buffers that hold older frames, so its screenshots show
  // slices of earlier frames and of the background where a surface changed
  // a little at a time; repainted whole every frame, an output's picture is
  // what its surfaces hold.
  std::vector<std::string> argv{"sway", "-c", config};
  if (wholeRepaints_) argv.insert(argv.end(), {"-D", "damage=rerender"});
  std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime_, "HOME=" + runtime_,
                                       "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                       "PATH=/usr/local/bin:/usr/bin:/bin"};
  // This list is sway's whole environment: nothing is inherited from the test, so a display
  // variable set outside cannot change the backend.
  environment.insert(environment.end(), backend.begin(), backend.end());
  const std::string log = runtime_ + "/sway.log";
  const pid_t pid = fork();
  if (pid == 0) {
    // A session of its own: every process it starts ends with it.
    setsid();
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    // The user goes last: once root is given up, the groups could no longer be changed.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(user->second) != 0 || setuid(user->first) != 0)) {
      _exit(126);
    }
    // A test that dies (killed, or its output's reader gone) takes its
    // compositor with it. Set after the change of user, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the test died between fork and prctl, no signal would come; a child already handed to
    // process 1 ends itself here.
    if (getppid() == 1) _exit(126);
    if (chdir(runtime_.c_str()) != 0) _exit(126);
    auto args = CStrings(argv);
    auto env = CStrings(environment);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  pid_ = pid;
  // True means the wait is over, not that sway is up: a sway that exited early is reaped and
  // marked by pid_ = -1, so the start fails at once instead of after 10 s.
  const bool up = WaitUntil(
      [&] {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          return true;
        }
        if (!fs::exists(runtime_ + "/" + kSocketName)) return false;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(runtime_, ignored)) {
          if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) swaySocket_ = entry.path().string();
        }
        // A socket file can exist before anything answers on it, so only a successful version
        // query counts as started.
        return !swaySocket_.empty() && Message({"-t", "get_version"}) == 0;
      },
      10s);
  // The log is read into the message before its folder is removed. No destructor runs after a
  // constructor throws, so the process has to be ended here.
  if (!up || pid_ < 0) {
    std::string why = "sway did not start";
    std::ifstream in(log);
    why += ": " + std::string(std::istreambuf_iterator<char>(in), {});
    if (pid_ > 0) {
      // setsid made the child leader of a process group numbered like its pid; the negative pid
      // reaches the whole group.
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(runtime_);
    throw std::runtime_error(why);
  }
  // Client libraries in this process, and children that inherit its environment, now find this
  // sway; a session started later overwrites these values.
  setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  setenv("WAYLAND_DISPLAY", kSocketName, 1);
  setenv("SWAYSOCK", swaySocket_.c_str(), 1);
}

// Gives sway 3 s to end on SIGTERM before SIGKILL. After Kill, pid_ is -1 and only the folder and
// variables are left to clear.
SwaySession::~SwaySession() {
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    const bool ended = WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 3s);
    if (!ended) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Whatever of its session is left.
  if (pid_ > 0) kill(-pid_, SIGKILL);
  std::error_code ignored;
  fs::remove_all(runtime_, ignored);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SWAYSOCK");
}

std::map<std::string, std::string> SwaySession::Environment() const {
  return {{"XDG_RUNTIME_DIR", runtime_}, {"WAYLAND_DISPLAY", kSocketName}, {"SWAYSOCK", swaySocket_}};
}

int SwaySession::Message(const std::vector<std::string>& arguments, std::string* output) const {
  std::vector<std::string> argv{"swaymsg", "-s", swaySocket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string ignored;
  return RunCommand(argv, output != nullptr ? output : &ignored);
}

// Takes names from swaymsg's readable text, counting "Output " only at the start of a line so that
// the word inside a description is passed over. Empty when swaymsg fails.
std::vector<std::string> SwaySession::Outputs() const {
  std::string text;
  std::vector<std::string> names;
  if (Message({"-p", "-t", "get_outputs"}, &text) != 0) return names;
  size_t at = 0;
  while ((at = text.find("Output ", at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      // For "Output HEADLESS-1 " at 0, the name starts at 7 and the space is at 17, so 10
      // characters are taken.
      const size_t end = text.find(' ', at + 7);
      names.push_back(text.substr(at + 7, end - at - 7));
    }
    at += 7;
  }
  return names;
}

// Finds the new output's name by comparing the lists before and after, so outputs must not be
// added from elsewhere meanwhile. The result of setting the mode is not checked: the name comes
// back either way.
std::string SwaySession::AddOutput(int width, int height) const {
  const auto before = Outputs();
  if (Message({"create_output"}) != 0) return "";
  std::string added;
  WaitUntil(
      [&] {
        for (const auto& name : Outputs()) {
          if (std::find(before.begin(), before.end(), name) == before.end()) added = name;
        }
        return !added.empty();
      },
      5s);
  if (added.empty()) return "";
  Message({"output", added, "mode", std::to_string(width) + "x" + std::to_string(height)});
  return added;
}

Image SwaySession::Screenshot(const std::string& output, bool withPointer) const {
  // Named after the output alone, so two shots of the same output must not be taken at once.
  const std::string file = runtime_ + "/shot-" + output + ".ppm";
  std::vector<std::string> argv{"grim", "-t", "ppm", "-o", output};
  if (withPointer) argv.push_back("-c");
  argv.push_back(file);
  if (RunCommand(argv) != 0) return {};
  Image shot = ReadPpm(file);
  std::remove(file.c_str());
  return shot;
}

// Closes the host's window by its title, "wlroots - WL-1" for WL-1. Without a host it does
// nothing.
void SwaySession::RemoveOutput(const std::string& output) const {
  if (host_ != nullptr) host_->Message({"[title=\"wlroots - " + output + "\"]", "kill"});
}

// Reaps the process too and resets pid_, so Running turns false and the destructor signals
// nothing.
void SwaySession::Kill() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// wtype makes its keyboard for this one run: the pause lets the seat take it
// (and its keymap reach our client) before the key goes.
std::unique_ptr<ChildProcess> TypeKey(const std::string& keyName) {
  return std::make_unique<ChildProcess>(std::vector<std::string>{"wtype", "-s", "300", "-k", keyName, "-s", "100"});
}

// The client's own Wayland connection. The registry callbacks fill in seat and manager; either
// stays null when the compositor does not offer it.
struct VirtualPointer::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
  wl_proxy* pointer = nullptr;

  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<Connection*>(data);
    // The first seat announced is kept, and later ones are passed over.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
      self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, kVirtualPointerManagerInterface.name) == 0) {
      self->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kVirtualPointerManagerInterface, 1));
    }
  }
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}
  // libwayland calls through both entries, so the removal handler must exist even though it does
  // nothing.
  static constexpr wl_registry_listener kListener{Global, GlobalRemove};

  // Milliseconds cut to the protocol's 32 bits, so the value wraps about every 49.7 days.
  static uint32_t Now() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
};

// The first roundtrip is what makes Global run, so seat and manager can be checked only after it.
// A failed step returns early with ready_ false, and Move and Click then do nothing.
VirtualPointer::VirtualPointer() : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  c.display = wl_display_connect(nullptr);
  if (c.display == nullptr) return;
  c.registry = wl_display_get_registry(c.display);
  wl_registry_add_listener(c.registry, &Connection::kListener, &c);
  wl_display_roundtrip(c.display);
  if (c.manager == nullptr || c.seat == nullptr) return;
  // Opcode 0 is create_virtual_pointer; the null holds the place of the new object's id, which
  // libwayland fills in.
  c.pointer = wl_proxy_marshal_constructor(c.manager, 0, &kVirtualPointerInterface, c.seat, nullptr);
  // The seat takes the new device: its pointer capability reaches clients.
  wl_display_roundtrip(c.display);
  ready_ = c.pointer != nullptr;
}

// The destroy request tells the compositor, wl_proxy_destroy frees the client's side, and the
// flush sends the request before the connection closes.
VirtualPointer::~VirtualPointer() {
  Connection& c = *connection_;
  if (c.display == nullptr) return;
  if (c.pointer != nullptr) {
    wl_proxy_marshal(c.pointer, kDestroy);
    wl_proxy_destroy(c.pointer);
  }
  wl_display_flush(c.display);
  wl_display_disconnect(c.display);
}

// Distances travel as fixed point in steps of 1/256, so 1.5 is sent as 384. The frame request
// closes the group of events, and the roundtrip returns once the compositor has handled them.
void VirtualPointer::Move(double dx, double dy) {
  Connection& c = *connection_;
  if (!ready_) return;
  wl_proxy_marshal(c.pointer, kMotion, Connection::Now(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
  wl_proxy_marshal(c.pointer, kFrame);
  wl_display_roundtrip(c.display);
}

void VirtualPointer::Click() {
  Connection& c = *connection_;
  if (!ready_) return;
  // Press and release each get a frame of their own, so they arrive as two separate events.
  for (const uint32_t state : {1u, 0u}) {
    wl_proxy_marshal(c.pointer, kButton, Connection::Now(), kLeftButton, state);
    wl_proxy_marshal(c.pointer, kFrame);
  }
  wl_display_roundtrip(c.display);
}

}  // namespace toolkit::testing
