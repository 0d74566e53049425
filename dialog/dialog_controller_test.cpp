// The dialog's behaviour against a recording stand-in for its window: the
// order of the load sequence, what each button and mark starts, the preview's
// round trip through its worker, and closing with and without saving.
#include "dialog/dialog_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/testing/other_user.h"
#endif
#include "toolkit/testing/fakes.h"
#include "toolkit/testing/temp_folder.h"

// On Windows the folder helper brings winbase.h, which keeps a macro of this
// name from 16-bit Windows; PageControls has a member called so.
#ifdef Yield
#undef Yield
#endif

namespace dialog {
namespace {

using toolkit::testing::ScriptedFileSystem;
using toolkit::testing::TempFolder;

class FakeWindow final : public DialogWindow {
 public:
  // Every call of the window's own services, in order.
  std::vector<std::string> log;
  // Steps that fail (throw) when called.
  std::set<std::string> failing;
  // The scripted answers of the two choosers. Left as nullopt they act like a cancelled chooser.
  std::optional<std::string> folderToChoose, fileToChoose;
  // Lines stay in the order FillList hands them over; nothing here sorts them.
  std::vector<ListLine> list;
  // Where PreviewFirstLine goes, as in both windows.
  DialogController* controller = nullptr;
  std::string folder, size, fileCaption;
  std::vector<std::string> messages;
  std::map<Bar, std::string> barCaptions;
  int previewWidth = 0, previewHeight = 0;
  int polls = 0;

  // Records the call first and throws afterwards, so a step made to fail still appears in the log.
  // The entry must equal the string in `failing` exactly, arguments included, as in "face 0 up".
  void Note(const std::string& call) {
    log.push_back(call);
    if (failing.count(call) != 0) throw std::runtime_error(call);
  }

  // PageControls
  void SetMark(MarkGroup group, int index, int flag) override {
    // Writes to the log directly instead of through Note, so a mark cannot be made to fail. The
    // group appears as its enum number: "mark 1.0=1" is group 1, index 0, flag 1.
    log.push_back("mark " + std::to_string(static_cast<int>(group)) + "." + std::to_string(index) + "=" +
                  std::to_string(flag));
  }
  void ClearList() override { list.clear(); }
  void FillList(const std::vector<ListLine>& lines) override { list = lines; }
  int ListLineCount() const override { return static_cast<int>(list.size()); }
  void SetCountCaption(const std::string&) override {}
  std::string FolderCaption() const override { return folder; }
  void SetFolderCaption(const std::string& text) override { folder = text; }
  void SetSizeCaption(const std::string& text) override { size = text; }
  // The page calls this after listing a folder, and the controller then picks the first line and
  // starts its decode. Windows built without a controller stop at the log entry.
  void PreviewFirstLine() override {
    Note("first line");
    if (controller != nullptr) controller->PreviewFirstLine();
  }
  void SetBarValue(Bar, int) override {}
  void SetBarCaption(Bar bar, const std::string& text) override { barCaptions[bar] = text; }
  void EnableFileButton(bool) override {}
  void EnableRepeatBox(bool) override {}
  void SetRepeatText(const std::string&) override {}
  void AddRepeatEntry(const std::string&) override {}
  void SetFileCaption(const std::string& text) override { fileCaption = text; }
  void Yield() override { Note("yield"); }
  void ShowMessage(const std::string& text) override {
    Note("message");
    messages.push_back(text);
  }

  // SavedControls
  int slide = 5, waveSize = 20, waveSpeed = 50;
  std::string repeat;
  int SlideSpeedValue() const override { return slide; }
  int WaveSizeValue() const override { return waveSize; }
  int WaveSpeedValue() const override { return waveSpeed; }
  std::string FolderPathCaption() const override { return folder; }
  std::string RepeatText() const override { return repeat; }

