/*
 * Checks the exact sentence a user gets for each cause of an empty show. Real settings files in
 * temporary folders go through LoadSettings, LookAtShowSources and NothingToShowLine, mostly on
 * the real file system. No picture is ever loaded here: reasons for failed loads are handed in
 * ready-made. The last test needs root for its second half, because it acts for another user, and
 * skips that half otherwise.
 */
#include "startup/nothing_to_show.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "toolkit/testing/other_user.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/text_encoding.h"

namespace startup {
namespace {

using toolkit::testing::TempFolder;

// The real file system, except that one folder cannot be opened for listing
// (root may list any folder, whatever its permissions say).
class OneFolderUnlistable final : public toolkit::FileSystem {
 public:
  explicit OneFolderUnlistable(std::string folder) : folder_(std::move(folder)) {}
  std::unique_ptr<toolkit::DirectoryListing> List(const std::string& pattern, int choice) override {
    // The added slash keeps the match to what lies inside the folder: with "locked" it catches
    // "locked/..." but not "locked2/...".
    if (pattern.rfind(folder_ + "/", 0) == 0) return nullptr;
    return toolkit::RealFileSystem().List(pattern, choice);
  }
  // Passed through unchanged, so the locked folder still shows up as an existing folder. Otherwise
  // it would be reported as missing and not as unreadable.
  std::optional<int> AttributesOf(const std::string& path) override {
    return toolkit::RealFileSystem().AttributesOf(path);
  }
  bool CanOpenForReading(const std::string& path) override {
    return toolkit::RealFileSystem().CanOpenForReading(path);
  }

