// The speed floor for the benchmarks: the plainest C++ that does a conversion's work.
//
//   korvane_floor IN.edf OUT.wav CHANNEL1 CHANNEL2 K FILTER CUTOFF RATE
//
// CHANNEL2 is 0 for a mono file; FILTER is 1 for the high-pass filter, 0 for none. Per data
// record one read of the selected samples (one per run of adjacent signals), the first-order
// high-pass filter in 80-bit arithmetic in a straight loop, the sum of K samples per output
// sample (held to the 16-bit range), and the bytes written with large writes. No checks
// beyond what the work needs: it is meant for the well-formed files of korvane_edfgen.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every failed open, read, write or close ends here, printing the system's error text and exiting
// with status 1.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "korvane_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// The raw bytes, trailing spaces included; strtol and strtold stop at the first space, so a padded
// field reads as its number.
std::string Text(const std::vector<char>& header, size_t offset, size_t width) {
  return std::string(header.data() + offset, width);
}

// pread may return fewer bytes than asked, so the loop goes on from where it stopped. A zero
// return at end of file stops the program rather than leaving the buffer partly filled.
void ReadAt(int fd, void* buffer, size_t bytes, off_t offset) {
  char* at = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t got = pread(fd, at, bytes, offset);
    if (got <= 0) Fail("read");
    at += got;
    bytes -= static_cast<size_t>(got);
    offset += got;
  }
}

// Writes likewise go on after partial writes until every byte is out.
void WriteAll(int fd, const void* buffer, size_t bytes) {
  const char* at = static_cast<const char*>(buffer);
  while (bytes > 0) {
    const ssize_t put = write(fd, at, bytes);
    if (put <= 0) Fail("write");
    at += put;
    bytes -= static_cast<size_t>(put);
  }
}

// samples is both the read target when the two signals are read separately and the filter's output
// for one record.
struct Channel {
  int signal = 0;  // zero-based
  double gain = 1.0;
  // Filter coefficients and history, 80-bit.
  long double b0 = 0, b1 = 0, a1 = 0, x1 = 0, y1 = 0;
  std::vector<int16_t> samples;  // one record's samples after filtering
};

