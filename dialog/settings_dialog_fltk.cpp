// The settings dialog drawn with FLTK: a skinned window whose whole client
// area is a picture box tiled with marble, with three page panels, picture
// push buttons, a fading credit line and a link to the home page.
//
// The controls are made from the layout table (layout.h); what they do, the
// load sequence and the closing are the controller's (dialog_controller.h).
// This file only turns them into FLTK controls and back.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/dialog_controller.h"
#include "dialog/layout.h"
#include "dialog/pages.h"
#include "dialog/platform_linux.h"
#include "dialog/skin_fltk.h"
#include "dialog/texts.h"
#include "dialog/widgets_fltk.h"
#include "toolkit/x_connection_x11.h"

namespace dialog {
namespace {

constexpr uint32_t kPreviewBackground = 0xE0E0E0;
constexpr double kCreditTickSeconds = 0.05;
constexpr double kPreviewPollSeconds = 0.02;

Label::Align LabelAlign(Align align) {
  switch (align) {
    case Align::kCentre:
      return Label::Align::kCentre;
    case Align::kRight:
      return Label::Align::kRight;
    case Align::kLeft:
      break;
  }
  return Label::Align::kLeft;
}

// The settings dialog (the window Corvane_P) on FLTK.
class FltkSettingsDialog final : public DialogWindow {
 public:
  FltkSettingsDialog(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
           toolkit::FileSystem& files)
      : controller_(settings, pictures, settingsFile, files, *this) {}
  ~FltkSettingsDialog() override {
    Fl::remove_timeout(CreditTick, this);
    Fl::remove_timeout(PollPreview, this);
  }

  // The load sequence, then the window is shown; returns when it has closed.
  int Run();

  // PageControls
  void SetMark(MarkGroup group, int index, int flag) override;
  void ClearList() override { list_->Clear(); }
  void FillList(const std::vector<ListLine>& lines) override { list_->Fill(lines); }
  int ListLineCount() const override { return list_->size(); }
  void SetCountCaption(const std::string& text) override { count_->Caption(text); }
  std::string FolderCaption() const override { return folderPath_->Caption(); }
  void SetFolderCaption(const std::string& text) override { folderPath_->Caption(text); }
  void SetSizeCaption(const std::string& text) override { previewSize_->Caption(text); }
  void PreviewFirstLine() override { controller_.PreviewFirstLine(); }
  void SetBarValue(Bar bar, int value) override { bars_[static_cast<size_t>(bar)]->value(value); }
  void SetBarCaption(Bar bar, const std::string& text) override { barValues_[static_cast<size_t>(bar)]->Caption(text); }
  void EnableFileButton(bool enabled) override;
  void EnableRepeatBox(bool enabled) override { enabled ? repeat_->activate() : repeat_->deactivate(); }
  void SetRepeatText(const std::string& text) override { repeat_->value(text.c_str()); }
  void AddRepeatEntry(const std::string& text) override;
  void SetFileCaption(const std::string& text) override { fileName_->Caption(text); }
  void Yield() override { Fl::check(); }
  void ShowMessage(const std::string& text) override { fl_message("%s", text.c_str()); }

  // SavedControls
  int SlideSpeedValue() const override { return bars_[0]->value(); }
  int WaveSizeValue() const override { return bars_[1]->value(); }
  int WaveSpeedValue() const override { return bars_[2]->value(); }
  std::string FolderPathCaption() const override { return folderPath_->Caption(); }
  std::string RepeatText() const override { return repeat_->value() != nullptr ? repeat_->value() : ""; }

