// The one sound output of the process, on SDL audio with SDL_mixer, shared by
// the MCI devices and the simple sound player.
//
// It opens on first use with the audio subsystem alone (no video), on the
// driver SDL picks or $SDL_AUDIODRIVER names; when that fails, as on a machine
// without a sound card, it opens SDL's "dummy" driver instead so that
// everything still runs, unheard. Samples are always 44.1 kHz, 16-bit
// little-endian stereo, the format of CD audio, whatever the hardware takes:
// SDL converts behind us.
//
// All calls come from the user-interface thread. Only one AudioOutput may
// exist at a time.
#pragma once

#include <cstdint>
#include <string>

struct _Mix_Music;

namespace music {

// Opens a sound file for SDL_mixer's music stream, which decodes it as it
// plays: a file of an hour costs no more memory than one of a second. Only a
// regular file is opened, and without waiting (see toolkit/files.h). `wav`
// takes the file as a WAV; otherwise its ending (.mp3) or its first bytes
// tell the kind. A WAV (by `wav` or by its first bytes) is handed over only
// when its header passes CheckWavHeader (music/wav_header.h). nullptr when it
// cannot be opened, read or played; then `problem`, when given, says why.
_Mix_Music* OpenMusicFile(const std::string& file, bool wav, std::string* problem = nullptr);

inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;
inline constexpr int kOutputFrameBytes = 4;

// Raw samples pulled by the output from its own thread: `stream` must be
// filled (it holds silence on entry); called with the output's lock held, so it
// must return quickly.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  virtual void FillSamples(uint8_t* stream, int length) = 0;
};

class AudioOutput {
 public:
  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the output if it is not open yet; false when not even SDL's dummy
  // driver could be opened.
  bool Open();
  bool IsOpen() const { return open_; }
  // The SDL driver in use, e.g. "pulseaudio", "disk" or "dummy".
  std::string DriverName() const;

  // The music stream: SDL_mixer mixes one piece of music at a time, or a raw
  // source in its place. The owner is whoever started it last.
  void SetPcmSource(PcmSource* source);
  void PlayMusic(const void* owner, _Mix_Music* music, double fromSeconds, bool loop = false);
  void HaltMusic(const void* owner);
  void PauseMusic(const void* owner, bool pause);
  // "playing", "paused" or "stopped" for the music of `owner`.
  const char* MusicMode(const void* owner) const;

  // The simple sound player: one sound file at a time, in the background,
  // streamed on the music stream.
  bool PlaySoundFile(const std::string& file, bool loop);
  void StopSound();

 private:
  static void PullPcm(void* self, uint8_t* stream, int length);

  bool open_ = false;
  bool tried_ = false;
  const void* musicOwner_ = nullptr;
  PcmSource* pcm_ = nullptr;
  _Mix_Music* sound_ = nullptr;
};

}  // namespace music
