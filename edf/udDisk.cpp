// File attribute test: whether a file carries attributes such as the file system's compression.
#include "udDisk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

// The attribute word of a file: read-only and folder from its mode, compressed from the
// file system's inode flags (only file systems that compress know the flag; others report
// no flags at all).
uint16_t FileAttributes(const std::string& name) {
  struct stat info {};
  if (name.empty() || ::stat(name.c_str(), &info) != 0) return 0;
  uint16_t attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= faDirectory;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= faReadOnly;
  int handle = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle >= 0) {
    int flags = 0;  // the kernel reads and writes an int here, whatever the request's type says
    if (::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_COMPR_FL) != 0)
      attributes |= faCompressed;
    ::close(handle);
  }
  return attributes;
}

}  // namespace

bool FileHasAttributes(const std::string& name, uint16_t mask) {
  return (FileAttributes(name) & mask) == mask;
}

bool IsFileCompressed(const std::string& name) { return FileHasAttributes(name, faCompressed); }

}  // namespace korvane