  // DialogWindow
  void PlaceOnScreen() override;
  void SetListScrollExtent(int extent) override { list_->ScrollExtent(extent); }
  void TileBackgrounds() override;
  void ShowPlates() override;
  void DrawEmptyPreviewEdge() override { DrawRaisedEdge(preview_->Image(), preview_->w(), preview_->h()); }
  void GiveHandPointers() override;
  Rect PointerPosition() override;
  Rect OuterRect() override;
  void AnimateZoom(const Rect& from, const Rect& to) override { AnimateRectangles(ZoomSteps(from, to, 10)); }
  void ShowButtonFace(int button, bool down) override;
  void Flush() override { Fl::flush(); }
  void SetBusy(bool busy) override { pointer_.SetBusy(busy); }
  std::optional<std::string> ChooseFolder(const char* title) override;
  std::optional<std::string> ChooseFile(const char* title) override;
  void OpenAddress(const std::string& address) override;
  std::optional<std::string> SelectListLine(int line) override;
  void HidePreview() override { preview_->hide(); }
  void ShowPreviewPicture(const LoadingSurface& surface, int width, int height) override;
  void ClearPreview() override;
  void StartPreviewPolling() override;
  void SetCreditColour(uint32_t rgb) override { credit_->TextColour(rgb); }
  void StopTimers() override;
  void Close() override { window_->hide(); }

 private:
  void Build();
  void Make(const Control& control, PictureBox* box);
  Label* MakeLabel(const Control& control, PictureBox* box, bool border = false);
  // Lets the control show the hand once the load sequence gives it out.
  template <class Control>
  void TakesHand(Control* control) {
    handGivers_.push_back([this, control](const PointerPicture* hand) { control->GivePointer(&pointer_, hand); });
  }
  static void PollPreview(void* self);
  static void CreditTick(void* self);

  DialogController controller_;
  Skin skin_;
  PointerKeeper pointer_;
  std::vector<pid_t> openers_;

