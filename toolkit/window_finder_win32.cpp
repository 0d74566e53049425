// The single-instance test on Windows: FindWindowA with no class name and the
// caption in the system's ANSI code page (CP932 on the Japanese systems the
// program serves). A caption the ANSI code page cannot hold (the dialog's
// "Pelmoraの設定" on a Western system) is asked for with FindWindowW, which
// sees the same windows.
#include <windows.h>

#include "toolkit/wide_text.h"
#include "toolkit/windows_services.h"

namespace toolkit {
namespace {

class FindWindowFinder final : public WindowFinder {
 public:
  bool CaptionExists(const std::string& caption) override {
    if (std::string ansi; ToAnsi(caption, ansi)) return ::FindWindowA(nullptr, ansi.c_str()) != nullptr;
    return ::FindWindowW(nullptr, Widen(caption).c_str()) != nullptr;
  }
};

}  // namespace

WindowFinder& WindowsWindowFinder() {
  static FindWindowFinder instance;
  return instance;
}

}  // namespace toolkit
