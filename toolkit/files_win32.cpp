// The file services on Windows: FindFirstFileExW listings, GetFileAttributesW
// values, CreateFileW for the readability test. Paths are UTF-8 inside the
// program and may use either separator.
//
// The listing matches names itself, with the Linux build's rules, rather than
// leaving the wildcard to FindFirstFile, whose matching also looks at 8.3
// short names (so "*.jpg" there finds "photo.jpeg" too).
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "toolkit/files.h"
#include "toolkit/wide_text.h"
#include "toolkit/wildcard.h"

namespace toolkit {
namespace {

std::wstring LongPath(const std::string& utf8) { return Widen(utf8); }

// Every bit the file system reports counts, so a read-only file that also
// carries archive is neither; NORMAL (128), which Windows gives a file with
// no attribute at all, is 0.
int AttributeValue(DWORD attributes) {
  return attributes == FILE_ATTRIBUTE_NORMAL ? 0 : static_cast<int>(attributes);
}

class FindListing final : public DirectoryListing {
 public:
  FindListing(HANDLE find, const WIN32_FIND_DATAW& first, std::string pattern, int choice)
      : find_(find), data_(first), pattern_(std::move(pattern)), choice_(choice) {}
  ~FindListing() override { ::FindClose(find_); }

  Step Next(std::string& name) override {
    for (;;) {
      if (!pending_) {
        if (!::FindNextFileW(find_, &data_)) return ::GetLastError() == ERROR_NO_MORE_FILES ? Step::kEnd : Step::kFailed;
      }
      pending_ = false;
      std::string entry = Narrow(data_.cFileName, ::wcslen(data_.cFileName));
      if (pattern_ != "*.*" && !WildcardMatch(pattern_, entry)) continue;
      const int attributes = AttributeValue(data_.dwFileAttributes);
      if ((attributes & kFolder) && !(choice_ & kFolder)) continue;
      if ((attributes & kHidden) && !(choice_ & kHidden)) continue;
      if ((attributes & kSystem) && !(choice_ & kSystem)) continue;
      name = std::move(entry);
      return Step::kName;
    }
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  std::string pattern_;
  int choice_;
  bool pending_ = true;
};

class WindowsFileSystem final : public FileSystem {
 public:
  std::unique_ptr<DirectoryListing> List(const std::string& pattern, int choice) override {
    const auto separator = pattern.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string() : pattern.substr(0, separator + 1);
    const std::string leaf = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
    WIN32_FIND_DATAW first{};
    const HANDLE find = ::FindFirstFileExW(LongPath(folder + "*").c_str(), FindExInfoBasic, &first,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<FindListing>(find, first, leaf, choice);
  }

  std::optional<int> AttributesOf(const std::string& path) override {
    std::string trimmed = path;
    // "C:\" keeps its separator: without it the path names the current
    // folder of drive C.
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\') &&
           !(trimmed.size() == 3 && trimmed[1] == ':')) {
      trimmed.pop_back();
    }
    const DWORD attributes = ::GetFileAttributesW(LongPath(trimmed).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return AttributeValue(attributes);
  }

  bool CanOpenForReading(const std::string& path) override {
    const HANDLE file = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = ::GetFileInformationByHandle(file, &info) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(file);
    return regular;
  }
};

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
  const std::wstring target = LongPath(path);
  const std::wstring temporary = target + L".tmp." + std::to_wstring(::GetCurrentProcessId());
  const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  size_t written = 0;
  while (ok && written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
    DWORD done = 0;
    ok = ::WriteFile(file, bytes.data() + written, chunk, &done, nullptr) != 0 && done > 0;
    written += done;
  }
  ok = ::FlushFileBuffers(file) != 0 && ok;
  ok = ::CloseHandle(file) != 0 && ok;
  // The new file keeps the attributes of the one it replaces; a read-only
  // one is replaced all the same (as a rename does on Linux) and stays
  // read-only.
  const DWORD existing = ::GetFileAttributesW(target.c_str());
  const bool keep = existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (ok && keep && (existing & FILE_ATTRIBUTE_READONLY)) ::SetFileAttributesW(target.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
  ok = ok && ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (keep) ::SetFileAttributesW(target.c_str(), existing);
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

FileSystem& RealFileSystem() {
  static WindowsFileSystem instance;
  return instance;
}

}  // namespace toolkit
