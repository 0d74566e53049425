#include "music/audio_output.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "music/wav_header.h"
#include "toolkit/files.h"

namespace music {
namespace {

bool OpenMixer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // No changes allowed: SDL converts to whatever the device takes, so the
  // samples we hand over are always in our one format.
  if (Mix_OpenAudioDevice(kOutputRate, AUDIO_S16LSB, kOutputChannels, 2048, nullptr, 0) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

// The mixer gets a WAV only once its header has passed our own check.
bool WavHeaderPasses(int fd, bool wav, std::string* problem) {
  std::string head(kWavHeadBytes, '\0');
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  struct stat status {};
  if (got < 0 || ::fstat(fd, &status) != 0) {
    if (problem != nullptr) *problem = "it cannot be read";
    return false;
  }
  head.resize(static_cast<size_t>(got));
  // SDL_mixer knows a WAV by its first bytes, whatever the file's name.
  if (!wav && head.compare(0, 4, "RIFF") != 0) return true;
  const WavCheck check = CheckWavHeader(head, static_cast<uint64_t>(status.st_size));
  if (!check.format && problem != nullptr) *problem = check.problem;
  return check.format.has_value();
}

}  // namespace

_Mix_Music* OpenMusicFile(const std::string& file, bool wav, std::string* problem) {
  const int fd = toolkit::OpenRegularFile(file);
  if (fd < 0) {
    if (problem != nullptr) *problem = "it cannot be opened";
    return nullptr;
  }
  if (!WavHeaderPasses(fd, wav, problem)) {
    ::close(fd);
    return nullptr;
  }
  FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    ::close(fd);
    return nullptr;
  }
  SDL_RWops* source = SDL_RWFromFP(stream, SDL_TRUE);
  if (source == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  // As SDL_mixer's own loader does: the ending names the kind where it can,
  // since an MP3 without a tag has no first bytes to tell it by.
  Mix_MusicType type = MUS_NONE;
  if (wav) {
    type = MUS_WAV;
  } else if (file.size() >= 4 && ::strcasecmp(file.c_str() + file.size() - 4, ".mp3") == 0) {
    type = MUS_MP3;
  }
  // Takes the source over, also when it fails.
  return Mix_LoadMUSType_RW(source, type, SDL_TRUE);
}

AudioOutput::~AudioOutput() {
  if (!open_) return;
  StopSound();
  Mix_HookMusic(nullptr, nullptr);
  Mix_HaltMusic();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::Open() {
  if (open_ || tried_) return open_;
  tried_ = true;
  open_ = OpenMixer();
  if (!open_) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    open_ = OpenMixer();
    // The driver is chosen now; a later output may try the configured one again.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  if (open_) Mix_Init(MIX_INIT_MP3);
  return open_;
}

std::string AudioOutput::DriverName() const {
  const char* name = open_ ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

void AudioOutput::PullPcm(void* self, uint8_t* stream, int length) {
  PcmSource* source = static_cast<AudioOutput*>(self)->pcm_;
  if (source != nullptr) source->FillSamples(stream, length);
}

void AudioOutput::SetPcmSource(PcmSource* source) {
  if (!open_) return;
  if (source != nullptr) {
    Mix_HaltMusic();
    musicOwner_ = nullptr;
  }
  // Mix_HookMusic takes the audio lock: once it returns, the old source is
  // no longer called.
  Mix_HookMusic(nullptr, nullptr);
  pcm_ = source;
  if (source != nullptr) Mix_HookMusic(&AudioOutput::PullPcm, this);
}

void AudioOutput::PlayMusic(const void* owner, _Mix_Music* music, double fromSeconds, bool loop) {
  if (!open_ || music == nullptr) return;
  if (pcm_ != nullptr) SetPcmSource(nullptr);
  Mix_HaltMusic();
  musicOwner_ = owner;
  if (Mix_PlayMusic(music, loop ? -1 : 0) != 0) {
    musicOwner_ = nullptr;
    return;
  }
  if (fromSeconds > 0) Mix_SetMusicPosition(fromSeconds);
}

void AudioOutput::HaltMusic(const void* owner) {
  if (!open_ || owner != musicOwner_) return;
  Mix_HaltMusic();
  musicOwner_ = nullptr;
}

void AudioOutput::PauseMusic(const void* owner, bool pause) {
  if (!open_ || owner != musicOwner_) return;
  if (pause) {
    Mix_PauseMusic();
  } else {
    Mix_ResumeMusic();
  }
}

const char* AudioOutput::MusicMode(const void* owner) const {
  if (!open_ || owner != musicOwner_ || Mix_PlayingMusic() == 0) return "stopped";
  return Mix_PausedMusic() != 0 ? "paused" : "playing";
}

bool AudioOutput::PlaySoundFile(const std::string& file, bool loop) {
  StopSound();
  if (!open_) return false;
  std::string problem;
  sound_ = OpenMusicFile(file, true, &problem);
  if (sound_ == nullptr) {
    // Silence for this show, and once a word in its log why.
    if (!problem.empty()) std::fprintf(stderr, "pelmora: the music file %s is not played: %s\n", file.c_str(), problem.c_str());
    return false;
  }
  PlayMusic(&sound_, sound_, 0, loop);
  if (musicOwner_ != &sound_) {
    StopSound();
    return false;
  }
  return true;
}

void AudioOutput::StopSound() {
  if (!open_) return;
  HaltMusic(&sound_);
  if (sound_ != nullptr) Mix_FreeMusic(sound_);
  sound_ = nullptr;
}

}  // namespace music
