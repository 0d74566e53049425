#include "saver/show_loop.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "pictures/show_order.h"
#include "toolkit/thread_start.h"
#include "saver/frame_composer.h"
#include "saver/frame_pacing.h"
#include "saver/geometry.h"
#include "saver/memory_image.h"
#include "saver/show_session.h"

namespace saver {
namespace {

using Duration = FramePacer::Duration;

// How long the loop may sleep at a time: SIGTERM, input and the music's
// timers must be answered within 20 ms, whatever the show is doing.
constexpr Duration kLongestWait = std::chrono::milliseconds(20);
// The longest a frame waits for the screen to take the one before.
constexpr std::chrono::milliseconds kPresentLimit{100};

Duration SteadyNow() {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

// The settings' folder listed again as the show started with it.
std::function<bool(pictures::PictureList&, const std::atomic<bool>&)> RelistOnDisk(const settings::Settings& settings) {
  return [folder = settings.PictureFolder, kinds = settings.KindOn](pictures::PictureList& list,
                                                                     const std::atomic<bool>& stop) {
    auto& files = toolkit::RealFileSystem();
    if (folder.empty() || !pictures::FolderExists(folder, files)) return false;
    pictures::BuildPictureList(list, folder, kinds, files, true, &stop);
    return !stop;
  };
}

// The next round's list, walked on a thread of its own while the last
// pictures of this round glide. The thread owns what it fills: a show that
// ends while the walk waits on a folder (a share gone quiet) leaves it
// behind instead of waiting for it.
class Relisting {
 public:
  Relisting(const std::function<bool(pictures::PictureList&, const std::atomic<bool>&)>& relist,
            const std::function<void()>& walked)
      : state_(std::make_shared<State>()) {
    std::thread thread;
    if (toolkit::TryStartThread(thread, [state = state_, relist, walked] {
          state->listed = relist(state->list, state->stop);
          state->done.store(true, std::memory_order_release);
          if (walked) walked();
        })) {
      thread.detach();
    } else {
      // No thread to walk on: this round's list serves the next as well.
      state_->done = true;
    }
  }
  ~Relisting() { state_->stop = true; }
  Relisting(const Relisting&) = delete;
  Relisting& operator=(const Relisting&) = delete;

  bool Done() const { return state_->done.load(std::memory_order_acquire); }
  // The new list, once Done(); nullptr when the folder could not be read.
  pictures::PictureList* Listed() { return Done() && state_->listed ? &state_->list : nullptr; }

 private:
  struct State {
    pictures::PictureList list;
    bool listed = false;
    std::atomic<bool> stop = false;
    std::atomic<bool> done = false;
  };
  std::shared_ptr<State> state_;
};

class ShowLoop {
 public:
  ShowLoop(ShowContext& context, ShowDisplay& display, const ShowLoopOptions& options)
      : context_(context),
        display_(display),
        clock_(options.clock ? options.clock : SteadyNow),
        motion_{context.settings.SlideSpeed, context.settings.WaveSize, context.settings.WaveSpeed},
        ownPrefetcher_(options.prefetcher ? nullptr
                                          : std::make_unique<PicturePrefetcher>(
                                                options.loader ? options.loader
                                                               : PicturePrefetcher::Loader(PicturePrefetcher::LoadWithLibrary))),
        prefetcher_(options.prefetcher ? *options.prefetcher : *ownPrefetcher_),
        relist_(options.relist ? options.relist : RelistOnDisk(context.settings)),
        walked_(options.walked) {}

  int Run() {
    if (!display_.Open()) {
      // Without a window there is no show to watch, and nothing could end
      // one: the music never started.
      display_.Close(context_.processEndsWithShow);
      std::fputs("pelmora: the show could not make its window, so there is no show\n", stderr);
      return 1;
    }
    hosted_ = display_.Hosted();
    // Under a host there is no command line, and input is the host's.
    session_.emplace(hosted_ ? ShowMode::kPlain : context_.mode, context_.settings,
                     SessionServices{context_.music, context_.system, context_.pointer,
                                     [this] { return pointerAt_; }, [this] { FreeMemoryImage(mirror_); },
                                     display_.WindowHandle()});
    pacer_ = FramePacer(display_.FrameInterval());
    BeginShow(display_.Width(), display_.Height());
    // Without a pixel buffer the show stays black, and input still ends it.
    presenter_ = display_.Presenter();
    session_->StartMusic(NowMs());
    RunAnimation();
    mirror_.Free();
    display_.Close(context_.processEndsWithShow);
    context_.endedBySignal = endSignal_;
    return displayLost_ ? 1 : 0;
  }

 private:
  int64_t NowMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(clock_()).count(); }

  // The show's size is known: the direction is drawn and the first picture
  // is asked for.
  void BeginShow(int width, int height) {
    context_.random.SeedFromClock();
    const auto direction = static_cast<int>(2.0 * context_.random.Next()) == 0 ? SlideDirection::kRightwards
                                                                               : SlideDirection::kLeftwards;
    state_ = StartShow(width, height, motion_, direction);
    // Started from the first pictures of a tree: the rest is walked while
    // they are shown.
    if (context_.pictures.Partial && context_.settings.Subfolders == 1) {
      relisting_ = std::make_unique<Relisting>(relist_, walked_);
    }
    const std::string first = PathAt(1);
    if (!first.empty()) prefetcher_.Request(first, TargetHeight(state_.screenHeightPx));
  }

  // One pass over what the window system reported, then the due timer
  // ticks.
  void TakeEvents() {
    events_.clear();
    display_.TakeEvents(events_);
    for (const ShowEvent& event : events_) Handle(event);
    session_->RunTimers(NowMs());
  }

  void Handle(const ShowEvent& event) {
    switch (event.kind) {
      case ShowEvent::Kind::kEnd:
        // A signal that comes with another cause of the end (the host's
        // window gone in the same moment) is still what ended the show.
        if (endSignal_ == 0) endSignal_ = event.signal;
        displayLost_ = displayLost_ || event.lost;
        session_->Terminate();
        return;
      case ShowEvent::Kind::kExposed:
        // All of the window is drawn afresh, black when there is nothing to
        // show.
        composer_.Invalidate();
        blackShown_ = false;
        return;
      case ShowEvent::Kind::kResized:
        if (event.width > 0 && event.height > 0 && !session_->Ended() &&
            (event.width != state_.screenWidthPx || event.height != state_.screenHeightPx)) {
          Resize(event.width, event.height);
        }
        return;
      default:
        break;
    }
    // Under a host, input is the host's.
    if (hosted_) return;
    switch (event.kind) {
      case ShowEvent::Kind::kKey:
        session_->KeyDown(event.keyCode);
        break;
      case ShowEvent::Kind::kButton:
        session_->MouseDown();
        break;
      case ShowEvent::Kind::kPointerMoved:
        pointerAt_ = PointerPosition{event.x, event.y};
        session_->MouseMove();
        break;
      default:
        break;
    }
  }

  // The change to the picture that follows in the show order: the one on
  // screen goes at once (black where the next will come) and the next is
  // taken as soon as its decode has ended, never waited for.
  void WantNextPicture() {
    skipsLeft_ = context_.pictures.PictureCount;
    AdvanceToNextPicture();
  }

  // The picture on screen (or the one awaited) again, at a new size.
  void WantPictureAgain(const std::string& path) {
    FreeMemoryImage(mirror_);
    blackShown_ = false;
    skipsLeft_ = context_.pictures.PictureCount;
    wanted_ = path;
  }

  void AdvanceToNextPicture() {
    FreeMemoryImage(mirror_);
    blackShown_ = false;
    wanted_.reset();
    resumeAt_.reset();
    TakeWholeList();
    const int count = context_.pictures.PictureCount;
    if (count <= 0 || context_.showOrder.size() <= static_cast<size_t>(count)) return;
    ++showIndex_;
    wanted_ = PathAt(showIndex_);
    // The tree is listed again while the last pictures of the round glide:
    // what was added or removed meanwhile is seen from the next round on.
    if (context_.settings.Subfolders == 1 && !relisting_ && showIndex_ >= count - 1) {
      relisting_ = std::make_unique<Relisting>(relist_, walked_);
    }
    // A pass used up: the next one gets an order of its own.
    if (showIndex_ >= count) {
      TakeNewList();
      const int next = context_.pictures.PictureCount;
      // A list walked again may have grown or shrunk: the order fits it.
      if (context_.showOrder.size() != static_cast<size_t>(next) + 1) context_.showOrder.assign(static_cast<size_t>(next) + 1, 0);
      pictures::MakeShowOrder(context_.showOrder, context_.settings.ChangeMode, next, context_.random);
      showIndex_ = 0;
    }
  }

  // A show that started from the first pictures of a tree takes the whole
  // list once its walk has ended: in path order it goes on with the picture
  // after the one it is at, at random a new round draws from all of them.
  bool TakeWholeList() {
    if (!context_.pictures.Partial || !relisting_ || !relisting_->Done()) return false;
    TakeNewList();
    // A walk that could not read the folder leaves the first pictures as
    // the whole list.
    context_.pictures.Partial = false;
    const int count = context_.pictures.PictureCount;
    context_.showOrder.assign(static_cast<size_t>(count) + 1, 0);
    pictures::MakeShowOrder(context_.showOrder, context_.settings.ChangeMode, count, context_.random);
    if (context_.settings.ChangeMode != 0 || showIndex_ >= count) showIndex_ = 0;
    // The whole list gets its whole pass of skips: a first folder of nothing
    // but broken pictures must not have used them up.
    skipsLeft_ = count;
    return true;
  }

  // The list walked during the last round, when its walk has ended; one
  // still walking is taken at the end of the next round.
  void TakeNewList() {
    if (!relisting_ || !relisting_->Done()) return;
    if (pictures::PictureList* listed = relisting_->Listed(); listed != nullptr && listed->PictureCount > 0) {
      std::swap(context_.pictures, *listed);
    }
    relisting_.reset();
  }

  // Shows the awaited picture if its decode has ended; an unreadable one is
  // skipped for the one after it. False while the picture is still being
  // decoded, and once no picture of a whole pass could be read.
  bool TakeWantedPicture() {
    const double height = TargetHeight(state_.screenHeightPx);
    while (wanted_) {
      if (!wanted_->empty()) {
        const auto decoded = prefetcher_.TryTake(*wanted_, height);
        if (!decoded) return false;
        if (ShowPicture(decoded->picture)) {
          currentPath_ = *wanted_;
          wanted_.reset();
          // A decode slower than the glide it had to fit in: the picture
          // after the next is asked for as well, so its decode starts the
          // moment the next one's ends instead of at the next change.
          const int ahead = PicturesAhead(decoded->took, GlideSeconds(state_));
          for (int i = 1; i <= ahead; ++i) {
            const std::string next = PathAt(showIndex_ + i);
            if (!next.empty()) prefetcher_.Request(next, height);
          }
          return true;
        }
        // A picture that decoded but could not be made ready for the
        // screen counts as too large.
        ++failures_[decoded->picture ? imaging::LoadFailure::kTooLarge : decoded->failure];
      }
      // Unreadable, or a hole in the order: the picture after it.
      if (--skipsLeft_ <= 0) {
        wanted_.reset();
        return false;
      }
      AdvanceToNextPicture();
    }
    return false;
  }

  std::string PathAt(int index) const {
    if (index < 1 || static_cast<size_t>(index) >= context_.showOrder.size()) return "";
    const int entry = context_.showOrder[static_cast<size_t>(index)];
    if (entry < 1 || entry > context_.pictures.PictureCount ||
        static_cast<size_t>(entry) >= context_.pictures.PictureFiles.size()) {
      return "";
    }
    return std::string(context_.pictures.PictureFiles[static_cast<size_t>(entry)]);
  }

  bool ShowPicture(const std::optional<imaging::Picture>& picture) {
    if (!picture) return false;
    mirror_ = MakeMirrorImage(picture->pixels);
    if (!mirror_.Usable()) return false;
    PlaceNewPicture(state_, picture->shownWidth, picture->shownHeight);
    // The same picture again after a resize: it goes on from where its
    // glide stood, in proportion, rather than entering again.
    if (resumeAt_) {
      ResumeGlide(state_, resumeAt_->progress);
      state_.phase = resumeAt_->phase;
      resumeAt_.reset();
    }
    return true;
  }

  // The window changed size: the show is laid out again at the new size,
  // the picture on screen decoded again for it.
  void Resize(int width, int height) {
    if (presenter_ == nullptr) return;
    presenter_->WaitUntilShown(kPresentLimit);
    if (!presenter_->Resize(width, height)) {
      // No buffer for the new size: nothing more can be drawn.
      presenter_ = nullptr;
      animating_ = false;
      FreeMemoryImage(mirror_);
      return;
    }
    composer_.Invalidate();
    // Where the glide stood; a resize that comes while the picture is still
    // being decoded for the one before keeps the place that one took.
    std::optional<Resume> resume = resumeAt_;
    if (!wanted_ && mirror_.Usable()) resume = Resume{GlideProgress(state_), state_.phase};
    state_ = StartShow(width, height, motion_, state_.direction);
    const std::string again = wanted_ ? *wanted_ : currentPath_;
    if (again.empty()) return;
    WantPictureAgain(again);
    resumeAt_ = resume;
    animating_ = TakeWantedPicture();
    pacer_.Start(clock_());
  }

  void DrawFrame() {
    if (presenter_ == nullptr) return;
    // The buffer is the screen's until it has taken the last frame; a
    // signal that cut the wait short is answered first.
    if (!presenter_->WaitUntilShown(kPresentLimit)) {
      TakeEvents();
      if (session_->StopRequested() || presenter_ == nullptr) return;
    }
    const auto& changed = composer_.Compose(presenter_->Frame(), state_, mirror_.Usable() ? &mirror_ : nullptr,
                                            motion_.waveSize);
    // A frame that cannot be shown stops the animation; input still ends
    // the show.
    if (!presenter_->Present(changed)) animating_ = false;
  }

  // Waits for the next beat, answering events meanwhile.
  void WaitForNextFrame() {
    while (!session_->StopRequested()) {
      const Duration wait = pacer_.WaitBeforeNextFrame(clock_());
      if (wait.count() <= 0) return;
      display_.Wait(std::min(wait, kLongestWait));
      TakeEvents();
    }
  }

  void RunAnimation() {
    showIndex_ = 0;
    WantNextPicture();
    animating_ = presenter_ != nullptr && TakeWantedPicture();
    TellIfNothingToShow();
    pacer_.Start(clock_());
    frameBegan_ = clock_();
    // The first frame after a start shows the picture where it was placed.
    bool justStarted = true;
    while (!session_->StopRequested()) {
      if (animating_) {
        if (!justStarted) BeginFrame();
        justStarted = false;
        if (!animating_) continue;
        DrawFrame();
        TakeEvents();
        if (session_->StopRequested()) break;
        WaitForNextFrame();
      } else {
        // Nothing to show (or the next picture still decoding): black,
        // asleep until an event or a timer is due or a short while has
        // passed.
        if (!blackShown_) {
          DrawFrame();
          blackShown_ = true;
        }
        const int64_t longest = std::chrono::duration_cast<std::chrono::milliseconds>(kLongestWait).count();
        const int64_t untilTimer = session_->UntilNextTimer(NowMs()).value_or(longest);
        display_.Wait(std::chrono::milliseconds(std::clamp<int64_t>(untilTimer, 1, longest)));
        TakeEvents();
        justStarted = true;
        // None of the first pictures of a tree could be shown: the whole
        // list is tried once its walk has ended.
        if (presenter_ != nullptr && !wanted_ && !session_->StopRequested() && TakeWholeList()) WantNextPicture();
        // The awaited picture starts the moment its decode has ended.
        if (presenter_ != nullptr && wanted_ && !session_->StopRequested() && TakeWantedPicture()) {
          animating_ = true;
          pacer_.Start(clock_());
          frameBegan_ = clock_();
        }
        TellIfNothingToShow();
      }
    }
  }

  // When no picture of the first pass could be shown, the host's window
  // stays black: its log says why, once.
  void TellIfNothingToShow() {
    // The rest of a tree is still being walked.
    if (context_.pictures.Partial) return;
    if (!hosted_ || presenter_ == nullptr || wanted_ || !currentPath_.empty() || toldNothingToShow_) return;
    toldNothingToShow_ = true;
    if (context_.nothingToShow) context_.nothingToShow(failures_);
  }

  void BeginFrame() {
    const Duration now = clock_();
    pacer_.BeginFrame(now);
    const double steps = pacer_.StepsSince(now);
    // The interval that just ended held the previous frame's picture
    // change, if any: that is the frame a change could make late.
    if (context_.frameObserver) {
      context_.frameObserver(FrameReport{std::chrono::duration<double>(now - frameBegan_).count(), changedLastFrame_});
    }
    frameBegan_ = now;
    changedLastFrame_ = StepFrame(state_, motion_, steps);
    if (changedLastFrame_) {
      WantNextPicture();
      animating_ = TakeWantedPicture();
    }
  }

  // Where the picture on screen stood when the window changed size.
  struct Resume {
    double progress = 0;
    float phase = 0;
  };

  ShowContext& context_;
  ShowDisplay& display_;
  const std::function<Duration()> clock_;
  const MotionSettings motion_;
  bool hosted_ = false;
  std::optional<ShowSession> session_;
  toolkit::FramePresenter* presenter_ = nullptr;
  FrameComposer composer_;
  FramePacer pacer_;
  ShowState state_;
  std::unique_ptr<PicturePrefetcher> ownPrefetcher_;
  PicturePrefetcher& prefetcher_;
  const std::function<bool(pictures::PictureList&, const std::atomic<bool>&)> relist_;
  const std::function<void()> walked_;
  std::unique_ptr<Relisting> relisting_;
  MemoryImage mirror_;
  std::vector<ShowEvent> events_;
  std::string currentPath_;
  // The picture the show waits for: its decode has not ended yet.
  std::optional<std::string> wanted_;
  std::optional<Resume> resumeAt_;
  // How many more pictures may be skipped before the show gives up looking.
  int skipsLeft_ = 0;
  std::optional<PointerPosition> pointerAt_;
  Duration frameBegan_{0};
  bool changedLastFrame_ = false;
  int showIndex_ = 0;
  bool animating_ = false;
  bool blackShown_ = false;
  bool toldNothingToShow_ = false;
  // Why the pictures that could not be shown could not, for the note above.
  imaging::LoadFailures failures_;
  int endSignal_ = 0;
  bool displayLost_ = false;
};

}  // namespace

int RunShowOn(ShowContext& context, ShowDisplay& display, const ShowLoopOptions& options) {
  ShowLoop loop(context, display, options);
  return loop.Run();
}

int RunShow(ShowContext& context) {
  std::unique_ptr<ShowDisplay> display = CreatePlatformShowDisplay(context);
  return RunShowOn(context, *display);
}

}  // namespace saver