 private:
  std::string folder_;
};

TEST(NothingToShow, EachCauseIsNamedWithTheSettingsFileAndTheFolder) {
  TempFolder folder;
  const std::string file = folder / "Pelmora.ini";
  const std::string pictures = folder.MakeFolder("pics");
  // The content does not matter: both files are listed by their names, which gives the "2 pictures
  // (.bmp)" of the last case.
  folder.Write("pics/a.bmp", "not a picture");
  folder.Write("pics/b.bmp", "not a picture");
  OneFolderUnlistable files(folder / "locked");
  // Has to exist for real, since the attributes come from the real file system.
  folder.MakeFolder("locked");

  // A kind is on unless its key says 0. Switching off 0 and 4 therefore leaves .gif, .jpg/.jpeg
  // and .wmf, and switching off 0 to 3 leaves only the group that starts with .png.
  struct Case {
    const char* label;
    std::optional<std::string> settingsText;  // nullopt: no settings file
    std::string expected;                     // after "pelmora: nothing to show: "
  } const cases[] = {
      {"no settings file", std::nullopt,
       "no settings file " + file + ", so no picture folder; choose a picture folder with \"pelmora /c\""},
      {"no folder", "[Section]\r\n",
       "the settings file " + file + " names no picture folder; choose a picture folder with \"pelmora /c\""},
      {"folder gone", "[Section]\r\n画像のﾌｫﾙﾀﾞ=" + folder / "gone" + "\r\n",
       "the picture folder " + folder / "gone" + " (named in " + file + ") does not exist"},
      {"folder unreadable", "[Section]\r\n画像のﾌｫﾙﾀﾞ=" + folder / "locked" + "\r\n",
       "the picture folder " + folder / "locked" + " (named in " + file + ") cannot be read"},
      {"none of the kind", "[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n画像種類_0=0\r\n画像種類_4=0\r\n",
       "the picture folder " + pictures + " (named in " + file +
           ") holds no pictures of the chosen kinds (.gif, .jpg/.jpeg, .wmf)"},
      {"none of the newer kinds", "[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n画像種類_0=0\r\n画像種類_1=0\r\n画像種類_2=0\r\n画像種類_3=0\r\n",
       "the picture folder " + pictures + " (named in " + file +
           ") holds no pictures of the chosen kinds (.png/.webp/.heic/.avif/.tif)"},
      {"no kind at all",
       "[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n画像種類_0=0\r\n画像種類_1=0\r\n画像種類_2=0\r\n画像種類_3=0\r\n画像種類_4=0\r\n",
       "the settings file " + file + " chooses no kind of picture for the folder " + pictures +
           "; choose one with \"pelmora /c\""},
      {"none loads", "[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n画像種類_1=0\r\n画像種類_2=0\r\n画像種類_3=0\r\n画像種類_4=0\r\n",
       "none of the 2 pictures (.bmp) in the picture folder " + pictures + " (named in " + file +
           ") could be loaded"},
  };
  for (const Case& c : cases) {
    // Takes away the file of the case before, so that a case without settings text really has
    // none. Removing a file that is not there is no error.
    std::filesystem::remove(file);
    if (c.settingsText) folder.Write("Pelmora.ini", *toolkit::Utf8ToCp932(*c.settingsText));
    settings::Settings settings;
    pictures::PictureList list;
    // The list is built from the settings just read and through the same file system as the later
    // look, so both meet the folder that will not list.
    settings::LoadSettings(settings, file, [&](const settings::Settings& read) {
      pictures::BuildListOfFolder(list, read.PictureFolder, read.KindOn, files);
    });
    // No load failures are passed, which is why the "none loads" sentence stops without giving
    // reasons.
    EXPECT_EQ(NothingToShowLine(LookAtShowSources(file, settings, list, files)),
              "pelmora: nothing to show: " + c.expected)
        << c.label;
  }
}

// The show's loads say why each picture failed; the line passes that on
// rather than guessing, each reason once with its count.
TEST(NothingToShow, TheReasonsTheLoadsGaveAreCounted) {
  TempFolder folder;
  const std::string file = folder / "Pelmora.ini";
  const std::string pictures = folder.MakeFolder("pics");
  // Three different kinds, all on by default, so the list counts four pictures.
  for (const char* name : {"a.bmp", "b.bmp", "c.wmf", "d.jpg"}) folder.Write(std::string("pics/") + name, "x");
  folder.Write("Pelmora.ini", *toolkit::Utf8ToCp932("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n"));
  toolkit::FileSystem& files = toolkit::RealFileSystem();
  settings::Settings settings;
  pictures::PictureList list;
  settings::LoadSettings(settings, file, [&](const settings::Settings& read) {
    pictures::BuildListOfFolder(list, read.PictureFolder, read.KindOn, files);
  });
  using imaging::LoadFailure;
  // The third case hands in timed out, broken, too large and expects too large, broken, timed out:
  // the order comes from the LoadFailures container, not from the order of entry. The counts of
  // each filled case add up to the four pictures.
  struct Case {
    imaging::LoadFailures failures;
    std::string ending;
  } const cases[] = {
      {{}, "could be loaded"},
      {{{LoadFailure::kBroken, 4}}, "could be loaded: 4 broken"},
      {{{LoadFailure::kTimedOut, 1}, {LoadFailure::kBroken, 2}, {LoadFailure::kTooLarge, 1}},
       "could be loaded: 1 too large, 2 broken, 1 timed out"},
      {{{LoadFailure::kNotFound, 1}, {LoadFailure::kNotRegularFile, 1}, {LoadFailure::kUnknownKind, 2}},
       "could be loaded: 1 not found, 1 not a regular file, 2 not a picture of a known kind"},
  };
  for (const Case& c : cases) {
    const std::string line = NothingToShowLine(LookAtShowSources(file, settings, list, files, c.failures));
    EXPECT_EQ(line.find("pelmora: nothing to show: none of the 4 pictures"), 0u) << line;
    // Must stop the test if it fails: the subtraction below is unsigned and would wrap for a line
    // shorter than the ending, and substr would then throw.
    ASSERT_GE(line.size(), c.ending.size());
    // Compares the very end of the line, so the case without failures also proves that no stray
    // colon is left behind.
    EXPECT_EQ(line.substr(line.size() - c.ending.size()), c.ending) << line;
  }
}

// A settings file that is there but no file, or cannot be read, was called
// "no settings file": the user looked for one that is missing.
TEST(NothingToShow, ASettingsFileThatCannotBeReadIsNamedForWhatItIs) {
  TempFolder folder;
  const std::string choose = ", so no picture folder; choose a picture folder with \"pelmora /c\"";
  // A folder that bears the settings file's name.
  const std::string asFolder = folder.MakeFolder("folder/Pelmora.ini");
  const std::string fifo = folder.MakeFolder("fifo") + "/Pelmora.ini";
  // Nobody writes to this FIFO, so an ordinary open for reading would block and the test would
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string zero = folder.MakeFolder("zero") + "/Pelmora.ini";
  // The link belongs to the user running the test and is followed, so the line names its target, a
  // device. Reading that to its end would never finish.
  std::filesystem::create_symlink("/dev/zero", zero);
  const struct {
    std::string file;
    std::string expected;
  } cases[] = {
      {asFolder, "the settings file " + asFolder + " is a folder, not a file" + choose},
      {fifo, "the settings file " + fifo + " is a FIFO, not a file" + choose},
      {zero, "the settings file " + zero + " is a device, not a file" + choose},
      {folder / "missing/Pelmora.ini", "no settings file " + folder / "missing/Pelmora.ini" + choose},
  };
  for (const auto& c : cases) {
    settings::Settings settings;
    pictures::PictureList list;
    // No list is built, and none is needed: a problem with the settings file ends the line before
    // the pictures are looked at.
    settings::LoadSettings(settings, c.file);
    EXPECT_EQ(NothingToShowLine(LookAtShowSources(c.file, settings, list, toolkit::RealFileSystem())),
              "pelmora: nothing to show: " + c.expected);
  }

  // Unreadable for the user the show runs as (root reads any file).
  const auto other = toolkit::testing::OtherUser();
  // Leaves the test at this point; the cases above have already been checked.
  if (!other) GTEST_SKIP() << "the unreadable file needs root, to act for a second user";
  // Lets the second user pass through the temporary folder. Without it the path itself would be
  // refused, and the file's own permissions would not be what is tested.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const std::string locked = folder.Write("locked/Pelmora.ini", "[Section]\r\n");
  ASSERT_EQ(::chown(locked.c_str(), other->uid, other->gid), 0);
  // The owner may write but not read. As the file now belongs to the second user, it is these
  // owner bits that refuse the read.
  ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
  const std::string expected = "pelmora: nothing to show: the settings file " + locked + " cannot be read" + choose;
  // The comparison is made inside the callback, as that user, and only its result comes out as a
  // number: 0 when the line is the expected one.
  EXPECT_EQ(toolkit::testing::RunAsUser(*other, [&] {
              settings::Settings settings;
              pictures::PictureList list;
              settings::LoadSettings(settings, locked);
              return NothingToShowLine(LookAtShowSources(locked, settings, list, toolkit::RealFileSystem())) ==
                             expected
                         ? 0
                         : 1;
            }),
            0);

  // Another user's link in a shared folder is not followed.
  const std::string shared = folder.MakeFolder("shared");
  // Writable for everyone with the sticky bit set, as /tmp usually is.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string link = shared + "/Pelmora.ini";
  // Points to a file that exists and that root can read, so the refusal can only be due to the
  // link itself.
  std::filesystem::create_symlink(locked, link);
  // Changes the owner of the link; chown would follow it and change the target instead.
  ASSERT_EQ(::lchown(link.c_str(), other->uid, other->gid), 0);
  settings::Settings settings;
  pictures::PictureList list;
  // Runs as root again. The settings and the list stay at their defaults, since the refused link
  // alone decides the sentence.
  EXPECT_EQ(NothingToShowLine(LookAtShowSources(link, settings, list, toolkit::RealFileSystem())),
            "pelmora: nothing to show: the settings file " + link +
                " is a link another user made in a folder others may write, which is not followed" + choose);
}

}  // namespace
}  // namespace startup
