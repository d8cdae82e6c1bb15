// Writes the example recording: 60 s of eight-channel EEG with an alpha rhythm, as EDF+.
//
//   make_example_edf <output.edf>
//
// The signals are made up but look like a resting EEG: a 10 Hz alpha rhythm strongest over
// the occipital channels that waxes and wanes and fades while the eyes are open (20 s to
// 30 s), pink background noise, and two eye blinks on the frontal channels. The same
// seed gives the same file on every machine. A ninth signal, "EDF Annotations", keeps the
// time of each data record and marks the blinks, as EDF+ asks of every file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "SysUtils.h"
#include "uEDF.h"

namespace {

using namespace korvane;

constexpr int kSignals = 8;             // EEG signals; the annotation signal comes after them
constexpr int kAnnotationSamples = 32;  // 64 bytes of annotation text per data record
constexpr int kRate = 256;              // samples per second and per data record
constexpr int kSeconds = 60;            // one data record per second
constexpr double kPhysMin = -500.0;     // uV
constexpr double kPhysMax = 500.0;
constexpr int kDigMin = -32768;
constexpr int kDigMax = 32767;

struct Channel {
  const char* label;
  double alpha;  // alpha amplitude in uV
  double blink;  // share of a blink seen here
};

constexpr Channel kChannels[kSignals] = {
    {"EEG Fp1", 6, 1.0},  {"EEG Fp2", 6, 1.0},  {"EEG C3", 12, 0.15}, {"EEG C4", 12, 0.15},
    {"EEG P3", 25, 0.05}, {"EEG P4", 25, 0.05}, {"EEG O1", 45, 0.0},  {"EEG O2", 42, 0.0},
};

// Uniform numbers in (0, 1) from the standard engine, whose output the standard fixes.
class Noise {
public:
  explicit Noise(uint32_t seed) : m_Engine(seed) {}
  double Uniform() { return (static_cast<double>(m_Engine()) + 0.5) / 4294967296.0; }
  double Gaussian() {
    // Box-Muller; one value per call keeps the sequence simple.
    return std::sqrt(-2.0 * std::log(Uniform())) * std::cos(2.0 * std::numbers::pi * Uniform());
  }

private:
  std::mt19937 m_Engine;
};

// Pink-ish noise: white noise through three leaky integrators of different speed.
class PinkNoise {
public:
  explicit PinkNoise(uint32_t seed) : m_Noise(seed) {}
  double Next() {
    const double white = m_Noise.Gaussian();
    m_B0 = 0.99765 * m_B0 + white * 0.0990460;
    m_B1 = 0.96300 * m_B1 + white * 0.2965164;
    m_B2 = 0.57000 * m_B2 + white * 1.0526913;
    return (m_B0 + m_B1 + m_B2 + white * 0.1848) * 0.25;
  }

private:
  Noise m_Noise;
  double m_B0 = 0, m_B1 = 0, m_B2 = 0;
};

// An eye blink: a smooth positive bump of about 0.4 s.
double Blink(double t, double at) {
  const double x = (t - at) / 0.09;
  return 160.0 * std::exp(-0.5 * x * x);
}

// Alpha is blocked while the eyes are open, with soft edges.
double AlphaGate(double t) {
  auto edge = [](double x) { return 1.0 / (1.0 + std::exp(-x / 0.4)); };
  return 1.0 - 0.85 * edge(t - 20.0) * edge(30.0 - t);
}

int16_t ToDigital(double uV) {
  const double scaled = (uV - kPhysMin) / (kPhysMax - kPhysMin) * (kDigMax - kDigMin) + kDigMin;
  const double rounded = std::nearbyint(scaled);
  if (rounded < kDigMin) return static_cast<int16_t>(kDigMin);
  if (rounded > kDigMax) return static_cast<int16_t>(kDigMax);
  return static_cast<int16_t>(rounded);
}

// The record's time-keeping annotation ("+<onset>" with an empty text), then the blinks
// that start in this second, as time-stamped annotation lists padded with NULs.
template <std::size_t N>
void StoreAnnotations(TDynSmallIntArray& data, int32_t bufferOffset, int record,
                      const double (&blinks)[N]) {
  std::string text = "+";
  text.append(std::to_string(record)).append("\x14\x14").push_back('\0');
  for (double at : blinks) {
    if (at >= record && at < record + 1) {
      char onset[32];
      std::snprintf(onset, sizeof onset, "+%.1f", at);
      text.append(onset)
          .append(
              "\x14"
              "Eye blink"
              "\x14")
          .push_back('\0');
    }
  }
  std::string bytes(2 * kAnnotationSamples, '\0');
  std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
  std::memcpy(&data[static_cast<std::size_t>(bufferOffset)], bytes.data(), bytes.size());
}

void WriteExample(const std::string& fileName) {
  TEDFFile file;
  file.SetFileName(fileName);
  file.CreateNew(kSignals + 1, true);

  TEDFFileInfo& header = *file.FileInfo();
  header.SetPatient("KOR-0001 F 02.MAY.1951 Alpha_Example");
  header.SetRecording("Startdate 16.DEC.2026 EX-01 Technician_K KORVANE_example_generator");
  header.SetStartDate(EncodeDate(2026, 12, 16));
  header.SetStartTime(EncodeTime(9, 30, 0, 0));
  header.SetReserved("EDF+C");
  header.SetSampleRecDuration(1.0L);
  for (int i = 0; i < kSignals; ++i) {
    TEDFSignalInfo& signal = file.Signals(i);
    signal.SetSignalLabel(kChannels[i].label);
    signal.SetTransducertype("AgAgCl electrode");
    signal.SetPhysidim("uV");
    signal.SetPhysimin(kPhysMin);
    signal.SetPhysimax(kPhysMax);
    signal.SetDigimin(static_cast<int16_t>(kDigMin));
    signal.SetDigimax(static_cast<int16_t>(kDigMax));
    signal.SetPrefilter("HP:0.1Hz LP:70Hz");
    signal.SetNrSamples(kRate);
  }
  TEDFSignalInfo& annotations = file.Signals(kSignals);
  annotations.SetSignalLabel("EDF Annotations");
  annotations.SetPhysimin(-1.0);
  annotations.SetPhysimax(1.0);
  annotations.SetDigimin(static_cast<int16_t>(kDigMin));
  annotations.SetDigimax(static_cast<int16_t>(kDigMax));
  annotations.SetNrSamples(kAnnotationSamples);
  file.WriteHeader();
  if (!file.Active()) throw Exception("the example header is not valid");

  std::vector<PinkNoise> noise;
  for (int i = 0; i < kSignals; ++i) noise.emplace_back(20261216u + static_cast<uint32_t>(i));
  Noise jitter(7u);
  // Slowly drifting phase and amplitude of the alpha rhythm, shared by all channels.
  double phase = 0;
  double envelope = 1.0;
  const double blinks[] = {12.5, 41.2};

  auto data = file.Data();
  for (int record = 0; record < kSeconds; ++record) {
    for (int n = 0; n < kRate; ++n) {
      const double t = record + static_cast<double>(n) / kRate;
      phase += 2.0 * std::numbers::pi * (10.1 + 0.3 * std::sin(2.0 * std::numbers::pi * t / 17.0)) /
               kRate;
      envelope += (0.75 + 0.25 * std::sin(2.0 * std::numbers::pi * t / 3.7) - envelope) * 0.01 +
                  0.004 * jitter.Gaussian();
      const double alpha = AlphaGate(t) * envelope;
      double blink = 0;
      for (double at : blinks) blink += Blink(t, at);
      for (int i = 0; i < kSignals; ++i) {
        const double lag = 0.15 * i;  // a little phase spread from front to back
        const double uV = kChannels[i].alpha * alpha * std::sin(phase - lag) +
                          10.0 * noise[static_cast<std::size_t>(i)].Next() +
                          kChannels[i].blink * blink;
        (*data)[static_cast<std::size_t>(file.Signals(i).BufferOffset() + n)] = ToDigital(uV);
      }
    }
    StoreAnnotations(*data, file.Signals(kSignals).BufferOffset(), record, blinks);
    file.WriteRecord(record);
  }
  file.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_edf <output.edf>\n");
    return 2;
  }
  try {
    WriteExample(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_example_edf: %s\n", e.what());
    return 1;
  }
  return 0;
}
