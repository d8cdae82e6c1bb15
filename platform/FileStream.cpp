// File stream of the platform: open with a sharing mode, create, 64-bit size and positions.
#include "FileStream.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"

// Positions are kept as int64_t and handed to the system as off_t, so off_t must be 64 bits for no
// offset to be cut short.
static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

namespace korvane {

namespace {

// These texts replace the system's message when the lock is refused, so the error says why the
// open failed rather than only the errno text.
constexpr const char* kInUseReason = "The file is in use by another process";
constexpr const char* kPipeReason = "The file is a pipe, not a regular file";

// Largest byte count handed to one read or write call (the kernel caps a call near 2 GiB).
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Negative handles are skipped, so the destructor of a stream whose handle was never set does
// nothing; the result of close is not checked.
void CloseQuietly(int handle) {
  if (handle >= 0) ::close(handle);
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : m_FileName(fileName), m_Mode(mode) {
  const bool creating = mode == TFileMode::fmCreate;
  // Not blocking: opening a FIFO for reading would wait for a writer that may never come.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case TFileMode::fmOpenReadShareDenyWrite: flags |= O_RDONLY; break;
    case TFileMode::fmOpenReadWriteExclusive: flags |= O_RDWR; break;
    // Not O_TRUNC: a file another stream holds must not be emptied before the lock says so.
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT; break;
  }
  // The 0666 mode applies only when O_CREAT makes a new file, and the process umask is taken off
  // it.
  int handle = ::open(fileName.c_str(), flags, 0666);
  if (handle < 0) {
    int error = errno;
    if (creating) throw MakeFCreateError(fileName, error);
    throw MakeFOpenError(fileName, error);
  }
  struct stat info {};
  // The checks use the opened handle, not the name, so they judge the file actually opened. A
  // directory opened read-only gets past open and is refused here with EISDIR.
  if (::fstat(handle, &info) != 0 || S_ISDIR(info.st_mode)) {
    // If fstat failed, info is still zeroed, so S_ISDIR is false and fstat's errno is reported; it
    // is saved before CloseQuietly can change errno.
    int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    CloseQuietly(handle);
    if (creating) throw MakeFCreateError(fileName, error);
    throw MakeFOpenError(fileName, error);
  }
  if (S_ISFIFO(info.st_mode)) {
    CloseQuietly(handle);
    if (creating) throw EFCreateError("Cannot create file \"" + fileName + "\". " + kPipeReason);
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + kPipeReason);
  }
  // Reads and writes wait as usual again.
  if (::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK) != 0) {
    int error = errno;
    CloseQuietly(handle);
    if (creating) throw MakeFCreateError(fileName, error);
    throw MakeFOpenError(fileName, error);
  }
  // A shared lock for the read mode lets several readers hold the file together while keeping out
  // an exclusive holder; LOCK_NB turns a conflict into an error instead of a wait.
  const int lock = (mode == TFileMode::fmOpenReadShareDenyWrite ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(handle, lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int error = errno;
    CloseQuietly(handle);
    // EWOULDBLOCK means another open of the file holds a conflicting lock; other lock errors keep
    // the system's reason.
    const bool inUse = error == EWOULDBLOCK;
    if (creating) {
      if (inUse) throw EFCreateError("Cannot create file \"" + fileName + "\". " + kInUseReason);
      throw MakeFCreateError(fileName, error);
    }
    if (inUse) throw EFOpenError("Cannot open file \"" + fileName + "\". " + kInUseReason);
    throw MakeFOpenError(fileName, error);
  }
  // The file is emptied only now that the exclusive lock is held.
  if (creating && ::ftruncate(handle, 0) != 0) {
    int error = errno;
    CloseQuietly(handle);
    throw MakeFCreateError(fileName, error);
  }
  // The handle is stored only after every check has passed, so each failure path above must close
  // the local handle itself.
  m_Handle = handle;
}

TFileStream::~TFileStream() {
  // Closing the last descriptor of the open file also releases its lock.
  CloseQuietly(m_Handle);
}

// The size comes from fstat on every call, so it reflects writes already made through pwrite;
// failures are raised as read errors.
int64_t TFileStream::Size() const {
  struct stat info {};
  if (::fstat(m_Handle, &info) != 0) throw MakeReadError(m_FileName, errno);
  return static_cast<int64_t>(info.st_size);
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0) throw MakeWriteError(m_FileName, EINVAL);
  int rc;
  do {
    rc = ::ftruncate(m_Handle, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) throw MakeWriteError(m_FileName, errno);
  // The position is moved back when the file shrinks. For example, a position of 100 after
  // SetSize(40) becomes 40, while growing the file leaves the position alone.
  if (m_Position > size) m_Position = size;
}

// A position past the end is allowed: a Read there returns 0, and a Write there extends the file.
void TFileStream::SetPosition(int64_t position) {
  if (position < 0) throw MakeReadError(m_FileName, EINVAL);
  m_Position = position;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = m_Position; break;
    case TSeekOrigin::soEnd: base = Size(); break;
  }
  // Only a positive offset can overflow, since the base is never negative. A negative result is
  // refused by SetPosition with EINVAL, and the position stays unchanged: position 10 with
  // Seek(-20, soCurrent) throws.
  if ((offset > 0 && base > INT64_MAX - offset)) throw MakeReadError(m_FileName, EOVERFLOW);
  SetPosition(base + offset);
  return m_Position;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = ReadAt(m_Position, buffer, count);
  m_Position += static_cast<int64_t>(done);
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  WriteAt(m_Position, buffer, count);
  // WriteAt either writes all count bytes or throws, so the position can advance by the full
  // count.
  m_Position += static_cast<int64_t>(count);
  return count;
}

std::size_t TFileStream::ReadAt(int64_t position, void* buffer, std::size_t count) const {
  if (position < 0) throw MakeReadError(m_FileName, EINVAL);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  // Large requests go in pieces of at most kMaxTransfer; a 3 GiB read becomes three 1 GiB preads.
  // A short pread just continues from where it stopped.
  while (done < count) {
    std::size_t chunk = count - done < kMaxTransfer ? count - done : kMaxTransfer;
    ssize_t got = ::pread(m_Handle, bytes + done, chunk, static_cast<off_t>(position + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw MakeReadError(m_FileName, errno);
    }
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void TFileStream::WriteAt(int64_t position, const void* buffer, std::size_t count) {
  if (position < 0) throw MakeWriteError(m_FileName, EINVAL);
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = count - done < kMaxTransfer ? count - done : kMaxTransfer;
    ssize_t put = ::pwrite(m_Handle, bytes + done, chunk, static_cast<off_t>(position + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw MakeWriteError(m_FileName, errno);
    }
    // A write that stores nothing would repeat forever, so it is raised as a full disk.
    if (put == 0) throw MakeWriteError(m_FileName, ENOSPC);
    done += static_cast<std::size_t>(put);
  }
}

bool FileExists(const std::string& fileName) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts. An empty name is false
  // without a system call.
  return !fileName.empty() && ::stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& fileName) {
  return !fileName.empty() && ::unlink(fileName.c_str()) == 0;
}

bool IsFileInUse(const std::string& fileName) {
  int handle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // A name that cannot be opened for reading is reported as not in use.
  if (handle < 0) return false;
  // The probe takes its own exclusive, non-blocking lock, which any shared or exclusive holder
  // refuses. Only EWOULDBLOCK counts as in use, and errno is read only when flock failed.
  const bool inUse = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);  // also releases the probe's own lock
  return inUse;
}

}  // namespace korvane
