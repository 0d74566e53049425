#include "pictures/picture_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include "toolkit/testing/bounded.h"
#endif
#ifdef _WIN32
#include <windows.h>
#endif
#include "toolkit/testing/fakes.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/utf8.h"

namespace pictures {
namespace {

using toolkit::testing::ScriptedFileSystem;
using toolkit::testing::TempFolder;

constexpr pictures::KindSwitches kAllKinds = {1, 1, 1, 1, 1};

std::vector<std::string> Entries(const PictureList& list) {
  return {list.PictureFiles.begin() + 1, list.PictureFiles.begin() + 1 + list.PictureCount};
}

// A read-only file is listed only when read-only is its one attribute. Linux
// and Windows give a file made read-only no other; Wine reports archive on
// every file, so there no read-only file is listed.
bool ReadOnlyAlone(const std::string& path) { return toolkit::RealFileSystem().AttributesOf(path) == toolkit::kReadOnly; }

TEST(BuildPictureList, ListsEnabledKindsOfOrdinaryAndReadOnlyFilesInOrdinalOrder) {
  TempFolder folder;
  folder.Write("Photo.JPG");
  folder.Write("beach.bmp");
  folder.Write("notes.txt");
  folder.Write("locked.gif");
  folder.MakeReadOnly("locked.gif");
  folder.Write(".beach.bmp");          // hidden: never
  folder.MakeFolder("album.jpg");      // a folder named like a picture: never
  folder.Write("album.jpg/inner.jpg");  // nor what lies below

  PictureList list;
  BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
  std::vector<std::string> expected{folder / "Photo.JPG", folder / "beach.bmp"};
  if (ReadOnlyAlone(folder / "locked.gif")) expected.push_back(folder / "locked.gif");
  EXPECT_EQ(Entries(list), expected);
}

TEST(BuildPictureList, KindsSwitchedOffOrSetToOtherValuesAreLeftOut) {
  TempFolder folder;
  folder.Write("a.jpg");
  folder.Write("b.wmf");
  folder.Write("c.webp");
  struct Case {
    KindSwitches kinds;
    int16_t count;
  } const cases[] = {{{0, 0, 0, 0, 0}, 0}, {{1, 1, 0, 1, 0}, 1}, {{1, 1, 2, 1, 0}, 1},
                     {{0, 0, 1, 1, 0}, 2}, {{0, 0, 0, 0, 1}, 1}, {{0, 0, 1, 1, 1}, 3}};
  for (const auto& c : cases) {
    PictureList list;
    BuildPictureList(list, folder.Path(), c.kinds, toolkit::RealFileSystem());
    EXPECT_EQ(list.PictureCount, c.count);
  }
}

// A kind lists every extension its files are named with, in any letter case,
// and nothing that merely resembles one.
TEST(BuildPictureList, EachKindListsAllItsExtensionsInAnyCase) {
  TempFolder folder;
  const char* const listed[] = {"a.jpg",  "b.JPEG", "c.jpe",  "d.Jfif", "e.png",  "f.webp", "g.HEIC",
                                "h.heif", "i.hif",  "j.avif", "k.tif",  "l.TIFF", "m.bmp",  "n.gif", "o.wmf"};
  const char* const unlisted[] = {"p.jpgx", "q.pngg", "jpeg", "r.svg", "s.jp", "t.tif.txt", "u.xcf"};
  std::vector<std::string> expected;
  for (const char* name : listed) {
    folder.Write(name);
    expected.push_back(folder / name);
  }
  for (const char* name : unlisted) folder.Write(name);
  PictureList list;
  BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
  auto entries = Entries(list);
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
}

TEST(NameIsOfKind, MatchesTheKindsExtensionsOnly) {
  struct Case {
    const char* name;
    size_t kind;
    bool expected;
  } const cases[] = {{"x.jpg", 2, true},   {"x.JPEG", 2, true},  {"x.jpeg", 0, false}, {".jpg", 2, false},
                     {"x.avif", 4, true},  {"x.tiff", 4, true},  {"x.tif", 2, false},  {"x.jfif.bak", 2, false},
                     {"写真.Heic", 4, true}, {"x.wmf", 3, true}};
  for (const auto& c : cases) EXPECT_EQ(NameIsOfKind(c.name, kKinds[c.kind]), c.expected) << c.name;
}

TEST(BuildPictureList, AnEmptyFolderTextEmptiesTheListButLeavesOldEntriesBeyondTheCount) {
  TempFolder folder;
  folder.Write("a.jpg");
  PictureList list;
  BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
  ASSERT_EQ(list.PictureCount, 1);
  BuildPictureList(list, "", kAllKinds, toolkit::RealFileSystem());
  EXPECT_EQ(list.PictureCount, 0);
  EXPECT_EQ(list.PictureFiles[1], folder / "a.jpg");
}

TEST(BuildPictureList, ARootLikeFolderWithItsSeparatorGivesDoubledSeparatorsThatStillWork) {
  TempFolder folder;
  folder.Write("a.jpg");
  PictureList list;
  BuildPictureList(list, folder.Path() + "/", kAllKinds, toolkit::RealFileSystem());
  ASSERT_EQ(list.PictureCount, 1);
  EXPECT_EQ(list.PictureFiles[1], folder.Path() + "//a.jpg");
  EXPECT_TRUE(FileReadable(std::string(list.PictureFiles[1]), toolkit::RealFileSystem()));
}

TEST(AddMatchingFiles, TakesOnlyExactAttributeMatchesAndStopsAtTheFirstFailure) {
  ScriptedFileSystem files;
  files.folders["/p/"] = {{"a.jpg", toolkit::kArchive},
                          {"b.jpg", toolkit::kArchive | toolkit::kReadOnly},
                          {"c.jpg", toolkit::kReadOnly},
                          {"d.jpg", toolkit::kArchive}};
  PictureList list;
  AddMatchingFiles(list, "/p/*.jpg", toolkit::kArchive, files);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"}));
  AddMatchingFiles(list, "/p/*.jpg", toolkit::kReadOnly, files);
  EXPECT_EQ(list.PictureCount, 3);

  // The folder vanishes while it is listed: what was added stays.
  files.failAfter = 1;
  PictureList vanishing;
  AddMatchingFiles(vanishing, "/p/*.jpg", toolkit::kArchive, files);
  EXPECT_EQ(Entries(vanishing), (std::vector<std::string>{"/p/a.jpg"}));

  // A file gone before its attribute is read ends that pattern's scan.
  files.failAfter.reset();
  files.unreadable = {"a.jpg"};
  PictureList gone;
  AddMatchingFiles(gone, "/p/*.jpg", toolkit::kArchive, files);
  EXPECT_EQ(gone.PictureCount, 0);
}

TEST(BuildPictureList, AFolderThatVanishesWhileItIsReadKeepsWhatWasFound) {
  ScriptedFileSystem files;
  files.folders["/p/"] = {{"a.jpg"}, {"b.bmp"}, {"c.jpg"}, {"d.gif"}};
  files.failAfter = 2;
  PictureList list;
  BuildPictureList(list, "/p", kAllKinds, files);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/p/a.jpg", "/p/b.bmp"}));
}

TEST(BuildPictureList, ALargeFolderIsListedWhole) {
  // Large enough that the attributes are asked by several threads.
  TempFolder folder;
  std::vector<std::string> expected;
  for (int i = 0; i < 6000; ++i) {
    const std::string name = toolkit::testing::NumberedName("p", i, i % 3 == 0 ? ".JPG" : i % 3 == 1 ? ".gif" : ".txt");
    folder.Write(name);
    if (i % 500 == 0) folder.MakeReadOnly(name);
    if (i % 3 != 2 && (i % 500 != 0 || ReadOnlyAlone(folder / name))) expected.push_back(folder / name);
  }
  std::sort(expected.begin(), expected.end());
  PictureList list;
  BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
  EXPECT_EQ(Entries(list), expected);
}

#ifndef _WIN32
// Under a process limit that leaves no room for another thread, the listing
// asks every attribute itself instead of ending the program.
TEST(BuildPictureList, ALargeFolderIsListedWholeWhenNoThreadCanStart) {
  TempFolder folder;
  ::chmod(folder.Path().c_str(), 0755);
  std::vector<std::string> expected;
  for (int i = 0; i < 6000; ++i) expected.push_back(folder.Write(toolkit::testing::NumberedName("p", i, ".jpg")));
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(toolkit::testing::FinishesWithin(std::chrono::seconds(30), [&] {
    // The limit binds everyone but the superuser, who is made nobody first.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
    const rlimit one{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0) return false;
    PictureList list;
    BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
    return Entries(list) == expected;
  }));
}
#endif

TEST(AddMatchingFiles, StopsAtTheLargestCount) {
  ScriptedFileSystem files;
  auto& entries = files.folders["/many/"];
  for (int i = 0; i < kMaxPictures + 5; ++i) entries.push_back({std::to_string(i) + ".jpg", toolkit::kArchive});
  PictureList list;
  BuildPictureList(list, "/many", kAllKinds, files);
  EXPECT_EQ(list.PictureCount, kMaxPictures);
  EXPECT_TRUE(std::is_sorted(list.PictureFiles.begin() + 1, list.PictureFiles.end(), Utf16Less));
}

TEST(SortPictureList, OrdersByUtf16CodeUnits) {
  PictureList list;
  list.PictureFiles = {"slot0", "/p/c", "/p/A", "/p/b", "/p/9", "/p/10", "/p/ｱ", "/p/カ", "/p/か", "/p/漢",
                       "/p/\U0001F600", "/p/\uFF21"};
  list.PictureCount = static_cast<int32_t>(list.PictureFiles.size() - 1);
  SortPictureList(list);
  // Digits before capitals before small letters; hiragana, katakana, kanji;
  // a supplementary character (a surrogate pair) before U+FF21 and the
  // half-width katakana, unlike code point order.
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/p/10", "/p/9", "/p/A", "/p/b", "/p/c", "/p/か", "/p/カ",
                                                     "/p/漢", "/p/\U0001F600", "/p/\uFF21", "/p/ｱ"}));
  EXPECT_EQ(list.PictureFiles[0], "slot0");
}

