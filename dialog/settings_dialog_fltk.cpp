// The settings dialog: a skinned window whose whole client area is a picture
// box tiled with marble, with three page panels, picture push buttons, a
// fading credit line and a link to the home page.
//
// The window is built with every control at its place, then Load() runs the
// set-up steps in their fixed order, each by itself so that one failing step
// does not stop the others. The pages' rules live in pages.cpp; this file
// only turns them into FLTK controls and back.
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
#include <memory>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/pages.h"
#include "dialog/platform.h"
#include "dialog/preview_loader.h"
#include "dialog/skin.h"
#include "dialog/widgets.h"
#include "toolkit/random.h"

namespace dialog {
namespace {

constexpr char kCaption[] = "Pelmoraの設定";
constexpr char kHomePage[] = "https://pelmora.example.org/";
constexpr char kCredit[] = "©2026 Pelmora developers";
constexpr int kTwipsPerPixel = 15;
constexpr uint32_t kPreviewBackground = 0xE0E0E0;

// Runs one set-up step by itself: a step that fails is skipped.
template <class Step>
void Try(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

class CorvaneP final : public PageControls, public settings::DialogControls {
 public:
  CorvaneP(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
           toolkit::FileSystem& files);
  ~CorvaneP() override;

  // The load sequence, then the window is shown; returns when it has closed.
  int Run();

  // PageControls
  void SetMark(MarkGroup group, int index, int flag) override;
  void ClearList() override { list_->clear(); }
  void AddListLine(const std::string& line) override { list_->AddSorted(line); }
  int ListLineCount() const override { return list_->size(); }
  void SetCountCaption(const std::string& text) override { count_->Caption(text); }
  std::string FolderCaption() const override { return folderPath_->Caption(); }
  void SetFolderCaption(const std::string& text) override { folderPath_->Caption(text); }
  void SetSizeCaption(const std::string& text) override { previewSize_->Caption(text); }
  void SetBarValue(Bar bar, int value) override { bars_[static_cast<size_t>(bar)]->value(value); }
  void SetBarCaption(Bar bar, const std::string& text) override { barValues_[static_cast<size_t>(bar)]->Caption(text); }
  void EnableFileButton(bool enabled) override { enabled ? buttonCaptions_[4]->activate() : buttonCaptions_[4]->deactivate(); RepaintArea(buttonCaptions_[4]); }
  void EnableRepeatBox(bool enabled) override { enabled ? repeat_->activate() : repeat_->deactivate(); }
  void SetRepeatText(const std::string& text) override { repeat_->value(text.c_str()); }
  void AddRepeatEntry(const std::string& text) override;
  void SetFileCaption(const std::string& text) override { fileName_->Caption(text); }
  void Yield() override { Fl::check(); }
  void ShowMessage(const std::string& text) override { fl_message("%s", text.c_str()); }

  // settings::DialogControls
  int SlideSpeedValue() const override { return bars_[0]->value(); }
  int WaveSizeValue() const override { return bars_[1]->value(); }
  int WaveSpeedValue() const override { return bars_[2]->value(); }
  std::string FolderPathCaption() const override { return folderPath_->Caption(); }
  std::string RepeatText() const override { return repeat_->value() != nullptr ? repeat_->value() : ""; }

 private:
  void Build();
  void BuildPicturePage(PictureBox* panel);
  void BuildMotionPage(PictureBox* panel);
  void BuildMusicPage(PictureBox* panel);
  void BuildFrame();
  Label* Title(PictureBox* panel, int plateIndex, int px, int py, int pw, int tx, int ty, int tw, int th,
               const char* caption);
  void PushButton(PictureBox* panel, int index, int fx, int fy, int fw, int lx, int ly, int lw, const char* caption);

  void Load();
  void ButtonReleased(int index);
  void BrowsePictureFolder();
  void ChooseBgmFile();
  void Preview();
  void ShowPreview(const PreviewLoader::Outcome& outcome);
  static void PollPreview(void* self);
  void OpenHomePage();
  void Unload(bool save);
  static void TimerTick(void* self);

  settings::Settings& settings_;
  pictures::PictureList& pictures_;
  std::string settingsFile_;
  toolkit::FileSystem& files_;
  PicturePage picturePage_;
  MotionPage motionPage_;
  MusicPage musicPage_;
  CreditFade fade_;
  // Never seeded here: the credit line shows the same colours each time.
  toolkit::StandardRandom random_;
  Skin skin_;
  PointerKeeper pointer_;
  std::vector<pid_t> openers_;

  std::unique_ptr<Fl_Double_Window> window_;
  PictureBox* content_ = nullptr;                 // Pic_C
  std::array<PictureBox*, 4> panels_{};           // Pic_1(0), (1), (3); no (2)
  std::array<ImageBox*, 9> plates_{};             // Img_H(1..8)
  std::array<ImageBox*, 5> buttonFaces_{};        // Img_Button
  std::array<Label*, 5> buttonCaptions_{};        // lbl_Button
  std::array<ImageBox*, 4> kindMarks_{};          // Img_Kind
  std::array<Label*, 4> kindCaptions_{};          // lbl_Kind
  std::array<ImageBox*, 2> orderMarks_{};         // Img_SR
  std::array<Label*, 2> orderCaptions_{};         // lbl_Rdm_Seq
  std::array<ImageBox*, 3> bgmMarks_{};           // Img_BGM
  std::array<Label*, 3> bgmCaptions_{};           // lbl_BGM
  std::array<StepScrollBar*, 3> bars_{};          // Slide_Speed, Wave_Size, Wave_Speed
  std::array<Label*, 3> barValues_{};             // lbl_S_Speed, lbl_Size, lbl_W_Speed
  SortedList* list_ = nullptr;                    // List_1
  Label* count_ = nullptr;                        // lbl_Kei
  Label* folderPath_ = nullptr;                   // Folder_Path
  Label* previewSize_ = nullptr;                  // lbl_PreSize
  PictureBox* preview_ = nullptr;                 // Pic_K
  LoadingSurface loadingSurface_;                 // Pic_F
  WithPointer<Fl_Input_Choice>* repeat_ = nullptr;  // BGM_Repeat
  Label* fileName_ = nullptr;                     // lbl_Fname
  Label* credit_ = nullptr;                       // lbl_fade
  Label* link_ = nullptr;                         // lbl_URL
  int listScrollExtent_ = 0;
  int zoomOriginX_ = 0;
  int zoomOriginY_ = 0;
  bool closing_ = false;
  // Last, so it goes first: its worker is joined before anything else goes.
  PreviewLoader previewLoader_;
};

CorvaneP::CorvaneP(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
                   toolkit::FileSystem& files)
    : settings_(settings),
      pictures_(pictures),
      settingsFile_(settingsFile),
      files_(files),
      picturePage_(settings, pictures, files, *this),
      motionPage_(settings, *this),
      musicPage_(settings, *this) {}

CorvaneP::~CorvaneP() {
  Fl::remove_timeout(TimerTick, this);
  Fl::remove_timeout(PollPreview, this);
}

// --- building the controls -------------------------------------------------

Label* CorvaneP::Title(PictureBox* panel, int plateIndex, int px, int py, int pw, int tx, int ty, int tw, int th,
                       const char* caption) {
  plates_[static_cast<size_t>(plateIndex)] = new ImageBox(panel->InnerX(px), panel->InnerY(py), pw, 22);
  return new Label(panel->InnerX(tx), panel->InnerY(ty), tw, th, caption, Label::Align::kCentre);
}

void CorvaneP::PushButton(PictureBox* panel, int index, int fx, int fy, int fw, int lx, int ly, int lw,
                          const char* caption) {
  const auto i = static_cast<size_t>(index);
  buttonFaces_[i] = new ImageBox(panel->InnerX(fx), panel->InnerY(fy), fw, 22);
  auto* label = new Label(panel->InnerX(lx), panel->InnerY(ly), lw, 17, caption, Label::Align::kCentre);
  label->labelcolor(FL_WHITE);
  label->onPress = [this, i] { buttonFaces_[i]->Picture(skin_.buttonDown.get()); };
  label->onRelease = [this, index] { ButtonReleased(index); };
  buttonCaptions_[i] = label;
}

void CorvaneP::BuildPicturePage(PictureBox* p) {
  p->begin();
  Title(p, 3, 12, 8, 109, 16, 12, 101, 13, "画像のﾌｧｲﾙ名");
  PushButton(p, 0, 12, 40, 109, 16, 44, 101, "ﾌｫﾙﾀﾞで指定...");
  count_ = new Label(p->InnerX(128), p->InnerY(44), 33, 17, "", Label::Align::kRight, true);
  new Label(p->InnerX(164), p->InnerY(48), 17, 13, "枚");
  list_ = new SortedList(p->InnerX(12), p->InnerY(68), 169, 225);
  list_->callback([](Fl_Widget*, void* self) { static_cast<CorvaneP*>(self)->Preview(); }, this);
  folderPath_ = new Label(p->InnerX(12), p->InnerY(300), 281, 29, "");
  folderPath_->Wrap(true);
  Title(p, 4, 192, 8, 101, 196, 12, 92, 13, "画像のﾌﾟﾚﾋﾞｭｰ");
  previewSize_ = new Label(p->InnerX(192), p->InnerY(36), 101, 13, "9999 * 9999", Label::Align::kCentre);
  preview_ = new PictureBox(p->InnerX(192), p->InnerY(52), 100, 100, false);
  preview_->Image().Fill(kPreviewBackground);
  p->begin();  // the preview box ended its own group
  Title(p, 7, 192, 164, 101, 196, 168, 93, 13, "画像の種類");
  static const char* const kKinds[] = {"*.bmp", "*.gif", "*.jpg", "*.wmf"};
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<size_t>(i);
    kindMarks_[k] = new ImageBox(p->InnerX(208), p->InnerY(192 + 20 * i), 12, 12);
    kindCaptions_[k] = new Label(p->InnerX(224), p->InnerY(192 + 20 * i), 40, 13, kKinds[i]);
    kindMarks_[k]->onPress = [this, i] { picturePage_.ToggleKind(i); };
    kindCaptions_[k]->onPress = [this, i] { picturePage_.ToggleKind(i); };
  }
  PushButton(p, 1, 196, 272, 95, 200, 276, 85, "ｸﾘｱ");
  p->end();
}

void CorvaneP::BuildMotionPage(PictureBox* p) {
  p->begin();
  Title(p, 1, 12, 8, 109, 12, 12, 109, 17, "画像ﾁｪﾝｼﾞ");
  static const char* const kOrders[] = {"ｼｰｹﾝｼｬﾙ", "ﾗﾝﾀﾞﾑ"};
  static const int kOrderWidths[] = {55, 32};
  for (int i = 0; i < 2; ++i) {
    const auto k = static_cast<size_t>(i);
    orderMarks_[k] = new ImageBox(p->InnerX(24), p->InnerY(36 + 20 * i), 13, 13);
    orderCaptions_[k] = new Label(p->InnerX(40), p->InnerY(36 + 20 * i), kOrderWidths[i], 13, kOrders[i]);
    orderMarks_[k]->onPress = [this, i] { motionPage_.SelectChangeMode(i); };
    orderCaptions_[k]->onPress = [this, i] { motionPage_.SelectChangeMode(i); };
  }
  struct Row {
    int plate, top;
    const char* title;
    const char* low;
    const char* high;
  };
  static const Row kRows[] = {{2, 80, "ｽﾗｲﾄﾞの速さ", "遅", "速"}, {5, 144, "波のｻｲｽﾞ", "小", "大"},
                              {8, 208, "波のｽﾋﾟｰﾄﾞ", "遅", "速"}};
  for (size_t i = 0; i < 3; ++i) {
    const Row& row = kRows[i];
    const BarRange& range = kBarRanges[i];
    Title(p, row.plate, 12, row.top, 109, 12, row.top + 4, 109, 17, row.title);
    new Label(p->InnerX(12), p->InnerY(row.top + 36), 13, 13, row.low);
    bars_[i] = new StepScrollBar(p->InnerX(32), p->InnerY(row.top + 32), 89, 17, range.minimum, range.maximum,
                                 range.smallStep, range.largeStep, range.initial);
    new Label(p->InnerX(124), p->InnerY(row.top + 36), 13, 13, row.high, Label::Align::kRight);
    barValues_[i] = new Label(p->InnerX(144), p->InnerY(row.top + 32), 29, 17, "", Label::Align::kRight, true);
    // The value label follows the bar at every moment, the drag included.
    bars_[i]->callback(
        [](Fl_Widget* w, void* label) {
          static_cast<Label*>(label)->Caption(Decimal(static_cast<Fl_Scrollbar*>(w)->value()));
        },
        barValues_[i]);
  }
  p->end();
}

void CorvaneP::BuildMusicPage(PictureBox* p) {
  p->begin();
  Title(p, 6, 12, 8, 95, 12, 12, 93, 17, "BGM");
  static const char* const kSources[] = {"無し", "音楽CD", "MP3、MAV"};
  static const int kTops[] = {32, 12, 52};
  static const int kWidths[] = {23, 43, 60};
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<size_t>(i);
    bgmMarks_[k] = new ImageBox(p->InnerX(124), p->InnerY(kTops[i]), 13, 13);
    bgmCaptions_[k] = new Label(p->InnerX(140), p->InnerY(kTops[i]), kWidths[i], 13, kSources[i]);
    bgmMarks_[k]->onPress = [this, i] { musicPage_.SelectBgmKind(i); };
    bgmCaptions_[k]->onPress = [this, i] { musicPage_.SelectBgmKind(i); };
  }
  repeat_ = new WithPointer<Fl_Input_Choice>(p->InnerX(188), p->InnerY(8), 41, 20);
  repeat_->textfont(FL_HELVETICA);
  repeat_->textsize(kFontSize);
  repeat_->menubutton()->textfont(FL_HELVETICA);
  repeat_->menubutton()->textsize(kFontSize);
  new Label(p->InnerX(236), p->InnerY(12), 66, 13, "曲目をﾘﾋﾟｰﾄ");
  PushButton(p, 4, 208, 48, 95, 208, 52, 93, "ﾌｧｲﾙ名");
  fileName_ = new Label(p->InnerX(208), p->InnerY(76), 301, 25, "");
  fileName_->Wrap(true);
  p->end();
}

void CorvaneP::BuildFrame() {
  PictureBox* c = content_;
  c->begin();
  credit_ = new Label(c->InnerX(332), c->InnerY(286), 217, 15, kCredit);
  credit_->TextColour(0x000000);
  link_ = new Label(c->InnerX(332), c->InnerY(304), 10, 15, kHomePage);
  link_->labelcolor(fl_rgb_color(0, 0, 255));
  link_->Underline(true);
  link_->size(link_->TextWidth() + 1, 15);
  link_->GivePointer(&pointer_, &skin_.linkPointer);
  link_->onClick = [this] { OpenHomePage(); };
  PushButton(c, 2, 332, 328, 95, 332, 332, 93, "設定");
  PushButton(c, 3, 432, 328, 95, 432, 332, 93, "ｷｬﾝｾﾙ");
  c->end();
}

void CorvaneP::Build() {
  window_ = std::make_unique<Fl_Double_Window>(kClientWidth, kClientHeight, kCaption);
  window_->callback([](Fl_Widget*, void* self) { static_cast<CorvaneP*>(self)->Unload(false); }, this);
  content_ = new PictureBox(0, 0, kClientWidth, kClientHeight, true);
  content_->begin();
  panels_[1] = new PictureBox(content_->InnerX(12), content_->InnerY(12), 313, 341, true);
  BuildPicturePage(panels_[1]);
  content_->begin();
  panels_[0] = new PictureBox(content_->InnerX(336), content_->InnerY(12), 197, 269, true);
  BuildMotionPage(panels_[0]);
  content_->begin();
  panels_[3] = new PictureBox(content_->InnerX(12), content_->InnerY(364), 521, 109, true);
  BuildMusicPage(panels_[3]);
  BuildFrame();
  content_->end();
  window_->end();
  pointer_.Attach(window_.get());
  if (skin_.icon) window_->icon(skin_.icon.get());
}

void CorvaneP::AddRepeatEntry(const std::string& text) {
  // A menu entry cannot be empty; a blank stands for "no repeat" and reads
  // back as no number, which is 0.
  repeat_->menubutton()->add(text.empty() ? " " : text.c_str());
}

// --- load sequence -----------------------------------------------------------

void CorvaneP::Load() {
  const Rect outer = OuterFrame(Fl::w(), Fl::h());
  Try([&] {  // 1, 2: size and centre
    const Rect client = ClientArea(outer);
    window_->resize(client.x, client.y, kClientWidth, kClientHeight);
  });
  Try([&] {  // 3
    listScrollExtent_ = ListScrollExtent(list_->w(), kTwipsPerPixel);
    list_->ScrollExtent(listScrollExtent_);
  });
  Try([&] {  // 4
    TileBackground(content_->Image(), skin_.marble, content_->w(), content_->h());
    for (const int i : {0, 1, 3}) {
      TileBackground(panels_[static_cast<size_t>(i)]->Image(), skin_.marble, panels_[static_cast<size_t>(i)]->w(),
                     panels_[static_cast<size_t>(i)]->h());
    }
  });
  Try([&] {  // 5
    for (size_t i = 1; i <= 8; ++i) plates_[i]->Picture(skin_.header.get());
  });
  Try([&] {  // 6
    for (ImageBox* face : buttonFaces_) face->Picture(skin_.buttonUp.get());
  });
  Try([&] { motionPage_.LoadOrder(); });           // 7
  Try([&] { musicPage_.Load(); });                 // 8
  Try([&] { motionPage_.LoadBars(); });            // 9
  Try([&] { picturePage_.InitialState(); });       // 10
  Try([&] { DrawRaisedEdge(preview_->Image(), preview_->w(), preview_->h()); });  // 11
  Try([&] {  // 12
    const PointerPicture* hand = &skin_.handPointer;
    for (size_t i = 0; i < 2; ++i) orderMarks_[i]->GivePointer(&pointer_, hand);
    for (size_t i = 0; i < 2; ++i) orderCaptions_[i]->GivePointer(&pointer_, hand);
    for (size_t i = 0; i < 4; ++i) kindMarks_[i]->GivePointer(&pointer_, hand);
    for (size_t i = 0; i < 4; ++i) kindCaptions_[i]->GivePointer(&pointer_, hand);
    for (size_t i = 0; i < 5; ++i) buttonCaptions_[i]->GivePointer(&pointer_, hand);
    for (size_t i = 0; i < 3; ++i) bgmMarks_[i]->GivePointer(&pointer_, hand);
    for (size_t i = 0; i < 3; ++i) bgmCaptions_[i]->GivePointer(&pointer_, hand);
    for (StepScrollBar* bar : bars_) bar->GivePointer(&pointer_, hand);
    list_->GivePointer(&pointer_, hand);
    repeat_->GivePointer(&pointer_, hand);
  });
  Try([&] {  // 13
    Fl::get_mouse(zoomOriginX_, zoomOriginY_);
  });
  Try([&] {  // 14
    AnimateRectangles(ZoomSteps({zoomOriginX_, zoomOriginY_, 0, 0}, outer, 10));
  });
  Try([&] { pointer_.SetBusy(false); });  // 15
}

void CorvaneP::SetMark(MarkGroup group, int index, int flag) {
  const Fl_RGB_Image* picture = nullptr;
  ImageBox* mark = nullptr;
  switch (group) {
    case MarkGroup::kKind:
      if (index >= 0 && index < 4) mark = kindMarks_[static_cast<size_t>(index)];
      if (flag == 0 || flag == 1) picture = flag ? skin_.checkOn.get() : skin_.checkOff.get();
      break;
    case MarkGroup::kOrder:
      if (index >= 0 && index < 2) mark = orderMarks_[static_cast<size_t>(index)];
      if (flag == 0 || flag == 1) picture = flag ? skin_.optionOn.get() : skin_.optionOff.get();
      break;
    case MarkGroup::kBgm:
      if (index >= 0 && index < 3) mark = bgmMarks_[static_cast<size_t>(index)];
      if (flag == 0 || flag == 1) picture = flag ? skin_.optionOn.get() : skin_.optionOff.get();
      break;
  }
  // A flag that is neither 0 nor 1 picks no picture and leaves the mark as it is.
  if (mark != nullptr && picture != nullptr) mark->Picture(picture);
}

// --- push buttons ------------------------------------------------------------

void CorvaneP::ButtonReleased(int index) {
  buttonFaces_[static_cast<size_t>(index)]->Picture(skin_.buttonUp.get());
  // The released face is painted before the action starts.
  Fl::check();
  if (closing_) return;
  switch (index) {
    case 0:
      BrowsePictureFolder();
      break;
    case 1:
      picturePage_.Clear();
      break;
    case 2:
      Unload(true);
      break;
    case 3:
      Unload(false);
      break;
    case 4:
      ChooseBgmFile();
      break;
    default:
      break;
  }
}

void CorvaneP::BrowsePictureFolder() {
  // A folder walk in progress keeps serving input; a second one must wait.
  if (picturePage_.Walking()) return;
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  chooser.title("ﾌｫﾙﾀﾞをｸﾘｯｸして選択状態にしてから ＯＫ を押してください");
  if (chooser.show() != 0 || chooser.filename() == nullptr || *chooser.filename() == '\0') return;
  picturePage_.ShowChosenFolder(chooser.filename());
}

void CorvaneP::ChooseBgmFile() {
  constexpr char kTitle[] = "ﾌｧｲﾙを開く";
  ChooserResult result = ChooseFileOnDesktop(kTitle, {kBgmFilterName, kBgmFilterPattern});
  if (!result.shown) {
    // No desktop chooser: FLTK's own.
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(kTitle);
    chooser.filter(kBgmFilter);
    if (chooser.show() == 0 && chooser.filename() != nullptr) result.path = chooser.filename();
  }
  if (result.path && result.path->empty()) result.path.reset();
  musicPage_.FileChosen(result.path);
}

// --- preview -----------------------------------------------------------------

void CorvaneP::Preview() {
  const int line = list_->value();
  if (line <= 0 || list_->text(line) == nullptr) return;
  pointer_.SetBusy(true);
  preview_->hide();
  // The picture is decoded on the preview's worker; the dialog goes on
  // serving input and timers, and a newer click replaces this one.
  previewLoader_.Request(folderPath_->Caption() + "/" + list_->text(line));
  Fl::remove_timeout(PollPreview, this);
  Fl::add_timeout(0.02, PollPreview, this);
}

void CorvaneP::PollPreview(void* self) {
  auto* dialog = static_cast<CorvaneP*>(self);
  if (auto outcome = dialog->previewLoader_.Take()) {
    dialog->ShowPreview(*outcome);
  } else if (dialog->previewLoader_.Pending()) {
    Fl::repeat_timeout(0.02, PollPreview, self);
  }
}

void CorvaneP::ShowPreview(const PreviewLoader::Outcome& outcome) {
  // A picture that cannot be read leaves the loading surface as it was.
  if (outcome.picture) loadingSurface_.Hold(*outcome.picture);
  const int width = loadingSurface_.width, height = loadingSurface_.height;
  previewSize_->Caption(PreviewSizeText(width, height));
  const BoxSize box = PreviewBoxSize(width, height);
  const int boxWidth = static_cast<int>(std::lround(box.width));
  const int boxHeight = static_cast<int>(std::lround(box.height));
  // The box grows from its top-left corner; the old, larger area behind it
  // is repainted by the panel when the box is shown again.
  preview_->ResizeImage(boxWidth, boxHeight, kPreviewBackground);
  preview_->Image().StretchFrom(loadingSurface_.pixels, boxWidth, boxHeight);
  DrawRaisedEdge(preview_->Image(), boxWidth, boxHeight);
  panels_[1]->damage(FL_DAMAGE_ALL, preview_->x(), preview_->y(), 100, 100);
  preview_->show();
  preview_->redraw();
  pointer_.SetBusy(false);
}

// --- credit line and link ----------------------------------------------------

void CorvaneP::TimerTick(void* self) {
  auto* dialog = static_cast<CorvaneP*>(self);
  dialog->credit_->TextColour(dialog->fade_.Tick(dialog->random_));
  // Collect the openers that have finished, so none is left as a zombie.
  auto& openers = dialog->openers_;
  for (auto it = openers.begin(); it != openers.end();) {
    it = ::waitpid(*it, nullptr, WNOHANG) != 0 ? openers.erase(it) : it + 1;
  }
  Fl::repeat_timeout(0.05, TimerTick, self);
}

void CorvaneP::OpenHomePage() {
  pointer_.SetBusy(true);
  Fl::flush();
  const pid_t pid = OpenAddress(link_->Caption());
  if (pid > 0) openers_.push_back(pid);
  pointer_.SetBusy(false);
}

// --- closing -----------------------------------------------------------------

void CorvaneP::Unload(bool save) {
  if (closing_) return;
  if (save) {
    if (const auto saved = settings::SaveSettings(settings_, *this, settingsFile_); !saved) {
      // Nothing was written: say why, and stay open so the user can cancel or
      // try again after freeing the file.
      ShowMessage(SaveFailureMessage(saved, settingsFile_));
      return;
    }
  }
  closing_ = true;
  picturePage_.StopWalk();
  Fl::remove_timeout(TimerTick, this);
  Fl::remove_timeout(PollPreview, this);
  const Rect client{window_->x(), window_->y(), window_->w(), window_->h()};
  const Rect outer{client.x - kFrameLeft, client.y - kFrameTop, client.width + 8, client.height + 27};
  Try([&] { AnimateRectangles(ZoomSteps(outer, {zoomOriginX_, zoomOriginY_, 0, 0}, 10)); });
  window_->hide();
}

int CorvaneP::Run() {
  fl_open_display();
  UseDialogFont();
  fl_message_font(FL_HELVETICA, kFontSize);
  fl_message_title_default("");
  // The message boxes have one button, OK.
  fl_close = "OK";
  Try([&] { skin_ = LoadSkin(); });
  Build();
  Load();
  window_->set_modal();
  window_->show();
  Try([&] { SkipTaskBar(fl_xid(window_.get())); });
  Fl::add_timeout(0.05, TimerTick, this);
  while (window_->shown()) Fl::wait();
  // The folder walk may still be unwinding inside a yield; nothing of it is
  // shown any more.
  return 0;
}

}  // namespace

int ShowSettingsDialog(settings::Settings& settings, pictures::PictureList& pictures,
                       const std::string& settingsFile, toolkit::FileSystem& files) {
  // Without a display FLTK ends the process with its own message here.
  fl_open_display();
  CorvaneP dialog(settings, pictures, settingsFile, files);
  return dialog.Run();
}

}  // namespace dialog
