/*
 * Plays the audio sectors of a disc or disc image with three threads that share their state under
 * mutex_. Commands on the user-interface thread set the range and the flags; the worker in Work()
 * publishes the disc's layout, then reads sectors into the ring; FillSamples(), on the output's
 * thread, drains it. wake_ signals a layout found, play begun, room freed and quit. While playing,
 * the place being heard is computed from position_ and heardBytes_, so the two must change
 * together. Sectors are read outside the lock, so neither commands nor sound wait for a slow read.
 */
#include "music/cd_audio_device_linux.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "music/cue_sheet.h"
#include "toolkit/thread_start.h"

namespace music {
namespace {

constexpr int kSectorBytes = CDIO_CD_FRAMESIZE_RAW;  // 2352: 588 stereo frames
constexpr int kSectorsPerRead = 8;
constexpr size_t kRingBytes = static_cast<size_t>(kSectorBytes) * kSectorsPerSecond;  // one second
// How long a query right after open may wait for the table of contents.
constexpr auto kDiscWait = std::chrono::milliseconds(150);

// libcdio reports every missing file and unreadable sheet on stderr; to us
// those are answers ("not ready"), not messages.
void QuietLog(cdio_log_level_t, const char*) {}

}  // namespace

// An empty variable counts as unset. kMciOk means only that an image was named or a drive found; a
// missing or unreadable disc shows later, in the answers of Play() and Status().
uint32_t CdAudioDevice::Open(AudioOutput& output, std::unique_ptr<MciDevice>& device) {
  cdio_log_set_handler(QuietLog);
  const char* image = std::getenv("PELMORA_CDROM");
  std::string drive;
  if (image == nullptr || *image == '\0') {
    image = nullptr;
    char* found = cdio_get_default_device(nullptr);
    if (found == nullptr) return kMciDeviceNotInstalled;
    drive = found;
    cdio_free(found);
  }
  device.reset(new CdAudioDevice(output, image ? image : "", drive));
  return kMciOk;
}

CdAudioDevice::CdAudioDevice(AudioOutput& output, std::string imagePath, std::string drivePath)
    : output_(output),
      imagePath_(std::move(imagePath)),
      drivePath_(std::move(drivePath)),
      ring_(kRingBytes) {
  // Without a thread of its own (a process limit reached) the disc cannot be
  // read behind the show's back: the device answers at once that no disc is
  // ready, and the show stays silent.
  if (!toolkit::TryStartThread(worker_, [this] { Work(); })) disc_ = Disc::kNone;
  output_.SetPcmSource(this);
}

// The output lets go of this object before anything is torn down. quit_ is set under the lock, so
// the worker cannot miss it between testing its condition and going to sleep. The join may last as
// long as a read in progress.
CdAudioDevice::~CdAudioDevice() {
  output_.SetPcmSource(nullptr);
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void CdAudioDevice::Work() {
  // Freed on return, after cdio_destroy(): the folder must outlive the handle that reads through
  // it.
  std::unique_ptr<CueImageLink> link;
  CdIo_t* cdio = nullptr;
  // A disc image the user named that gives no music is said once, in the
  // show's log: without it the show is silent without a word.
  std::string imageProblem;
  if (!imagePath_.empty()) {
    link = std::make_unique<CueImageLink>(imagePath_);
    if (link->Valid()) cdio = cdio_open_cue(link->Cue().c_str());
    imageProblem = !link->Valid() ? link->Problem() : cdio == nullptr ? "libcdio cannot read it as a disc" : "";
  } else {
    cdio = cdio_open(drivePath_.c_str(), DRIVER_DEVICE);
  }

  DiscLayout layout;
  Disc disc = Disc::kNone;
  if (cdio != nullptr) {
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK && count > 0) {
      layout.firstTrack = first;
      bool anyAudio = false;
      for (int t = first; t < first + count; ++t) {
        const lsn_t start = cdio_get_track_lsn(cdio, static_cast<track_t>(t));
        const bool audio = cdio_get_track_format(cdio, static_cast<track_t>(t)) == TRACK_FORMAT_AUDIO;
        // libcdio marks an unknown start with a negative number; it becomes sector 0.
        layout.trackStart.push_back(std::max<lsn_t>(start, 0));
        layout.trackAudio.push_back(audio);
        anyAudio = anyAudio || audio;
      }
      layout.leadOut = std::max<lsn_t>(cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK), 0);
      // A sheet may promise more than its BIN holds; the BIN's end counts.
      layout.leadOut = std::max(layout.leadOut, layout.trackStart.back());
      disc = anyAudio ? Disc::kReady : Disc::kNoAudio;
    }
  }
  if (imageProblem.empty() && !imagePath_.empty() && disc != Disc::kReady) {
    imageProblem = disc == Disc::kNoAudio ? "it holds no audio track" : "it holds no track";
  }
  if (!imageProblem.empty()) {
    std::fprintf(stderr, "pelmora: the disc image %s (PELMORA_CDROM) is not played: %s\n", imagePath_.c_str(),
                 imageProblem.c_str());
  }

