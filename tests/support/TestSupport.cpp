// Helpers shared by the test programs.
#include "TestSupport.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "Exceptions.h"

namespace korvane::testing {

// KORVANE_FIXTURES comes from the build. An empty name gives the folder itself.
std::filesystem::path FixturePath(const std::string& name) {
  std::filesystem::path dir(KORVANE_FIXTURES);
  return name.empty() ? dir : dir / name;
}

// create_directory returns false when the name already exists, so up to 100 random names are tried
// before giving up with an exception.
TTempDir::TTempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("korvane-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      m_Path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

// The error_code overload keeps the destructor from throwing when removal fails.
TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_Path, ec);
}

// Reads in binary mode so bytes come back unchanged. A file that cannot be opened yields an empty
// string.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Truncation replaces any earlier content of the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ConvertErrorOf(const std::function<void()>& action) {
  return ErrorMessageOf<EConvertError>(action);
}

}  // namespace korvane::testing
