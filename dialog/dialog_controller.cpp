#include "dialog/dialog_controller.h"

#include <cmath>
#include <exception>

#include "dialog/texts.h"

namespace dialog {
namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kZoomFrames = 10;

// Runs one step by itself: a step that fails is skipped.
template <class Step>
void Try(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

void CopyControlsIntoSettings(const SavedControls& controls, settings::Settings& settings) {
  settings.SlideSpeed = static_cast<int16_t>(controls.SlideSpeedValue());
  settings.WaveSize = static_cast<int16_t>(controls.WaveSizeValue());
  settings.WaveSpeed = static_cast<int16_t>(controls.WaveSpeedValue());
  settings.PictureFolder = controls.FolderPathCaption();
  const std::string repeat = controls.RepeatText();
  if (const auto number = settings::ReadNumber(repeat, settings::Rounding::kNearest)) {
    settings.BgmRepeat = *number;
  } else if (!settings::IsNumber(repeat)) {
    settings.BgmRepeat = 0;
  }
}

DialogController::DialogController(settings::Settings& settings, pictures::PictureList& pictures,
                                   const std::string& settingsFile, toolkit::FileSystem& files, DialogWindow& window)
    : settings_(settings),
      settingsFile_(settingsFile),
      window_(window),
      picturePage_(settings, pictures, files, window, settingsFile),
      motionPage_(settings, window),
      musicPage_(settings, window) {}

void DialogController::Load() {
  Try([&] { window_.PlaceOnScreen(); });  // 1, 2
  Try([&] {                               // 3
    window_.SetListScrollExtent(ListScrollExtent(ControlOf(Id::kList).width, kTwipsPerPixel));
  });
  Try([&] { window_.TileBackgrounds(); });  // 4
  Try([&] { window_.ShowPlates(); });       // 5
  Try([&] {                                 // 6
    for (int button = 0; button < kButtonCount; ++button) window_.ShowButtonFace(button, false);
  });
  Try([&] { motionPage_.LoadOrder(); });           // 7
  Try([&] { musicPage_.Load(); });                 // 8
  Try([&] { motionPage_.LoadBars(); });            // 9
  Try([&] { picturePage_.InitialState(); });       // 10
  Try([&] { window_.DrawEmptyPreviewEdge(); });    // 11
  Try([&] { window_.GiveHandPointers(); });        // 12
  Try([&] { zoomOrigin_ = window_.PointerPosition(); });  // 13
  Try([&] {  // 14: the window grows out of the pointer
    window_.AnimateZoom({zoomOrigin_.x, zoomOrigin_.y, 0, 0}, window_.OuterRect());
  });
  Try([&] { window_.SetBusy(false); });  // 15
}

// --- push buttons, marks and bars ------------------------------------------------

void DialogController::ButtonPressed(int button) { window_.ShowButtonFace(button, true); }

void DialogController::ButtonReleased(int button) {
  window_.ShowButtonFace(button, false);
  // The released face is painted before the action starts.
  window_.Flush();
  window_.Yield();
  if (closing_) return;
  switch (button) {
    case kFolderButtonIndex:
      BrowsePictureFolder();
      break;
    case kClearButtonIndex:
      picturePage_.Clear();
      break;
    case kOkButtonIndex:
      Unload(true);
      break;
    case kCancelButtonIndex:
      Unload(false);
      break;
    case kFileButtonIndex:
      ChooseBgmFile();
      break;
    default:
      break;
  }
}

void DialogController::MarkClicked(MarkGroup group, int index) {
  switch (group) {
    case MarkGroup::kKind:
      picturePage_.ToggleKind(index);
      break;
    case MarkGroup::kOrder:
      motionPage_.SelectChangeMode(index);
      break;
    case MarkGroup::kBgm:
      musicPage_.SelectBgmKind(index);
      break;
    case MarkGroup::kSubfolders:
      picturePage_.ToggleSubfolders();
      break;
  }
}

void DialogController::BarMoved(Bar bar, int value) { window_.SetBarCaption(bar, Decimal(value)); }

void DialogController::BrowsePictureFolder() {
  // A folder walk in progress keeps serving input; a second one must wait.
  if (picturePage_.Walking()) return;
  const std::optional<std::string> folder = window_.ChooseFolder(Text(kFolderChooserTitle));
  if (!folder || folder->empty()) return;
  picturePage_.ShowChosenFolder(*folder);
}

void DialogController::ChooseBgmFile() {
  std::optional<std::string> path = window_.ChooseFile(Text(kFileChooserTitle));
  if (path && path->empty()) path.reset();
  musicPage_.FileChosen(path);
}

// --- preview -----------------------------------------------------------------

void DialogController::ListLineChosen(const std::string& name) {
  window_.SetBusy(true);
  window_.HidePreview();
  // The picture is decoded on the preview's worker; the dialog goes on
  // serving input and timers, and a newer click replaces this one.
  previewLoader_.Request(window_.FolderCaption() + "/" + name);
  window_.StartPreviewPolling();
}

void DialogController::PreviewFirstLine() {
  if (const std::optional<std::string> name = window_.SelectListLine(0)) {
    ListLineChosen(*name);
    return;
  }
  // A folder without pictures: the decode of the folder before, if one is
  // still under way, must not fill the box afterwards.
  previewLoader_.Cancel();
  window_.SetSizeCaption("");
  window_.ClearPreview();
  window_.DrawEmptyPreviewEdge();
  window_.SetBusy(false);
}

bool DialogController::PollPreview() {
  if (auto outcome = previewLoader_.Take()) {
    ShowPreview(*outcome);
    return false;
  }
  return previewLoader_.Pending();
}

void DialogController::ShowPreview(const PreviewLoader::Outcome& outcome) {
  // A picture that cannot be read leaves the loading surface as it was.
  if (outcome.picture) loadingSurface_.Hold(*outcome.picture);
  const int width = loadingSurface_.width, height = loadingSurface_.height;
  window_.SetSizeCaption(PreviewSizeText(width, height));
  const BoxSize box = PreviewBoxSize(width, height);
  // The box grows from its top-left corner.
  window_.ShowPreviewPicture(loadingSurface_, static_cast<int>(std::lround(box.width)),
                             static_cast<int>(std::lround(box.height)));
  window_.SetBusy(false);
}

// --- credit line and link ----------------------------------------------------

void DialogController::CreditTick() { window_.SetCreditColour(fade_.Tick(random_)); }

void DialogController::LinkClicked() {
  window_.SetBusy(true);
  window_.Flush();
  window_.OpenAddress(ControlOf(Id::kLink).caption);
  window_.SetBusy(false);
}

// --- closing -----------------------------------------------------------------

void DialogController::Unload(bool save) {
  if (closing_) return;
  if (save) {
    CopyControlsIntoSettings(window_, settings_);
    if (const auto saved = settings::SaveSettings(settings_, settingsFile_); !saved) {
      // Nothing was written: say why, and stay open so the user can cancel or
      // try again after freeing the file.
      window_.ShowMessage(SaveFailureMessage(saved, settingsFile_));
      return;
    }
  }
  closing_ = true;
  picturePage_.StopWalk();
  window_.StopTimers();
  // The window shrinks back into the spot it grew from.
  Try([&] { window_.AnimateZoom(window_.OuterRect(), {zoomOrigin_.x, zoomOrigin_.y, 0, 0}); });
  window_.Close();
}

}  // namespace dialog
