// What the settings dialog's pages do, apart from how the controls look.
//
// The pages talk to their controls through PageControls, which both windows
// (FLTK and Win32) implement and the unit tests replace with a recording
// fake, so the rules (what a click changes, what the folder walk lists, how a
// preview is sized, how the credit line fades) are checked without a display.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dialog/layout.h"
#include "pictures/picture_list.h"
#include "settings/settings.h"
#include "toolkit/files.h"
#include "toolkit/random.h"

namespace dialog {

// The motion page's three scroll bars.
enum class Bar { kSlideSpeed = 0, kWaveSize = 1, kWaveSpeed = 2 };

// Each bar's range and steps, as the layout gives them.
inline constexpr std::array<BarRange, 3> kBarRanges = {
    ControlOf(Id::kSlideSpeedBar).range, ControlOf(Id::kWaveSizeBar).range, ControlOf(Id::kWaveSpeedBar).range};

// One line of the file list: the text the list shows (always well-formed
// UTF-8, which is all the toolkit can draw) and the file's name as the file
// system spells it, which the preview opens.
struct ListLine {
  std::string shown;
  std::string name;
  bool operator==(const ListLine&) const = default;
};

class PageControls {
 public:
  virtual ~PageControls() = default;
  // Shows mark picture `flag` (0 off, 1 on) at `index` of the group; any other
  // flag leaves the mark without a picture.
  virtual void SetMark(MarkGroup group, int index, int flag) = 0;

  // Picture page.
  virtual void ClearList() = 0;
  // Replaces the list's lines with these, in one go: a folder of thousands
  // of pictures is neither sorted in line by line nor redrawn per line.
  virtual void FillList(const std::vector<ListLine>& lines) = 0;
  virtual int ListLineCount() const = 0;
  virtual void SetCountCaption(const std::string& text) = 0;
  virtual std::string FolderCaption() const = 0;
  virtual void SetFolderCaption(const std::string& text) = 0;
  virtual void SetSizeCaption(const std::string& text) = 0;
  // Selects the list's first line and previews its picture; with no lines
  // the preview box stands empty, so no picture of an earlier folder stays.
  virtual void PreviewFirstLine() = 0;

  // Motion page. SetBarValue is only called with a value inside the bar's range.
  virtual void SetBarValue(Bar bar, int value) = 0;
  virtual void SetBarCaption(Bar bar, const std::string& text) = 0;

  // Music page.
  virtual void EnableFileButton(bool enabled) = 0;
  virtual void EnableRepeatBox(bool enabled) = 0;
  virtual void SetRepeatText(const std::string& text) = 0;
  virtual void AddRepeatEntry(const std::string& text) = 0;
  virtual void SetFileCaption(const std::string& text) = 0;

  // Lets the window system serve waiting events once.
  virtual void Yield() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

// The message box text when the "設定" button could not save: why, and the
// file or the key it concerns.
std::string SaveFailureMessage(const settings::SaveResult& result, const std::string& settingsFile);

// A number as the controls show it: decimal digits. TrackText is the repeat
// box's form, which shows 0 (no repeat) as the empty text.
std::string Decimal(int value);
std::string TrackText(int value);

// The entries the repeat box offers: the empty text (no repeat), then 1 to 30.
std::vector<std::string> RepeatEntries();

// The file names under which the folder listing knows full paths. Each
// folder is listed once, however many of its pictures are asked for: a list
// of 32767 pictures would otherwise list their folder 32767 times.
class ListedNames {
 public:
  explicit ListedNames(toolkit::FileSystem& files) : files_(files) {}
  // The first name the listing gives that the path's file name matches as a
  // pattern (letter case ignored, * and ? as wildcards), or the empty text
  // when it lists none (the file has gone, the folder cannot be read).
  std::string Of(const std::string& path);
  // The line the list shows for a path: its name, and for a picture in a
  // folder below `top` (the chosen folder with its separator) its path from
  // there.
  ListLine LineOf(const std::string& path, const std::string& top = {});

 private:
  struct Folder {
    bool brokeOff = false;           // the listing failed after `names`
    std::vector<std::string> names;  // in the listing's order
    // The first of `names` for each name with its letters A to Z lowered.
    std::unordered_map<std::string, size_t> firstByFolded;
  };
  const Folder& Read(const std::string& folder);

  toolkit::FileSystem& files_;
  std::map<std::string, Folder> folders_;
};

// The lines of a folder's pictures, given as full paths, named as the
// folders' listings spell them.
std::vector<ListLine> ListLinesOf(const std::vector<std::string>& paths, toolkit::FileSystem& files,
                                  const std::string& top = {});

// A path below the chosen folder ("2024/06/IMG_0001.jpg") as the list shows
// it: each folder's name and the file's read as toolkit::DisplayText reads
// a name, since each may come from another system.
std::string DisplayPath(std::string_view relative);

// The line of a picture the walk found under `top` (the chosen folder with
// its separator): its path from there, as the listing spelled it.
ListLine LineBelow(const std::string& top, std::string_view path);
std::vector<ListLine> LinesBelow(const std::string& top, const std::vector<std::string>& paths);

// The folder the picture page shows at load: the one the settings hold, or,
// when they hold none because it could not be reached (an unplugged drive, an
// offline share), the one the settings file names, so that a save which chose
// no other folder writes it back unchanged.
std::string StoredPictureFolder(const settings::Settings& settings, const std::string& settingsFile);

// The text of a failed folder walk's message box for the system error `code`
// (an errno value; 0 when the count overflowed).
std::string FolderWalkErrorText(int code);

// How often a folder walk shows its count and serves waiting input.
inline constexpr std::chrono::milliseconds kWalkYieldInterval{25};

class PicturePage {
 public:
  PicturePage(settings::Settings& settings, pictures::PictureList& pictures, toolkit::FileSystem& files,
              PageControls& controls, std::string settingsFile = {})
      : settings_(settings), pictures_(pictures), files_(files), controls_(controls),
        settingsFile_(std::move(settingsFile)) {}

