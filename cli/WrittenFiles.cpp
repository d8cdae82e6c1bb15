// The files a command's inputs write, gathered before any is written.
#include "WrittenFiles.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include "Recording.h"

namespace korvane {

namespace {

// The name a file goes by whatever way it is written: absolute, its folders' links resolved,
// "." and ".." taken out.
std::string FileKey(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) return name;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : canonical).string();
}

// A file that is there under more than one name (hard links), which no path shows.
bool HasOtherNames(const std::string& name) {
  std::error_code error;
  const std::uintmax_t links = std::filesystem::hard_link_count(name, error);
  return !error && links > 1;
}

struct TWriter {
  std::size_t Input;  // index of the input
  std::string File;   // as that input names it
  bool IsInput;       // the input's own recording, read, not written
};

}  // namespace

std::optional<TFileClash> FirstFileClash(std::span<const TInputFiles> inputs) {
  std::map<std::string, TWriter> byKey;
  std::vector<TWriter> linked;  // existing files with other names
  std::optional<TFileClash> first;
  std::pair<std::size_t, std::size_t> firstAt{inputs.size(), 0};
  const auto clash = [&](const TWriter& a, const TWriter& b) {
    // A recording read twice writes nothing; an input's own files never meet, and one that
    // is its recording is refused as such.
    if ((a.IsInput && b.IsInput) || a.Input == b.Input) return;
    const TWriter& earlier = a.Input <= b.Input ? a : b;
    const TWriter& later = a.Input <= b.Input ? b : a;
    const std::pair<std::size_t, std::size_t> at{later.Input, earlier.Input};
    if (first && at >= firstAt) return;
    firstAt = at;
    if (earlier.IsInput || later.IsInput) {
      const TWriter& writer = earlier.IsInput ? later : earlier;
      const TWriter& read = earlier.IsInput ? earlier : later;
      first = TFileClash{.First = inputs[read.Input].Input,
                         .Second = inputs[writer.Input].Input,
                         .File = writer.File,
                         .FileIsInput = true};
    } else {
      first = TFileClash{.First = inputs[earlier.Input].Input,
                         .Second = inputs[later.Input].Input,
                         .File = later.File};
    }
  };
  const auto add = [&](const TWriter& writer) {
    const auto [it, added] = byKey.emplace(FileKey(writer.File), writer);
    if (!added) {
      clash(it->second, writer);
      if (!writer.IsInput && it->second.IsInput) it->second = writer;
      return;
    }
    if (HasOtherNames(writer.File)) {
      for (const TWriter& other : linked)
        if (SameFile(other.File, writer.File)) clash(other, writer);
      linked.push_back(writer);
    }
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) add({i, inputs[i].Input, true});
  for (std::size_t i = 0; i < inputs.size(); ++i)
    for (const std::string& file : inputs[i].Files) add({i, file, false});
  return first;
}

std::string FileClashText(const TFileClash& clash) {
  if (clash.FileIsInput)
    return clash.Second + " would write " + clash.File + ", which is the input " + clash.First;
  return clash.First + " and " + clash.Second + " would both write " + clash.File;
}

}  // namespace korvane
