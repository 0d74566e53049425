// The whole program against what a user's files and machine can hand it: a
// copy of the binary with a settings file beside it, each run bounded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sstream>
#include <thread>
#include <filesystem>
#include <fstream>

#include "imaging/testing/picture_writers.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"
#include "toolkit/text_encoding.h"

namespace startup {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

constexpr char kUnset[] = "\x7f<unset>";

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    std::filesystem::copy_file(PELMORA_BINARY, program_);
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }

  // Runs the program to its end, at most `timeout`; its exit status, or -1
  // when it had to be killed. What it wrote to standard error goes to
  // `errors`.
  int Run(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
          std::chrono::milliseconds timeout = 5s, std::string* errors = nullptr) {
    const std::string errorFile = folder_ / "errors.txt";
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>\"$PELMORA_TEST_ERRORS\"", program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    environment["PELMORA_TEST_ERRORS"] = errorFile;
    environment.emplace("SDL_AUDIODRIVER", "dummy");
    ChildProcess child(argv, environment, folder_.Path());
    const bool ended = child.WaitForExit(timeout);
    if (errors != nullptr) *errors = ReadFile(errorFile);
    return ended ? child.ExitStatus() : -1;
  }

  void WriteSettings(const std::string& utf8) { folder_.Write("Pelmora.ini", *toolkit::Utf8ToCp932(utf8)); }

  TempFolder folder_;
  const std::string program_ = folder_ / "pelmora";
};

TEST_F(ProgramTest, WithoutAnXServerTheShowEndsAtOnceAndSaysWhy) {
  for (const char* display : {kUnset, "", ":59997"}) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/s"}, std::vector<std::string>{}}) {
      std::string errors;
      EXPECT_EQ(Run(arguments, {{"DISPLAY", display}}, 5s, &errors), 1) << "DISPLAY=" << display;
      EXPECT_NE(errors.find("X display"), std::string::npos) << errors;
    }
  }
}

// "pelmora --bogus" printed nothing and ended with 0, as if it had run.
TEST_F(ProgramTest, AnUnknownLongOptionIsOneLineNamingHelpAndStatusTwo) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--bogus"}, {"--root", "--fps"}, {"--xscreensaver-add", "--typo"}, {"--bad\nline"}}) {
    std::string errors;
    EXPECT_EQ(Run(arguments, {{"DISPLAY", ":59997"}, {"HOME", folder_.Path()}}, 5s, &errors), 2) << arguments[0];
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("pelmora: unknown option --", 0), 0u) << errors;
    EXPECT_NE(errors.find("pelmora --help"), std::string::npos) << errors;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / ".xscreensaver")) << "--xscreensaver-add ran beside a typo";
  // --help wins over a typo beside it; a one-letter switch is read by its letter as before.
  EXPECT_EQ(Run({"--help", "--bogus"}, {}), 0);
  std::string errors;
  EXPECT_EQ(Run({"-bogus"}, {{"DISPLAY", ":59997"}}, 5s, &errors), 0) << errors;
}

// A settings file that is a FIFO blocked every mode in its open().
TEST_F(ProgramTest, ASettingsFileThatNeverAnswersHoldsNoMode) {
  ASSERT_EQ(::mkfifo((folder_ / "Pelmora.ini").c_str(), 0644), 0);
  EXPECT_EQ(Run({"/x"}, {{"DISPLAY", kUnset}}), 0);
  EXPECT_EQ(Run({"/s"}, {{"DISPLAY", kUnset}}), 1);
  EXPECT_NE(Run({"/c"}, {{"DISPLAY", kUnset}}), -1);
}

// Names as an archive made on the other platform leaves them after unpacking:
// Shift_JIS bytes, no UTF-8. Sorting them ran off the end of the list.
TEST_F(ProgramTest, AFolderOfShiftJisNamesLoadsAndShows) {
  const std::string pictures = folder_.MakeFolder("\x8E\xCA\x90\x5E");
  const std::string kana[] = {"\x83\x65", "\x83\x58", "\x83\x67", "\x8E\xCA", "\x90\x5E",
                              "\x97\xB7", "\x8D\x73", "\x89\xC4", "\xE3\x81", "\x81\x60"};
  const auto jpeg = imaging::testing::EncodeJpeg(imaging::testing::SolidPixels(64, 48, 0xE03020));
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(imaging::testing::WriteBytes(pictures + "/" + kana[i % 10] + kana[(i * 7 + 3) % 10] + std::to_string(i) + ".jpg", jpeg));
  }
  // The file is UTF-8 with its mark, which carries the folder's bytes as they are.
  folder_.Write("Pelmora.ini", "\xEF\xBB\xBF[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n");
  EXPECT_EQ(Run({"/x"}, {{"DISPLAY", kUnset}}), 0);

  toolkit::testing::XvfbServer server(320, 240);
  ChildProcess show({program_}, {{"DISPLAY", server.Display()}, {"SDL_AUDIODRIVER", "dummy"}}, folder_.Path());
  ASSERT_TRUE(toolkit::testing::WaitUntil([] { return toolkit::testing::CaptionShown("Pelmora_Main"); }, 10s));
  // A picture glides into view: some pixel turns the picture's red.
  EXPECT_TRUE(toolkit::testing::WaitUntil(
      [] {
        const auto screen = toolkit::testing::CaptureScreen();
        return std::any_of(screen.pixels.begin(), screen.pixels.end(),
                           [](uint32_t p) { return imaging::testing::ColourDistance(p, 0xE03020) < 40; });
      },
      15s));
  EXPECT_FALSE(show.Exited());
}

