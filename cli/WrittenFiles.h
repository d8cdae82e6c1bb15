// The files a command's inputs write, gathered before any is written: no two inputs may
// write one file, nor may one write over another input.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane {

// The files converting one input writes (its WAV files, label tracks, clips).
struct TInputFiles {
  std::string Input;
  std::vector<std::string> Files;
};

// Two inputs that meet in one file: both write `File`, or (`FileIsInput`) `Second` writes the
// input `First` itself.
struct TFileClash {
  std::string First;
  std::string Second;
  std::string File;
  bool FileIsInput = false;
};

// The first clash between the inputs, in their order; none when each file has one writer and
// no input is written over. Names compare as the same file: an existing file by what it is
// (links included), one not there yet by its path with the folders it lies in resolved.
std::optional<TFileClash> FirstFileClash(std::span<const TInputFiles> inputs);

// The usage error of a clash, naming both inputs and the file.
std::string FileClashText(const TFileClash& clash);

}  // namespace korvane
