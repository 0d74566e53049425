#include "dialog/pages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "dialog/texts.h"
#include "toolkit/text_encoding.h"
#include "toolkit/wildcard.h"

namespace dialog {

std::string SaveFailureMessage(const settings::SaveResult& result, const std::string& settingsFile) {
  const std::string head = Text("設定を保存できませんでした。");
  if (result.refusedKey != nullptr) {
    std::string text = Text("「%s」の名前に改行が含まれているため、ファイルに書けません。\n"
                            "名前を変えたフォルダかファイルを選んでください。");
    text.replace(text.find("%s"), 2, result.refusedKey);
    return head + text;
  }
  switch (result.problem) {
    case settings::WriteProblem::kReadOnly:
      return head + Text("次のファイルは読み取り専用です:\n") + settingsFile;
    case settings::WriteProblem::kNotAFile:
      return head + Text("次の名前は通常のファイルではありません:\n") + settingsFile;
    case settings::WriteProblem::kTooLarge:
      return head + Text("次のファイルは大きすぎて全部を読めなかったため、書き換えると内容が失われます:\n") +
             settingsFile;
    case settings::WriteProblem::kUnreadable:
      return head + Text("次のファイルを読めなかったため、書き換えると内容が失われます:\n") + settingsFile;
    case settings::WriteProblem::kUntrustedLink:
      return head +
             Text("次の名前は、ほかのユーザーが共有フォルダーに置いたシンボリックリンクです。"
                  "リンク先がどこでも書き換えないよう、そのままにしました:\n") +
             settingsFile;
    default:
      return head + Text("次のファイルに書き込めません:\n") + settingsFile;
  }
}

std::string Decimal(int value) { return std::to_string(value); }

std::string TrackText(int value) { return value == 0 ? std::string() : std::to_string(value); }

std::vector<std::string> RepeatEntries() {
  std::vector<std::string> entries;
  // Entry i stands for i repeats: index 0 is the empty text, index 30 is "30", 31 entries in all.
  for (int track = 0; track <= 30; ++track) entries.push_back(TrackText(track));
  return entries;
}

namespace {

// Changes the bytes A to Z only, so UTF-8 sequences pass through whole. In other encodings a trail
// byte may fall in that range and be changed too; that is harmless for matching because stored
// names and looked-up names are folded alike, and the spelling handed out comes from
// Folder::names.
std::string FoldedLetters(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

// The map entry is made before the folder is listed, so a folder that could not be opened is
// remembered as empty and not asked for again. The returned reference stays valid while other
// folders are added, since std::map does not move its elements.
const ListedNames::Folder& ListedNames::Read(const std::string& folder) {
  auto [it, inserted] = folders_.try_emplace(folder);
  Folder& read = it->second;
  if (!inserted) return read;
  // Only what a listing of one name would give: no folders, no hidden or
  // system entries.
  auto listing = files_.List(folder + "*.*", 0);
  if (!listing) return read;
  std::string name;
  for (;;) {
    const auto step = listing->Next(name);
    if (step != toolkit::DirectoryListing::Step::kName) {
      // Only a failure sets the flag; a normal end means that a name not found here is really
      // absent, and Of can answer without asking the file system again.
      read.brokeOff = step == toolkit::DirectoryListing::Step::kFailed;
      break;
    }
    // names.size() is the index the name gets in the next line, so this must come before the
    // push_back. try_emplace keeps the earlier index when two names fold alike: of Photo.JPG and
    // then photo.jpg, the first stays the answer.
    read.firstByFolded.try_emplace(FoldedLetters(name), read.names.size());
    read.names.push_back(name);
  }
  return read;
}

// Splits at the last slash and keeps the slash with the folder: "/p/photo.jpg" gives "/p/" and
// "photo.jpg". A path without a slash has an empty folder, and one ending in a slash yields the
// empty text before anything is listed.
std::string ListedNames::Of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty()) return "";
  const Folder& read = Read(folder);
  // Plain names take one hash lookup; only names with a wildcard pay for a scan of the whole
  // folder. The scan runs in listing order, so both ways return the first match.
  if (leaf.find_first_of("*?") == std::string::npos) {
    const auto found = read.firstByFolded.find(FoldedLetters(leaf));
    if (found != read.firstByFolded.end()) return read.names[found->second];
  } else {
    // A name holding a wildcard (Linux allows them) matches itself and maybe
    // names before it.
    for (const std::string& name : read.names) {
      if (toolkit::WildcardMatch(leaf, name)) return name;
    }
  }
  if (!read.brokeOff) return "";
  // The folder's listing broke off before this name: a listing of the name
  // alone may still find it.
  auto listing = files_.List(path, 0);
  std::string name;
  if (listing && listing->Next(name) == toolkit::DirectoryListing::Step::kName) return name;
  return "";
}

ListLine ListedNames::LineOf(const std::string& path, const std::string& top) {
  std::string name = Of(path);
  // A picture in a folder below the chosen one is named by its path from
  // there; one that has gone stays an empty line.
  if (!name.empty() && !top.empty() && path.size() > top.size() && path.compare(0, top.size(), top) == 0) {
    const auto slash = path.find_last_of('/');
    if (slash >= top.size()) name = path.substr(top.size(), slash + 1 - top.size()) + name;
  }
  return {DisplayPath(name), std::move(name)};
}

std::vector<ListLine> ListLinesOf(const std::vector<std::string>& paths, toolkit::FileSystem& files,
                                  const std::string& top) {
  ListedNames names(files);
  std::vector<ListLine> lines;
  lines.reserve(paths.size());
  for (const std::string& path : paths) lines.push_back(names.LineOf(path, top));
  return lines;
}

std::string DisplayPath(std::string_view relative) {
  std::string shown;
  shown.reserve(relative.size());
  size_t begin = 0;
  for (;;) {
    const size_t slash = relative.find('/', begin);
    shown += toolkit::DisplayText(std::string(relative.substr(begin, slash == std::string_view::npos ? slash : slash - begin)));
    if (slash == std::string_view::npos) return shown;
    shown += '/';
    begin = slash + 1;
  }
}

ListLine LineBelow(const std::string& top, std::string_view path) {
  std::string name(path.size() > top.size() && path.substr(0, top.size()) == top ? path.substr(top.size()) : path);
  return {DisplayPath(name), std::move(name)};
}

std::vector<ListLine> LinesBelow(const std::string& top, const std::vector<std::string>& paths) {
  std::vector<ListLine> lines;
  lines.reserve(paths.size());
  for (const std::string& path : paths) lines.push_back(LineBelow(top, path));
  return lines;
}

std::string StoredPictureFolder(const settings::Settings& settings, const std::string& settingsFile) {
  if (!settings.PictureFolder.empty() || settingsFile.empty()) return settings.PictureFolder;
  return settings::ReadIniValue(settings::kSection, settings::kPictureFolderKey, settingsFile);
}

std::string FolderWalkErrorText(int code) {
  switch (code) {
    case 0:
      return Text("オーバーフローしました。");
    case ENOENT:
    case ENOTDIR:
      return Text("パスが見つかりません。");
    case EACCES:
    case EPERM:
      return Text("パス名またはファイル名が無効です。");
    case EMFILE:
    case ENFILE:
      return Text("開いているファイルが多すぎます。");
    default:
      return Text("デバイス I/O エラーです。");
  }
}

// --- picture page -------------------------------------------------------

void PicturePage::InitialState() {
  controls_.ClearList();
  if (pictures_.PictureCount != 0) {
    const auto first = pictures_.PictureFiles.begin() + 1;
    const std::vector<std::string> paths(first, first + pictures_.PictureCount);
    const std::string top = settings_.PictureFolder + "/";
    // The list of a tree was walked a moment ago, and names each picture as
    // its folder's listing spelled it: reading every folder of a library
    // once more would double the dialog's start.
    controls_.FillList(settings_.Subfolders == 1 ? LinesBelow(top, paths) : ListLinesOf(paths, files_, top));
    controls_.SetCountCaption(Decimal(controls_.ListLineCount()));
  }
  controls_.SetSizeCaption("");
  controls_.SetFolderCaption(StoredPictureFolder(settings_, settingsFile_));
  for (int i = 0; i < kKindMarkCount; ++i) {
    controls_.SetMark(MarkGroup::kKind, i, settings_.KindOn[static_cast<size_t>(i)]);
  }
  controls_.SetMark(MarkGroup::kSubfolders, 0, settings_.Subfolders);
}

void PicturePage::ShowChosenFolder(const std::string& folder) {
  if (walking_) return;
  walking_ = true;
  stopRequested_ = false;
  // The first entry is counted at once.
  lastYield_ = std::chrono::steady_clock::now() - kWalkYieldInterval;
  controls_.SetFolderCaption(folder);
  folderEntries_.clear();
  bool full = false;
  // The count and the input are served every few hundredths of a second,
  // not at every entry: a redraw per entry cost seconds for a folder of
  // thousands, while a slow folder (a network share) still gets one per
  // entry. A folder's pictures are counted as its entries are read, before
  // the walk gives them.
  const auto serve = [this](size_t readSoFar) {
    if (stopRequested_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastYield_ >= kWalkYieldInterval) {
      lastYield_ = now;
      controls_.SetCountCaption(Decimal(static_cast<int>(folderEntries_.size() + readSoFar)));
      controls_.Yield();
    }
    return !stopRequested_;
  };
  // The folder is used as it comes: one that already ends in a separator
  // gets a second one, which the file system reads as one.
  const pictures::WalkOutcome outcome = pictures::WalkPictures(
      folder, settings_.KindOn, settings_.Subfolders == 1, pictures::WalkOrder::kByScan, files_,
      {[&](std::string_view path) {
         if (folderEntries_.size() >= static_cast<size_t>(pictures::kMaxPictures)) {
           full = true;
           return false;
         }
         folderEntries_.emplace_back(path);
         return true;
       },
       serve});
  if (!outcome.listed || outcome.brokeOff) controls_.ShowMessage(FolderWalkErrorText(outcome.error));
  if (full) controls_.ShowMessage(FolderWalkErrorText(0));
  controls_.ClearList();
  controls_.FillList(LinesBelow(folder + "/", folderEntries_));
  controls_.SetCountCaption(Decimal(controls_.ListLineCount()));
  walking_ = false;
  // The preview shows this folder's picture, never the one chosen before
  // (unless the dialog is closing and nothing of it is shown any more).
  if (!stopRequested_) controls_.PreviewFirstLine();
}

// Empties the controls only; Settings and the picture list keep their contents. The empty folder
// caption does reach the settings at the next ToggleKind.
void PicturePage::Clear() {
  controls_.ClearList();
  controls_.SetFolderCaption("");
  controls_.SetCountCaption("");
}

void PicturePage::ToggleKind(int index) {
  if (walking_ || index < 0 || index >= kKindMarkCount) return;
  auto& kind = settings_.KindOn[static_cast<size_t>(index)];
  kind = static_cast<int16_t>(kind ^ 1);
  controls_.SetMark(MarkGroup::kKind, index, kind);
  ListAgain();
}

void PicturePage::ToggleSubfolders() {
  if (walking_) return;
  // Any value but 1 reads as off, so a click turns it on.
  settings_.Subfolders = settings_.Subfolders == 1 ? 0 : 1;
  controls_.SetMark(MarkGroup::kSubfolders, 0, settings_.Subfolders);
  ListAgain();
}

void PicturePage::ListAgain() {
  controls_.Yield();
  RebuildFromCaption();
}

void PicturePage::RebuildFromCaption() {
  // The yield may have served a folder choice that is still walking; its
  // listing must not be replaced under it.
  if (walking_) return;
  settings_.PictureFolder = controls_.FolderCaption();
  if (settings_.PictureFolder.empty() || !pictures::FolderExists(settings_.PictureFolder, files_)) return;
  controls_.SetCountCaption("");
  pictures::BuildPictureList(pictures_, settings_.PictureFolder, settings_.KindOn, files_, settings_.Subfolders == 1);
  controls_.ClearList();
  if (pictures_.PictureCount == 0) return;
  ShowPictureList();
}

void PicturePage::ShowPictureList() {
  const std::string top = settings_.PictureFolder + "/";
  std::vector<ListLine> lines;
  lines.reserve(static_cast<size_t>(pictures_.PictureCount));
  for (int i = 1; i <= pictures_.PictureCount; ++i) lines.push_back(LineBelow(top, pictures_.PictureFiles[static_cast<size_t>(i)]));
  controls_.FillList(lines);
  controls_.SetCountCaption(Decimal(controls_.ListLineCount()));
}

// Sizes of zero or less get the full box, which also avoids a division by zero. Equal sides reach
// the last line and give 100 by 100; 640 by 480 gives 100 by 75.
BoxSize PreviewBoxSize(int width, int height) {
  if (width <= 0 || height <= 0) return {100, 100};
  if (width > height) return {100.0, height * 100.0 / width};
  return {width * 100.0 / height, 100.0};
}

std::string PreviewSizeText(int width, int height) { return Decimal(width) + " * " + Decimal(height); }

// --- motion page ----------------------------------------------------------

void MotionPage::LoadOrder() {
  const int mode = settings_.ChangeMode;
  controls_.SetMark(MarkGroup::kOrder, mode, 1);
  // XOR 1 names the other of the two marks. A stored mode of 7 addresses 7 and 6, so neither mark
  // 0 nor mark 1 is set.
  controls_.SetMark(MarkGroup::kOrder, mode ^ 1, 0);
}

void MotionPage::LoadBars() {
  // The order must be that of Bar and kBarRanges, because one index serves all three.
  const std::array<int, 3> stored = {settings_.SlideSpeed, settings_.WaveSize, settings_.WaveSpeed};
  for (size_t i = 0; i < 3; ++i) {
    const Bar bar = static_cast<Bar>(i);
    // A bar refuses a value outside its range and keeps its initial value;
    // the label shows the stored number all the same until the bar moves.
    if (stored[i] >= kBarRanges[i].minimum && stored[i] <= kBarRanges[i].maximum) {
      controls_.SetBarValue(bar, stored[i]);
    }
    controls_.SetBarCaption(bar, Decimal(stored[i]));
  }
}

void MotionPage::SelectChangeMode(int k) {
  controls_.SetMark(MarkGroup::kOrder, k, 1);
  controls_.SetMark(MarkGroup::kOrder, k ^ 1, 0);
  settings_.ChangeMode = static_cast<int16_t>(k);
}

// --- music page -----------------------------------------------------------

void MusicPage::Load() {
  for (int i = 0; i < 3; ++i) controls_.SetMark(MarkGroup::kBgm, i, 0);
  controls_.EnableFileButton(false);
  controls_.EnableRepeatBox(false);
  // A stored kind outside 0 to 2 sets none of the three marks cleared above and leaves both
  // controls disabled.
  controls_.SetMark(MarkGroup::kBgm, settings_.BgmKind, 1);
  if (settings_.BgmKind == 1) controls_.EnableRepeatBox(true);
  if (settings_.BgmKind == 2) controls_.EnableFileButton(true);
  controls_.SetRepeatText(TrackText(settings_.BgmRepeat));
  // Entries are added without removing earlier ones, so Load belongs to the set-up of fresh
  // controls; another call would hand over the same 31 again.
  for (const std::string& entry : RepeatEntries()) controls_.AddRepeatEntry(entry);
  controls_.SetFileCaption(settings_.BgmFile);
}

// Everything goes off before the chosen kind goes on, so no order of clicks leaves two marks or
// two controls active. The music file and repeat count of the other kinds are kept.
void MusicPage::SelectBgmKind(int k) {
  controls_.EnableFileButton(false);
  controls_.EnableRepeatBox(false);
  for (int i = 0; i < 3; ++i) controls_.SetMark(MarkGroup::kBgm, i, 0);
  controls_.SetMark(MarkGroup::kBgm, k, 1);
  if (k == 1) controls_.EnableRepeatBox(true);
  if (k == 2) controls_.EnableFileButton(true);
  settings_.BgmKind = static_cast<int16_t>(k);
}

void MusicPage::FileChosen(const std::optional<std::string>& path) {
  if (!path) return;
  settings_.BgmFile = *path;
  controls_.SetFileCaption(*path);
}

// --- credit line ----------------------------------------------------------

uint32_t CreditFade::Tick(toolkit::Random& random) {
  // Looked at before any channel moves: the tick that brings the last channel to an end draws
  // nothing, and the next one does.
  const bool allAtEnds = std::all_of(channels_.begin(), channels_.end(),
                                     [](const Channel& c) { return c.level == 0 || c.level == 250; });
  if (allAtEnds) {
    // Draws of 0.1, 0.5 and 0.9 become 0, 1 and 2. The clamp turns a draw of exactly 1.0, which
    // would give 3, into 2.
    for (Channel& c : channels_) c.mode = std::clamp(static_cast<int>(random.Next() * 3), 0, 2);
  }
  for (Channel& c : channels_) {
    // Exact comparison with the ends works because levels start at 0 and move in tens, reaching
    // 250 after 25 steps.
    if (c.mode == 1 && c.level != 0) c.level -= 10;
    if (c.mode == 2 && c.level != 250) c.level += 10;
  }
  return static_cast<uint32_t>(channels_[0].level) << 16 | static_cast<uint32_t>(channels_[1].level) << 8 |
         static_cast<uint32_t>(channels_[2].level);
}

// --- frame ----------------------------------------------------------------

Rect OuterFrame(int screenWidth, int screenHeight) {
  // A client of 553 by 489 gives 561 by 516. On a 1024 by 768 screen the left edge is 463 / 2, cut
  // to 231, and the top 126.
  const int width = kClientWidth + 8, height = kClientHeight + 27;
  return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

Rect ClientArea(const Rect& outer) {
  // The 8 and 27 must match OuterFrame, so that the client size comes out unchanged. Continuing
  // its example, the client starts at 235, 149.
  return {outer.x + kFrameLeft, outer.y + kFrameTop, outer.width - 8, outer.height - 27};
}

int ListScrollExtent(int listWidth, int twipsPerPixel) {
  // The division is done in floating point and rounded at the end: 169 / 15 + 300 is 311.27,
  // giving 311.
  return static_cast<int>(std::lround(static_cast<double>(listWidth) / twipsPerPixel + 300));
}

std::vector<Rect> ZoomSteps(const Rect& from, const Rect& to, int frames) {
  std::vector<Rect> steps;
  // Starts at 1, so `from` itself is not among the steps, and t is exactly 1 in the last one. Zero
  // or fewer frames give an empty result.
  for (int i = 1; i <= frames; ++i) {
    const double t = static_cast<double>(i) / frames;
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    steps.push_back({mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height)});
  }
  return steps;
}

// Compares folded bytes, then length, then raw bytes, so only identical names count as equal, as a
// sort needs. Folding to lower case places "_" before the letters, and unsigned bytes put
// non-ASCII names after ASCII ones.
bool ListOrderLess(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = lower(static_cast<unsigned char>(a[i])), y = lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace dialog
