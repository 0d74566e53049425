// The pages' rules against a recording stand-in for the controls.
#include "dialog/pages.h"

#include <FL/filename.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "settings/settings.h"
#include "toolkit/text_encoding.h"
#include "toolkit/testing/fakes.h"
#include "toolkit/testing/temp_folder.h"

namespace dialog {
namespace {

using toolkit::kArchive;
using toolkit::kHidden;
using toolkit::kReadOnly;
using toolkit::testing::ScriptedFileSystem;

// Keeps what the page last showed and counts some of the calls. Tests set fields directly to
// prepare a state and read them to check the outcome; no call here fails or draws.
class FakeControls final : public PageControls {
 public:
  std::map<std::pair<MarkGroup, int>, int> marks;
  std::vector<std::string> list;  // what each line shows
  std::vector<ListLine> lines;
  int fills = 0;
  int firstLinePreviews = 0;
  // A starting text no page writes, so a test can tell a caption that was left alone from one that
  // was set to empty.
  std::string count = "(never set)";
  std::vector<std::string> countHistory;
  std::string folder;
  std::string size = "(never set)";
  std::map<Bar, int> bars;
  std::map<Bar, std::string> barCaptions;
  // Both start enabled, so a test that finds them off knows the page switched them off.
  bool fileButton = true, repeatBox = true;
  std::string repeatText = "(never set)";
  std::vector<std::string> repeatEntries;
  std::string fileCaption;
  int yields = 0;
  std::vector<std::string> messages;
  // Runs inside Yield and so stands for input arriving in the middle of a walk; a test may call
  // the page again from it.
  std::function<void()> onYield;

