// Helpers shared by the test programs: temporary folders and the path of the real recordings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvane::testing {

// Folder of real EDF files written by other programs (read in place, never copied).
std::filesystem::path FixturePath(const std::string& name = {});

// A fresh folder below the system's temporary folder, removed with the object.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return m_Path; }
  std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
  std::filesystem::path m_Path;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The message of the E that action raises, or "(no error)".
template <class E>
std::string ErrorMessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.what();
  }
  return "(no error)";
}

// The message of the EConvertError that action raises, or "(no error)".
std::string ConvertErrorOf(const std::function<void()>& action);

}  // namespace korvane::testing
