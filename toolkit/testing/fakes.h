// Fakes of the toolkit's services for tests that need no display.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "toolkit/files.h"
#include "toolkit/random.h"
#include "toolkit/system_services.h"
#include "toolkit/window_finder.h"

namespace toolkit::testing {

class FakeWindowFinder final : public WindowFinder {
 public:
  std::set<std::string> captions;
  std::vector<std::string> asked;
  bool CaptionExists(const std::string& caption) override {
    asked.push_back(caption);
    return captions.count(caption) != 0;
  }
};

// Records every call; platform id and password answer are set by the test.
class FakeSystemServices final : public SystemServices {
 public:
  std::optional<uint32_t> platformId = 2;
  std::optional<int32_t> passwordAnswer = 1;
  std::vector<std::string> calls;

  std::optional<uint32_t> PlatformId() override {
    calls.push_back("PlatformId");
    return platformId;
  }
  void SetScreenSaverRunning(int32_t value) override {
    calls.push_back("SetScreenSaverRunning " + std::to_string(value));
  }
  void SetScreenSaveActive(int32_t value) override {
    calls.push_back("SetScreenSaveActive " + std::to_string(value));
  }
  void ChangePassword(int32_t window) override {
    calls.push_back("ChangePassword " + std::to_string(window));
  }
  std::optional<int32_t> VerifyPassword(uintptr_t) override {
    calls.push_back("VerifyPassword");
    return passwordAnswer;
  }
};

class FakePointer final : public Pointer {
 public:
  int count = 0;
  std::vector<bool> calls;
  void ShowCursor(bool show) override {
    calls.push_back(show);
    count += show ? 1 : -1;
  }
  bool Visible() const { return count >= 0; }
};

// Replays a fixed list of draws, then repeats the last one.
class ScriptedRandom final : public Random {
 public:
  std::vector<double> draws;
  size_t next = 0;
  int seeded = 0;
  void SeedFromClock() override { ++seeded; }
  double Next() override {
    if (draws.empty()) return 0.0;
    const double value = draws[std::min(next, draws.size() - 1)];
    ++next;
    return value;
  }
};

// A listing whose names are given by the test, optionally failing after a
// number of names (as when the folder vanishes while it is listed).
class ScriptedFileSystem final : public FileSystem {
 public:
  struct Entry {
    std::string name;
    int attributes = kArchive;
  };
  // Entries by folder (with its trailing '/').
  std::map<std::string, std::vector<Entry>> folders;
  // When set, a listing fails after this many names.
  std::optional<size_t> failAfter;
  // Names whose attribute query fails.
  std::set<std::string> unreadable;

  std::unique_ptr<DirectoryListing> List(const std::string& pattern, int choice) override;
  std::optional<int> AttributesOf(const std::string& path) override;
  bool CanOpenForReading(const std::string& path) override;

 private:
  void Reindex();
  // Attributes by full path, refreshed at each listing (and only there, so
  // that attribute queries from several threads only read it).
  std::map<std::string, int> index_;
};

}  // namespace toolkit::testing