// Names as an archive made on the other platform leaves them: Shift_JIS
// bytes, which are not UTF-8. Decoding them must not depend on which text a
// comparison starts with, or the sort runs off the end of the list.
std::vector<std::string> ShiftJisNames() {
  const std::string kana[] = {"\x83\x65", "\x83\x58", "\x83\x67", "\x8E\xCA", "\x90\x5E", "\x97\xB7",
                              "\x8D\x73", "\x89\xC4", "\xE3\x81", "\x81\x60"};
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back(kana[i % 10] + kana[(i * 7 + 3) % 10] + (i % 4 == 0 ? "" : kana[(i * 3) % 10]) +
                    std::to_string(i % 6) + ".jpg");
  }
  return names;
}

TEST(SortPictureList, AnyBytesSortInTheOrderOfTheirCodeUnits) {
  std::vector<std::string> paths;
  for (const auto& name : ShiftJisNames()) paths.push_back("/p/\x8E\xCA\x90\x5E/" + name);
  for (const char* extra : {"/p/\x8E\xCA\x90\x5E/caf\xE9.jpg", "/p/\x8E\xCA\x90\x5E/\xE6\x97\xA5.jpg",
                            "/p/\x8E\xCA\x90\x5E/\xE6\x97.jpg", "/p/\x8E\xCA\x90\x5E/A.jpg"}) {
    paths.push_back(extra);
  }
  for (const auto& a : paths) {
    for (const auto& b : paths) {
      ASSERT_FALSE(Utf16Less(a, b) && Utf16Less(b, a)) << a << " | " << b;
    }
  }
  PictureList list;
  list.PictureFiles = {"slot0"};
  for (const auto& path : paths) list.PictureFiles.push_back(path);
  list.PictureCount = static_cast<int32_t>(paths.size());
  SortPictureList(list);
  std::sort(paths.begin(), paths.end(),
            [](const std::string& a, const std::string& b) { return toolkit::Utf8ToUtf16(a) < toolkit::Utf8ToUtf16(b); });
  EXPECT_EQ(Entries(list), paths);
}

