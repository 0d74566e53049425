#include "music/audio_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace music {
namespace {

constexpr int kSoundChannel = 0;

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

}  // namespace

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

void AudioOutput::PlayMusic(const void* owner, _Mix_Music* music, double fromSeconds) {
  if (!open_ || music == nullptr) return;
  if (pcm_ != nullptr) SetPcmSource(nullptr);
  Mix_HaltMusic();
  musicOwner_ = owner;
  if (Mix_PlayMusic(music, 0) != 0) {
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
  sound_ = Mix_LoadWAV(file.c_str());
  if (sound_ == nullptr) return false;
  if (Mix_PlayChannel(kSoundChannel, sound_, loop ? -1 : 0) < 0) {
    StopSound();
    return false;
  }
  return true;
}

void AudioOutput::StopSound() {
  if (!open_) return;
  Mix_HaltChannel(kSoundChannel);
  if (sound_ != nullptr) Mix_FreeChunk(sound_);
  sound_ = nullptr;
}

}  // namespace music
