// The settings dialog's behaviour, the same on every platform: the load
// sequence, what each push button and mark does, unload and save, the
// preview's polling and the credit line's fade. A window (FLTK on Linux, a
// native window on Windows) keeps only its drawing, its native controls and
// its events; it calls the controller for everything else and offers it the
// few services below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dialog/layout.h"
#include "dialog/pages.h"
#include "dialog/preview_loader.h"
#include "pictures/picture_list.h"
#include "settings/settings.h"
#include "toolkit/files.h"
#include "toolkit/random.h"

namespace dialog {

// The controls whose values a save copies into the settings first.
class SavedControls {
 public:
  virtual ~SavedControls() = default;
  virtual int SlideSpeedValue() const = 0;
  virtual int WaveSizeValue() const = 0;
  virtual int WaveSpeedValue() const = 0;
  virtual std::string FolderPathCaption() const = 0;
  virtual std::string RepeatText() const = 0;
};

// Takes the controls' values into the record, as a save writes them: the
// scroll bars' positions, the folder label, and the repeat box read to
// nearest (a number out of range keeps the old value; anything else that is
// not a number, the empty text included, means no repeat).
void CopyControlsIntoSettings(const SavedControls& controls, settings::Settings& settings);

// What the controller asks of the window, beyond the pages' controls and the
// values the settings are saved from.
class DialogWindow : public PageControls, public SavedControls {
 public:
  // The load sequence's steps that belong to the window, in their order.
  virtual void PlaceOnScreen() = 0;                      // size and centre the window
  virtual void SetListScrollExtent(int extent) = 0;      // the file list's sideways extent
  virtual void TileBackgrounds() = 0;                    // the content box and the panels
  virtual void ShowPlates() = 0;                         // the header plates' picture
  virtual void DrawEmptyPreviewEdge() = 0;               // the raised edge of the empty preview
  virtual void GiveHandPointers() = 0;                   // the hand over every clickable control
  // Where the pointer stands on the screen; {0, 0} when it cannot be told.
  virtual Rect PointerPosition() = 0;

  // The window's outer rectangle on the screen, its frame included.
  virtual Rect OuterRect() = 0;
  // The window growing from `from` into `to` (or shrinking), as the desktop
  // draws it.
  virtual void AnimateZoom(const Rect& from, const Rect& to) = 0;

  virtual void ShowButtonFace(int button, bool down) = 0;
  // Paints what is waiting to be painted, now.
  virtual void Flush() = 0;
  virtual void SetBusy(bool busy) = 0;

  // The desktop's choosers; nullopt when cancelled.
  virtual std::optional<std::string> ChooseFolder(const char* title) = 0;
  virtual std::optional<std::string> ChooseFile(const char* title) = 0;
  virtual void OpenAddress(const std::string& address) = 0;

  // Selects line `line` (from 0) of the file list and gives the file name it
  // stands for; nullopt when the list has no such line.
  virtual std::optional<std::string> SelectListLine(int line) = 0;

  // The preview box: hidden while a picture is decoded, then shown holding
  // `surface` stretched to width x height.
  virtual void HidePreview() = 0;
  virtual void ShowPreviewPicture(const LoadingSurface& surface, int width, int height) = 0;
  // Shown at its full size holding only its background, as at load (the
  // raised edge is DrawEmptyPreviewEdge's).
  virtual void ClearPreview() = 0;
  // Calls PollPreview every 20 ms until it returns false.
  virtual void StartPreviewPolling() = 0;
  virtual void SetCreditColour(uint32_t rgb) = 0;

  // Stops the fade and the preview's polling (the dialog is closing).
  virtual void StopTimers() = 0;
  // Hides the window; the window's loop ends.
  virtual void Close() = 0;
};

class DialogController {
 public:
  DialogController(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
                   toolkit::FileSystem& files, DialogWindow& window);

  // The set-up steps in their fixed order, each by itself so that one failing
  // step does not stop the others.
  void Load();

  void ButtonPressed(int button);
  // The button comes back up; then its action runs.
  void ButtonReleased(int button);
  void MarkClicked(MarkGroup group, int index);
  // A scroll bar's value changed, by a click or while its thumb is dragged.
  void BarMoved(Bar bar, int value);
  // The user chose a line of the file list; `name` is the file's name as the
  // file system spells it.
  void ListLineChosen(const std::string& name);
  // After a folder was listed: its first picture in the preview, or an empty
  // box when it has none (see PageControls::PreviewFirstLine).
  void PreviewFirstLine();
  // Shows the preview once its decode has ended; returns whether to poll again.
  bool PollPreview();
  // One 50 ms tick of the credit line.
  void CreditTick();
  void LinkClicked();
  // "設定" (save) or "ｷｬﾝｾﾙ" and the close box (no save). A save that fails
  // says why and the dialog stays open.
  void Unload(bool save);

  bool Closing() const { return closing_; }

 private:
  void BrowsePictureFolder();
  void ChooseBgmFile();
  void ShowPreview(const PreviewLoader::Outcome& outcome);

  settings::Settings& settings_;
  std::string settingsFile_;
  DialogWindow& window_;
  PicturePage picturePage_;
  MotionPage motionPage_;
  MusicPage musicPage_;
  CreditFade fade_;
  // Never seeded here: the credit line shows the same colours each time.
  toolkit::StandardRandom random_;
  LoadingSurface loadingSurface_;  // Pic_F
  Rect zoomOrigin_;
  bool closing_ = false;
  // Last, so it goes first: its worker is joined before anything else goes.
  PreviewLoader previewLoader_;
};

}  // namespace dialog