  // DialogWindow
  void PlaceOnScreen() override { Note("place"); }
  void SetListScrollExtent(int extent) override { Note("extent " + std::to_string(extent)); }
  void TileBackgrounds() override { Note("tile"); }
  void ShowPlates() override { Note("plates"); }
  void DrawEmptyPreviewEdge() override { Note("edge"); }
  void GiveHandPointers() override { Note("hands"); }
  // When this is made to fail, Note throws before the return, so the controller's zoom origin
  // keeps its default of 0,0.
  Rect PointerPosition() override {
    Note("pointer");
    return {40, 30, 0, 0};
  }
  // Leaves no log entry, so the step lists hold only the zoom that uses this rectangle: its corner
  // 100,50 and its width 561.
  Rect OuterRect() override { return {100, 50, 561, 516}; }
  // Only corner and width go into the entry; the heights are left out. Opening reads "zoom 40,30,0
  // -> 100,50,561", and closing is the same with the two sides swapped.
  void AnimateZoom(const Rect& from, const Rect& to) override {
    Note("zoom " + std::to_string(from.x) + "," + std::to_string(from.y) + "," + std::to_string(from.width) + " -> " +
         std::to_string(to.x) + "," + std::to_string(to.y) + "," + std::to_string(to.width));
  }
  void ShowButtonFace(int button, bool down) override {
    Note("face " + std::to_string(button) + (down ? " down" : " up"));
  }
  void Flush() override { Note("flush"); }
  void SetBusy(bool busy) override { Note(busy ? "busy" : "idle"); }
  std::optional<std::string> ChooseFolder(const char* title) override {
    Note(std::string("choose folder ") + title);
    return folderToChoose;
  }
  std::optional<std::string> ChooseFile(const char* title) override {
    Note(std::string("choose file ") + title);
    return fileToChoose;
  }
  void OpenAddress(const std::string& address) override { Note("open " + address); }
  // Logs before checking the range, so "select 0" shows up for an empty list too. The nullopt that
  // follows is what sends the controller down its path for a folder without pictures.
  std::optional<std::string> SelectListLine(int line) override {
    Note("select " + std::to_string(line));
    if (line < 0 || static_cast<size_t>(line) >= list.size()) return std::nullopt;
    return list[static_cast<size_t>(line)].name;
  }
  void HidePreview() override { Note("hide preview"); }
  void ClearPreview() override { Note("clear preview"); }
  // The surface itself is ignored. Tests judge the preview by the box size kept here and by the
  // size caption.
  void ShowPreviewPicture(const LoadingSurface&, int width, int height) override {
    Note("show preview");
    previewWidth = width;
    previewHeight = height;
  }
  // Starts no timer: the test has to call PollPreview itself until it returns false.
  void StartPreviewPolling() override { Note("poll"); }
  void SetCreditColour(uint32_t) override { Note("credit"); }
  void StopTimers() override { Note("stop timers"); }
  void Close() override { Note("close"); }
};

// A 24-bit bitmap of one colour (0xRRGGBB), rows padded to four bytes.
std::string SolidBmp(int width, int height, uint32_t rgb) {
  // Rounds the row up to a multiple of four bytes. A width of 30 needs 90 bytes, and (90 + 3) / 4
  // * 4 gives 92, so two bytes of padding follow each row; a width of 200 needs 600 and gets none.
  const int row = (width * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  // Appends the lowest `bytes` bytes of the value, least significant first, which is the byte
  // order bitmap files use.
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  // The file size: 14 bytes of file header, 40 of info header, then the rows. A 200 x 100 picture
  // gives 54 + 100 * 600 = 60054.
  put(static_cast<uint32_t>(54 + row * height), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  // The six remaining info header fields, from compression to important colours. Zero means
  // uncompressed and otherwise default, and these 24 bytes bring the info header to its full 40.
  for (int i = 0; i < 6; ++i) put(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) put(rgb, 3);  // blue, green, red
    bmp.append(static_cast<size_t>(row - width * 3), '\0');
  }
  return bmp;
}

// Ties one controller to a fake window, a scripted file system and a temporary folder. The
// controller refers to the other members, so it is declared after them: it is built last and
// destroyed first, while they still exist.
struct ControllerTest : ::testing::Test {
  TempFolder temp;
  ScriptedFileSystem files;
  settings::Settings settings;
  pictures::PictureList pictures;
  FakeWindow window;
  std::string settingsFile = temp / "Pelmora.ini";
  DialogController controller{settings, pictures, settingsFile, files, window};

  // The window needs the controller's address for PreviewFirstLine, so the link is made here, once
  // both exist. All four kinds start switched on, which the load test sees as "mark 0.0=1" and the
  // mark test toggles to 0.
  ControllerTest() {
    window.controller = &controller;
    settings.SlideSpeed = 5;
    settings.WaveSize = 20;
    settings.WaveSpeed = 50;
    settings.KindOn = {1, 1, 1, 1};
  }

  // The window's own calls in the log, the marks and yields left out.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& call : window.log) {
      if (call.rfind("mark ", 0) != 0 && call != "yield") steps.push_back(call);
    }
    return steps;
  }
  // Matches a whole entry, not a part of one, so "zoom" alone would find nothing.
  bool Logged(const std::string& call) const {
    return std::find(window.log.begin(), window.log.end(), call) != window.log.end();
  }
};

TEST_F(ControllerTest, LoadRunsTheStepsInTheirOrderAndAFailingStepStopsNoOther) {
  // Five faces come from one step of the load sequence, which matters below when the first of them
  // fails.
  const std::vector<std::string> all = {
      "place", "extent 311", "tile", "plates", "face 0 up", "face 1 up", "face 2 up", "face 3 up", "face 4 up",
      "edge",  "hands",      "pointer", "zoom 40,30,0 -> 100,50,561", "idle"};
  controller.Load();
  EXPECT_EQ(Steps(), all);
  // The order marks come before the music page's marks (7, 8), the kinds last (10).
  const auto at = [&](const std::string& call) { return std::find(window.log.begin(), window.log.end(), call); };
  EXPECT_LT(at("mark 1.0=1"), at("mark 2.0=1"));
  EXPECT_LT(at("mark 2.0=1"), at("mark 0.0=1"));
  // Closes the chain on an entry the list above has already proved present. A mark that was never
  // logged would be found at the end of the log, which is not before anything, so its comparison
  // fails.
  EXPECT_LT(at("mark 0.0=1"), at("edge"));

  // Two steps of a single call, the first call of the step that shows five faces, and the step
  // whose result the zoom needs later.
  for (const std::string step : {"place", "tile", "face 0 up", "pointer"}) {
    SCOPED_TRACE(step);
    FakeWindow failing;
    failing.failing = {step};
    DialogController other(settings, pictures, settingsFile, files, failing);
    other.Load();
    std::vector<std::string> steps;
    // Unlike Steps, this keeps yields, so a yield during the load would fail the comparison.
    for (const std::string& call : failing.log) {
      if (call.rfind("mark ", 0) != 0) steps.push_back(call);
    }
    // Built from the full list. The failing step stays in it, because the fake logs a call before
    // throwing.
    std::vector<std::string> expected;
    for (const std::string& call : all) {
      // A step of several calls ends at its failing one; the zoom then grows
      // from the corner of the screen.
      if (step == "face 0 up" && call.rfind("face ", 0) == 0 && call != step) continue;
      expected.push_back(step == "pointer" && call.rfind("zoom", 0) == 0 ? "zoom 0,0,0 -> 100,50,561" : call);
    }
    EXPECT_EQ(steps, expected);
  }
}

TEST_F(ControllerTest, EachButtonShowsItsFaceAndStartsItsActionOnTheRelease) {
  files.folders["/chosen/"] = {{"a.jpg"}, {"b.bmp"}};
  window.folderToChoose = "/chosen";
  window.fileToChoose = "/music/song.mp3";
  settings.BgmKind = 2;
  // `expected` covers the press and the release together; its first entry is all that the press
  // may produce.
  struct Case {
    int button;
    std::vector<std::string> expected;
    std::function<void()> check;
  };
  // The order matters: the folder case fills the caption and the list, and the clear case then has
  // something to empty.
  const Case cases[] = {
      {kFolderButtonIndex,
       {"face 0 down", "face 0 up", "flush", std::string("choose folder ") + kFolderChooserTitle, "first line",
        "select 0", "busy", "hide preview", "poll"},
       [&] {
         EXPECT_EQ(window.folder, "/chosen");
         EXPECT_EQ(window.list.size(), 2u);
       }},
      {kClearButtonIndex,
       {"face 1 down", "face 1 up", "flush"},
       [&] {
         EXPECT_EQ(window.folder, "");
         EXPECT_TRUE(window.list.empty());
       }},
      {kFileButtonIndex,
       {"face 4 down", "face 4 up", "flush", std::string("choose file ") + kFileChooserTitle},
       [&] { EXPECT_EQ(settings.BgmFile, "/music/song.mp3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    window.log.clear();
    controller.ButtonPressed(c.button);
    // Only the down face so far: the action must wait for the release. The log is not cleared in
    // between, so the next comparison sees both halves.
    EXPECT_EQ(Steps(), std::vector<std::string>(c.expected.begin(), c.expected.begin() + 1));
    controller.ButtonReleased(c.button);
    EXPECT_EQ(Steps(), c.expected);
    // Steps leaves yields out, so the yield has to be looked up in the full log.
    EXPECT_TRUE(Logged("yield")) << "the released face is served before the action";
    c.check();
  }
  EXPECT_FALSE(controller.Closing());
}

TEST_F(ControllerTest, AChooserCancelledOrGivingAnEmptyPathChangesNothing) {
  files.folders["/chosen/"] = {{"a.jpg"}};
  settings.BgmKind = 2;
  settings.BgmFile = "/music/kept.mp3";
  // The controller treats the two answers alike but by different routes: an empty folder ends the
  // browse at once, while an empty file path is turned into nullopt before the music page gets it.
  for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(answer ? "empty" : "cancelled");
    window.folderToChoose = answer;
    window.fileToChoose = answer;
    controller.ButtonReleased(kFolderButtonIndex);
    controller.ButtonReleased(kFileButtonIndex);
    EXPECT_TRUE(window.list.empty());
    EXPECT_EQ(window.folder, "");
    EXPECT_EQ(settings.BgmFile, "/music/kept.mp3");
  }
}

TEST_F(ControllerTest, MarksReachTheirPageAndBarsTheirCaption) {
  controller.MarkClicked(MarkGroup::kOrder, 1);
  EXPECT_EQ(settings.ChangeMode, 1);
  controller.MarkClicked(MarkGroup::kBgm, 1);
  EXPECT_EQ(settings.BgmKind, 1);
  controller.MarkClicked(MarkGroup::kKind, 2);
  EXPECT_EQ(settings.KindOn[2], 0);
  // A moved bar only rewrites its caption; the controller stores no value, since the save reads
  // the bars from the window.
  controller.BarMoved(Bar::kWaveSpeed, 123);
  EXPECT_EQ(window.barCaptions[Bar::kWaveSpeed], "123");
}

TEST_F(ControllerTest, OkSavesAndClosesCancelClosesWithoutSaving) {
  // The load is needed for the zoom origin: it records the pointer at 40,30, the spot the closing
  // zoom shrinks back to.
  controller.Load();
  window.log.clear();
  controller.ButtonReleased(kCancelButtonIndex);
  EXPECT_TRUE(controller.Closing());
  EXPECT_EQ(Steps(), (std::vector<std::string>{"face 3 up", "flush", "stop timers", "zoom 100,50,561 -> 40,30,0",
                                               "close"}));
  EXPECT_FALSE(std::filesystem::exists(toolkit::testing::NativePath(settingsFile)));
  // Once closing, nothing more happens: no chooser opens, no second close.
  window.log.clear();
  // Each release still brings its face up and flushes, since the closing check comes after both.
  // That is why the log below holds three such pairs and nothing from the last Unload.
  controller.ButtonReleased(kOkButtonIndex);
  controller.ButtonReleased(kFolderButtonIndex);
  controller.ButtonReleased(kFileButtonIndex);
  controller.Unload(false);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"face 2 up", "flush", "face 0 up", "flush", "face 4 up", "flush"}));