// Least significant byte first, whatever the host, as the WAV header needs.
void Put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: korvane_floor IN.edf OUT.wav CHANNEL1 CHANNEL2 K FILTER CUTOFF RATE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) Fail(argv[1]);

  std::vector<char> head(256);
  ReadAt(fd, head.data(), 256, 0);
  const long ns = std::strtol(Text(head, 252, 4).c_str(), nullptr, 10);
  const long headerBytes = std::strtol(Text(head, 184, 8).c_str(), nullptr, 10);
  const long records = std::strtol(Text(head, 236, 8).c_str(), nullptr, 10);
  const long double duration = std::strtold(Text(head, 244, 8).c_str(), nullptr);
  std::vector<char> sig(static_cast<size_t>(256 * ns));
  ReadAt(fd, sig.data(), sig.size(), 256);
  // Each per-signal field is stored for all ns signals in a row, so a block starts at
  // ns*blockOffset and signal i sits i*width into it. With ns = 2, field(216, 8, 1) reads 8 bytes
  // at 440.
  const auto field = [&](size_t blockOffset, size_t width, long i) {
    return Text(sig, static_cast<size_t>(ns) * blockOffset + static_cast<size_t>(i) * width, width);
  };
  std::vector<long> nrSamples(static_cast<size_t>(ns)), recordOffset(static_cast<size_t>(ns));
  long recordSize = 0;
  // Offsets count samples within one data record: signals of 100, 200 and 50 samples give 0, 100
  // and 300, with recordSize 350.
  for (long i = 0; i < ns; ++i) {
    nrSamples[i] = std::strtol(field(216, 8, i).c_str(), nullptr, 10);
    recordOffset[i] = recordSize;
    recordSize += nrSamples[i];
  }

  const bool stereo = std::atoi(argv[4]) > 0;
  const int k = std::atoi(argv[5]);
  const bool filterOn = std::atoi(argv[6]) != 0;
  const double cutoff = static_cast<double>(std::strtold(argv[7], nullptr));
  const int32_t rate = std::atoi(argv[8]);

  std::vector<Channel> channels(stereo ? 2 : 1);
  channels[0].signal = std::atoi(argv[3]) - 1;
  if (stereo) channels[1].signal = std::atoi(argv[4]) - 1;
  // The first channel's samples per record set fs and are also the count read and filtered for the
  // second channel.
  const long r = nrSamples[channels[0].signal];
  const double fs = static_cast<double>(static_cast<long double>(r) / duration);
  for (Channel& c : channels) {
    const long i = c.signal;
    const double physMin = static_cast<double>(std::strtold(field(104, 8, i).c_str(), nullptr));
    const double physMax = static_cast<double>(std::strtold(field(112, 8, i).c_str(), nullptr));
    const long digMin = std::strtol(field(120, 8, i).c_str(), nullptr, 10);
    const long digMax = std::strtol(field(128, 8, i).c_str(), nullptr, 10);
    // With korvane_edfgen's ranges (digital span 65535, physical span 6553.5), the gain is
    // 65534/65535 * 6.5535, about 6.5534. It goes into b0 and b1, so the filter output comes out
    // already scaled.
    c.gain = static_cast<double>((65534.0L / static_cast<long double>(digMax - digMin)) *
                                 ((static_cast<long double>(physMax) - physMin) / 1000));
    const double w = static_cast<double>(((1.0L / fs) / 2) * (cutoff * 6.283185307179586477L));
    const double g = static_cast<double>(c.gain / (static_cast<long double>(w) + 1));
    c.b0 = g;
    c.b1 = -static_cast<long double>(g);
    // Since b1 = -b0, each output is a1*y1 + g*(x - x1): after the first sample a constant input
    // adds nothing, and the output shrinks by a1 per sample toward zero.
    c.a1 = -(static_cast<long double>(w) - 1) / (static_cast<long double>(w) + 1);
    c.samples.resize(static_cast<size_t>(r));
  }

  // One read per run of adjacent selected signals, as the engine lays out its buffer.
  const long lo = stereo ? std::min(channels[0].signal, channels[1].signal) : channels[0].signal;
  const long hi = stereo ? std::max(channels[0].signal, channels[1].signal) : channels[0].signal;
  // The same or adjacent signals are read in one span, from lo's first sample to the end of hi's.
  // Offsets 100 and 300 with 200 and 50 samples give a span of 250.
  const bool oneRead = hi - lo <= 1;
  std::vector<int16_t> span(
      static_cast<size_t>(oneRead ? recordOffset[hi] + nrSamples[hi] - recordOffset[lo] : 0));

  // The integer division drops a last incomplete group of K samples, which the loop never writes
  // either: r = 256, 10 records and K = 3 give 853 frames.
  const int64_t frames = static_cast<int64_t>(r) * records / k;
  const uint32_t nch = static_cast<uint32_t>(channels.size());
  const uint32_t dataSize = static_cast<uint32_t>(2 * nch * frames);
  std::vector<unsigned char> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own 8 bytes: the remaining 36 header bytes plus the
  // data.
  Put32(header, dataSize + 36);
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(header, 16);
  Put16(header, 1);
  Put16(header, static_cast<uint16_t>(nch));
  Put32(header, static_cast<uint32_t>(rate));
  Put32(header, nch * 2 * static_cast<uint32_t>(rate));
  Put16(header, static_cast<uint16_t>(nch * 2));
  Put16(header, 16);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  Put32(header, dataSize);

  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) Fail(argv[2]);
  WriteAll(out, header.data(), header.size());

  constexpr size_t OutCapacity = 1 << 21;  // samples: 4 MiB per write
  // At least r samples, so a whole mono record still fits after a flush.
  std::vector<int16_t> outBuffer(std::max(OutCapacity, static_cast<size_t>(r)));
  size_t outCount = 0;
  // The sums and the countdown carry over between records, so a group of K samples may straddle
  // two records.
  int64_t s1 = 0, s2 = 0;
  int countdown = k;

  for (long q = 0; q < records; ++q) {
    // recordSize counts samples, at 2 bytes each.
    const off_t start = headerBytes + static_cast<off_t>(2) * q * recordSize;
    const int16_t* source[2] = {nullptr, nullptr};
    if (oneRead) {
      ReadAt(fd, span.data(), span.size() * 2, start + 2 * recordOffset[lo]);
      for (size_t c = 0; c < channels.size(); ++c)
        source[c] = span.data() + (recordOffset[channels[c].signal] - recordOffset[lo]);
    } else {
      for (size_t c = 0; c < channels.size(); ++c) {
        ReadAt(fd, channels[c].samples.data(), static_cast<size_t>(r) * 2,
               start + 2 * recordOffset[channels[c].signal]);
        source[c] = channels[c].samples.data();
      }
    }
    for (size_t c = 0; c < channels.size(); ++c) {
      Channel& ch = channels[c];
      if (filterOn) {
        const int16_t* in = source[c];
        int16_t* o = ch.samples.data();
        // The history is kept in locals for the loop and stored back afterwards, so the next
        // record's filtering continues from this one's last sample.
        long double x1 = ch.x1, y1 = ch.y1;
        for (long j = 0; j < r; ++j) {
          const long double x = in[j];
          long double s = ch.a1 * y1;
          s += ch.b0 * x;
          s += ch.b1 * x1;
          // Halves to even: adding 1.5 x 2^63 leaves no fraction bits in the significand.
          long double rounded = (s + 0x1.8p63L) - 0x1.8p63L;
          // The clamp keeps the value within the int16 range before narrowing. y1 takes the
          // unrounded s, so rounding error never feeds back into the filter.
          rounded = rounded > 32767.0L ? 32767.0L : rounded < -32767.0L ? -32767.0L : rounded;
          o[j] = static_cast<int16_t>(static_cast<int>(static_cast<double>(rounded)));
          y1 = s;
          x1 = x;
        }
        ch.x1 = x1;
        ch.y1 = y1;
        // Filtering in place is possible because in[j] is read before o[j] is written.
        source[c] = o;
      }
    }
    const int16_t* a = source[0];
    // In mono, b is the same as a, but s2 is never added to.
    const int16_t* b = source[stereo ? 1 : 0];
    if (!stereo && k == 1) {
      // Every sample is an output sample: a copy.
      if (outCount + static_cast<size_t>(r) > OutCapacity) {
        WriteAll(out, outBuffer.data(), outCount * 2);
        outCount = 0;
      }
      std::memcpy(outBuffer.data() + outCount, a, static_cast<size_t>(r) * 2);
      outCount += static_cast<size_t>(r);
      continue;
    }
    for (long j = 0; j < r; ++j) {
      s1 += a[j];
      if (stereo) s2 += b[j];
      if (--countdown == 0) {
        // Output samples are sums, not averages, held to -32768..32767: with K = 2, 20000 and
        // 15000 give 35000, written as 32767.
        outBuffer[outCount++] = static_cast<int16_t>(s1 > 32767    ? 32767
                                                     : s1 < -32768 ? -32768
                                                                   : s1);
        if (stereo)
          outBuffer[outCount++] = static_cast<int16_t>(s2 > 32767    ? 32767
                                                       : s2 < -32768 ? -32768
                                                                     : s2);
        s1 = s2 = 0;
        countdown = k;
        // The buffer is flushed when fewer than two slots remain, the room one stereo frame needs.
        if (outCount + 2 > OutCapacity) {
          WriteAll(out, outBuffer.data(), outCount * 2);
          outCount = 0;
        }
      }
    }
  }
  // This writes whatever is still buffered. The output's close is checked because close can report
  // a failed delayed write.
  WriteAll(out, outBuffer.data(), outCount * 2);
  if (close(out) != 0) Fail(argv[2]);
  close(fd);
  return 0;
}
