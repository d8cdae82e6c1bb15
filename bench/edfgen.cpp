// Writes large synthetic EDF (or BDF) recordings for the benchmarks.
//
//   korvane_edfgen OUT.edf SIGNALS SAMPLES_PER_RECORD RECORD_DURATION RECORDS [bdf]
//
// Every signal is a slow sine with a DC offset and some noise, 16-bit digital range,
// physical range -3276.8..3276.7 uV, so that the high-pass filter has real work to do.
// With "bdf" the file is a 24-bit recording of the same shape: each sample is the EDF
// one times 256 plus 8 bits of noise of its own, in the 24-bit digital range over the same
// physical range (so the same physical level), 3 bytes a sample.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Field(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: korvane_edfgen OUT.edf SIGNALS SAMPLES_PER_RECORD RECORD_DURATION RECORDS [bdf]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && !(argc == 7 && std::strcmp(argv[6], "bdf") == 0)) return Usage();
  const bool bdf = argc == 7;
  const std::string out = argv[1];
  const long signals = std::strtol(argv[2], nullptr, 10);
  const long samples = std::strtol(argv[3], nullptr, 10);
  const std::string duration = argv[4];
  const long records = std::strtol(argv[5], nullptr, 10);
  if (signals < 1 || signals > 9999 || samples < 1 || records < 0) return Usage();

  std::string header;
  header += bdf ? Field(
                      "\xff"
                      "BIOSEMI",
                      8)
                : Field("0", 8);
  header += Field("X X X X", 80);
  header += Field("Startdate 01.JAN.2020 X X korvane_edfgen", 80);
  header += Field("01.01.20", 8);
  header += Field("00.00.00", 8);
  header += Field(std::to_string(256 * (signals + 1)), 8);
  header += Field(bdf ? "24BIT" : "", 44);
  header += Field(std::to_string(records), 8);
  header += Field(duration, 8);
  header += Field(std::to_string(signals), 4);
  const auto each = [&](const auto& text, size_t width) {
    for (long i = 0; i < signals; ++i) header += Field(text(i), width);
  };
  each([](long i) { return "EEG " + std::to_string(i + 1); }, 16);
  each([](long) { return std::string("AgAgCl electrode"); }, 80);
  each([](long) { return std::string("uV"); }, 8);
  each([](long) { return std::string("-3276.8"); }, 8);
  each([](long) { return std::string("3276.7"); }, 8);
  each([bdf](long) { return std::string(bdf ? "-8388608" : "-32768"); }, 8);
  each([bdf](long) { return std::string(bdf ? "8388607" : "32767"); }, 8);
  each([](long) { return std::string("HP:0.1Hz LP:75Hz"); }, 80);
  each([samples](long) { return std::to_string(samples); }, 8);
  each([](long) { return std::string(); }, 32);

  FILE* file = std::fopen(out.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "korvane_edfgen: %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  std::fwrite(header.data(), 1, header.size(), file);

  // One period of a sine, stepped through at a different speed per signal.
  constexpr int Period = 4096;
  std::vector<int16_t> sine(Period);
  for (int i = 0; i < Period; ++i)
    sine[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * i / Period)));

  std::vector<int16_t> record(static_cast<size_t>(signals * samples));
  std::vector<unsigned char> record24(bdf ? record.size() * 3 : 0);
  uint64_t noise = 0x9E3779B97F4A7C15ull;
  for (long q = 0; q < records; ++q) {
    size_t at = 0;
    for (long s = 0; s < signals; ++s) {
      const uint64_t step = static_cast<uint64_t>(s + 1);
      const uint64_t start = static_cast<uint64_t>(q) * static_cast<uint64_t>(samples);
      for (long j = 0; j < samples; ++j) {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        const int value = 1500 + 100 * static_cast<int>(s) +
                          sine[((start + static_cast<uint64_t>(j)) * step) % Period] +
                          static_cast<int>(noise & 1023) - 512;
        if (bdf) {
          const auto value24 = static_cast<uint32_t>(value * 256 + static_cast<int>(noise >> 56));
          record24[3 * at] = static_cast<unsigned char>(value24);
          record24[3 * at + 1] = static_cast<unsigned char>(value24 >> 8);
          record24[3 * at + 2] = static_cast<unsigned char>(value24 >> 16);
          ++at;
        } else {
          record[at++] = static_cast<int16_t>(value);  // little-endian host
        }
      }
    }
    const bool written =
        bdf ? std::fwrite(record24.data(), 1, record24.size(), file) == record24.size()
            : std::fwrite(record.data(), 2, record.size(), file) == record.size();
    if (!written) {
      std::fprintf(stderr, "korvane_edfgen: %s: %s\n", out.c_str(), std::strerror(errno));
      std::fclose(file);
      return 1;
    }
  }
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "korvane_edfgen: %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
