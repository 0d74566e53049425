// Every control of the settings dialog: where it stands, how large it is, what
// it says and what kind of control it is. Both windows (FLTK and Win32) build
// their controls from this one table, the page rules take the scroll bars'
// ranges from it, and the end-to-end drivers click a control by its id, so a
// control that moves moves everywhere at once.
//
// Header only and free of any other part of the program: the test drivers,
// which run beside the program, include it as it is.
#pragma once

#include <array>
#include <cstddef>

namespace dialog {

// The client area; the outer frame adds 4 pixels at the sides and the bottom
// and 23 at the top (the caption).
inline constexpr int kClientWidth = 553;
inline constexpr int kClientHeight = 489;
inline constexpr int kFrameLeft = 4;
inline constexpr int kFrameTop = 23;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The radio and check groups drawn with mark pictures: the picture kinds, the
// order, the music source, and the one check mark of the subfolders.
enum class MarkGroup { kKind, kOrder, kBgm, kSubfolders };
inline constexpr int kMarkGroupCount = 4;

struct BarRange {
  int minimum, maximum, smallStep, largeStep, initial;
};

// The boxes controls stand in: the content box filling the client area, and
// the three page panels inside it. Every box has a two-pixel sunken border;
// a control's place is relative to the inner area of its box, which clips it.
enum class Panel { kContent, kPicture, kMotion, kMusic };

enum class Kind {
  kPanel,        // a page panel, tiled with marble
  kPlate,        // a title's header plate (index: its number, 1 to 8)
  kLabel,        // a caption that never changes (titles, units)
  kButtonFace,   // a push button's picture (index: the button)
  kButton,       // a push button's caption, which takes the mouse (index: the button)
  kMark,         // a radio or check mark (group, index)
  kMarkCaption,  // the caption beside a mark; a click on it is a click on the mark
  kBar,          // a scroll bar (index: the Bar, range)
  kBarValue,     // the bordered number beside a scroll bar (index: the Bar)
  kCount,        // the bordered number of listed pictures
  kWrapLabel,    // a path, broken over the lines the label holds
  kList,         // the sorted file list
  kPreview,      // the preview box
  kCombo,        // the repeat box
  kCredit,       // the fading credit line
  kLink,         // the home page link, as wide as its caption
};

enum class Align { kLeft, kCentre, kRight };

enum class Id {
  kPicturePanel, kMotionPanel, kMusicPanel,
  // Picture page.
  kPicturePlate, kPictureTitle, kFolderButtonFace, kFolderButton, kCount, kCountUnit, kList, kFolderPath,
  kPreviewPlate, kPreviewTitle, kPreviewSize, kPreview, kKindPlate, kKindTitle,
  kKindMark0, kKindMark1, kKindMark2, kKindMark3, kKindMark4,
  kKindCaption0, kKindCaption1, kKindCaption2, kKindCaption3, kKindCaption4,
  kClearButtonFace, kClearButton, kSubfolderMark, kSubfolderCaption,
  // Motion page.
  kOrderPlate, kOrderTitle, kOrderMark0, kOrderMark1, kOrderCaption0, kOrderCaption1,
  kSlideSpeedPlate, kSlideSpeedTitle, kSlideSpeedLow, kSlideSpeedBar, kSlideSpeedHigh, kSlideSpeedValue,
  kWaveSizePlate, kWaveSizeTitle, kWaveSizeLow, kWaveSizeBar, kWaveSizeHigh, kWaveSizeValue,
  kWaveSpeedPlate, kWaveSpeedTitle, kWaveSpeedLow, kWaveSpeedBar, kWaveSpeedHigh, kWaveSpeedValue,
  // Music page.
  kBgmPlate, kBgmTitle, kBgmMark0, kBgmMark1, kBgmMark2, kBgmCaption0, kBgmCaption1, kBgmCaption2,
  kRepeat, kRepeatCaption, kFileButtonFace, kFileButton, kFileName,
  // On the content box itself.
  kCredit, kLink, kOkButtonFace, kOkButton, kCancelButtonFace, kCancelButton,
  kCount_,  // the number of ids, not a control
};

// The five push buttons, by the index the table gives them.
enum Button { kFolderButtonIndex = 0, kClearButtonIndex = 1, kOkButtonIndex = 2, kCancelButtonIndex = 3,
              kFileButtonIndex = 4 };
inline constexpr int kButtonCount = 5;

struct Control {
  Id id;
  Panel panel;
  Kind kind;
  int x, y, width, height;
  const char* caption = "";
  Align align = Align::kLeft;
  int index = 0;
  MarkGroup group = MarkGroup::kKind;
  BarRange range{};
};

// In the order the controls are made, which is the order they are drawn in
// within their box: a panel comes before the controls standing on it.
inline constexpr Control kControls[] = {
    // Picture page.
    {Id::kPicturePanel, Panel::kContent, Kind::kPanel, 12, 12, 313, 341},
    {Id::kPicturePlate, Panel::kPicture, Kind::kPlate, 12, 8, 109, 22, "", Align::kLeft, 3},
    {Id::kPictureTitle, Panel::kPicture, Kind::kLabel, 16, 12, 101, 13, "画像のﾌｧｲﾙ名", Align::kCentre},
    {Id::kFolderButtonFace, Panel::kPicture, Kind::kButtonFace, 12, 40, 109, 22, "", Align::kLeft, kFolderButtonIndex},
    {Id::kFolderButton, Panel::kPicture, Kind::kButton, 16, 44, 101, 17, "ﾌｫﾙﾀﾞで指定...", Align::kCentre,
     kFolderButtonIndex},
    // The count box reaches into the free space on both sides of the 33
    // pixels it once had, up to the folder button's face and the unit, so
    // that a count of five digits stands whole at the dialog's size and one
    // of seven in a smaller size.
    {Id::kCount, Panel::kPicture, Kind::kCount, 122, 44, 41, 17, "", Align::kRight},
    {Id::kCountUnit, Panel::kPicture, Kind::kLabel, 164, 48, 17, 13, "枚"},
    {Id::kList, Panel::kPicture, Kind::kList, 12, 68, 169, 225},
    {Id::kFolderPath, Panel::kPicture, Kind::kWrapLabel, 12, 300, 281, 29},
    {Id::kPreviewPlate, Panel::kPicture, Kind::kPlate, 192, 8, 101, 22, "", Align::kLeft, 4},
    {Id::kPreviewTitle, Panel::kPicture, Kind::kLabel, 196, 12, 92, 13, "画像のﾌﾟﾚﾋﾞｭｰ", Align::kCentre},
    {Id::kPreviewSize, Panel::kPicture, Kind::kLabel, 192, 36, 101, 13, "9999 * 9999", Align::kCentre},
    {Id::kPreview, Panel::kPicture, Kind::kPreview, 192, 52, 100, 100},
    {Id::kKindPlate, Panel::kPicture, Kind::kPlate, 192, 164, 101, 22, "", Align::kLeft, 7},
    {Id::kKindTitle, Panel::kPicture, Kind::kLabel, 196, 168, 93, 13, "画像の種類", Align::kCentre},
    {Id::kKindMark0, Panel::kPicture, Kind::kMark, 208, 192, 12, 12, "", Align::kLeft, 0, MarkGroup::kKind},
    {Id::kKindCaption0, Panel::kPicture, Kind::kMarkCaption, 224, 192, 40, 13, "*.bmp", Align::kLeft, 0,
     MarkGroup::kKind},
    {Id::kKindMark1, Panel::kPicture, Kind::kMark, 208, 212, 12, 12, "", Align::kLeft, 1, MarkGroup::kKind},
    {Id::kKindCaption1, Panel::kPicture, Kind::kMarkCaption, 224, 212, 40, 13, "*.gif", Align::kLeft, 1,
     MarkGroup::kKind},
    {Id::kKindMark2, Panel::kPicture, Kind::kMark, 208, 232, 12, 12, "", Align::kLeft, 2, MarkGroup::kKind},
    {Id::kKindCaption2, Panel::kPicture, Kind::kMarkCaption, 224, 232, 40, 13, "*.jpg", Align::kLeft, 2,
     MarkGroup::kKind},
    {Id::kKindMark3, Panel::kPicture, Kind::kMark, 208, 252, 12, 12, "", Align::kLeft, 3, MarkGroup::kKind},
    {Id::kKindCaption3, Panel::kPicture, Kind::kMarkCaption, 224, 252, 40, 13, "*.wmf", Align::kLeft, 3,
     MarkGroup::kKind},
    {Id::kClearButtonFace, Panel::kPicture, Kind::kButtonFace, 196, 272, 95, 22, "", Align::kLeft, kClearButtonIndex},
    {Id::kClearButton, Panel::kPicture, Kind::kButton, 200, 276, 85, 17, "ｸﾘｱ", Align::kCentre, kClearButtonIndex},
    // The kinds that came later (PNG, WebP, HEIF and AVIF, TIFF), in a second
    // column on the first kind's row: the only room the page has beside
    // the four.
    {Id::kKindMark4, Panel::kPicture, Kind::kMark, 266, 192, 12, 12, "", Align::kLeft, 4, MarkGroup::kKind},
    {Id::kKindCaption4, Panel::kPicture, Kind::kMarkCaption, 280, 192, 29, 13, "他", Align::kLeft, 4,
     MarkGroup::kKind},
    // The subfolders too: between the two title plates, over the count and
    // beside the folder button it belongs to.
    {Id::kSubfolderMark, Panel::kPicture, Kind::kMark, 122, 31, 12, 12, "", Align::kLeft, 0,
     MarkGroup::kSubfolders},
    {Id::kSubfolderCaption, Panel::kPicture, Kind::kMarkCaption, 135, 30, 57, 13, "ｻﾌﾞﾌｫﾙﾀﾞ", Align::kLeft, 0,
     MarkGroup::kSubfolders},

    // Motion page.
    {Id::kMotionPanel, Panel::kContent, Kind::kPanel, 336, 12, 197, 269},
    {Id::kOrderPlate, Panel::kMotion, Kind::kPlate, 12, 8, 109, 22, "", Align::kLeft, 1},
    {Id::kOrderTitle, Panel::kMotion, Kind::kLabel, 12, 12, 109, 17, "画像ﾁｪﾝｼﾞ", Align::kCentre},
    {Id::kOrderMark0, Panel::kMotion, Kind::kMark, 24, 36, 13, 13, "", Align::kLeft, 0, MarkGroup::kOrder},
    {Id::kOrderCaption0, Panel::kMotion, Kind::kMarkCaption, 40, 36, 55, 13, "ｼｰｹﾝｼｬﾙ", Align::kLeft, 0,
     MarkGroup::kOrder},
    {Id::kOrderMark1, Panel::kMotion, Kind::kMark, 24, 56, 13, 13, "", Align::kLeft, 1, MarkGroup::kOrder},
    {Id::kOrderCaption1, Panel::kMotion, Kind::kMarkCaption, 40, 56, 32, 13, "ﾗﾝﾀﾞﾑ", Align::kLeft, 1,
     MarkGroup::kOrder},
    {Id::kSlideSpeedPlate, Panel::kMotion, Kind::kPlate, 12, 80, 109, 22, "", Align::kLeft, 2},
    {Id::kSlideSpeedTitle, Panel::kMotion, Kind::kLabel, 12, 84, 109, 17, "ｽﾗｲﾄﾞの速さ", Align::kCentre},
    {Id::kSlideSpeedLow, Panel::kMotion, Kind::kLabel, 12, 116, 13, 13, "遅"},
    {Id::kSlideSpeedBar, Panel::kMotion, Kind::kBar, 32, 112, 89, 17, "", Align::kLeft, 0, MarkGroup::kKind,
     {1, 10, 1, 1, 2}},
    {Id::kSlideSpeedHigh, Panel::kMotion, Kind::kLabel, 124, 116, 13, 13, "速", Align::kRight},
    {Id::kSlideSpeedValue, Panel::kMotion, Kind::kBarValue, 144, 112, 29, 17, "", Align::kRight, 0},
    {Id::kWaveSizePlate, Panel::kMotion, Kind::kPlate, 12, 144, 109, 22, "", Align::kLeft, 5},
    {Id::kWaveSizeTitle, Panel::kMotion, Kind::kLabel, 12, 148, 109, 17, "波のｻｲｽﾞ", Align::kCentre},
    {Id::kWaveSizeLow, Panel::kMotion, Kind::kLabel, 12, 180, 13, 13, "小"},
    {Id::kWaveSizeBar, Panel::kMotion, Kind::kBar, 32, 176, 89, 17, "", Align::kLeft, 1, MarkGroup::kKind,
     {1, 50, 1, 5, 20}},
    {Id::kWaveSizeHigh, Panel::kMotion, Kind::kLabel, 124, 180, 13, 13, "大", Align::kRight},
    {Id::kWaveSizeValue, Panel::kMotion, Kind::kBarValue, 144, 176, 29, 17, "", Align::kRight, 1},
    {Id::kWaveSpeedPlate, Panel::kMotion, Kind::kPlate, 12, 208, 109, 22, "", Align::kLeft, 8},
    {Id::kWaveSpeedTitle, Panel::kMotion, Kind::kLabel, 12, 212, 109, 17, "波のｽﾋﾟｰﾄﾞ", Align::kCentre},
    {Id::kWaveSpeedLow, Panel::kMotion, Kind::kLabel, 12, 244, 13, 13, "遅"},
    {Id::kWaveSpeedBar, Panel::kMotion, Kind::kBar, 32, 240, 89, 17, "", Align::kLeft, 2, MarkGroup::kKind,
     {0, 400, 1, 10, 50}},
    {Id::kWaveSpeedHigh, Panel::kMotion, Kind::kLabel, 124, 244, 13, 13, "速", Align::kRight},
    {Id::kWaveSpeedValue, Panel::kMotion, Kind::kBarValue, 144, 240, 29, 17, "", Align::kRight, 2},

    // Music page. The marks stand in the order 無し, 音楽CD, MP3 (the BGM
    // kinds), not from top to bottom.
    {Id::kMusicPanel, Panel::kContent, Kind::kPanel, 12, 364, 521, 109},
    {Id::kBgmPlate, Panel::kMusic, Kind::kPlate, 12, 8, 95, 22, "", Align::kLeft, 6},
    {Id::kBgmTitle, Panel::kMusic, Kind::kLabel, 12, 12, 93, 17, "BGM", Align::kCentre},
    {Id::kBgmMark0, Panel::kMusic, Kind::kMark, 124, 32, 13, 13, "", Align::kLeft, 0, MarkGroup::kBgm},
    {Id::kBgmCaption0, Panel::kMusic, Kind::kMarkCaption, 140, 32, 23, 13, "無し", Align::kLeft, 0, MarkGroup::kBgm},
    {Id::kBgmMark1, Panel::kMusic, Kind::kMark, 124, 12, 13, 13, "", Align::kLeft, 1, MarkGroup::kBgm},
    {Id::kBgmCaption1, Panel::kMusic, Kind::kMarkCaption, 140, 12, 43, 13, "音楽CD", Align::kLeft, 1,
     MarkGroup::kBgm},
    {Id::kBgmMark2, Panel::kMusic, Kind::kMark, 124, 52, 13, 13, "", Align::kLeft, 2, MarkGroup::kBgm},
    {Id::kBgmCaption2, Panel::kMusic, Kind::kMarkCaption, 140, 52, 60, 13, "MP3、MAV", Align::kLeft, 2,
     MarkGroup::kBgm},
    {Id::kRepeat, Panel::kMusic, Kind::kCombo, 188, 8, 41, 20},
    {Id::kRepeatCaption, Panel::kMusic, Kind::kLabel, 236, 12, 66, 13, "曲目をﾘﾋﾟｰﾄ"},
    {Id::kFileButtonFace, Panel::kMusic, Kind::kButtonFace, 208, 48, 95, 22, "", Align::kLeft, kFileButtonIndex},
    {Id::kFileButton, Panel::kMusic, Kind::kButton, 208, 52, 93, 17, "ﾌｧｲﾙ名", Align::kCentre, kFileButtonIndex},
    {Id::kFileName, Panel::kMusic, Kind::kWrapLabel, 208, 76, 301, 25},

    // The content box's own controls.
    {Id::kCredit, Panel::kContent, Kind::kCredit, 332, 286, 217, 15, "©2026 Pelmora developers"},
    {Id::kLink, Panel::kContent, Kind::kLink, 332, 304, 10, 15, "https://pelmora.example.org/"},
    {Id::kOkButtonFace, Panel::kContent, Kind::kButtonFace, 332, 328, 95, 22, "", Align::kLeft, kOkButtonIndex},
    {Id::kOkButton, Panel::kContent, Kind::kButton, 332, 332, 93, 17, "設定", Align::kCentre, kOkButtonIndex},
    {Id::kCancelButtonFace, Panel::kContent, Kind::kButtonFace, 432, 328, 95, 22, "", Align::kLeft,
     kCancelButtonIndex},
    {Id::kCancelButton, Panel::kContent, Kind::kButton, 432, 332, 93, 17, "ｷｬﾝｾﾙ", Align::kCentre,
     kCancelButtonIndex},
};

// The entry of a control.
constexpr const Control& ControlOf(Id id) {
  for (const Control& control : kControls) {
    if (control.id == id) return control;
  }
  // Every id has an entry (checked below); this keeps the compiler content.
  return kControls[0];
}

constexpr bool EveryIdOnce() {
  for (int i = 0; i < static_cast<int>(Id::kCount_); ++i) {
    int found = 0;
    for (const Control& control : kControls) found += static_cast<int>(control.id) == i;
    if (found != 1) return false;
  }
  return std::size(kControls) == static_cast<size_t>(Id::kCount_);
}
static_assert(EveryIdOnce(), "every control has exactly one entry");

// The panel a page panel control stands for.
constexpr Panel PanelOf(Id id) {
  return id == Id::kPicturePanel ? Panel::kPicture : id == Id::kMotionPanel ? Panel::kMotion : Panel::kMusic;
}
constexpr Id PanelId(Panel panel) {
  return panel == Panel::kPicture ? Id::kPicturePanel : panel == Panel::kMotion ? Id::kMotionPanel : Id::kMusicPanel;
}

// The outer rectangle of a box in client coordinates, border included.
constexpr Rect BoxRect(Panel panel) {
  if (panel == Panel::kContent) return {0, 0, kClientWidth, kClientHeight};
  const Control& box = ControlOf(PanelId(panel));
  return {2 + box.x, 2 + box.y, box.width, box.height};
}
// The inner rectangle of a box in client coordinates: inside its border.
constexpr Rect InnerRect(Panel panel) {
  const Rect outer = BoxRect(panel);
  return {outer.x + 2, outer.y + 2, outer.width - 4, outer.height - 4};
}

// Where a control stands in client coordinates (for a panel: its outer
// rectangle, border included).
constexpr Rect PlaceOf(Id id) {
  const Control& control = ControlOf(id);
  if (control.kind == Kind::kPanel) return BoxRect(PanelOf(id));
  const Rect inner = InnerRect(control.panel);
  return {inner.x + control.x, inner.y + control.y, control.width, control.height};
}

// Every control lies whole inside the inner area of its box, which would
// clip it (a panel inside the content box's).
constexpr bool EveryControlInsideItsBox() {
  for (const Control& control : kControls) {
    const Rect place = PlaceOf(control.id);
    const Rect box = InnerRect(control.kind == Kind::kPanel ? Panel::kContent : control.panel);
    if (place.x < box.x || place.y < box.y || place.x + place.width > box.x + box.width ||
        place.y + place.height > box.y + box.height) {
      return false;
    }
  }
  return true;
}
static_assert(EveryControlInsideItsBox(), "a control reaches out of its box");

constexpr bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
constexpr bool Within(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}
// A caption drawn over a header plate or a button's face: the one way two
// controls share pixels.
constexpr bool CaptionOnItsPicture(const Control& a, const Control& b) {
  const bool caption = a.kind == Kind::kLabel || a.kind == Kind::kButton;
  const bool picture = b.kind == Kind::kPlate || b.kind == Kind::kButtonFace;
  return caption && picture && Within(PlaceOf(a.id), PlaceOf(b.id));
}
// No two controls of one box share a pixel, but for captions on their
// pictures; a page panel is a box of its own and is checked against the
// content box's other controls.
constexpr bool NothingOverlaps() {
  for (const Control& a : kControls) {
    for (const Control& b : kControls) {
      if (&a == &b) continue;
      const Panel boxA = a.kind == Kind::kPanel ? Panel::kContent : a.panel;
      const Panel boxB = b.kind == Kind::kPanel ? Panel::kContent : b.panel;
      if (boxA != boxB) continue;
      if (CaptionOnItsPicture(a, b) || CaptionOnItsPicture(b, a)) continue;
      if (Overlap(PlaceOf(a.id), PlaceOf(b.id))) return false;
    }
  }
  return true;
}
static_assert(NothingOverlaps(), "two controls overlap");

// The ids of the members of each family, by index.
constexpr Id KindMark(int i) { return static_cast<Id>(static_cast<int>(Id::kKindMark0) + i); }
constexpr Id KindCaption(int i) { return static_cast<Id>(static_cast<int>(Id::kKindCaption0) + i); }
constexpr Id OrderMark(int i) { return static_cast<Id>(static_cast<int>(Id::kOrderMark0) + i); }
constexpr Id OrderCaption(int i) { return static_cast<Id>(static_cast<int>(Id::kOrderCaption0) + i); }
constexpr Id BgmCaption(int i) { return static_cast<Id>(static_cast<int>(Id::kBgmCaption0) + i); }
inline constexpr int kKindMarkCount = 5;
inline constexpr std::array<Id, 3> kBarIds = {Id::kSlideSpeedBar, Id::kWaveSizeBar, Id::kWaveSpeedBar};
inline constexpr std::array<Id, 3> kBarValueIds = {Id::kSlideSpeedValue, Id::kWaveSizeValue, Id::kWaveSpeedValue};
inline constexpr std::array<Id, kButtonCount> kButtonIds = {Id::kFolderButton, Id::kClearButton, Id::kOkButton,
                                                           Id::kCancelButton, Id::kFileButton};

// The dialog's window caption and the titles of its two choosers.
inline constexpr char kCaption[] = "Pelmoraの設定";
inline constexpr char kFolderChooserTitle[] = "ﾌｫﾙﾀﾞをｸﾘｯｸして選択状態にしてから ＯＫ を押してください";
inline constexpr char kFileChooserTitle[] = "ﾌｧｲﾙを開く";

}  // namespace dialog