  std::unique_lock lock(mutex_);
  layout_ = layout;
  disc_ = disc;
  // On a disc that begins with a data track, a first play without `from` starts at the first audio
  // track.
  for (int t = layout_.firstTrack; disc_ == Disc::kReady && t <= layout_.LastTrack(); ++t) {
    if (layout_.Audio(t)) {
      position_ = layout_.Start(t);
      break;
    }
  }
  wake_.notify_all();

  std::vector<uint8_t> chunk(static_cast<size_t>(kSectorBytes) * kSectorsPerRead);
  while (true) {
    // Room for a whole chunk is demanded even for a short last read. Nothing else adds bytes while
    // the lock is dropped, so the room is still there when the chunk is stored. Without a ready
    // disc playing_ stays false, and the worker sleeps here until quit_.
    wake_.wait(lock, [&] {
      return quit_ || (playing_ && readSector_ < end_ && ring_.size() - ringSize_ >= chunk.size());
    });
    if (quit_) break;
    const int from = readSector_;
    const int count = std::min(kSectorsPerRead, end_ - from);
    const unsigned generation = generation_;
    lock.unlock();
    const size_t bytes = static_cast<size_t>(count) * kSectorBytes;
    // A sector that cannot be read (a scratch, the torn end of a BIN) is
    // heard as silence; play goes on past it.
    if (cdio_read_audio_sectors(cdio, chunk.data(), from, static_cast<uint32_t>(count)) != DRIVER_OP_SUCCESS) {
      std::fill(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
      // Reading again one by one limits the loss to the bad sectors instead of all eight.
      for (int s = 0; s < count; ++s) {
        cdio_read_audio_sector(cdio, chunk.data() + static_cast<size_t>(s) * kSectorBytes, from + s);
      }
    }
    lock.lock();
    // The ring was cleared during the read. Storing this chunk would sound the old place and move
    // readSector_ back: a read of 1000 to 1007 overtaken by a play from 5000 would set it to 1008.
    if (generation != generation_) continue;
    for (size_t i = 0; i < bytes; ++i) ring_[(ringHead_ + ringSize_ + i) % ring_.size()] = chunk[i];
    ringSize_ += bytes;
    readSector_ = from + count;
  }
  lock.unlock();
  if (cdio != nullptr) cdio_destroy(cdio);
}

void CdAudioDevice::FillSamples(uint8_t* stream, int length) {
  std::unique_lock lock(mutex_);
  if (!playing_ || paused_) return;
  const size_t wanted = static_cast<size_t>(std::max(length, 0));
  const size_t copied = std::min(wanted, ringSize_);
  // The request may wrap: with the head at 176000 and 4096 bytes to copy, 400 come from the ring's
  // end and 3696 from its start. When the ring holds less than is wanted, the rest of `stream`
  // keeps its silence, and heardBytes_ counts only what was copied.
  const size_t firstPart = std::min(copied, ring_.size() - ringHead_);
  std::memcpy(stream, ring_.data() + ringHead_, firstPart);
  std::memcpy(stream + firstPart, ring_.data(), copied - firstPart);
  ringHead_ = (ringHead_ + copied) % ring_.size();
  ringSize_ -= copied;
  heardBytes_ += static_cast<long long>(copied);
  // An empty ring alone may just mean that the worker is behind, as right after Play(); the end is
  // reached only when nothing is left to read either. HeardSector() returns position_ once
  // playing_ is false, so it is set here.
  if (ringSize_ == 0 && readSector_ >= end_) {
    // Played to the end: the device stops there.
    playing_ = false;
    position_ = end_;
  }
  lock.unlock();
  wake_.notify_all();
}

// The wait releases the lock so that the worker can publish its result. On a slow drive it still
// returns kUnknown, which Play() answers as not ready.
CdAudioDevice::Disc CdAudioDevice::WaitForDisc(std::unique_lock<std::mutex>& lock) {
  wake_.wait_for(lock, kDiscWait, [&] { return disc_ != Disc::kUnknown; });
  return disc_;
}

// Counts whole sectors: from position_ 1000 with 352800 bytes heard, 352800 / 2352 = 150 gives
// sector 1150.
int CdAudioDevice::HeardSector() const {
  if (!playing_) return position_;
  return std::min(end_, position_ + static_cast<int>(heardBytes_ / kSectorBytes));
}

// Zeroes heardBytes_ as well, so callers must take HeardSector() first.
void CdAudioDevice::ClearRing() {
  ringHead_ = 0;
  ringSize_ = 0;
  heardBytes_ = 0;
  ++generation_;
}

uint32_t CdAudioDevice::Play(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  std::unique_lock lock(mutex_);
  const Disc disc = WaitForDisc(lock);
  if (disc == Disc::kUnknown || disc == Disc::kNone) return kMciDeviceNotReady;
  if (disc == Disc::kNoAudio) return kMciNoAudioTracks;

  int start = HeardSector();
  if (from) {
    const auto sector = ReadPosition(*from, format_, layout_);
    if (!sector) return kMciBadPosition;
    start = *sector;
  } else if (start >= layout_.leadOut) {
    // Played to its end, a disc starts again from its first track.
    start = layout_.trackStart.front();
  }
  int end = layout_.leadOut;
  if (to) {
    const auto sector = ReadPosition(*to, format_, layout_);
    if (!sector) return kMciBadPosition;
    end = *sector;
  }
  if (start >= end) return kMciOutOfRange;
  if (!layout_.Audio(layout_.TrackAt(start))) return kMciNoAudioTracks;

  if (!from && playing_) {
    // Plays on from where it is, only the end may change.
    end_ = end;
    paused_ = false;
  } else {
    ClearRing();
    position_ = start;
    readSector_ = start;
    end_ = end;
    playing_ = true;
    paused_ = false;
  }
  lock.unlock();
  wake_.notify_all();
  return kMciOk;
}

uint32_t CdAudioDevice::Stop() {
  std::lock_guard lock(mutex_);
  // Taken while playing_ and heardBytes_ still hold, so that a later Play() without `from` goes on
  // from here.
  position_ = HeardSector();
  playing_ = false;
  paused_ = false;
  ClearRing();
  return kMciOk;
}

uint32_t CdAudioDevice::Pause() {
  std::lock_guard lock(mutex_);
  if (!playing_) return kMciOk;
  // playing_ stays true: the worker goes on filling the ring, while FillSamples() takes nothing
  // and the position stands still.
  paused_ = true;
  return kMciOk;
}

uint32_t CdAudioDevice::Resume() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  return kMciOk;
}

