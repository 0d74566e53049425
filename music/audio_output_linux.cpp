#include "music/audio_output_linux.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "music/wav_header.h"
#include "toolkit/files.h"

namespace music {
namespace {

// ALSA's library writes its own lines on standard error: eight of them on a
// machine without a sound card, into the log of whoever hosts the show. While
// the output opens, its messages are caught instead, and the last one (the
// open that failed, after the configuration's complaints) goes into our one
// line. The handler is set in the copy of libasound that SDL
// loads for its ALSA driver (one copy per process), so the program needs no
// link to it; without libasound there is nothing to quiet.
class QuietAlsa {
 public:
  QuietAlsa() {
    {
      std::lock_guard lock(Mutex());
      LastMessage().clear();
    }
    library_ = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return;
    setHandler_ = reinterpret_cast<SetHandler>(::dlsym(library_, "snd_lib_error_set_handler"));
    if (setHandler_ != nullptr) setHandler_(&Catch);
  }
  ~QuietAlsa() {
    // ALSA's own reporting again for what comes later, while the show plays.
    if (setHandler_ != nullptr) setHandler_(nullptr);
    if (library_ != nullptr) ::dlclose(library_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

  static std::string Last() {
    std::lock_guard lock(Mutex());
    return LastMessage();
  }

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);

  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::string& LastMessage() {
    static std::string last;
    return last;
  }
  // SDL's device watcher may call it from its own thread.
  static void Catch(const char*, int, const char*, int, const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::lock_guard lock(Mutex());
    LastMessage() = text;
  }

  void* library_ = nullptr;
  SetHandler setHandler_ = nullptr;
};

// One line of text for the log.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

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
  {
    QuietAlsa quiet;
    open_ = OpenMixer();
    if (!open_) {
      std::string why = OneLine(SDL_GetError());
      const std::string alsa = OneLine(QuietAlsa::Last());
      if (!alsa.empty()) why += (why.empty() ? "ALSA: " : "; ALSA: ") + alsa;
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      open_ = OpenMixer();
      // The driver is chosen now; a later output may try the configured one again.
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);
      std::fprintf(stderr, "pelmora: no sound output could be opened (%s); the music %s\n", why.c_str(),
                   open_ ? "plays unheard" : "does not play");
    }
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
