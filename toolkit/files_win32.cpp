// The file services on Windows: FindFirstFileExW listings, GetFileAttributesW
// values, CreateFileW for the readability test. Paths are UTF-8 inside the
// program and may use either separator.
//
// The listing matches names itself, with the Linux build's rules, rather than
// leaving the wildcard to FindFirstFile, whose matching also looks at 8.3
// short names (so "*.jpg" there finds "photo.jpeg" too).
#include <windows.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "toolkit/files.h"
#include "toolkit/random.h"
#include "toolkit/wide_text.h"
#include "toolkit/wildcard.h"

namespace toolkit {
namespace {


// A file, opened for reading only when it is one on a disk: a named pipe or
// a device (CON, COM1) would hold the reads for ever.
HANDLE OpenRegularFileHandle(const std::string& path) {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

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

// Every entry of a folder with the attributes FindFirstFileEx gives with
// its name: no call per entry.
std::optional<FolderIdentity> IdentityOfFolder(const std::string& folder, const std::optional<FolderIdentity>& parent);

class FindFolderListing final : public FolderListing {
 public:
  FindFolderListing(HANDLE find, const WIN32_FIND_DATAW& first, std::string folder)
      : find_(find), data_(first), folder_(std::move(folder)) {}
  ~FindFolderListing() override { ::FindClose(find_); }

  std::optional<FolderIdentity> Identity(const std::optional<FolderIdentity>& parent) const override {
    return IdentityOfFolder(folder_, parent);
  }

  DirectoryListing::Step Next(FolderEntry& entry) override {
    for (;;) {
      if (!pending_) {
        if (!::FindNextFileW(find_, &data_)) {
          return ::GetLastError() == ERROR_NO_MORE_FILES ? DirectoryListing::Step::kEnd : DirectoryListing::Step::kFailed;
        }
      }
      pending_ = false;
      const wchar_t* name = data_.cFileName;
      if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
      entry.name = Narrow(name, ::wcslen(name));
      entry.attributes = AttributeValue(data_.dwFileAttributes);
      entry.link = (data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      entry.type = (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryType::kFolder
                   : (data_.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ? EntryType::kOther
                                                                       : EntryType::kFile;
      return DirectoryListing::Step::kName;
    }
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  std::string folder_;
  bool pending_ = true;
};

// The file index of an open file alone, which the file system answers
// without the volume's details (NtQueryInformationFile, FileInternalInformation).
std::optional<uint64_t> FileIndexOf(HANDLE handle) {
  using Query = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
  static const auto query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  if (query == nullptr) return std::nullopt;
  constexpr int kFileInternalInformation = 6;
  IO_STATUS_BLOCK status{};
  LARGE_INTEGER index{};
  if (query(handle, &status, &index, sizeof index, kFileInternalInformation) != 0) return std::nullopt;
  // A file system without file numbers (FAT on some drivers) answers 0
  // for every folder, which must not make them all one.
  if (index.QuadPart == 0) return std::nullopt;
  return static_cast<uint64_t>(index.QuadPart);
}

// The volume and file index of the folder a path finally names (a junction
// or a link to a folder is followed). A folder reached from its parent
// other than through a reparse point lies on its parent's volume: only its
// index is asked, for the volume's serial number costs as much as listing
// the folder (under Wine, many times more).
std::optional<FolderIdentity> IdentityOfFolder(const std::string& folder, const std::optional<FolderIdentity>& parent) {
  const HANDLE handle = ::CreateFileW(Widen(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FolderIdentity> identity;
  if (parent) {
    if (const auto index = FileIndexOf(handle)) identity = FolderIdentity{parent->device, *index};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!identity && ::GetFileInformationByHandle(handle, &info) && (info.nFileIndexHigh | info.nFileIndexLow) != 0) {
    identity = FolderIdentity{info.dwVolumeSerialNumber,
                              (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }
  ::CloseHandle(handle);
  return identity;
}

class WindowsFileSystem final : public FileSystem {
 public:
  std::unique_ptr<FolderListing> ListFolder(const std::string& folder) override {
    std::string prefix = folder;
    if (prefix.empty() || (prefix.back() != '/' && prefix.back() != '\\')) prefix += '/';
    WIN32_FIND_DATAW first{};
    const HANDLE find = ::FindFirstFileExW(Widen(prefix + "*").c_str(), FindExInfoBasic, &first,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<FindFolderListing>(find, first, prefix);
  }

  std::unique_ptr<DirectoryListing> List(const std::string& pattern, int choice) override {
    const auto separator = pattern.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string() : pattern.substr(0, separator + 1);
    const std::string leaf = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
    WIN32_FIND_DATAW first{};
    const HANDLE find = ::FindFirstFileExW(Widen(folder + "*").c_str(), FindExInfoBasic, &first,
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
    const DWORD attributes = ::GetFileAttributesW(Widen(trimmed).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return AttributeValue(attributes);
  }

  bool CanOpenForReading(const std::string& path) override {
    const HANDLE file = OpenRegularFileHandle(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
  }
};

}  // namespace

int OpenRegularFile(const std::string& path) {
  const HANDLE file = OpenRegularFileHandle(path);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) ::CloseHandle(file);
  return fd;
}

namespace {

// Reads an open file as ReadRegularFile does.
std::optional<std::string> ReadOpenHandle(HANDLE file, size_t limit, bool* whole) {
  std::string bytes;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    bytes.reserve(std::min<uint64_t>(limit, static_cast<uint64_t>(size.QuadPart)));
  }
  char buffer[65536];
  bool failed = false;
  while (bytes.size() < limit) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer, static_cast<DWORD>(std::min(sizeof buffer, limit - bytes.size())), &n, nullptr)) {
      failed = true;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  if (whole != nullptr) {
    char probe = 0;
    DWORD n = 0;
    *whole = bytes.size() < limit || (::ReadFile(file, &probe, 1, &n, nullptr) && n == 0);
  }
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit, bool* whole) {
  const HANDLE file = OpenRegularFileHandle(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  auto bytes = ReadOpenHandle(file, limit, whole);
  ::CloseHandle(file);
  return bytes;
}

std::optional<std::string> ReadFileToReplace(const std::string& path, size_t limit, bool* whole,
                                             ReadProblem* problem) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    *problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadProblem::kMissing
                                                                             : ReadProblem::kUnreadable;
    return std::nullopt;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    *problem = ReadProblem::kNotAFile;
    return std::nullopt;
  }
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    *problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadProblem::kMissing
                                                                             : ReadProblem::kUnreadable;
    return std::nullopt;
  }
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    *problem = ReadProblem::kNotAFile;
    return std::nullopt;
  }
  auto bytes = ReadOpenHandle(file, limit, whole);
  ::CloseHandle(file);
  *problem = bytes ? ReadProblem::kNone : ReadProblem::kUnreadable;
  return bytes;
}

namespace {

// Creates a new file beside `target` whose name nobody can guess, only if no
// file of that name was there, so that no one else can have it first.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = target + L".tmp." + Widen(UnguessableLetters(12));
    const HANDLE file =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

Replaced ReplaceFileContents(const std::string& path, const std::string& bytes) {
  const std::wstring target = Widen(path);
  const DWORD existing = ::GetFileAttributesW(target.c_str());
  const bool exists = existing != INVALID_FILE_ATTRIBUTES;
  if (exists && (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return Replaced::kNotAFile;
  // A file the user made read-only is not replaced.
  if (exists && (existing & FILE_ATTRIBUTE_READONLY)) return Replaced::kReadOnly;
  std::wstring temporary;
  const HANDLE file = CreateTemporaryBeside(target, temporary);
  if (file == INVALID_HANDLE_VALUE) return Replaced::kCannotWrite;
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
  ok = ok && ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    ::DeleteFileW(temporary.c_str());
    return Replaced::kCannotWrite;
  }
  // The new file keeps the attributes of the one it replaces (hidden, say).
  if (exists) ::SetFileAttributesW(target.c_str(), existing);
  return Replaced::kDone;
}

std::string KindOfName(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "missing";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a folder";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "a device";
  return "a file";
}

FileSystem& RealFileSystem() {
  static WindowsFileSystem instance;
  return instance;
}

}  // namespace toolkit