// A host must tell a lost server from a normal end: the show ended with
// status 0 when its X server went away.
TEST_F(ProgramTest, TheShowEndsWithStatusOneWhenTheXServerIsGone) {
  const std::string errors = folder_ / "errors.txt";
  for (const char* mode : {"", "--root"}) {
    toolkit::testing::XvfbServer server(320, 240);
    std::vector<std::string> argv{program_};
    if (*mode != '\0') argv.emplace_back(mode);
    ChildProcess show(argv, {{"DISPLAY", server.Display()}, {"SDL_AUDIODRIVER", "dummy"}}, folder_.Path(), errors);
    // Up: its window is there, or (hosted, with nothing to show) it said so.
    ASSERT_TRUE(toolkit::testing::WaitUntil(
        [&] {
          return toolkit::testing::CaptionShown("Pelmora_Main") ||
                 ReadFile(errors).find("nothing to show") != std::string::npos;
        },
        10s))
        << mode;
    ::kill(server.Pid(), SIGKILL);
    ASSERT_TRUE(show.WaitForExit(5s)) << mode;
    EXPECT_EQ(show.ExitStatus(), 1) << mode;
    EXPECT_NE(ReadFile(errors).find("the connection to the X server was lost; the show ends"), std::string::npos)
        << mode << ": " << ReadFile(errors);
  }
}