uint32_t CdAudioDevice::SetTimeFormat(MciTimeFormat format) {
  format_ = format;
  return kMciOk;
}

uint32_t CdAudioDevice::Status(MciStatusItem item, std::optional<int> track, std::string& reply) {
  std::unique_lock lock(mutex_);
  const Disc disc = WaitForDisc(lock);
  switch (item) {
    case MciStatusItem::kMode:
      if (disc != Disc::kReady) {
        reply = "not ready";
      } else {
        reply = !playing_ ? "stopped" : paused_ ? "paused" : "playing";
      }
      return kMciOk;
    case MciStatusItem::kReady:
      reply = disc == Disc::kReady ? "true" : "false";
      return kMciOk;
    case MciStatusItem::kMediaPresent:
      reply = disc == Disc::kReady || disc == Disc::kNoAudio ? "true" : "false";
      return kMciOk;
    case MciStatusItem::kTimeFormat:
      reply = MciTimeFormatName(format_);
      return kMciOk;
    default:
      break;
  }
  if (disc == Disc::kUnknown || disc == Disc::kNone) return kMciDeviceNotReady;
  if (disc == Disc::kNoAudio) return kMciNoAudioTracks;
  // Start() and End() index their vectors unchecked, so a track number outside the disc must stop
  // here.
  if (track && !layout_.HasTrack(*track)) return kMciOutOfRange;

  switch (item) {
    case MciStatusItem::kCurrentTrack:
      reply = std::to_string(layout_.TrackAt(HeardSector()));
      return kMciOk;
    case MciStatusItem::kNumberOfTracks:
      reply = std::to_string(layout_.trackStart.size());
      return kMciOk;
    case MciStatusItem::kPosition:
      reply = WritePosition(track ? layout_.Start(*track) : HeardSector(), format_, layout_);
      return kMciOk;
    case MciStatusItem::kLength:
      reply = WriteLength(track ? layout_.End(*track) - layout_.Start(*track)
                                : layout_.leadOut - layout_.trackStart.front(),
                          format_);
      return kMciOk;
    default:
      return kMciUnsupportedFunction;
  }
}

}  // namespace music
