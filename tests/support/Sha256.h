// SHA-256 digests for tests that compare sample data with published hashes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::testing {

// Incremental SHA-256: Update with any number of byte runs, then HexDigest.
class Sha256 {
public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // Lower-case hexadecimal digest; the object is finished afterwards.
  std::string HexDigest();

private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> m_State;
  std::array<uint8_t, 64> m_Buffer{};
  std::size_t m_Buffered = 0;
  uint64_t m_Length = 0;
};

// Digest of one byte run.
std::string Sha256Hex(const void* data, std::size_t size);
inline std::string Sha256Hex(const std::string& bytes) {
  return Sha256Hex(bytes.data(), bytes.size());
}

}  // namespace korvane::testing
