// A stream held in memory: the bytes of a file without the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FileStream.h"

namespace korvane {

// The bytes given at construction, read and written in place; writes past the end grow them
// (a gap is filled with zeros). Errors name the stream as a file stream names its file.
class TMemoryStream final : public TStream {
public:
  explicit TMemoryStream(std::string bytes = {}, std::string name = "(memory)");

  const std::string& Name() const { return m_Name; }
  const std::string& Bytes() const { return m_Bytes; }

  int64_t Size() const override { return static_cast<int64_t>(m_Bytes.size()); }
  void SetSize(int64_t size) override;
  std::size_t ReadAt(int64_t position, void* buffer, std::size_t count) const override;
  void WriteAt(int64_t position, const void* buffer, std::size_t count) override;

private:
  std::string m_Bytes;
  std::string m_Name;
};

}  // namespace korvane