  std::unique_ptr<Fl_Double_Window> window_;
  PictureBox* content_ = nullptr;                 // Pic_C
  std::array<PictureBox*, 4> boxes_{};            // by Panel: Pic_C, Pic_1(1), (0), (3)
  std::vector<ImageBox*> plates_;                 // Img_H(1..8)
  std::array<ImageBox*, kButtonCount> buttonFaces_{};  // Img_Button
  std::array<Label*, kButtonCount> buttonCaptions_{};  // lbl_Button
  std::vector<std::function<void(const PointerPicture*)>> handGivers_;
  // By MarkGroup: Img_Kind (5), Img_SR (2), Img_BGM (3), the subfolder mark (1).
  std::array<std::array<ImageBox*, kKindMarkCount>, kMarkGroupCount> marks_{};
  std::array<StepScrollBar*, 3> bars_{};          // Slide_Speed, Wave_Size, Wave_Speed
  std::array<Label*, 3> barValues_{};             // lbl_S_Speed, lbl_Size, lbl_W_Speed
  SortedList* list_ = nullptr;                    // List_1
  Label* count_ = nullptr;                        // lbl_Kei
  Label* folderPath_ = nullptr;                   // Folder_Path
  Label* previewSize_ = nullptr;                  // lbl_PreSize
  PictureBox* preview_ = nullptr;                 // Pic_K
  WithPointer<Fl_Input_Choice>* repeat_ = nullptr;  // BGM_Repeat
  Label* fileName_ = nullptr;                     // lbl_Fname
  Label* credit_ = nullptr;                       // lbl_fade
  Label* link_ = nullptr;                         // lbl_URL
};

// --- building the controls -------------------------------------------------

Label* FltkSettingsDialog::MakeLabel(const Control& control, PictureBox* box, bool border) {
  return new Label(box->InnerX(control.x), box->InnerY(control.y), control.width, control.height,
                   Text(control.caption), LabelAlign(control.align), border);
}

void FltkSettingsDialog::Make(const Control& c, PictureBox* box) {
  const int x = box->InnerX(c.x), y = box->InnerY(c.y);
  const auto index = static_cast<size_t>(c.index);
  switch (c.kind) {
    case Kind::kPanel:
      boxes_[static_cast<size_t>(PanelOf(c.id))] = new PictureBox(x, y, c.width, c.height, true);
      break;
    case Kind::kPlate:
      plates_.push_back(new ImageBox(x, y, c.width, c.height));
      break;
    case Kind::kLabel: {
      Label* label = MakeLabel(c, box);
      if (c.id == Id::kPreviewSize) previewSize_ = label;
      break;
    }
    case Kind::kButtonFace:
      buttonFaces_[index] = new ImageBox(x, y, c.width, c.height);
      break;
    case Kind::kButton: {
      Label* label = MakeLabel(c, box);
      label->labelcolor(FL_WHITE);
      const int button = c.index;
      label->onPress = [this, button] { controller_.ButtonPressed(button); };
      label->onRelease = [this, button] { controller_.ButtonReleased(button); };
      buttonCaptions_[index] = label;
      TakesHand(label);
      break;
    }
    case Kind::kMark:
    case Kind::kMarkCaption: {
      const MarkGroup group = c.group;
      const int i = c.index;
      auto click = [this, group, i] { controller_.MarkClicked(group, i); };
      if (c.kind == Kind::kMarkCaption) {
        Label* caption = MakeLabel(c, box);
        caption->onPress = click;
        TakesHand(caption);
        break;
      }
      auto* mark = new ImageBox(x, y, c.width, c.height);
      mark->onPress = click;
      TakesHand(mark);
      marks_[static_cast<size_t>(group)][index] = mark;
      break;
    }
    case Kind::kBar: {
      const BarRange& range = c.range;
      auto* bar = new StepScrollBar(x, y, c.width, c.height, range.minimum, range.maximum, range.smallStep,
                                    range.largeStep, range.initial);
      // The value label follows the bar at every moment, the drag included.
      bar->callback(
          [](Fl_Widget* w, void* data) {
            auto* self = static_cast<FltkSettingsDialog*>(data);
            for (size_t i = 0; i < self->bars_.size(); ++i) {
              if (self->bars_[i] == w) self->controller_.BarMoved(static_cast<Bar>(i), self->bars_[i]->value());
            }
          },
          this);
      bars_[index] = bar;
      TakesHand(bar);
      break;
    }
    case Kind::kBarValue:
      barValues_[index] = MakeLabel(c, box, true);
      break;
    case Kind::kCount:
      count_ = MakeLabel(c, box, true);
      break;
    case Kind::kWrapLabel: {
      Label* label = MakeLabel(c, box);
      label->Wrap(true);
      (c.id == Id::kFolderPath ? folderPath_ : fileName_) = label;
      break;
    }
    case Kind::kList:
      list_ = new SortedList(x, y, c.width, c.height);
      list_->callback(
          [](Fl_Widget*, void* data) {
            auto* self = static_cast<FltkSettingsDialog*>(data);
            // The line shows the name's display text; the preview opens the
            // file by the name's own bytes.
            if (const std::string* name = self->list_->NameOf(self->list_->value())) {
              self->controller_.ListLineChosen(*name);
            }
          },
          this);
      TakesHand(list_);
      break;
    case Kind::kPreview:
      preview_ = new PictureBox(x, y, c.width, c.height, false);
      preview_->Image().Fill(kPreviewBackground);
      break;
    case Kind::kCombo:
      repeat_ = new WithPointer<Fl_Input_Choice>(x, y, c.width, c.height);
      repeat_->textfont(FL_HELVETICA);
      repeat_->textsize(kFontSize);
      repeat_->menubutton()->textfont(FL_HELVETICA);
      repeat_->menubutton()->textsize(kFontSize);
      TakesHand(repeat_);
      break;
    case Kind::kCredit:
      credit_ = MakeLabel(c, box);
      credit_->TextColour(0x000000);
      break;
    case Kind::kLink:
      link_ = MakeLabel(c, box);
      link_->labelcolor(fl_rgb_color(0, 0, 255));
      link_->Underline(true);
      // The link is as wide as its caption.
      link_->size(link_->TextWidth() + 1, c.height);
      link_->GivePointer(&pointer_, &skin_.linkPointer);
      link_->onClick = [this] { controller_.LinkClicked(); };
      break;
  }
}

void FltkSettingsDialog::Build() {
  window_ = std::make_unique<Fl_Double_Window>(kClientWidth, kClientHeight, kCaption);
  // The close box acts like "ｷｬﾝｾﾙ".
  window_->callback([](Fl_Widget*, void* self) { static_cast<FltkSettingsDialog*>(self)->controller_.Unload(false); }, this);
  content_ = new PictureBox(0, 0, kClientWidth, kClientHeight, true);
  boxes_[static_cast<size_t>(Panel::kContent)] = content_;
  for (const Control& control : kControls) {
    PictureBox* box = boxes_[static_cast<size_t>(control.panel)];
    // Each control goes into its box; a box made before (the panels, the
    // preview) has ended its own group.
    box->begin();
    Make(control, box);
  }
  content_->end();
  window_->end();
  pointer_.Attach(window_.get());
  if (skin_.icon) window_->icon(skin_.icon.get());
}

void FltkSettingsDialog::AddRepeatEntry(const std::string& text) {
  // A menu entry cannot be empty; a blank stands for "no repeat" and reads
  // back as no number, which is 0.
  repeat_->menubutton()->add(text.empty() ? " " : text.c_str());
}

void FltkSettingsDialog::EnableFileButton(bool enabled) {
  Label* button = buttonCaptions_[kFileButtonIndex];
  enabled ? button->activate() : button->deactivate();
  RepaintArea(button);
}

void FltkSettingsDialog::SetMark(MarkGroup group, int index, int flag) {
  // A flag that is neither 0 nor 1 picks no picture and leaves the mark as it is.
  if (index < 0 || index >= kKindMarkCount || (flag != 0 && flag != 1)) return;
  ImageBox* mark = marks_[static_cast<size_t>(group)][static_cast<size_t>(index)];
  if (mark == nullptr) return;
  const bool check = group == MarkGroup::kKind || group == MarkGroup::kSubfolders;
  mark->Picture(check ? (flag ? skin_.checkOn : skin_.checkOff).get() : (flag ? skin_.optionOn : skin_.optionOff).get());
}

// --- the window's steps of the load sequence -----------------------------------

void FltkSettingsDialog::PlaceOnScreen() {
  const Rect client = ClientArea(OuterFrame(Fl::w(), Fl::h()));
  window_->resize(client.x, client.y, kClientWidth, kClientHeight);
}

void FltkSettingsDialog::TileBackgrounds() {
  for (PictureBox* box : boxes_) TileBackground(box->Image(), skin_.marble, box->w(), box->h());
}

void FltkSettingsDialog::ShowPlates() {
  for (ImageBox* plate : plates_) plate->Picture(skin_.header.get());
}

void FltkSettingsDialog::GiveHandPointers() {
  for (const auto& give : handGivers_) give(&skin_.handPointer);
}

Rect FltkSettingsDialog::PointerPosition() {
  int x = 0, y = 0;
  Fl::get_mouse(x, y);
  return {x, y, 0, 0};
}

Rect FltkSettingsDialog::OuterRect() {
  return {window_->x() - kFrameLeft, window_->y() - kFrameTop, window_->w() + 8, window_->h() + 27};
}

void FltkSettingsDialog::ShowButtonFace(int button, bool down) {
  buttonFaces_[static_cast<size_t>(button)]->Picture(down ? skin_.buttonDown.get() : skin_.buttonUp.get());
}

// --- choosers, link, preview and timers -------------------------------------------

std::optional<std::string> FltkSettingsDialog::ChooseFolder(const char* title) {
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  chooser.title(title);
  if (chooser.show() != 0 || chooser.filename() == nullptr) return std::nullopt;
  return std::string(chooser.filename());
}

std::optional<std::string> FltkSettingsDialog::ChooseFile(const char* title) {
  ChooserResult result = ChooseFileOnDesktop(title, {Text(kBgmFilterName), kBgmFilterPattern});
  if (!result.shown) {
    // No desktop chooser: FLTK's own.
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(title);
    const std::string filter = std::string(Text(kBgmFilterName)) + "\t" + kBgmFilterPattern;
    chooser.filter(filter.c_str());
    if (chooser.show() == 0 && chooser.filename() != nullptr) result.path = chooser.filename();
  }
  return result.path;
}

void FltkSettingsDialog::OpenAddress(const std::string& address) {
  const pid_t pid = dialog::OpenAddress(address);
  if (pid > 0) openers_.push_back(pid);
}

void FltkSettingsDialog::ShowPreviewPicture(const LoadingSurface& surface, int width, int height) {
  // The old, larger area behind the box is repainted by the panel when the
  // box is shown again.
  preview_->ResizeImage(width, height, kPreviewBackground);
  preview_->Image().StretchFrom(surface.pixels, width, height);
  DrawRaisedEdge(preview_->Image(), width, height);
  const Rect full = PlaceOf(Id::kPreview);
  boxes_[static_cast<size_t>(Panel::kPicture)]->damage(FL_DAMAGE_ALL, preview_->x(), preview_->y(), full.width,
                                                        full.height);
  preview_->show();
  preview_->redraw();
}

std::optional<std::string> FltkSettingsDialog::SelectListLine(int line) {
  // FLTK counts the lines from 1.
  const std::string* name = list_->NameOf(line + 1);
  if (name == nullptr) return std::nullopt;
  list_->value(line + 1);
  return *name;
}

void FltkSettingsDialog::ClearPreview() {
  const Rect full = PlaceOf(Id::kPreview);
  preview_->ResizeImage(full.width, full.height, kPreviewBackground);
  preview_->show();
  preview_->redraw();
}

void FltkSettingsDialog::StartPreviewPolling() {
  Fl::remove_timeout(PollPreview, this);
  Fl::add_timeout(kPreviewPollSeconds, PollPreview, this);
}

void FltkSettingsDialog::PollPreview(void* self) {
  if (static_cast<FltkSettingsDialog*>(self)->controller_.PollPreview()) Fl::repeat_timeout(kPreviewPollSeconds, PollPreview, self);
}

void FltkSettingsDialog::CreditTick(void* self) {
  auto* dialog = static_cast<FltkSettingsDialog*>(self);
  dialog->controller_.CreditTick();
  // Collect the openers that have finished, so none is left as a zombie.
  auto& openers = dialog->openers_;
  for (auto it = openers.begin(); it != openers.end();) {
    it = ::waitpid(*it, nullptr, WNOHANG) != 0 ? openers.erase(it) : it + 1;
  }
  Fl::repeat_timeout(kCreditTickSeconds, CreditTick, self);
}

void FltkSettingsDialog::StopTimers() {
  Fl::remove_timeout(CreditTick, this);
  Fl::remove_timeout(PollPreview, this);
}

int FltkSettingsDialog::Run() {
  fl_open_display();
  // A lost X server ends the dialog with status 1 and a line saying so, as it
  // ends the show: a host can tell it from a normal end.
  toolkit::EndProcessWhenXConnectionLost("the settings dialog");
  UseDialogFont();
  fl_message_font(FL_HELVETICA, kFontSize);
  fl_message_title_default("");
  // The message boxes have one button, OK.
  fl_close = "OK";
  try {
    skin_ = LoadSkin();
  } catch (const std::exception&) {
  }
  Build();
  controller_.Load();
  window_->set_modal();
  window_->show();
  try {
    SkipTaskBar(fl_xid(window_.get()));
  } catch (const std::exception&) {
  }
  Fl::add_timeout(kCreditTickSeconds, CreditTick, this);
  while (window_->shown()) Fl::wait();
  // The folder walk may still be unwinding inside a yield; nothing of it is
  // shown any more.
  return 0;
}

}  // namespace

int ShowSettingsDialog(settings::Settings& settings, pictures::PictureList& pictures,
                       const std::string& settingsFile, toolkit::FileSystem& files) {
  UseLanguage(UserLanguage());
  // Without a display FLTK ends the process with its own message here.
  fl_open_display();
  if (const std::string visual = ScreenTheDialogCannotUse(); !visual.empty()) {
    std::fprintf(stderr,
                 "pelmora: cannot show the settings dialog on this X screen: its visual is %s; only TrueColor or "
                 "DirectColor screens can show it\n",
                 visual.c_str());
    return 1;
  }
  FltkSettingsDialog dialog(settings, pictures, settingsFile, files);
  return dialog.Run();
}

}  // namespace dialog