  // The flag a mark shows, -1 for none.
  int Mark(MarkGroup group, int index) const {
    const auto found = marks.find({group, index});
    return found == marks.end() ? -1 : found->second;
  }
  void SetMark(MarkGroup group, int index, int flag) override {
    // Other flags record nothing, which lets a test see through a missing map entry that a mark
    // got no picture. A mark set earlier keeps its old flag.
    if (flag == 0 || flag == 1) marks[{group, index}] = flag;
  }
  void ClearList() override {
    list.clear();
    lines.clear();
  }
  void FillList(const std::vector<ListLine>& given) override {
    ++fills;
    // Replaces the previous lines as the interface promises, without sorting, so tests see the
    // order in which the page handed them over.
    lines = given;
    list.clear();
    for (const ListLine& line : given) list.push_back(line.shown);
  }
  int ListLineCount() const override { return static_cast<int>(list.size()); }
  void SetCountCaption(const std::string& text) override {
    // The history holds each intermediate count of a walk, where count holds only the last one.
    count = text;
    countHistory.push_back(text);
  }
  std::string FolderCaption() const override { return folder; }
  void SetFolderCaption(const std::string& text) override { folder = text; }
  void SetSizeCaption(const std::string& text) override { size = text; }
  void PreviewFirstLine() override { ++firstLinePreviews; }
  void SetBarValue(Bar bar, int value) override { bars[bar] = value; }
  void SetBarCaption(Bar bar, const std::string& text) override { barCaptions[bar] = text; }
  void EnableFileButton(bool enabled) override { fileButton = enabled; }
  void EnableRepeatBox(bool enabled) override { repeatBox = enabled; }
  void SetRepeatText(const std::string& text) override { repeatText = text; }
  void AddRepeatEntry(const std::string& text) override { repeatEntries.push_back(text); }
  void SetFileCaption(const std::string& text) override { fileCaption = text; }
  void Yield() override {
    ++yields;
    if (onYield) onYield();
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// Used where a test cares which names are listed and not in which order; it takes a copy, so the
// recorded list stays as it was.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A picture folder with one file of every attribute combination that matters.
struct PictureFolderFixture : ::testing::Test {
  ScriptedFileSystem files;
  settings::Settings settings;
  pictures::PictureList pictures;
  FakeControls controls;
  PicturePage page{settings, pictures, files, controls};

  PictureFolderFixture() {
    // page is already built at this point, but it refers to settings and so sees this and any
    // later change a test makes.
    settings.KindOn = {1, 1, 1, 1};
    files.folders["/pics/"] = {
        {"plain.jpg", 0},
        {"archive.bmp", kArchive},
        {"readonly.gif", kReadOnly},
        {"both.jpg", kArchive | kReadOnly},
        {".hidden.jpg", kHidden | kArchive},
        {"drawing.WMF", kArchive},
        {"notes.txt", kArchive},
    };
  }
};

// Covers the whole path of a chosen folder: caption, passes, filter, count and final list.
TEST_F(PictureFolderFixture, ChosenFolderListsExactlyTheThreeAttributeValuesCountingAsItGoes) {
  page.ShowChosenFolder("/pics");
  EXPECT_EQ(controls.folder, "/pics");
  // Three files are left out: both.jpg carries two attributes and equals no single pass value,
  // .hidden.jpg fails for the same reason, and notes.txt matches no kind's pattern.
  EXPECT_EQ(Sorted(controls.list), (std::vector<std::string>{"archive.bmp", "drawing.WMF", "plain.jpg", "readonly.gif"}));
  EXPECT_EQ(controls.count, "4");
  // The first entry is counted at once with a yield; a fast folder's next
  // entries come within the same hundredths of a second; then the final count.
  EXPECT_EQ(controls.countHistory, (std::vector<std::string>{"1", "4"}));
  EXPECT_EQ(controls.yields, 1);
  // Pass order: no attribute, then archive, then read-only.
  EXPECT_EQ(page.FolderEntries(),
            (std::vector<std::string>{"/pics/plain.jpg", "/pics/archive.bmp", "/pics/drawing.WMF", "/pics/readonly.gif"}));
  // The choice changes neither the stored folder nor the show's list.
  EXPECT_EQ(settings.PictureFolder, "");
  EXPECT_EQ(pictures.PictureCount, 0);
}

// Answers as a network share might: each entry's attributes take a while.
class SlowFiles final : public toolkit::FileSystem {
 public:
  explicit SlowFiles(toolkit::FileSystem& files) : files_(files) {}
  std::unique_ptr<toolkit::DirectoryListing> List(const std::string& pattern, int choice) override {
    return files_.List(pattern, choice);
  }
  std::optional<int> AttributesOf(const std::string& path) override {
    // 5 ms more than the yield interval, so by the time an entry is accepted the interval has
    // passed, whatever the speed of the machine.
    std::this_thread::sleep_for(kWalkYieldInterval + std::chrono::milliseconds(5));
    return files_.AttributesOf(path);
  }
  bool CanOpenForReading(const std::string& path) override { return files_.CanOpenForReading(path); }

 private:
  toolkit::FileSystem& files_;
};

// A fast folder yields once; here each of the three entries must do so, because the time between
// them exceeds the interval.
TEST_F(PictureFolderFixture, ASlowFolderIsCountedAndServesInputAtEveryEntry) {
  files.folders["/pics/"] = {{"a.jpg", kArchive}, {"b.jpg", kArchive}, {"c.jpg", kArchive}};
  settings.KindOn = {0, 0, 1, 0};
  SlowFiles slow(files);
  // A page of its own over the slow file system, hiding the fixture's page, with the same settings
  // and controls.
  PicturePage page(settings, pictures, slow, controls);
  page.ShowChosenFolder("/pics");
  // The second "3" is the final count, set from the filled list after the walk has ended.
  EXPECT_EQ(controls.countHistory, (std::vector<std::string>{"1", "2", "3", "3"}));
  EXPECT_EQ(controls.yields, 3);
}

// With no kind at 1 the walk opens no listing, so there is nothing to fail and no message. The
// count is still written, as "0", because it is taken from the list after filling.
TEST_F(PictureFolderFixture, AllKindsOffListsNothingAndCountsZero) {
  settings.KindOn = {0, 0, 0, 2};  // 2 counts as off
  page.ShowChosenFolder("/pics");
  EXPECT_TRUE(controls.list.empty());
  EXPECT_EQ(controls.count, "0");
  EXPECT_TRUE(controls.messages.empty());
}

TEST_F(PictureFolderFixture, AFailingListingShowsOneMessageAndKeepsWhatItFound) {
  // The folder vanishes after one name: it is read once for every kind and
  // scan, so its failure is told once.
  files.failAfter = 1;
  files.folders["/pics/"] = {{"a.bmp", kArchive}, {"b.bmp", kArchive}, {"c.jpg", kArchive}};
  page.ShowChosenFolder("/pics");
  EXPECT_EQ(controls.messages, (std::vector<std::string>{FolderWalkErrorText(EIO)}));
  EXPECT_EQ(controls.list, (std::vector<std::string>{"a.bmp"}));

  controls.messages.clear();
  page.ShowChosenFolder("/gone");
  EXPECT_EQ(controls.messages, (std::vector<std::string>{FolderWalkErrorText(ENOENT)}));
  EXPECT_EQ(controls.count, "0");
}

// A folder of one picture more than a list holds, answered without storing
// their names.
class CrowdedFolder final : public toolkit::FileSystem {
 public:
  class Listing final : public toolkit::FolderListing {
   public:
    std::optional<toolkit::FolderIdentity> Identity(const std::optional<toolkit::FolderIdentity>&) const override { return std::nullopt; }
    toolkit::DirectoryListing::Step Next(toolkit::FolderEntry& entry) override {
      if (next_ > pictures::kMaxPictures) return toolkit::DirectoryListing::Step::kEnd;
      entry = {toolkit::testing::NumberedName("p", next_++, ".bmp"), toolkit::EntryType::kFile, kArchive};
      return toolkit::DirectoryListing::Step::kName;
    }

   private:
    int next_ = 0;
  };
  std::unique_ptr<toolkit::DirectoryListing> List(const std::string&, int) override { return nullptr; }
  std::unique_ptr<toolkit::FolderListing> ListFolder(const std::string&) override { return std::make_unique<Listing>(); }
  std::optional<int> AttributesOf(const std::string&) override { return kArchive; }
  bool CanOpenForReading(const std::string&) override { return true; }
};

TEST(PicturePageWalk, TheCountStopsWithAMessageWhenItWouldPassAMillion) {
  CrowdedFolder files;
  settings::Settings settings;
  settings.KindOn = {1, 0, 0, 0};
  pictures::PictureList pictures;
  FakeControls controls;
  PicturePage page(settings, pictures, files, controls);
  page.ShowChosenFolder("/m");
  EXPECT_EQ(page.FolderEntries().size(), static_cast<size_t>(pictures::kMaxPictures));
  EXPECT_EQ(controls.count, "1000000");
  EXPECT_EQ(controls.list.size(), static_cast<size_t>(pictures::kMaxPictures));
  EXPECT_EQ(controls.messages, (std::vector<std::string>{FolderWalkErrorText(0)}));
}

// The hook calls back into the page from inside the walk, as a click served by Yield would. Both
// calls must return at their walking_ test without touching settings, caption or entries.
TEST_F(PictureFolderFixture, WhileTheWalkYieldsNoOtherListingCanStart) {
  int attempts = 0;
  controls.onYield = [&] {
    ++attempts;
    page.ToggleKind(0);
    page.ShowChosenFolder("/elsewhere");
  };
  page.ShowChosenFolder("/pics");
  // Without this the checks below would also pass if the hook had never run.
  EXPECT_GT(attempts, 0);
  EXPECT_EQ(settings.KindOn[0], 1);  // the toggle was refused
  EXPECT_EQ(controls.folder, "/pics");
  EXPECT_EQ(controls.list.size(), 4u);
  EXPECT_FALSE(page.Walking());
  // Afterwards the toggles work again.
  controls.onYield = nullptr;
  // The hook had to be removed first: ToggleKind yields too, with walking_ false by then, so a
  // hook that toggles would call itself without end.
  page.ToggleKind(0);
  EXPECT_EQ(settings.KindOn[0], 0);
}

TEST_F(PictureFolderFixture, StoppingTheWalkEndsItAtTheNextEntry) {
  controls.onYield = [&] { page.StopWalk(); };
  page.ShowChosenFolder("/pics");
  // The first entry read yields; the walk ends there, before the folder's
  // pictures are given.
  EXPECT_EQ(controls.yields, 1);
  EXPECT_TRUE(page.FolderEntries().empty());
  EXPECT_EQ(controls.firstLinePreviews, 0);  // the dialog is closing: no preview starts
}

TEST_F(PictureFolderFixture, KindTogglesRebuildTheListFromTheFolderCaption) {
  // Only the caption is set, not the settings, which proves that the toggle takes its folder from
  // there and stores it.
  controls.folder = "/pics";
  page.ToggleKind(2);  // jpg off
  EXPECT_EQ(settings.KindOn[2], 0);
  EXPECT_EQ(controls.Mark(MarkGroup::kKind, 2), 0);
  EXPECT_EQ(settings.PictureFolder, "/pics");
  // plain.jpg goes with its kind, and the files with combined or hidden attributes are missing
  // here just as in a chosen folder.
  EXPECT_EQ(Sorted(controls.list), (std::vector<std::string>{"archive.bmp", "drawing.WMF", "readonly.gif"}));
  EXPECT_EQ(controls.count, "3");
  EXPECT_EQ(pictures.PictureCount, 3);

  // Switching the last kinds off empties the list and leaves the count empty.
  page.ToggleKind(0);
  page.ToggleKind(1);
  page.ToggleKind(3);
  EXPECT_TRUE(controls.list.empty());
  // Empty rather than "0": the toggle clears the caption and returns before writing a count when
  // nothing was found.
  EXPECT_EQ(controls.count, "");
  page.ToggleKind(2);
  EXPECT_EQ(controls.list, (std::vector<std::string>{"plain.jpg"}));
}

// The fifth kind (PNG, WebP, HEIF and AVIF, TIFF) and the subfolder mark
// toggle as the four kinds do: the mark follows, the setting flips, and the
// folder is listed again.
TEST_F(PictureFolderFixture, TheNewerKindsAndTheSubfolderMarkToggleAndListAgain) {
  files.folders["/pics/"].push_back({"photo.webp", kArchive});
  files.folders["/pics/"].push_back({"shot.PNG", 0});
  controls.folder = "/pics";
  settings.KindOn = {0, 0, 0, 0, 0};
  page.ToggleKind(4);
  EXPECT_EQ(settings.KindOn[4], 1);
  EXPECT_EQ(controls.Mark(MarkGroup::kKind, 4), 1);
  EXPECT_EQ(Sorted(controls.list), (std::vector<std::string>{"photo.webp", "shot.PNG"}));
  EXPECT_EQ(controls.count, "2");
  page.ToggleKind(4);
  EXPECT_EQ(settings.KindOn[4], 0);
  EXPECT_EQ(controls.Mark(MarkGroup::kKind, 4), 0);
  EXPECT_TRUE(controls.list.empty());
  page.ToggleKind(5);  // no such kind
  EXPECT_EQ(controls.marks.count(std::pair{MarkGroup::kKind, 5}), 0u);

  // Any stored value but 1 is off: the first click turns it on.
  settings.KindOn[2] = 1;
  for (const int16_t stored : {int16_t{0}, int16_t{7}, int16_t{-1}}) {
    settings.Subfolders = stored;
    controls.list.clear();
    const int yields = controls.yields;
    page.ToggleSubfolders();
    EXPECT_EQ(settings.Subfolders, 1) << stored;
    EXPECT_EQ(controls.Mark(MarkGroup::kSubfolders, 0), 1) << stored;
    EXPECT_EQ(controls.yields, yields + 1);  // the mark is repainted before the walk
    EXPECT_EQ(controls.list, (std::vector<std::string>{"plain.jpg"})) << stored;
    page.ToggleSubfolders();
    EXPECT_EQ(settings.Subfolders, 0);
    EXPECT_EQ(controls.Mark(MarkGroup::kSubfolders, 0), 0);
  }
}

TEST_F(PictureFolderFixture, NoToggleStartsWhileAWalkYields) {
  controls.onYield = [&] {
    page.ToggleKind(4);
    page.ToggleSubfolders();
  };
  page.ShowChosenFolder("/pics");
  EXPECT_EQ(settings.KindOn[4], 0);
  EXPECT_EQ(settings.Subfolders, 0);
  EXPECT_EQ(controls.marks.count(std::pair{MarkGroup::kSubfolders, 0}), 0u);
}

TEST_F(PictureFolderFixture, AToggleWithoutAListableFolderOnlyChangesTheMark) {
  // An empty caption and a folder that does not exist take the same early return, before list and
  // count are cleared.
  for (const std::string folder : {"", "/gone"}) {
    controls.folder = folder;
    // Leftovers from an earlier folder; if the toggle cleared or refilled the list, they would be
    // gone.
    controls.list = {"left.jpg"};
    controls.count = "1";
    page.ToggleKind(1);
    EXPECT_EQ(controls.list, (std::vector<std::string>{"left.jpg"})) << folder;
    EXPECT_EQ(controls.count, "1") << folder;
    // The folder is stored before it is checked, so even the missing one ends up in the settings.
    EXPECT_EQ(settings.PictureFolder, folder);
  }
  EXPECT_EQ(settings.KindOn[1], 1);  // toggled twice
  EXPECT_EQ(controls.yields, 2);     // the mark is repainted before anything else
}

TEST_F(PictureFolderFixture, InitialStateShowsTheLoadedListAndClearEmptiesThePage) {
  settings.PictureFolder = "/pics";
  settings.KindOn = {1, 0, 7, 1, 1};
  pictures.PictureFiles = {"", "/pics/archive.bmp", "/pics/PLAIN.JPG", "/pics/removed.bmp"};
  pictures.PictureCount = 3;
  page.InitialState();
  // Names come as the listing spells them; a file that has gone adds an empty line.
  EXPECT_EQ(controls.list, (std::vector<std::string>{"archive.bmp", "plain.jpg", ""}));
  EXPECT_EQ(controls.count, "3");
  EXPECT_EQ(controls.size, "");
  EXPECT_EQ(controls.folder, "/pics");
  EXPECT_EQ(controls.Mark(MarkGroup::kKind, 0), 1);
  EXPECT_EQ(controls.Mark(MarkGroup::kKind, 1), 0);
  EXPECT_EQ(controls.marks.count(std::pair{MarkGroup::kKind, 2}), 0u);  // 7 picks no picture
  EXPECT_EQ(controls.Mark(MarkGroup::kKind, 4), 1);
  EXPECT_EQ(controls.Mark(MarkGroup::kSubfolders, 0), 0);  // on where a tree is listed, below

  page.Clear();
  EXPECT_TRUE(controls.list.empty());
  EXPECT_EQ(controls.folder, "");
  EXPECT_EQ(controls.count, "");
}

// Counts the listings asked of the scripted folders.
class CountingFiles final : public toolkit::FileSystem {
 public:
  // Passes every call on unchanged and counts List alone, so a test can state how often folders
  // are read.
  explicit CountingFiles(toolkit::FileSystem& files) : files_(files) {}
  int lists = 0;
  std::unique_ptr<toolkit::DirectoryListing> List(const std::string& pattern, int choice) override {
    ++lists;
    return files_.List(pattern, choice);
  }
  std::optional<int> AttributesOf(const std::string& path) override { return files_.AttributesOf(path); }
  bool CanOpenForReading(const std::string& path) override { return files_.CanOpenForReading(path); }

 private:
  toolkit::FileSystem& files_;
};

// Guards the cost of opening the dialog: if each picture were looked up by itself, there would be
// 3000 listings instead of one.
TEST(PicturePageInitialState, ThousandsOfPicturesAreNamedFromOneListingOfTheirFolder) {
  ScriptedFileSystem scripted;
  pictures::PictureList pictures;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "IMG_" + std::to_string(i) + ".JPG";
    scripted.folders["/photos/"].push_back({name, kArchive});
    // The names land from slot 1 on, because a new PictureList already holds slot 0; InitialState
    // skips that slot, and picture 2999 is therefore the last line, at index 2999.
    pictures.PictureFiles.push_back("/photos/" + name);
  }
  pictures.PictureCount = 3000;
  CountingFiles files(scripted);
  settings::Settings settings;
  settings.PictureFolder = "/photos";
  FakeControls controls;
  PicturePage(settings, pictures, files, controls).InitialState();
  EXPECT_EQ(files.lists, 1);
  EXPECT_EQ(controls.fills, 1);  // the list is filled in one go
  ASSERT_EQ(controls.list.size(), 3000u);
  EXPECT_EQ(controls.list[2999], "IMG_2999.JPG");
  EXPECT_EQ(controls.count, "3000");
}

TEST_F(PictureFolderFixture, AChosenFolderIsNamedFromOneMoreListingAndItsFirstPictureIsPreviewed) {
  CountingFiles counting(files);
  PicturePage counted(settings, pictures, counting, controls);
  counted.ShowChosenFolder("/pics");
  // One reading of the folder for every kind and scan; the names come from
  // it as it spelled them.
  EXPECT_EQ(counting.lists, 1);
  EXPECT_EQ(controls.fills, 1);
  EXPECT_EQ(controls.firstLinePreviews, 1);
  // A folder with nothing to list still clears the preview of the last one.
  counted.ShowChosenFolder("/gone");
  EXPECT_EQ(controls.firstLinePreviews, 2);
  EXPECT_TRUE(controls.list.empty());
}

TEST(ListedNames, EachPathIsNamedAsTheListingSpellsIt) {
  ScriptedFileSystem scripted;
  scripted.folders["/p/"] = {
      {"Photo.JPG", kArchive},   {"photo.jpg", kArchive}, {"axxb.jpg", kArchive},
      {"a*b.jpg", kArchive},     {"IMG [1].jpg", kArchive}, {"back\\slash.jpg", kArchive},
      {".hidden.jpg", kHidden},  {"sub", toolkit::kFolder},
  };
  // A second folder, so that the listing count below shows one listing for each folder and not one
  // for each object.
  scripted.folders["/q/"] = {{"other.jpg", kArchive}};
  CountingFiles files(scripted);
  ListedNames names(files);
  struct Case {
    const char* path;
    const char* name;
  } const cases[] = {
      {"/p/photo.jpg", "Photo.JPG"},  // the first the listing gives, letter case ignored
      {"/p/PHOTO.jpg", "Photo.JPG"},
      {"/p/a*b.jpg", "axxb.jpg"},     // a wildcard in the name matches as one
      {"/p/IMG [1].jpg", "IMG [1].jpg"},
      {"/p/back\\slash.jpg", "back\\slash.jpg"},
      {"/p/gone.jpg", ""},
      {"/p/.hidden.jpg", ""},         // hidden entries and folders are not listed
      {"/p/sub", ""},
      {"/p/", ""},
      {"/q/other.jpg", "other.jpg"},
      {"/nowhere/x.jpg", ""},
  };
  // One ListedNames serves all the cases, so later paths in a folder are answered from what the
  // first one read.
  for (const Case& c : cases) EXPECT_EQ(names.Of(c.path), c.name) << c.path;
  // The three are /p/, /q/ and /nowhere/. The folder that does not exist costs a listing too, and
  // "/p/" with no file name needs none of its own.
  EXPECT_EQ(files.lists, 3);  // once for each folder
}

// A library of folders, as the scripted file system holds it: pictures in
// the folder, in year and month folders, a dot folder and a hidden one.
struct PictureTreeFixture : ::testing::Test {
  ScriptedFileSystem files;
  settings::Settings settings;
  pictures::PictureList pictures;
  FakeControls controls;
  PicturePage page{settings, pictures, files, controls};

