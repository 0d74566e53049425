#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>

#include "settings/settings.h"
#ifndef _WIN32
#include "toolkit/testing/bounded.h"
#endif
#include "toolkit/testing/temp_folder.h"
#include "toolkit/text_encoding.h"

namespace settings {
namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

TEST(IniDocument, MatchesNamesWithoutCaseAndIgnoresBlanksAroundValues) {
  const auto document = IniDocument::Parse(
      "[other]\r\nKey=wrong\r\n[ SECTION ]\r\n  mixedKEY  =   some value  \r\nempty=\r\n[Section]\nlater=x\n");
  EXPECT_EQ(document.Get("Section", "MixedKey"), "some value");
  // A key without a value gives the empty text, a missing key or section nullopt; ReadIniValue
  // later folds both into "".
  EXPECT_EQ(document.Get("section", "empty"), "");
  EXPECT_EQ(document.Get("Section", "missing"), std::nullopt);
  EXPECT_EQ(document.Get("Missing", "key"), std::nullopt);
  // Only the first section of a name is read.
  EXPECT_EQ(document.Get("Section", "later"), std::nullopt);
}

TEST(IniDocument, RewritesAnExistingKeyInPlaceAndAppendsNewKeysToTheirSection) {
  auto document = IniDocument::Parse("; note\r\n[Section]\r\nA= 1\r\nB= 2\r\n\r\n[Next]\r\nC=3\r\n");
  // The match ignores case, but the file's own spelling stays: "[Section]" and "A" are not
  // rewritten as "SECTION" and "a". The value goes right after the '=', so the blank in " 9" is
  // what makes the line "A= 9".
  document.Set("SECTION", "a", " 9");
  document.Set("Section", "D", "new");
  document.Set("Fresh", "E", "e");
  // D lands after B and before the empty line, which goes on separating the section from [Next]. A
  // section that does not exist yet is added at the end.
  EXPECT_EQ(document.Serialize(),
            "; note\r\n[Section]\r\nA= 9\r\nB= 2\r\nD=new\r\n\r\n[Next]\r\nC=3\r\n[Fresh]\r\nE=e\r\n");
}

TEST(IniDocument, WritesCp932AndFallsBackToUtf8WithAMarkOnlyWhenItMust) {
  IniDocument document;
  document.Set("Section", "BGMﾌｧｲﾙ", "/home/a/曲.mp3");
  // Each half-width katakana is one byte in CP932 and 曲 is two, 0x8B 0xC8.
  EXPECT_EQ(document.Serialize(), "[Section]\r\nBGM\xCC\xA7\xB2\xD9=/home/a/\x8B\xC8.mp3\r\n");

  // CP932 has no "ö", so this one value turns the whole file, key names included, into UTF-8. The
  // second Set replaces the first value rather than adding a line.
  document.Set("Section", "BGMﾌｧｲﾙ", "/home/a/Björk.mp3");
  const std::string utf8 = document.Serialize();
  EXPECT_EQ(utf8, "\xEF\xBB\xBF[Section]\r\nBGMﾌｧｲﾙ=/home/a/Björk.mp3\r\n");
  // Parse gets no known keys here: the mark alone has to reveal the encoding.
  EXPECT_EQ(IniDocument::Parse(utf8).Get("Section", "BGMﾌｧｲﾙ"), "/home/a/Björk.mp3");
}

// A file without a byte-order mark is UTF-8 only when it is well-formed
// UTF-8 and our keys are found in that reading alone.
TEST(IniDocument, TellsAUtf8FileWithoutAMarkByTheKeysItHolds) {
  const KnownKeys known{"Section", {"BGM区分", "ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "Plain"}};
  const std::string cp932Key = *toolkit::Utf8ToCp932("BGM区分");
  struct Case {
    const char* label;
    std::string bytes;
    FileEncoding encoding;
    std::optional<std::string> value;  // of BGM区分
  } const cases[] = {
      {"UTF-8 with our key", "[Section]\nBGM区分=1\n", FileEncoding::kUtf8, "1"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF[Section]\nBGM区分=2\n", FileEncoding::kUtf8WithMark, "2"},
      {"CP932", "[Section]\r\n" + cp932Key + "=3\r\n", FileEncoding::kCp932, "3"},
      {"UTF-8 without our keys", "[Section]\nメモ=x\n", FileEncoding::kCp932, std::nullopt},
      {"our key in another section", "[Other]\nBGM区分=4\n", FileEncoding::kCp932, std::nullopt},
      {"an ASCII key both readings find", "[Section]\nPlain=1\nBGM区分=5\n", FileEncoding::kCp932, std::nullopt},
      {"not well-formed UTF-8", "[Section]\nBGM区分=\xFF\n", FileEncoding::kCp932, std::nullopt},
  };
  // In the "Plain" case the ASCII key is found under either reading and so proves nothing. The
  // file stays CP932, and the UTF-8 bytes of BGM区分 then read as another name, which is why the
  // lookup gives nullopt although the line is there.
  for (const auto& c : cases) {
    const IniDocument document = IniDocument::Parse(c.bytes, known);
    EXPECT_EQ(document.Encoding(), c.encoding) << c.label;
    EXPECT_EQ(document.Get("Section", "BGM区分"), c.value) << c.label;
  }
  // Without keys to go by, every file without a mark is CP932.
  EXPECT_EQ(IniDocument::Parse("[Section]\nBGM区分= 1\n").Encoding(), FileEncoding::kCp932);
}

TEST(IniValues, ALongValueComesBackWhole) {
  TempFolder folder;
  const std::string file = folder / "Pelmora.ini";
  const std::string longPath = "/" + std::string(600, 'p');
  // No file exists yet, so this write also creates the file and its section.
  ASSERT_TRUE(WriteIniValue("Section", "画像のﾌｫﾙﾀﾞ", longPath, file));
  EXPECT_EQ(ReadIniValue("Section", "画像のﾌｫﾙﾀﾞ", file), longPath);
  EXPECT_EQ(ReadIniValue("Section", "画像のﾌｫﾙﾀﾞ", folder / "missing.ini"), "");
}

TEST(IniValues, AFailedWriteIsReportedAndLeavesNothingBehind) {
  TempFolder folder;
  // The target is a folder: the rename onto it fails after the temporary
  // file was written.
  const std::string file = folder.MakeFolder("Pelmora.ini");
  EXPECT_FALSE(WriteIniValue("Section", "a", "b", file));
  EXPECT_FALSE(WriteIniValue("Section", "a", "b", folder / "no/such/folder/Pelmora.ini"));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++entries;
  // The one entry is the folder named Pelmora.ini itself; a temporary file left beside it would
  // make two.
  EXPECT_EQ(entries, 1);
}

#ifndef _WIN32
// Windows files have attributes instead (see toolkit/files_win32_test.cpp).
TEST(IniValues, SavingKeepsThePermissionsOfTheFileItReplaces) {
  TempFolder folder;
  const std::string file = folder.Write("Pelmora.ini", "[Section]\r\n");
  ::chmod(file.c_str(), 0600);
  // The save puts a new file in the old one's place, so the mode does not carry over by itself.
  // 0600 is narrower than the mode a new file commonly gets, which makes a lost mode show.
  ASSERT_TRUE(WriteIniValue("Section", "a", "b", file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(file), "[Section]\r\na=b\r\n");
}
#endif

}  // namespace
}  // namespace settings

namespace settings {
namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

// What the other platform's profile reader reads from files written by hand.
TEST(IniReading, ReadsValuesAsTheProfileReaderOfTheOtherPlatformDoes) {
  // The two lines with a NUL pass their length, 8, because a string built from the bare literal
  // would end at the NUL.
  struct Case {
    const char* why;
    std::string line;
    std::optional<std::string> value;
  } const cases[] = {
      {"double quotes", "k=\"/home/me/写真\"", "/home/me/写真"},
      {"single quotes", "k='7'", "7"},
      {"empty quotes", "k=\"\"", ""},
      {"blanks inside quotes stay", "k= \"  x  \" ", "  x  "},
      {"quotes that do not match stay", "k=\"x'", "\"x'"},
      {"one quote alone stays", "k=\"", "\""},
      {"only the outer pair goes", "k=\"\"x\"\"", "\"x\""},
      {"tab, vertical tab, form feed", "k=\t\v\fx\f\v\t", "x"},
      {"a trailing Ctrl-Z", "k= x \x1A", "x"},
      {"an ideographic space stays", "k=\u3000x\u3000", "\u3000x\u3000"},
      {"a NUL ends the value", std::string("k= ab\0cd", 8), "ab"},
      {"a NUL ends the name only", std::string("k\0junk=v", 8), "v"},
  };
  for (const auto& c : cases) {
    // Blanks outside the quotes go first, then one matching pair of quotes: `k= "  x  " ` becomes
    // `"  x  "` and then `  x  `. Blanks uncovered by the second step are not trimmed again.
    const auto document = IniDocument::Parse(*toolkit::Utf8ToCp932("[Section]\r\n" + c.line + "\r\n"));
    EXPECT_EQ(document.Get("Section", "k"), c.value) << c.why;
  }
}

TEST(IniReading, TheFirstOfADuplicateKeyWinsAndOnlyAsciiLettersFoldTheirCase) {
  // A duplicate is skipped on reading, not merged: K=1 answers for "k" and the later k=2 is never
  // seen.
  const auto document = IniDocument::Parse(*toolkit::Utf8ToCp932("[Section]\r\nK=1\r\nk=2\r\nＡ=3\r\n"));
  EXPECT_EQ(document.Get("Section", "k"), "1");
  EXPECT_EQ(document.Get("Section", "Ａ"), "3");
  EXPECT_EQ(document.Get("Section", "ａ"), std::nullopt);  // full-width letters keep their case
}

TEST(IniReading, EveryLineEndTheProfileReaderKnowsEndsALine) {
  // The last line, c=3, has no line end in any round, so the end of the text must close a line as
  // well.
  for (const std::string end : {"\r\n", "\n", "\r", "\r\r\n"}) {
    const auto document = IniDocument::Parse("[Section]" + end + "a= 1" + end + "b=2" + end + "[Next]" + end + "c=3");
    EXPECT_EQ(document.Get("Section", "a"), "1");
    EXPECT_EQ(document.Get("Section", "b"), "2");
    EXPECT_EQ(document.Get("Section", "c"), std::nullopt);
    EXPECT_EQ(document.Get("Next", "c"), "3");
  }
}

TEST(IniReading, ACp932TrailByteNeverSplitsACharacter) {
  // "ソ" is 0x83 0x5C and "ー" 0x81 0x5B; 0x85 0x5D is a pair CP932 leaves
  // unassigned. None of them is a backslash or a bracket.
  const auto document = IniDocument::Parse("[\x83\x5C\x85\x5D]\r\nk=\x81\x5B]\r\n[\x83\x5C\x81\x5B]\r\nk=2\r\n");
  // The unassigned pair becomes a single U+FFFD and takes its second byte, 0x5D, along. Read byte
  // by byte, that 0x5D would close the section name too early.
  EXPECT_EQ(document.Get("ソ\uFFFD", "k"), "ー]");
  EXPECT_EQ(document.Get("ソー", "k"), "2");
}

TEST(IniWriting, EveryTextWithoutALineBreakReadsBackAsItIs) {
  // The list holds what parsing would otherwise alter: outer blanks and tabs, quotes, a trailing
  // Ctrl-Z, a byte that is not UTF-8 and a wave dash. "a=b" shows that only the first '=' of a
  // line splits it.
  const std::string texts[] = {" photos ", "\"quoted\"", "'", "x\x1A", "\tfolder", "caf\xE9", "旅行〜夏", "a=b",
                               "\"", "", "ends with '"};
  for (const auto& text : texts) {
    IniDocument document;
    // StoredText adds the pair of quotes that Parse takes off again. Set alone stores the text as
    // given, so " photos " would come back without its blanks.
    document.Set("Section", "k", StoredText(text));
    EXPECT_EQ(IniDocument::Parse(document.Serialize()).Get("Section", "k"), text) << text;
  }
  // Quotes are added only where reading would change the text, so ordinary paths stay bare in the
  // file.
  EXPECT_EQ(StoredText("/plain path"), "/plain path");
  EXPECT_EQ(StoredText(" x"), "\" x\"");
}

TEST(IniWriting, ACarriageReturnOnlyFileIsRewrittenLineByLine) {
  auto document = IniDocument::Parse("; mine\r[Section]\rA= 1\rB= 2\r");
  document.Set("Section", "A", " 5");
  document.Set("Section", "C", " 3");
  // Line ends are written as CR LF whatever the file used before, and the comment ahead of the
  // section is kept.
  EXPECT_EQ(document.Serialize(), "; mine\r\n[Section]\r\nA= 5\r\nB= 2\r\nC= 3\r\n");
}

TEST(IniWriting, AFileOfMillionsOfEmptyLinesKeepsThemAndTakesANewKey) {
  const std::string blank(2'000'000, '\n');
  auto document = IniDocument::Parse("[Section]\nA=1\n" + blank + "; end\n\n");
  document.Set("Section", "B", "2");
  const std::string text = document.Serialize();
  EXPECT_EQ(text.size(), std::string("[Section]\r\nA=1\r\n").size() + 2 * blank.size() + 14);
  EXPECT_EQ(text.substr(text.size() - 14), "; end\r\nB=2\r\n\r\n");
}

// One byte CP932 cannot decode (an unassigned pair, a lone 0x80), even in a
// line the program never touches, made the whole file UTF-8 with a mark,
// which the other platform's profile reader does not read as a section.
TEST(IniWriting, LinesThatAreNotChangedKeepTheirBytesAndOnlyWrittenValuesChooseTheEncoding) {
  struct Case {
    const char* why;
    std::string before;
    std::string after;  // with A set to " 2" and B to "写真"
  } const cases[] = {
      {"an unassigned pair in a note", "; \x85\x40 note\r\n[Section]\r\nA= 1\r\n",
       "; \x85\x40 note\r\n[Section]\r\nA= 2\r\nB=\x8E\xCA\x90\x5E\r\n"},
      {"a lone 0x80 in another section", "[Section]\r\nA= 1\r\n[Other]\r\nx=\x80\r\n",
       "[Section]\r\nA= 2\r\nB=\x8E\xCA\x90\x5E\r\n[Other]\r\nx=\x80\r\n"},
      {"a lead byte at the end of a key of our section", "[Section]\r\nA= 1\r\nmine=\x81\r\n",
       "[Section]\r\nA= 2\r\nmine=\x81\r\nB=\x8E\xCA\x90\x5E\r\n"},
      {"undecodable bytes in the run a key is put into", "[Section]\r\nA= 1\r\n; \x85\x40\r\n\r\n; \x80\r\n[Next]\r\n",
       "[Section]\r\nA= 2\r\n; \x85\x40\r\n\r\n; \x80\r\nB=\x8E\xCA\x90\x5E\r\n[Next]\r\n"},
      {"CP932 made twice of one character keeps its form", "; \xED\x40 \xFA\x5C\r\n[Section]\r\nA= 1\r\n",
       "; \xED\x40 \xFA\x5C\r\n[Section]\r\nA= 2\r\nB=\x8E\xCA\x90\x5E\r\n"},
  };
  for (const auto& c : cases) {
    auto document = IniDocument::Parse(c.before);
    document.Set("Section", "A", " 2");
    document.Set("Section", "B", "写真");
    EXPECT_EQ(document.Serialize(), c.after) << c.why;
  }
  // A value that CP932 cannot hold makes the file UTF-8 with a mark, and only
  // then do the other lines take their UTF-8 reading.
  auto document = IniDocument::Parse("; \x83\x5C\r\n[Section]\r\nA= 1\r\n");
  document.Set("Section", "B", "Jürgen");
  EXPECT_EQ(document.Serialize(), "\xEF\xBB\xBF; ソ\r\n[Section]\r\nA= 1\r\nB=Jürgen\r\n");
}

// A value read with bytes that do not decode (a Linux folder name) and
// written back unchanged leaves its line, and the file's encoding, alone.
TEST(IniWriting, AValueWrittenBackAsItWasReadKeepsItsLine) {
  const std::string before = *toolkit::Utf8ToCp932("[Section]\r\n画像のﾌｫﾙﾀﾞ=/写真/") + "\x80\xFD\r\n";
  auto document = IniDocument::Parse(before);
  const auto folder = document.Get("Section", "画像のﾌｫﾙﾀﾞ");
  ASSERT_TRUE(folder.has_value());
  document.Set("Section", "画像のﾌｫﾙﾀﾞ", StoredText(*folder));
  EXPECT_EQ(document.Serialize(), before);
  EXPECT_EQ(IniDocument::Parse(document.Serialize()).Get("Section", "画像のﾌｫﾙﾀﾞ"), folder);
}

// An old editor's end-of-file mark (Ctrl-Z) on the last line: a reader that
// stops there did not see the keys a save appended after it.
TEST(IniWriting, NewKeysAndSectionsGoBeforeAClosingEndOfFileMark) {
  struct Case {
    const char* why;
    std::string before;
    std::string section;
    std::string after;  // with k set to "1"
  } const cases[] = {
      {"a mark alone on the last line", "[Section]\r\nA=0\r\n\x1A", "Section", "[Section]\r\nA=0\r\nk=1\r\n\x1A\r\n"},
      {"a mark and blank lines after a note", "[Section]\r\nA=0\r\n; note\r\n\x1A\r\n\r\n", "Section",
       "[Section]\r\nA=0\r\n; note\r\nk=1\r\n\x1A\r\n\r\n"},
      {"a mark at the end of a note", "[Section]\r\nA=0\r\n; one\r\n; two\x1A", "Section",
       "[Section]\r\nA=0\r\n; one\r\nk=1\r\n; two\x1A\r\n"},
      {"a mark at the end of the only note", "[Section]\r\n; two\x1A\r\n", "Section",
       "[Section]\r\nk=1\r\n; two\x1A\r\n"},
      {"a new section before the mark", "; mine\r\n\x1A\r\n", "Section", "; mine\r\n[Section]\r\nk=1\r\n\x1A\r\n"},
      {"a new section in a file of a mark alone", "\x1A", "Section", "[Section]\r\nk=1\r\n\x1A\r\n"},
      {"a new section after another", "[Other]\r\nx=1\r\n\x1A\x1A\r\n", "Section",
       "[Other]\r\nx=1\r\n[Section]\r\nk=1\r\n\x1A\x1A\r\n"},
      {"a mark in CP932 notes", "[Section]\r\n; \x83\x5C\r\n; \x85\x40\r\n\x1A\r\n", "Section",
       "[Section]\r\n; \x83\x5C\r\n; \x85\x40\r\nk=1\r\n\x1A\r\n"},
      {"no mark: a new section at the very end", "; mine\r\n\r\n", "Section", "; mine\r\n\r\n[Section]\r\nk=1\r\n"},
  };
  for (const auto& c : cases) {
    auto document = IniDocument::Parse(c.before);
    document.Set(c.section, "k", "1");
    EXPECT_EQ(document.Serialize(), c.after) << c.why;
    EXPECT_EQ(IniDocument::Parse(c.after).Get(c.section, "k"), "1") << c.why;
  }
}

// Links, FIFOs and never-answering files are POSIX kinds of files; the
// Windows build's counterparts are tested in toolkit/files_win32_test.cpp.
#ifndef _WIN32
TEST(IniSaving, ALinkedFileIsReplacedWhereItLiesAndTheLinkStays) {
  TempFolder folder;
  const std::string dotfiles = folder.MakeFolder("dotfiles");
  const std::string target = folder.Write("dotfiles/Pelmora.ini", "[Section]\r\na=old\r\n");
  const std::string link = folder / "Pelmora.ini";
  std::filesystem::create_symlink("dotfiles/Pelmora.ini", link);
  ASSERT_TRUE(WriteIniValue("Section", "a", "new", link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[Section]\r\na=new\r\n");
  // No temporary file is left beside the link or the target.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dotfiles)) ++entries;
  EXPECT_EQ(entries, 1);
}
#endif

TEST(IniSaving, AReadOnlyFileOrOneThatIsNoFileIsLeftAsItIs) {
  TempFolder folder;
  const std::string file = folder.Write("Pelmora.ini", "[Section]\r\na=old\r\n");
  folder.MakeReadOnly("Pelmora.ini");
  // This document was never loaded from the file, so the refusal has to come from what Save finds
  // at the path.
  IniDocument document;
  document.Set("Section", "a", "new");
  EXPECT_EQ(document.Save(file), WriteProblem::kReadOnly);
  EXPECT_EQ(ReadFile(file), "[Section]\r\na=old\r\n");

#ifndef _WIN32
  const std::string fifo = folder / "fifo.ini";
  // Opening a FIFO to write normally waits for a reader, and there is none: Save has to notice the
  // kind of file without such a wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(document.Save(fifo), WriteProblem::kNotAFile);
#endif
  EXPECT_EQ(document.Save(folder.Path()), WriteProblem::kNotAFile);
  // A missing parent folder is a failed write, told apart from a path that exists but is no
  // regular file.
  EXPECT_EQ(document.Save(folder / "missing/Pelmora.ini"), WriteProblem::kCannotWrite);
}

#ifndef _WIN32
TEST(IniLoading, AFileThatNeverAnswersReadsAsNoFile) {
  TempFolder folder;
  const std::string fifo = folder / "Pelmora.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO to read normally waits for a writer, and none ever comes. Loading must give up
  // by itself and yield the empty text, or a program reading its settings would hang.
  EXPECT_TRUE(toolkit::testing::FinishesWithin(std::chrono::seconds(3),
                                               [&] { return ReadIniValue("Section", "a", fifo).empty(); }));
}
#endif

}  // namespace
}  // namespace settings
