/*
 * Runs command strings through an MCI interpreter and plays simple sounds, both on one shared
 * audio output. A command goes to the interpreter, whose answer is copied into the caller's buffer
 * only on success. The output is opened on demand: device opens, the device count and sound starts
 * each call Open() first and have their own answer when it fails.
 */
#include "music/system_multimedia_linux.h"

#include <cstring>

#include "music/cd_audio_device_linux.h"
#include "music/mpeg_video_device_linux.h"
#include "music/silent_device.h"

namespace music {
namespace {

// A driver that falls back to the silent device when nothing can be heard.
MciDriver WithSilence(AudioOutput& output, std::string type, bool needsFile,
                      std::function<uint32_t(const std::string&, std::unique_ptr<MciDevice>&)> open) {
  return {std::move(type), needsFile,
          [&output, open = std::move(open)](const std::string& file, std::unique_ptr<MciDevice>& device) {
            // Tried at each device open, so a failure here still lets the open command succeed,
            // with a device that plays nothing.
            if (!output.Open()) {
              device = std::make_unique<SilentDevice>();
              return static_cast<uint32_t>(kMciOk);
            }
            return open(file, device);
          }};
}

}  // namespace

// The drivers keep references to this object's output, which is declared before the interpreter
// and so already exists here.
SystemMultimedia::SystemMultimedia()
    : interpreter_({
          WithSilence(output_, "cdaudio", false,
                      [this](const std::string&, std::unique_ptr<MciDevice>& device) {
                        return CdAudioDevice::Open(output_, device);
                      }),
          WithSilence(output_, "mpegvideo", true,
                      [this](const std::string& file, std::unique_ptr<MciDevice>& device) {
                        return MpegVideoDevice::Open(output_, file, device);
                      }),
      }) {}

SystemMultimedia::~SystemMultimedia() {
  // Runs before the members are destroyed, so devices close while the output still exists.
  std::string ignored;
  interpreter_.Send("close all", ignored);
}

uint32_t SystemMultimedia::SendString(const std::string& command, char* reply, size_t replyLength) {
  std::string answer;
  const uint32_t result = interpreter_.Send(command, answer);
  // A failed command leaves the buffer untouched; MusicPlayers::Mp3IsPlaying relies on that.
  if (result != kMciOk || reply == nullptr || replyLength == 0) return result;
  // The terminating zero counts: "stopped" needs 8 bytes. A reply too long is refused whole,
  // though the command has already run.
  if (answer.size() + 1 > replyLength) return kMciParamOverflow;
  std::memcpy(reply, answer.c_str(), answer.size() + 1);
  return kMciOk;
}

bool SystemMultimedia::GetErrorString(uint32_t code, char* buffer, size_t length) {
  const std::string_view text = MciErrorDescription(code);
  if (text.empty() || buffer == nullptr || length == 0) return false;
  // Unlike replies, a long description is cut to fit.
  const size_t n = std::min(text.size(), length - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

uint32_t SystemMultimedia::WaveOutDeviceCount() { return output_.Open() ? 1 : 0; }

bool SystemMultimedia::PlaySound(const std::string* file, uint32_t flags) {
  if (file == nullptr) {
    output_.StopSound();
    return true;
  }
  if (!output_.Open()) return false;
  return output_.PlaySoundFile(*file, (flags & kSoundLoop) != 0);
}

std::unique_ptr<Multimedia> CreatePlatformMultimedia() { return std::make_unique<SystemMultimedia>(); }

}  // namespace music
