// A folder of its own for one test, removed with everything in it afterwards.
#pragma once

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace toolkit::testing {

// The file-system path of UTF-8 text: on Windows a std::string path would be
// read in the ANSI code page.
inline std::filesystem::path NativePath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

// "p12.jpg" of ("p", 12, ".jpg"), for folders of many numbered files. Built by
// appending: GCC 12 at -O2 warns falsely (-Wrestrict) on "p" + std::to_string(i).
inline std::string NumberedName(const char* prefix, int number, const char* suffix) {
  std::string name(prefix);
  name.append(std::to_string(number)).append(suffix);
  return name;
}

class TempFolder {
 public:
  TempFolder() {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder did not exist.
    std::random_device seed;
    std::mt19937_64 draw(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto candidate = base / ("pelmora-test-" + std::to_string(draw() % 1000000000));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        const std::u8string utf8 = candidate.generic_u8string();
        path_.assign(utf8.begin(), utf8.end());
      }
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
#endif
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(NativePath(path_), ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file (creating its folders) and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes = "x") const {
    const std::string full = *this / name;
    std::filesystem::create_directories(NativePath(full).parent_path());
    std::ofstream(NativePath(full), std::ios::binary) << bytes;
    return full;
  }
  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(NativePath(*this / name));
    return *this / name;
  }
  void MakeReadOnly(const std::string& name) const {
#ifdef _WIN32
    // The read-only attribute alone, as a file the user locked in Explorer
    // (before it was ever changed again) carries it.
    ::SetFileAttributesW(NativePath(*this / name).c_str(), FILE_ATTRIBUTE_READONLY);
#else
    ::chmod((*this / name).c_str(), 0444);
#endif
  }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(NativePath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace toolkit::testing