#ifndef _WIN32
// Linux names are bytes; a Windows name is UTF-16 text and cannot be
// Shift_JIS bytes.
TEST(BuildPictureList, AFolderOfShiftJisNamesIsListedWhole) {
  TempFolder folder;
  const std::string pictures = folder.MakeFolder("\x8E\xCA\x90\x5E");
  std::vector<std::string> expected;
  for (const auto& name : ShiftJisNames()) {
    if (std::find(expected.begin(), expected.end(), pictures + "/" + name) != expected.end()) continue;
    expected.push_back(folder.Write("\x8E\xCA\x90\x5E/" + name));
  }
  PictureList list;
  BuildPictureList(list, pictures, kAllKinds, toolkit::RealFileSystem());
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return toolkit::Utf8ToUtf16(a) < toolkit::Utf8ToUtf16(b); });
  EXPECT_EQ(Entries(list), expected);
}
#endif

// A library as people keep one: pictures in the folder itself and in year and
// month folders below it, beside what a walk must not enter or list twice.
class PictureTree {
 public:
  PictureTree() {
    top_ = root_.MakeFolder("pics");
    for (const char* name : {"z.jpg", "b.PNG", "notes.txt", ".hidden.jpg", "2023/12/a.jpg", "2024/01/IMG_0001.jpg",
                             "2024/01/IMG_0002.JPG", "2024/06/写真.jpg", "album.jpg/in.jpg",
                             ".thumbnails/t.jpg", ".git/x.png"}) {
      root_.Write(std::string("pics/") + name);
    }
    root_.Write("elsewhere/o.jpg");
#ifdef _WIN32
    // A hidden folder and a system folder, as Windows marks them.
    root_.Write("pics/Hidden/h.jpg");
    root_.Write("pics/System/s.jpg");
    ::SetFileAttributesW(toolkit::testing::NativePath(root_ / "pics/Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesW(toolkit::testing::NativePath(root_ / "pics/System").c_str(), FILE_ATTRIBUTE_SYSTEM);
#else
    // Names in Shift_JIS (写真 and テ), as an archive from Windows leaves them.
    root_.Write("pics/2024/\x8E\xCA\x90\x5E/x.gif");
    root_.Write("pics/2024/\x8E\xCA\x90\x5E/\x83\x65.jpg");
    // A link to the folder itself and one to a parent (loops), one to a
    // folder outside, one to a folder walked before it, a dangling one.
    std::filesystem::create_directory_symlink(".", top_ + "/loop");
    std::filesystem::create_directory_symlink("../..", top_ + "/2024/01/up");
    std::filesystem::create_directory_symlink(root_ / "elsewhere", top_ + "/outside");
    std::filesystem::create_directory_symlink("2023", top_ + "/twin");
    std::filesystem::create_symlink("nowhere", top_ + "/dangling.jpg");
    // A folder no one but its owner may read.
    root_.Write("pics/locked/l.jpg");
    ::chmod((top_ + "/locked").c_str(), 0);
    ::chmod(root_.Path().c_str(), 0755);
#endif
  }
  ~PictureTree() {
#ifndef _WIN32
    ::chmod((top_ + "/locked").c_str(), 0755);
#endif
  }
  const std::string& Top() const { return top_; }

 private:
  TempFolder root_;
  std::string top_;
};

// The paths below the picture folder that a build lists, in order.
std::vector<std::string> Below(const PictureList& list, const std::string& top) {
  std::vector<std::string> below;
  for (const auto& path : Entries(list)) below.push_back(path.substr(top.size() + 1));
  return below;
}

TEST(BuildPictureList, ATreeIsListedFolderByFolderInPathOrderEachFolderOnce) {
  PictureTree tree;
  std::vector<std::string> everything = {"b.PNG", "z.jpg", "2023/12/a.jpg", "2024/01/IMG_0001.jpg",
                                         "2024/01/IMG_0002.JPG", "2024/06/写真.jpg"};
#ifndef _WIN32
  everything.insert(everything.end(), {"2024/\x8E\xCA\x90\x5E/x.gif", "2024/\x8E\xCA\x90\x5E/\x83\x65.jpg"});
#endif
  everything.push_back("album.jpg/in.jpg");
#ifndef _WIN32
  everything.push_back("outside/o.jpg");
#endif
  struct Case {
    const char* what;
    KindSwitches kinds;
    int16_t subfolders;
    std::vector<std::string> expected;
  } const cases[] = {
      {"the whole tree", kAllKinds, 1, everything},
      {"the folder alone when the choice is off", kAllKinds, 0, {"b.PNG", "z.jpg"}},
      {"any number but 1 is off", kAllKinds, 2, {"b.PNG", "z.jpg"}},
      {"the kinds that are on, in every folder",
       {0, 0, 1, 0, 0},
       1,
       [&] {
         std::vector<std::string> jpegs;
         for (const auto& path : everything) {
           if (NameIsOfKind(path, kKinds[2])) jpegs.push_back(path);
         }
         return jpegs;
       }()},
  };
  for (const Case& c : cases) {
    const auto listed = [&] {
      PictureList list;
      BuildListOfFolder(list, tree.Top(), c.kinds, toolkit::RealFileSystem(), c.subfolders == 1);
      return Below(list, tree.Top());
    };
#ifdef _WIN32
    EXPECT_EQ(listed(), c.expected) << c.what;
#else
    // The unreadable folder is unreadable only to others than root: the
    // walk runs as nobody then, in a child that a loop could not hold.
    EXPECT_TRUE(toolkit::testing::FinishesWithin(std::chrono::seconds(30), [&] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
      const auto got = listed();
      if (got == c.expected) return true;
      for (const auto& path : got) std::fprintf(stderr, "  listed %s\n", path.c_str());
      return false;
    })) << c.what;
#endif
  }
}

TEST(BuildFirstPictures, TakesTheFirstFolderWithPicturesAndSaysWhenTheTreeHoldsMore) {
  ScriptedFileSystem files;
  files.folders["/t/"] = {{"2024", toolkit::kFolder}, {"2023", toolkit::kFolder}, {"notes.txt"}};
  files.folders["/t/2023/"] = {{"empty", toolkit::kFolder}, {"12", toolkit::kFolder}};
  files.folders["/t/2023/empty/"] = {};
  files.folders["/t/2023/12/"] = {{"b.jpg"}, {"a.jpg"}};
  files.folders["/t/2024/"] = {{"c.jpg"}};
  files.folders["/one/"] = {{"x.jpg"}, {"y.jpg"}};
  struct Case {
    const char* folder;
    std::vector<std::string> expected;
    bool partial;
  } const cases[] = {
      {"/t", {"/t/2023/12/a.jpg", "/t/2023/12/b.jpg"}, true},
      {"/t/2024", {"/t/2024/c.jpg"}, false},  // the last folder: nothing more to walk
      {"/one", {"/one/x.jpg", "/one/y.jpg"}, false},
      {"/t/2023/empty", {}, false},
      {"/gone", {}, false},
  };
  for (const Case& c : cases) {
    PictureList list;
    BuildFirstPictures(list, c.folder, kAllKinds, files);
    EXPECT_EQ(Entries(list), c.expected) << c.folder;
    EXPECT_EQ(list.Partial, c.partial) << c.folder;
    // The whole list begins with them.
    PictureList whole;
    BuildListOfFolder(whole, c.folder, kAllKinds, files, true);
    EXPECT_FALSE(whole.Partial);
    const auto all = Entries(whole);
    ASSERT_GE(all.size(), c.expected.size()) << c.folder;
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), all.begin())) << c.folder;
  }
}

