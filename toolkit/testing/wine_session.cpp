#include "toolkit/testing/wine_session.h"

#include <cstdlib>
#include <filesystem>

namespace toolkit::testing {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

WineSession::WineSession(int width, int height, std::string locale) : xvfb_(width, height), locale_(std::move(locale)) {}

WineSession::~WineSession() {
  // Every Windows process of the prefix goes, and the server with them, so
  // that the next test starts on its own display with nothing left over.
  const std::map<std::string, std::string> environment = Environment();
  ChildProcess kill({"sh", "-c", "exec wineserver -k >/dev/null 2>&1"}, environment);
  kill.WaitForExit(std::chrono::seconds(10));
  ChildProcess wait({"sh", "-c", "exec wineserver -w >/dev/null 2>&1"}, environment);
  if (!wait.WaitForExit(std::chrono::seconds(20))) wait.Signal(9);
}

std::map<std::string, std::string> WineSession::Environment() const {
  return {
      {"WINEPREFIX", Variable("PELMORA_WINEPREFIX")},
      {"WINEDEBUG", "-all"},
      // No browser or .NET installer offers from a prefix that lacks them.
      {"WINEDLLOVERRIDES", "mscoree,mshtml="},
      {"LC_ALL", locale_},
      {"DISPLAY", xvfb_.Display()},
  };
}

std::unique_ptr<ChildProcess> WineSession::Start(const std::string& program, const std::vector<std::string>& arguments,
                                                 const std::string& folder) {
  // Wine's own output goes nowhere: the wineserver and the desktop process
  // that the first program starts inherit it, and would hold the test's
  // output open after the test.
  std::vector<std::string> argv{"sh", "-c", "exec \"$@\" </dev/null >/dev/null 2>&1", "sh", "wine", program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return std::make_unique<ChildProcess>(argv, Environment(), folder);
}

std::string WineSession::BuildFolder() { return Variable("PELMORA_WINDOWS_BUILD"); }

std::string WineSession::WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

WindowsProgramFolder::WindowsProgramFolder() {
  char pattern[] = "/tmp/pelmora-wine-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return;
  root_ = pattern;
  std::filesystem::create_directory(Pictures());
  std::filesystem::copy_file(WineSession::BuildFolder() + "/Pelmora.scr", Program());
}

WindowsProgramFolder::~WindowsProgramFolder() {
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

}  // namespace toolkit::testing
