#include "music/multimedia_win32.h"

#include <windows.h>
#include <mmsystem.h>
// The players call it PlaySound; here that is the method, not the A/W macro.
#undef PlaySound

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "toolkit/wide_text.h"

namespace music {
namespace {

// Copies UTF-8 text into a caller's buffer, NUL-terminated; false (and
// nothing written) when it does not fit.
bool CopyOut(const std::string& text, char* buffer, size_t length) {
  if (text.size() + 1 > length) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

WindowsMultimedia::~WindowsMultimedia() {
  // Whatever the players left open goes with the process anyway; closing it
  // here keeps a CD drive from playing on after the show.
  ::mciSendStringA("close all", nullptr, 0, nullptr);
}

uint32_t WindowsMultimedia::SendString(const std::string& command, char* reply, size_t replyLength) {
  const UINT length = static_cast<UINT>(std::min<size_t>(replyLength, UINT_MAX));
  if (std::string ansi; toolkit::ToAnsi(command, ansi)) {
    if (reply == nullptr || length == 0) return ::mciSendStringA(ansi.c_str(), nullptr, 0, nullptr);
    std::string answer(length, '\0');
    const MCIERROR result = ::mciSendStringA(ansi.c_str(), answer.data(), length, nullptr);
    if (result != 0) return result;
    // The reply comes in the ANSI code page; the players read UTF-8. Its
    // UTF-8 form may be longer than the buffer takes.
    if (!CopyOut(toolkit::FromAnsi(answer.c_str(), std::strlen(answer.c_str())), reply, replyLength)) {
      return MCIERR_PARAM_OVERFLOW;
    }
    return 0;
  }
  const std::wstring wide = toolkit::Widen(command);
  if (reply == nullptr || length == 0) return ::mciSendStringW(wide.c_str(), nullptr, 0, nullptr);
  std::wstring answer(length, L'\0');
  const MCIERROR result = ::mciSendStringW(wide.c_str(), answer.data(), length, nullptr);
  if (result != 0) return result;
  if (!CopyOut(toolkit::Narrow(answer.c_str(), std::wcslen(answer.c_str())), reply, replyLength)) {
    return MCIERR_PARAM_OVERFLOW;
  }
  return 0;
}

bool WindowsMultimedia::GetErrorString(uint32_t code, char* buffer, size_t length) {
  if (buffer == nullptr || length == 0) return false;
  // MCI's descriptions are at most 128 characters (MAXERRORLENGTH).
  char text[MAXERRORLENGTH + 1] = {};
  if (!::mciGetErrorStringA(code, text, sizeof text - 1)) return false;
  std::string utf8 = toolkit::FromAnsi(text, std::strlen(text));
  // Cut to the buffer, at a character boundary.
  if (utf8.size() + 1 > length) {
    size_t cut = length - 1;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
  }
  return CopyOut(utf8, buffer, length);
}

uint32_t WindowsMultimedia::WaveOutDeviceCount() { return ::waveOutGetNumDevs(); }

bool WindowsMultimedia::PlaySound(const std::string* file, uint32_t flags) {
  DWORD sound = 0;
  if (flags & kSoundAsync) sound |= SND_ASYNC;
  if (flags & kSoundLoop) sound |= SND_LOOP;
  if (file == nullptr) return ::PlaySoundA(nullptr, nullptr, sound) != FALSE;
  sound |= SND_FILENAME;
  if (std::string ansi; toolkit::ToAnsi(*file, ansi)) return ::PlaySoundA(ansi.c_str(), nullptr, sound) != FALSE;
  return ::PlaySoundW(toolkit::Widen(*file).c_str(), nullptr, sound) != FALSE;
}

std::unique_ptr<Multimedia> CreatePlatformMultimedia() { return std::make_unique<WindowsMultimedia>(); }

}  // namespace music