// A million pictures of 60-byte paths, as the list's arena holds them: every
// path reads back as it went in, the sort orders them, and the memory is
// bounded per picture.
TEST(PathArena, HoldsAMillionPathsInBoundedMemory) {
  PictureList list;
  std::string path(60, 'x');
  const std::string head = "/home/someone/Pictures/2024/06/";
  path.replace(0, head.size(), head);
  const auto pathOf = [&](int i) {
    std::string text = path;
    const std::string number = std::to_string((int64_t{i} * 7919) % kMaxPictures);
    text.replace(text.size() - 4 - number.size(), number.size(), number);
    text.replace(text.size() - 4, 4, ".jpg");
    return text;
  };
  for (int i = 0; i < kMaxPictures; ++i) list.PictureFiles.push_back(pathOf(i));
  list.PictureCount = kMaxPictures;
  ASSERT_EQ(list.PictureFiles.size(), static_cast<size_t>(kMaxPictures) + 1);
  EXPECT_EQ(list.PictureFiles[0], "");
  for (int i = 0; i < kMaxPictures; i += 9973) EXPECT_EQ(list.PictureFiles[static_cast<size_t>(i) + 1], pathOf(i));
  EXPECT_EQ(list.PictureFiles[static_cast<size_t>(kMaxPictures)].size(), 60u);
  EXPECT_LE(list.PictureFiles.BytesHeld(), static_cast<size_t>(kMaxPictures) * 120);
  SortPictureList(list);
  EXPECT_TRUE(std::is_sorted(list.PictureFiles.begin() + 1, list.PictureFiles.end(), Utf16Less));
  EXPECT_EQ(list.PictureFiles[0], "");
  // A copy holds the same paths; clearing gives the memory back.
  const PathArena copy = list.PictureFiles;
  EXPECT_EQ(copy[static_cast<size_t>(kMaxPictures)], list.PictureFiles[static_cast<size_t>(kMaxPictures)]);
  list.PictureFiles.clear();
  EXPECT_EQ(list.PictureFiles.BytesHeld(), 0u);
}

