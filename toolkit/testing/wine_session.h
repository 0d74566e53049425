// Support for end-to-end tests of the Windows build under Wine: an Xvfb of
// its own per test, Windows programs started through wine on it, and an end
// to every Windows process of the prefix when the test is over.
//
// The Windows build registers these tests with the environment they need:
// PELMORA_WINDOWS_BUILD (its build folder, where Pelmora.scr and the test
// programs lie) and PELMORA_WINEPREFIX (made once per run). Tests that use
// one prefix must not run side by side: each ends the prefix's wineserver.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/testing/x_session.h"

namespace toolkit::testing {

class WineSession {
 public:
  // Wine runs in a Japanese locale (ANSI code page 932), as the systems the
  // program serves do, unless `locale` says otherwise.
  explicit WineSession(int width = 1024, int height = 768, std::string locale = "ja_JP.UTF-8");
  ~WineSession();
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  // Starts a Windows program (a Linux path) with arguments on this
  // session's display, in `folder` when given.
  std::unique_ptr<ChildProcess> Start(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& folder = "");

  // The environment Wine runs in.
  std::map<std::string, std::string> Environment() const;

  // Where the Windows build lies ($PELMORA_WINDOWS_BUILD).
  static std::string BuildFolder();
  // The Windows name of a Linux path: Wine's drive Z: is the root.
  static std::string WindowsPath(const std::string& unixPath);

 private:
  XvfbServer xvfb_;
  std::string locale_;
};

// A folder in /tmp holding a copy of Pelmora.scr, so that its settings file
// Pelmora.ini lies beside it, and a picture folder.
class WindowsProgramFolder {
 public:
  WindowsProgramFolder();
  ~WindowsProgramFolder();
  WindowsProgramFolder(const WindowsProgramFolder&) = delete;
  WindowsProgramFolder& operator=(const WindowsProgramFolder&) = delete;

  const std::string& Root() const { return root_; }
  std::string Program() const { return root_ + "/Pelmora.scr"; }
  std::string SettingsFile() const { return root_ + "/Pelmora.ini"; }
  std::string Pictures() const { return root_ + "/pictures"; }

 private:
  std::string root_;
};

}  // namespace toolkit::testing
