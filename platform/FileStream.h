// File stream of the platform: open with a sharing mode, create, 64-bit size and positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

// How a file stream opens its file. The sharing modes are kept between processes (and between
// streams of one process) with advisory whole-file locks: a reader takes a shared lock, a
// writer an exclusive one, and an open that would conflict fails at once.
enum class TFileMode {
  fmOpenReadShareDenyWrite,  // existing file, read only; others may read but not write
  fmOpenReadWriteExclusive,  // existing file, read and write; no sharing
  fmCreate,                  // create or empty the file, read and write; no sharing
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The bytes of a file as the data file engine works on them: a size and reads and writes at
// a position. A file stream is one; a stream held in memory another.
class TStream {
public:
  virtual ~TStream() = default;
  // Current size in bytes.
  virtual int64_t Size() const = 0;
  // Changes the size (grown with zeros).
  virtual void SetSize(int64_t size) = 0;
  // Reads up to count bytes at position; returns the bytes read, fewer only at the end.
  virtual std::size_t ReadAt(int64_t position, void* buffer, std::size_t count) const = 0;
  // Writes count bytes at position.
  virtual void WriteAt(int64_t position, const void* buffer, std::size_t count) = 0;
};

// An open file. Opening failures raise EFOpenError (EFCreateError for fmCreate) whose message
// names the file and the system's reason; read and write failures raise EReadError and
// EWriteError. The file is closed (and its lock released) with the object. Only regular
// files open: a pipe (a FIFO) would block the open and every read.
class TFileStream final : public TStream {
public:
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const std::string& FileName() const { return m_FileName; }
  TFileMode Mode() const { return m_Mode; }

  // Current size of the file in bytes.
  int64_t Size() const override;
  // Changes the size of the file (grown with zeros, sparse where the file system allows).
  void SetSize(int64_t size) override;

  int64_t Position() const { return m_Position; }
  void SetPosition(int64_t position);
  // Moves the position and returns the new one.
  int64_t Seek(int64_t offset, TSeekOrigin origin);

  // Reads up to count bytes at the position and moves past them; returns the bytes read,
  // fewer than count only at the end of the file.
  std::size_t Read(void* buffer, std::size_t count);
  // Writes count bytes at the position and moves past them; returns count.
  std::size_t Write(const void* buffer, std::size_t count);

  // Reads up to count bytes at position in one call, without moving the stream position;
  // returns the bytes read (fewer only at the end of the file).
  std::size_t ReadAt(int64_t position, void* buffer, std::size_t count) const override;
  // Writes count bytes at position without moving the stream position.
  void WriteAt(int64_t position, const void* buffer, std::size_t count) override;

private:
  std::string m_FileName;
  TFileMode m_Mode;
  int m_Handle = -1;
  int64_t m_Position = 0;
};

// The name is an existing file (not a folder).
bool FileExists(const std::string& fileName);
// Removes the file; false when it could not be removed.
bool DeleteFile(const std::string& fileName);
// Another stream (of this or another process) holds the file open.
bool IsFileInUse(const std::string& fileName);

}  // namespace korvane