// `pelmora --root 2>&1 | true`: the reader of standard error is gone before
// the show writes its nothing-to-show line. The show died of SIGPIPE there;
// its black screen must stay until the host ends it.
TEST_F(ProgramTest, AClosedStandardErrorNeverEndsTheShow) {
  toolkit::testing::XvfbServer server(320, 240);
  ChildProcess pipeline({"bash", "-c", "\"$0\" --root 2>&1 | true; exit ${PIPESTATUS[0]}", program_},
                        {{"DISPLAY", server.Display()}, {"SDL_AUDIODRIVER", "dummy"}}, folder_.Path());
  EXPECT_FALSE(pipeline.WaitForExit(3s)) << "the show ended with status " << pipeline.ExitStatus();
  if (pipeline.Exited()) return;
  const auto screen = toolkit::testing::CaptureScreen();
  EXPECT_TRUE(std::all_of(screen.pixels.begin(), screen.pixels.end(), [](uint32_t p) { return p == 0; }));
  // The show is bash's child; the host's SIGTERM ends it as usual.
  const std::string pid = std::to_string(pipeline.Pid());
  std::istringstream children(ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
  pid_t show = 0;
  ASSERT_TRUE(children >> show);
  ::kill(show, SIGTERM);
  ASSERT_TRUE(pipeline.WaitForExit(5s));
  EXPECT_NE(pipeline.ExitStatus(), 128 + SIGPIPE);
}

// Under a process limit no thread can start (`prlimit --nproc=1` as a user):
// the show and the dialog aborted in std::thread. They decode on their own
// thread instead.
TEST_F(ProgramTest, WithoutThreadsTheShowAndTheDialogStillRun) {
  const std::string pictures = folder_.MakeFolder("pictures");
  const auto jpeg = imaging::testing::EncodeJpeg(imaging::testing::SolidPixels(64, 48, 0xE03020));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(imaging::testing::WriteBytes(pictures + "/" + std::to_string(i) + ".jpg", jpeg));
  WriteSettings("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n");
  std::vector<std::string> limited = {"prlimit", "--nproc=1"};
  if (::geteuid() == 0) {
    // The superuser is not held by the limit: a user id of its own (one with
    // no other process, or the program itself could not start) is.
    // The program's folder is that user's, so the settings beside it count.
    const uid_t user = 200000 + static_cast<uid_t>(::getpid());
    const std::string id = std::to_string(user);
    limited.insert(limited.end(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    for (const std::string& path : {folder_.Path(), pictures, program_}) ASSERT_EQ(::chown(path.c_str(), user, user), 0);
  }
  limited.push_back(program_);
  toolkit::testing::XvfbServer server(320, 240);
  const std::map<std::string, std::string> environment{{"DISPLAY", server.Display()}, {"SDL_AUDIODRIVER", "dummy"}};
  {
    ChildProcess show(limited, environment, folder_.Path());
    EXPECT_TRUE(toolkit::testing::WaitUntil(
        [] {
          const auto screen = toolkit::testing::CaptureScreen();
          return std::any_of(screen.pixels.begin(), screen.pixels.end(),
                             [](uint32_t p) { return imaging::testing::ColourDistance(p, 0xE03020) < 40; });
        },
        15s));
    EXPECT_FALSE(show.Exited()) << "status " << show.ExitStatus();
  }
  ASSERT_TRUE(toolkit::testing::WaitUntil([] { return !toolkit::testing::CaptionShown("Pelmora_Main"); }, 5s));
  limited.emplace_back("/c");
  ChildProcess dialog(limited, environment, folder_.Path());
  EXPECT_TRUE(toolkit::testing::WaitUntil([] { return toolkit::testing::CaptionShown("Pelmoraの設定"); }, 10s));
  // The preview of the first picture is decoded with the list.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(dialog.Exited()) << "status " << dialog.ExitStatus();
}

// A Pelmora.ini an administrator put beside an installed program is every
// user's defaults; the user's own file, once saved, is what is read. The
// hosted show names the file it read in its log.
TEST_F(ProgramTest, TheDefaultsBesideAnInstalledProgramAreEveryUsersUntilTheirOwnExists) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a folder of root's and a user to run as";
  const std::string home = folder_.MakeFolder("home");
  ::chmod(folder_.Path().c_str(), 0755);
  ::chmod(program_.c_str(), 0755);
  ::chown(home.c_str(), 65534, 65534);
  const std::string beside = folder_.Write("Pelmora.ini", "[Section]\r\n画像のﾌｫﾙﾀﾞ=/nonexistent-defaults\r\n");
  const std::string errors = home + "/errors.txt";
  toolkit::testing::XvfbServer server(320, 240);
  const auto loggedFolder = [&] {
    std::filesystem::remove(errors);
    ChildProcess show({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                       "exec \"$0\" --root 2>\"$1\"", program_, errors},
                      {{"DISPLAY", server.Display()}, {"HOME", home}, {"XDG_CONFIG_HOME", kUnset},
                       {"SDL_AUDIODRIVER", "dummy"}},
                      home);
    std::string said;
    toolkit::testing::WaitUntil(
        [&] {
          said = ReadFile(errors);
          return said.find("named in") != std::string::npos;
        },
        10s);
    show.Signal(SIGTERM);
    EXPECT_TRUE(show.WaitForExit(5s));
    return said;
  };
  std::string said = loggedFolder();
  EXPECT_NE(said.find("/nonexistent-defaults (named in " + beside + ")"), std::string::npos) << said;

  const std::string own = home + "/.config/pelmora/Pelmora.ini";
  std::filesystem::create_directories(home + "/.config/pelmora");
  std::ofstream(own, std::ios::binary) << "[Section]\r\n画像のﾌｫﾙﾀﾞ=/nonexistent-own\r\n";
  said = loggedFolder();
  EXPECT_NE(said.find("/nonexistent-own (named in " + own + ")"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(beside), "[Section]\r\n画像のﾌｫﾙﾀﾞ=/nonexistent-defaults\r\n");
}

// The preview reads no settings, so it makes no settings folder either.
TEST_F(ProgramTest, ThePreviewCreatesNoSettingsFolder) {
  // A program folder that is not ours to write sends the settings to the
  // configuration folder. The superuser may write anywhere, so the program
  // runs as nobody there.
  const std::string home = folder_.MakeFolder("home");
  ::chmod(folder_.Path().c_str(), 0555);
  std::vector<std::string> asUser;
  if (::geteuid() == 0) {
    ::chmod(folder_.Path().c_str(), 0755);
    ::chmod(program_.c_str(), 0755);
    ::chown(home.c_str(), 65534, 65534);
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  std::vector<std::string> argv = asUser;
  argv.insert(argv.end(), {program_, "/p", "0"});
  ChildProcess preview(argv, {{"DISPLAY", kUnset}, {"HOME", home}, {"XDG_CONFIG_HOME", kUnset}});
  EXPECT_TRUE(preview.WaitForExit(5s));
  ::chmod(folder_.Path().c_str(), 0755);
  EXPECT_FALSE(std::filesystem::exists(home + "/.config/pelmora"));
  EXPECT_FALSE(std::filesystem::exists(home + "/.config"));
}

}  // namespace
}  // namespace startup
