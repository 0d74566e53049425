// The settings dialog's choosers on Windows: the system's own dialogs for a
// folder of pictures and for a music file.
#include "dialog/settings_dialog_win32.h"

#include <commdlg.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog/texts.h"

namespace dialog::win32 {

using Microsoft::WRL::ComPtr;

std::optional<std::string> Win32SettingsDialog::ChooseFolder(const char* title) {
  ComPtr<IFileDialog> chooser;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&chooser)))) {
    return std::nullopt;
  }
  DWORD options = 0;
  chooser->GetOptions(&options);
  chooser->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  chooser->SetTitle(Widen(title).c_str());
  ComPtr<IShellItem> item;
  if (FAILED(chooser->Show(window_)) || FAILED(chooser->GetResult(&item))) return std::nullopt;
  // The whole path, however long: the chooser hands it over in memory of its own.
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  std::string folder = Narrow(path);
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::string> Win32SettingsDialog::ChooseFile(const char* caption) {
  const std::wstring filter = Widen(Text(kBgmFilterName)) + L'\0' + Widen(kBgmFilterPatternWin32) + L'\0' + L'\0';
  const std::wstring title = Widen(caption);
  // Room for the longest path Windows has, so a long name is never cut.
  std::vector<wchar_t> file(32768, L'\0');
  std::vector<wchar_t> fileTitle(256, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = window_;
  request.hInstance = GetModuleHandleW(nullptr);
  request.lpstrFilter = filter.c_str();
  request.lpstrFile = file.data();
  request.nMaxFile = static_cast<DWORD>(file.size());
  request.lpstrFileTitle = fileTitle.data();
  request.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
  request.lpstrTitle = title.c_str();
  // Flags 0: a name that does not exist is taken as typed, and the read-only
  // box stays.
  request.Flags = 0;
  std::optional<std::string> chosen;
  if (GetOpenFileNameW(&request) && file[0] != L'\0') chosen = Narrow(file.data());
  return chosen;
}

}  // namespace dialog::win32