  // The fixture's controller is closed for good, so saving needs a fresh pair. The window is
  // declared first so that it outlives the controller using it.
  FakeWindow saving;
  DialogController other(settings, pictures, settingsFile, files, saving);
  other.ButtonReleased(kOkButtonIndex);
  EXPECT_TRUE(std::filesystem::exists(toolkit::testing::NativePath(settingsFile)));
  EXPECT_EQ(saving.log.back(), "close");
}

// The file is written from the record, so a save copies the controls into it
// first: the bars, the folder label and the repeat box.
TEST_F(ControllerTest, OkSavesTheControlsValues) {
  window.slide = 9;
  window.waveSize = 33;
  window.waveSpeed = 250;
  window.folder = "/photos/夏";
  window.repeat = "7";
  controller.ButtonReleased(kOkButtonIndex);
  ASSERT_TRUE(controller.Closing());
  const struct {
    const char* key;
    const char* value;
  } stored[] = {{"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "9"}, {"波のｻｲｽﾞ", "33"}, {"波のｽﾋﾟｰﾄﾞ", "250"}, {"画像のﾌｫﾙﾀﾞ", "/photos/夏"}, {"BGMﾘﾋﾟｰﾄ", "7"}};
  for (const auto& key : stored) {
    EXPECT_EQ(settings::ReadIniValue(settings::kSection, key.key, settingsFile), key.value) << key.key;
  }
}

// The repeat box is free text: it is read to nearest, a number out of range
// keeps the old value, and anything else means no repeat.
TEST(CopyControlsIntoSettings, TheRepeatTextIsReadToNearestAndAnythingElseMeansNoRepeat) {
  struct Case {
    const char* text;
    int16_t before;
    int16_t after;
  } const cases[] = {
      {"", 5, 0}, {"abc", 5, 0}, {"2.5", 5, 2}, {"3.5", 5, 4}, {" 12 ", 5, 12}, {"99999", 5, 5}, {"-40000", 5, 5},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    window.repeat = c.text;
    settings::Settings settings;
    settings.BgmRepeat = c.before;
    CopyControlsIntoSettings(window, settings);
    EXPECT_EQ(settings.BgmRepeat, c.after) << '"' << c.text << '"';
  }
}

TEST_F(ControllerTest, ASaveThatFailsSaysWhyAndTheDialogStaysOpen) {
  // A folder where the file should be: nothing can be written.
  temp.MakeFolder("Pelmora.ini");
  controller.ButtonReleased(kOkButtonIndex);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_NE(window.messages[0].find("Pelmora.ini"), std::string::npos) << window.messages[0];
  EXPECT_FALSE(controller.Closing());
  EXPECT_FALSE(Logged("close"));
  controller.ButtonReleased(kCancelButtonIndex);
  EXPECT_TRUE(Logged("close"));
}

#ifndef _WIN32
// Another user's link in a folder anyone may write, aimed at a file of ours:
// the file is left alone and the dialog says why.
TEST_F(ControllerTest, ASettingsFileThatIsAnotherUsersLinkIsLeftAloneAndTheDialogSaysWhy) {
  const auto other = toolkit::testing::OtherUser();
  if (!other) GTEST_SKIP() << "needs root, to make a second user";
  const std::string notes = temp.Write("notes.txt", "mine\n");
  const std::string shared = temp.MakeFolder("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string link = shared + "/Pelmora.ini";
  std::filesystem::create_symlink(notes, link);
  ASSERT_EQ(::lchown(link.c_str(), other->uid, other->gid), 0);
  FakeWindow linked;
  DialogController dialog(settings, pictures, link, files, linked);
  dialog.ButtonReleased(kOkButtonIndex);
  ASSERT_EQ(linked.messages.size(), 1u);
  EXPECT_NE(linked.messages[0].find("ほかのユーザー"), std::string::npos) << linked.messages[0];
  EXPECT_NE(linked.messages[0].find(link), std::string::npos) << linked.messages[0];
  EXPECT_FALSE(dialog.Closing());
  EXPECT_EQ(toolkit::testing::ReadFile(notes), "mine\n");
}
#endif

TEST_F(ControllerTest, APreviewIsDecodedOffTheWindowAndShownAtTheBoxsSize) {
  // Set by hand because the controller builds the picture's path from the folder caption, a slash
  // and the line's name.
  window.folder = temp.Path();
  temp.Write("wide.bmp", SolidBmp(200, 100, 0xFF0000));
  temp.Write("broken.jpg", "\xFF\xD8 not a picture");
  struct Case {
    const char* name;
    const char* size;
    int width, height;
  };
  // A picture that cannot be read shows the empty loading surface (45 x 41),
  // or whatever the surface held before: here the first case's picture.
  for (const Case& c : {Case{"broken.jpg", "45 * 41", 100, 91}, Case{"wide.bmp", "200 * 100", 100, 50},
                        Case{"broken.jpg", "200 * 100", 100, 50}}) {
    SCOPED_TRACE(c.name);
    window.log.clear();
    controller.ListLineChosen(c.name);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"busy", "hide preview", "poll"}));
    // Bounds the wait, so a decode that never ends fails the next comparison instead of hanging
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The poll that finds the finished decode also shows it and returns false, so the loop ends
    // with the preview already logged.
    while (controller.PollPreview() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Steps(), (std::vector<std::string>{"busy", "hide preview", "poll", "show preview", "idle"}));
    EXPECT_EQ(window.size, c.size);
    EXPECT_EQ(window.previewWidth, c.width);
    EXPECT_EQ(window.previewHeight, c.height);
    // Nothing is left to poll for.
    EXPECT_FALSE(controller.PollPreview());
  }
}

