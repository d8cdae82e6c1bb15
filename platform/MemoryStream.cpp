// A stream held in memory: the bytes of a file without the file.
#include "MemoryStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Exceptions.h"

namespace korvane {

TMemoryStream::TMemoryStream(std::string bytes, std::string name)
    : m_Bytes(std::move(bytes)), m_Name(std::move(name)) {}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw MakeWriteError(m_Name, EINVAL);
  // Growing fills the new bytes with zeros; shrinking drops the tail.
  m_Bytes.resize(static_cast<std::size_t>(size), '\0');
}

std::size_t TMemoryStream::ReadAt(int64_t position, void* buffer, std::size_t count) const {
  if (position < 0) throw MakeReadError(m_Name, EINVAL);
  // A position at or past the end reads nothing, which also keeps m_Bytes.size() - start below
  // from wrapping.
  if (position >= Size()) return 0;
  const auto start = static_cast<std::size_t>(position);
  const std::size_t done = std::min(count, m_Bytes.size() - start);
  if (done > 0) std::memcpy(buffer, m_Bytes.data() + start, done);
  return done;
}

void TMemoryStream::WriteAt(int64_t position, const void* buffer, std::size_t count) {
  // The bound keeps start + count within max_size, so the sum cannot wrap around size_t.
  if (position < 0 || static_cast<uint64_t>(position) > m_Bytes.max_size() - count)
    throw MakeWriteError(m_Name, EINVAL);
  const auto start = static_cast<std::size_t>(position);
  // For example, with 4 bytes held, WriteAt(10, p, 2) resizes to 12 and bytes 4 to 9 become zeros.
  if (start + count > m_Bytes.size()) m_Bytes.resize(start + count, '\0');
  if (count > 0) std::memcpy(m_Bytes.data() + start, buffer, count);
}

}  // namespace korvane