TEST(PathHelpers, BehaveAsTheListAndDialogExpect) {
  TempFolder folder;
  folder.Write("song.mp3");
  auto& files = toolkit::RealFileSystem();
  EXPECT_TRUE(FolderExists(folder.Path(), files));
  EXPECT_TRUE(FolderExists(folder.Path() + "/", files));
  EXPECT_TRUE(FolderExists(folder.MakeFolder("empty"), files));
  EXPECT_FALSE(FolderExists(folder / "missing", files));
  EXPECT_FALSE(FolderExists(folder / "song.mp3", files));
  // "empty " is the folder "empty" only where names lose their trailing blanks.
  EXPECT_EQ(FolderExists(folder / "empty ", files), toolkit::kNamesLoseTrailingBlanks);

  EXPECT_TRUE(FileReadable(folder / "song.mp3", files));
  EXPECT_FALSE(FileReadable(folder.Path(), files));
  EXPECT_FALSE(FileReadable(folder.Path() + "/", files));

  // Blanks at the end of a name are dropped only where the file system drops
  // them too; on Linux "q  " is a name of its own.
  const bool dropped = toolkit::kNamesLoseTrailingBlanks;
  struct Case {
    const char* path;
    const char* withSeparator;
    const char* folderPart;
  } const cases[] = {
      {"/p/q  ", dropped ? "/p/q/" : "/p/q  /", "/p"},
      {"/p/q/", "/p/q/", "/p/q"},
      {"/p/q/  ", dropped ? "/p/q/" : "/p/q/  /", "/p/q"},
      {"/p/*.jpg", "/p/*.jpg/", "/p"},
      {"//*.bmp", "//*.bmp/", "/"},
      {"name.jpg", "name.jpg/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddBackslash(c.path), c.withSeparator) << c.path;
    EXPECT_EQ(FolderPart(c.path), c.folderPart) << c.path;
  }
}

}  // namespace
}  // namespace pictures