// A newly chosen folder previews its own first picture, so the picture of
// the folder before never stays; one without pictures empties the box, and
// the decode still under way for the folder before is dropped.
TEST_F(ControllerTest, AChosenFolderPreviewsItsFirstLineAndOneWithoutPicturesEmptiesTheBox) {
  temp.MakeFolder("wide");
  temp.MakeFolder("none");
  // The decoder reads these real files from the disk, while the listing comes from the scripted
  // folders below; both must name the same pictures. The different sizes tell from the caption
  // which one was previewed.
  temp.Write("wide/b.bmp", SolidBmp(200, 100, 0x0000FF));
  temp.Write("wide/a.bmp", SolidBmp(30, 60, 0xFF0000));
  files.folders[temp / "wide" + "/"] = {{"b.bmp"}, {"a.bmp"}};
  files.folders[temp / "none" + "/"] = {};
  const auto waitForPreview = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (controller.PollPreview() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  window.folderToChoose = temp / "wide";
  controller.ButtonReleased(kFolderButtonIndex);
  // The window sorts its lines; the first it holds is the one previewed.
  ASSERT_EQ(window.list.size(), 2u);
  waitForPreview();
  EXPECT_TRUE(Logged("show preview"));
  // Accepts either order of the two lines, as long as the caption belongs to the one that stands
  // first.
  EXPECT_EQ(window.size, window.list[0].name == "b.bmp" ? "200 * 100" : "30 * 60");

  // Chosen again, then at once a folder without pictures: the first
  // folder's decode may be running or done, and is shown neither way.
  controller.ButtonReleased(kFolderButtonIndex);
  window.folderToChoose = temp / "none";
  // Cleared after the second choice of the full folder, so that its own entries do not mix with
  // those of the empty one.
  window.log.clear();
  controller.ButtonReleased(kFolderButtonIndex);
  EXPECT_TRUE(window.list.empty());
  EXPECT_EQ(Steps(), (std::vector<std::string>{"face 0 up", "flush", std::string("choose folder ") + kFolderChooserTitle,
                                               "first line", "select 0", "clear preview", "edge", "idle"}));
  EXPECT_EQ(window.size, "");
  // Gives the dropped decode time to finish, so that a result wrongly kept would turn up in the
  // poll that follows.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(controller.PollPreview());
  EXPECT_FALSE(Logged("show preview"));
}

TEST_F(ControllerTest, TheLinkOpensTheHomePageWhileThePointerIsBusy) {
  // The flush between "busy" and the opening paints what is waiting before the desktop is asked to
  // open the address.
  controller.LinkClicked();
  EXPECT_EQ(Steps(),
            (std::vector<std::string>{"busy", "flush", std::string("open ") + ControlOf(Id::kLink).caption, "idle"}));
  window.log.clear();
  // One tick sets the colour exactly once; which colour it is goes unchecked here.
  controller.CreditTick();
  EXPECT_EQ(Steps(), std::vector<std::string>{"credit"});
}

}  // namespace
}  // namespace dialog