  // Fills the page from the settings and the picture list at load.
  void InitialState();
  // Lists the pictures of a folder the user has chosen (and of the folders
  // below it when the settings say so), counting as it goes.
  void ShowChosenFolder(const std::string& folder);
  // The "ｸﾘｱ" button.
  void Clear();
  // A click on a kind's mark or caption.
  void ToggleKind(int index);
  // A click on the "subfolders too" mark or its caption: the list is built
  // again with or without the folders below.
  void ToggleSubfolders();

  // While a folder walk runs the dialog keeps serving input; every request
  // that would start another listing is refused until it has ended.
  bool Walking() const { return walking_; }
  // Ends a running walk at its next entry (the dialog is closing).
  void StopWalk() { stopRequested_ = true; }

  const std::vector<std::string>& FolderEntries() const { return folderEntries_; }

 private:
  void RebuildFromCaption();
  // The folder listed again after a kind or the subfolders were switched.
  void ListAgain();
  void ShowPictureList();

  settings::Settings& settings_;
  pictures::PictureList& pictures_;
  toolkit::FileSystem& files_;
  PageControls& controls_;
  std::string settingsFile_;
  std::vector<std::string> folderEntries_;
  bool walking_ = false;
  bool stopRequested_ = false;
  std::chrono::steady_clock::time_point lastYield_;
};

// The preview box's size for a W x H picture: 100 on the longer side, the
// aspect kept (floating point; the caller rounds).
struct BoxSize {
  double width, height;
};
BoxSize PreviewBoxSize(int width, int height);
// "640 * 480".
std::string PreviewSizeText(int width, int height);

class MotionPage {
 public:
  MotionPage(settings::Settings& settings, PageControls& controls) : settings_(settings), controls_(controls) {}
  // The dialog's set-up fills the order marks and, two steps later, the bars.
  void LoadOrder();
  void LoadBars();
  void Load() {
    LoadOrder();
    LoadBars();
  }
  void SelectChangeMode(int k);

 private:
  settings::Settings& settings_;
  PageControls& controls_;
};

class MusicPage {
 public:
  MusicPage(settings::Settings& settings, PageControls& controls) : settings_(settings), controls_(controls) {}
  void Load();
  void SelectBgmKind(int k);
  // The file the user confirmed in the chooser; nullopt when it was cancelled.
  void FileChosen(const std::optional<std::string>& path);

 private:
  settings::Settings& settings_;
  PageControls& controls_;
};

// The credit line's colour: three channels that each hold, fall or rise by 10
// per tick between 0 and 250; new modes are drawn only when every channel
// stands at an end.
class CreditFade {
 public:
  struct Channel {
    int level = 0;
    int mode = 0;  // 0 hold, 1 fall, 2 rise
  };
  // One 50 ms tick; returns the colour as 0xRRGGBB.
  uint32_t Tick(toolkit::Random& random);

 private:
  std::array<Channel, 3> channels_{};
};

// Where the dialog goes: the outer frame (the client plus an 8 x 27 frame)
// centred on the screen, and the client area inside a frame of 4 pixels at the
// sides and 23 at the top.
Rect OuterFrame(int screenWidth, int screenHeight);
Rect ClientArea(const Rect& outer);

// The sideways scroll extent of the file list: the list's width read as twips,
// plus 300, rounded (311 for the list of 169 pixels).
int ListScrollExtent(int listWidth, int twipsPerPixel);

// The rectangles of the zoom animation from `from` to `to`, `frames` of them,
// the last one being `to`.
std::vector<Rect> ZoomSteps(const Rect& from, const Rect& to, int frames);

// The order of the self-sorting file list: letter case ignored, then bytes.
bool ListOrderLess(const std::string& a, const std::string& b);

// The chooser filter of the music file, matching MP3 and WAV in any case:
// its name, its pattern in FLTK's syntax, and both as FLTK's own chooser
// takes them. Windows' chooser takes kBgmFilterPatternWin32.
inline constexpr char kBgmFilterName[] = "BGMﾌｧｲﾙ (MP3 WAV)";
inline constexpr char kBgmFilterPattern[] = "*.{[Mm][Pp]3,[Ww][Aa][Vv]}";
inline constexpr char kBgmFilterPatternWin32[] = "*.MP3;*.WAV";
inline constexpr char kBgmFilter[] = "BGMﾌｧｲﾙ (MP3 WAV)\t*.{[Mm][Pp]3,[Ww][Aa][Vv]}";

}  // namespace dialog