  PictureTreeFixture() {
    settings.KindOn = {1, 1, 1, 1, 1};
    files.folders["/lib/"] = {{"top.jpg", kArchive},          {"2024", toolkit::kFolder}, {"2023", toolkit::kFolder},
                              {".thumbnails", toolkit::kFolder}, {"Secret", toolkit::kFolder | kHidden}};
    files.folders["/lib/2023/"] = {{"12", toolkit::kFolder}};
    files.folders["/lib/2023/12/"] = {{"IMG_0001.jpg", kArchive}};
    // 写真 in Shift_JIS, as an archive made on Windows names a folder.
    files.folders["/lib/2024/"] = {{"06", toolkit::kFolder}, {"\x8E\xCA\x90\x5E", toolkit::kFolder}};
    files.folders["/lib/2024/06/"] = {{"b.png", kArchive}, {"a.gif", kReadOnly}};
    files.folders["/lib/2024/\x8E\xCA\x90\x5E/"] = {{"x.bmp", kArchive}};
    files.folders["/lib/.thumbnails/"] = {{"t.jpg", kArchive}};
    files.folders["/lib/Secret/"] = {{"s.jpg", kArchive}};
  }
};

TEST_F(PictureTreeFixture, AChosenFolderListsTheFoldersBelowByTheirPathsWhenTheSettingsSaySo) {
  struct Case {
    int16_t subfolders;
    std::vector<ListLine> lines;
  } const cases[] = {
      {0, {{"top.jpg", "top.jpg"}}},
      {2, {{"top.jpg", "top.jpg"}}},  // only 1 is on
      {1,
       {{"top.jpg", "top.jpg"},
        {"2023/12/IMG_0001.jpg", "2023/12/IMG_0001.jpg"},
        {"2024/06/b.png", "2024/06/b.png"},
        {"2024/06/a.gif", "2024/06/a.gif"},  // the read-only scan after the archive one
        {"2024/写真/x.bmp", "2024/\x8E\xCA\x90\x5E/x.bmp"}}},
  };
  for (const Case& c : cases) {
    settings.Subfolders = c.subfolders;
    controls.messages.clear();
    page.ShowChosenFolder("/lib");
    EXPECT_EQ(controls.lines, c.lines) << c.subfolders;
    EXPECT_EQ(controls.count, std::to_string(c.lines.size())) << c.subfolders;
    EXPECT_TRUE(controls.messages.empty());
  }
  // An unreadable folder below is skipped without a message.
  files.folders.erase("/lib/2023/12/");
  page.ShowChosenFolder("/lib");
  EXPECT_EQ(controls.lines.size(), 4u);
  EXPECT_TRUE(controls.messages.empty());
}

TEST_F(PictureTreeFixture, TheSubfoldersMarkRebuildsTheShowsListAndTheLoadedListIsNamedByPath) {
  controls.folder = "/lib";
  page.ToggleSubfolders();
  EXPECT_EQ(settings.Subfolders, 1);
  EXPECT_EQ(controls.Mark(MarkGroup::kSubfolders, 0), 1);
  EXPECT_EQ(settings.PictureFolder, "/lib");
  // The show's list in path order: the folder's own, then each folder below.
  ASSERT_EQ(pictures.PictureCount, 5);
  EXPECT_EQ(pictures.PictureFiles[2], "/lib/2023/12/IMG_0001.jpg");
  EXPECT_EQ(pictures.PictureFiles[3], "/lib/2024/06/a.gif");
  EXPECT_EQ(controls.count, "5");
  EXPECT_EQ(controls.lines[1], (ListLine{"2023/12/IMG_0001.jpg", "2023/12/IMG_0001.jpg"}));

  // The dialog opened again on that list names its pictures the same way,
  // without reading the tree again.
  FakeControls reopened;
  CountingFiles counting(files);
  PicturePage(settings, pictures, counting, reopened).InitialState();
  EXPECT_EQ(reopened.lines, controls.lines);
  EXPECT_EQ(reopened.Mark(MarkGroup::kSubfolders, 0), 1);
  EXPECT_EQ(counting.lists, 0);

  page.ToggleSubfolders();
  EXPECT_EQ(settings.Subfolders, 0);
  EXPECT_EQ(controls.Mark(MarkGroup::kSubfolders, 0), 0);
  EXPECT_EQ(controls.list, (std::vector<std::string>{"top.jpg"}));
  // Any number but 1 was off: a click turns it on.
  settings.Subfolders = 7;
  page.ToggleSubfolders();
  EXPECT_EQ(settings.Subfolders, 1);
}

TEST(ListedNames, NamesThatAreNotUtf8AreShownReadableAndKeptAsBytes) {
  ScriptedFileSystem files;
  pictures::PictureList pictures;
  // ソ, 表, 能, 十, 予 in Shift_JIS (every trail byte a backslash), a Latin-1
  // name, and one in UTF-8.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"\x83\x5C.jpg", "ソ.jpg"},   {"\x95\x5C.jpg", "表.jpg"},       {"\x94\x5C.jpg", "能.jpg"},
      {"\x8F\x5C.jpg", "十.jpg"},   {"\x97\x5C\x97\x5C.jpg", "予予.jpg"}, {"caf\xE9.jpg", "caf\uFFFD.jpg"},
      {"写真.jpg", "写真.jpg"},
  };
  for (const auto& [bytes, shown] : names) {
    files.folders["/sjis/"].push_back({bytes, kArchive});
    pictures.PictureFiles.push_back("/sjis/" + bytes);
  }
  pictures.PictureCount = static_cast<int32_t>(names.size());
  settings::Settings settings;
  settings.PictureFolder = "/sjis";
  FakeControls controls;
  PicturePage(settings, pictures, files, controls).InitialState();
  ASSERT_EQ(controls.lines.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(controls.lines[i], (ListLine{names[i].second, names[i].first})) << names[i].second;
  }
}

TEST(PicturePageInitialState, AFolderThatCannotBeReachedIsShownAndSavedBackUnchanged) {
  const toolkit::testing::TempFolder temp;
  // An unplugged drive, an offline share, a folder removed since.
  for (const std::string& folder : {temp / "unplugged", std::string("//server/share/pics"), temp / "removed"}) {
    // The settings as read may hold such a folder or, dropped as unreachable,
    // none: the dialog shows the one the file names either way.
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(folder + (kept ? " kept" : " dropped"));
      const std::string file =
          temp.Write("Pelmora.ini", toolkit::Utf8ToCp932("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + folder + "\r\n").value());
      settings::Settings settings;
      settings.KindOn = {1, 1, 1, 1};
      settings.PictureFolder = kept ? folder : "";
      pictures::PictureList pictures;  // the show has nothing to show
      FakeControls controls;
      PicturePage page(settings, pictures, toolkit::RealFileSystem(), controls, file);
      page.InitialState();
      EXPECT_EQ(controls.folder, folder);
      EXPECT_TRUE(controls.list.empty());
      // A kind toggled meanwhile lists nothing and keeps the folder.
      page.ToggleKind(0);
      EXPECT_EQ(controls.folder, folder);
      EXPECT_TRUE(controls.list.empty());
      settings.PictureFolder = controls.folder;  // as a save copies the folder label
      ASSERT_TRUE(settings::SaveSettings(settings, file));
      EXPECT_EQ(settings::ReadIniValue(settings::kSection, settings::kPictureFolderKey, file), folder);
    }
  }
}

// At load an empty picture list writes no count, unlike a chosen folder without matches, which
// shows "0".
TEST(PicturePageInitialState, AnEmptyPictureListLeavesTheCountAlone) {
  ScriptedFileSystem files;
  settings::Settings settings;
  pictures::PictureList pictures;
  FakeControls controls;
  PicturePage(settings, pictures, files, controls).InitialState();
  EXPECT_TRUE(controls.list.empty());
  EXPECT_EQ(controls.count, "(never set)");
}

TEST(Preview, LongerSideBecomes100AndTheLabelNamesTheSize) {
  struct Case {
    int w, h;
    double boxW, boxH;
    const char* text;
  };
  // Covers a wide, a tall and a square picture, the last of which goes through the same branch as
  // the tall one, and two whose sides do not divide as evenly.
  const Case cases[] = {{200, 100, 100, 50, "200 * 100"},
                        {100, 200, 50, 100, "100 * 200"},
                        {64, 64, 100, 100, "64 * 64"},
                        {640, 480, 100, 75, "640 * 480"},
                        {45, 41, 100, 41 * 100.0 / 45, "45 * 41"}};  // the empty loading surface
  // The aspect is checked on the unrounded values, as rounding is left to the caller.
  for (const Case& c : cases) {
    const BoxSize box = PreviewBoxSize(c.w, c.h);
    EXPECT_DOUBLE_EQ(box.width, c.boxW) << c.text;
    EXPECT_DOUBLE_EQ(box.height, c.boxH) << c.text;
    EXPECT_EQ(PreviewSizeText(c.w, c.h), c.text);
  }
}

TEST(MotionPage, LoadSetsBarsInRangeAndLabelsFromTheStoredValues) {
  settings::Settings settings;
  settings.ChangeMode = 1;
  settings.SlideSpeed = 5;
  settings.WaveSize = 99;  // outside 1..50: the bar keeps its initial value
  // Zero lies inside the wave speed range, so it must reach the bar as a value and not be taken
  // for a missing one.
  settings.WaveSpeed = 0;
  FakeControls controls;
  MotionPage(settings, controls).Load();
  EXPECT_EQ(controls.Mark(MarkGroup::kOrder, 1), 1);
  EXPECT_EQ(controls.Mark(MarkGroup::kOrder, 0), 0);
  EXPECT_EQ(controls.bars[Bar::kSlideSpeed], 5);
  // Asked with count because bars[...] would insert the missing entry and hide that the bar was
  // never set.
  EXPECT_EQ(controls.bars.count(Bar::kWaveSize), 0u);
  EXPECT_EQ(controls.bars[Bar::kWaveSpeed], 0);
  EXPECT_EQ(controls.barCaptions[Bar::kWaveSize], "99");
  EXPECT_EQ(controls.barCaptions[Bar::kWaveSpeed], "0");
}

TEST(MotionPage, SelectingAnOrderDotsItsMarkAndClearsTheOther) {
  settings::Settings settings;
  // Starting from a mode that is neither 0 nor 1 shows that a click sets both marks itself and
  // does not rely on the state at load.
  settings.ChangeMode = 7;  // matches no mark at load
  FakeControls controls;
  MotionPage page(settings, controls);
  page.SelectChangeMode(1);
  EXPECT_EQ(settings.ChangeMode, 1);
  EXPECT_EQ(controls.Mark(MarkGroup::kOrder, 1), 1);
  EXPECT_EQ(controls.Mark(MarkGroup::kOrder, 0), 0);
  // Going back the other way proves that the first mark is cleared and not only the new one set.
  page.SelectChangeMode(0);
  EXPECT_EQ(settings.ChangeMode, 0);
  EXPECT_EQ(controls.Mark(MarkGroup::kOrder, 1), 0);
  EXPECT_EQ(controls.Mark(MarkGroup::kOrder, 0), 1);
}

TEST(MusicPage, EachSourceEnablesOnlyItsOwnControl) {
  struct Case {
    int kind;
    bool repeatBox, fileButton;
  };
  // Kind 0 needs neither control, 1 the repeat box and 2 the file button. The fake starts with
  // both enabled, so each false here is the page's doing.
  const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
  for (const Case& c : cases) {
    settings::Settings settings;
    settings.BgmFile = "/music/song.mp3";
    FakeControls controls;
    MusicPage page(settings, controls);
    page.SelectBgmKind(c.kind);
    EXPECT_EQ(settings.BgmKind, c.kind);
    EXPECT_EQ(controls.repeatBox, c.repeatBox) << c.kind;
    EXPECT_EQ(controls.fileButton, c.fileButton) << c.kind;
    // All three marks are checked, since a stale second mark is what the clearing loop prevents.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(controls.Mark(MarkGroup::kBgm, i), i == c.kind ? 1 : 0);
    EXPECT_EQ(settings.BgmFile, "/music/song.mp3");  // a chosen file stays whatever the source
  }
}

TEST(MusicPage, LoadOffersTheTracksOnceAndShowsNoRepeatAsEmpty) {
  settings::Settings settings;
  settings.BgmKind = 5;  // no mark, both controls off
  settings.BgmFile = "/music/a.wav";
  FakeControls controls;
  MusicPage(settings, controls).Load();
  EXPECT_EQ(controls.repeatText, "");
  // The empty text plus 1 to 30; entry i holds the number i, which the next three checks sample at
  // the front, at 1 and at the back.
  ASSERT_EQ(controls.repeatEntries.size(), 31u);
  EXPECT_EQ(controls.repeatEntries.front(), "");
  EXPECT_EQ(controls.repeatEntries[1], "1");
  EXPECT_EQ(controls.repeatEntries.back(), "30");
  EXPECT_FALSE(controls.repeatBox);
  EXPECT_FALSE(controls.fileButton);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(controls.Mark(MarkGroup::kBgm, i), 0);
  EXPECT_EQ(controls.fileCaption, "/music/a.wav");

  settings.BgmKind = 1;
  settings.BgmRepeat = 12;
  // A new fake, because entries are appended and the earlier one already holds 31.
  FakeControls cd;
  MusicPage(settings, cd).Load();
  EXPECT_EQ(cd.repeatText, "12");
  EXPECT_TRUE(cd.repeatBox);
  EXPECT_FALSE(cd.fileButton);
}

// A cancel returns before settings and caption are touched; a confirmed path is written to both,
// and the source chosen before stays.
TEST(MusicPage, AChosenFileIsShownAndKeptAndACancelChangesNothing) {
  settings::Settings settings;
  settings.BgmKind = 2;
  FakeControls controls;
  MusicPage page(settings, controls);
  page.FileChosen(std::nullopt);
  EXPECT_EQ(settings.BgmFile, "");
  page.FileChosen("/music/no such file.MP3");  // taken unchecked
  EXPECT_EQ(settings.BgmFile, "/music/no such file.MP3");
  EXPECT_EQ(controls.fileCaption, "/music/no such file.MP3");
  EXPECT_EQ(settings.BgmKind, 2);
}

// Runs the pattern through FLTK's own matcher, so the test fails if the syntax of braces and
// brackets is not what FLTK understands.
TEST(MusicPage, TheFilterMatchesMp3AndWavInAnyCase) {
  const std::string filter = kBgmFilter;
  EXPECT_EQ(filter.substr(0, filter.find('\t')), "BGMﾌｧｲﾙ (MP3 WAV)");
  // The desktop's chooser shows the name alone, with the pattern apart.
  EXPECT_EQ(std::string(kBgmFilterName), "BGMﾌｧｲﾙ (MP3 WAV)");
  // The combined filter is spelled out separately in the header, so this holds the three constants
  // together when one of them is edited.
  EXPECT_EQ(std::string(kBgmFilterName) + "\t" + kBgmFilterPattern, filter);
  const std::string pattern = filter.substr(filter.find('\t') + 1);
  for (const char* name : {"a.mp3", "B.MP3", "c.Mp3", "d.wav", "E.WAV", "f.wAv"}) {
    EXPECT_TRUE(fl_filename_match(name, pattern.c_str())) << name;
  }
  // Names near a match: "mp3" lacks the dot, and "i.wave" goes on after the extension, which shows
  // that the pattern must cover the whole name.
  for (const char* name : {"g.ogg", "h.mp4", "mp3", "i.wave"}) {
    EXPECT_FALSE(fl_filename_match(name, pattern.c_str())) << name;
  }
}

// Runs long enough for many rises and falls, which take 25 ticks each, with whatever modes the
// generator draws.
TEST(CreditFade, LevelsStayMultiplesOfTenBetweenTheEnds) {
  toolkit::StandardRandom random;
  CreditFade fade;
  bool moved = false;
  for (int tick = 0; tick < 2000; ++tick) {
    const uint32_t colour = fade.Tick(random);
    // Unpacks the colour again. A level that slipped to -10 would show up as well: its low byte is
    // 246, which is no multiple of ten.
    for (const int channel : {int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF)}) {
      ASSERT_EQ(channel % 10, 0);
      ASSERT_LE(channel, 250);
    }
    // Guards against an empty success, since a fade that stayed black would meet the two limits
    // above.
    moved = moved || colour != 0;
  }
  EXPECT_TRUE(moved);
}

TEST(CreditFade, ModesAreDrawnOnlyWhenEveryChannelStandsAtAnEnd) {
  toolkit::testing::ScriptedRandom random;
  // First draw: red holds, green rises, blue falls (at 0, so it stays).
  random.draws = {0.1, 0.9, 0.5};
  CreditFade fade;
  // The drawn modes act in the same tick, so green already stands at 10, which is 0x0A in the
  // middle byte.
  EXPECT_EQ(fade.Tick(random), 0x000A00u);
  // next counts the draws taken: one for each of the three channels.
  EXPECT_EQ(random.next, 3u);
  // Ticks 2 to 24 bring green to 240. Red and blue stand at 0 throughout, yet one channel between
  // the ends is enough to hold back a draw.
  for (int tick = 2; tick <= 24; ++tick) fade.Tick(random);
  EXPECT_EQ(random.next, 3u);  // green was between the ends all along
  // The 25th tick reaches 250, or 0xFA, without a draw, because the ends are tested before the
  // channels move.
  EXPECT_EQ(fade.Tick(random), 0x00FA00u);
  EXPECT_EQ(random.next, 3u);
  fade.Tick(random);  // all at ends again: a new draw
  EXPECT_EQ(random.next, 6u);

  // A draw in which nothing can move is followed by another at the next tick.
  toolkit::testing::ScriptedRandom still;
  // Every draw of 0.0 selects hold, so all the levels stay at 0 and count as ends again at once:
  // two ticks take three draws each.
  still.draws = {0.0};
  CreditFade idle;
  idle.Tick(still);
  idle.Tick(still);
  EXPECT_EQ(still.next, 6u);
}

TEST(CreditFade, AnUnseededGeneratorGivesTheSameColoursEveryTime) {
  // Builds a fresh generator and a fresh fade in each call, so nothing carries over from the first
  // run to the second.
  auto colours = [] {
    toolkit::StandardRandom random;
    CreditFade fade;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 300; ++i) seen.push_back(fade.Tick(random));
    return seen;
  };
  EXPECT_EQ(colours(), colours());
}

TEST(Frame, WindowIsCentredWithItsFrameAndTheListScrollsTo311) {
  EXPECT_EQ(OuterFrame(1024, 768), (Rect{231, 126, 561, 516}));
  // Fed with the frame of the same screen, so this also checks that the two functions agree on the
  // border: 553 by 489 is the client size again.
  EXPECT_EQ(ClientArea(OuterFrame(1024, 768)), (Rect{235, 149, 553, 489}));
  EXPECT_EQ(ListScrollExtent(169, 15), 311);
}

TEST(Frame, ZoomGrowsFromThePointToTheWindowAndBack) {
  const Rect point{0, 0, 0, 0}, window{231, 126, 561, 516};
  // The start is a point of no size, so the first of the ten steps is already a tenth of the
  // window, 56 wide.
  const auto open = ZoomSteps(point, window, 10);
  ASSERT_EQ(open.size(), 10u);
  EXPECT_EQ(open.back(), window);
  // Strictly greater: no two frames may share a width, or the zoom would seem to halt.
  for (size_t i = 1; i < open.size(); ++i) EXPECT_GT(open[i].width, open[i - 1].width);
  // Closing is the same function with the ends swapped. Its first step is 505 wide, already less
  // than the window, as the starting rectangle is not included.
  const auto close = ZoomSteps(window, point, 10);
  EXPECT_EQ(close.back(), point);
  EXPECT_LT(close.front().width, window.width);
}

TEST(SortedList, IgnoresLetterCaseFirst) {
  std::vector<std::string> names = {"b.jpg", "A.jpg", "a.jpg", "C.bmp", "_x.gif", "10.bmp", "9.bmp"};
  std::sort(names.begin(), names.end(), ListOrderLess);
  // "10.bmp" precedes "9.bmp" because digits compare as characters. A.jpg and a.jpg are equal when
  // folded, and as std::sort does not keep the input order of equal elements, the final raw byte
  // comparison is what settles their places.
  EXPECT_EQ(names, (std::vector<std::string>{"10.bmp", "9.bmp", "_x.gif", "A.jpg", "a.jpg", "b.jpg", "C.bmp"}));
}

// Each refusal of a save says what is wrong with the file, named whole.
TEST(SaveFailureMessage, NamesTheFileAndWhyItWasNotWritten) {
  const std::string file = "/home/me/Pelmora.ini";
  struct Case {
    settings::WriteProblem problem;
    const char* why;
  } const cases[] = {
      {settings::WriteProblem::kCannotWrite, "書き込めません"},
      {settings::WriteProblem::kReadOnly, "読み取り専用"},
      {settings::WriteProblem::kNotAFile, "通常のファイルではありません"},
      {settings::WriteProblem::kTooLarge, "大きすぎて"},
      {settings::WriteProblem::kUnreadable, "読めなかった"},
      {settings::WriteProblem::kUntrustedLink, "ほかのユーザー"},
  };
  for (const auto& c : cases) {
    const std::string message = SaveFailureMessage({c.problem, nullptr}, file);
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
    EXPECT_NE(message.find(file), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace dialog
