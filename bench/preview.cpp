// What a signal preview does before it can draw, on a large recording: open it, read its
// annotations and make the envelope of the shown signal; and a redraw from the envelope.
//
//   korvane_previewbench --recording=FILE.edf [--signal=N] [Google Benchmark options]
//
// run-bench.sh runs it on the 24-hour, 32-signal recording (W1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EnvelopeColumns.h"
#include "PreviewArgs.h"
#include "RecordClock.h"
#include "SignalEnvelope.h"
#include "uEDF.h"

namespace {

using namespace korvane;

std::string g_Recording;
int g_Signal = 0;  // zero-based

std::unique_ptr<TEDFFile> OpenRecording() {
  auto file = std::make_unique<TEDFFile>();
  file->SetFileName(g_Recording);
  file->SetStrict(false);
  file->SetReadOnly(true);
  file->SetActive(true);
  if (!file->IsValid()) throw std::runtime_error(g_Recording + " is not a valid EDF file");
  return file;
}

// From choosing the file to having all a first drawing needs.
void PreviewOpen(benchmark::State& state) {
  try {
    for (auto _ : state) {
      std::unique_ptr<TEDFFile> file = OpenRecording();
      const TEDFAnnotationList annotations = ReadAnnotations(*file);
      const TEnvelopeResult envelope = ComputeEnvelopes(*file, {g_Signal});
      benchmark::DoNotOptimize(annotations.RecordRuns.data());
      benchmark::DoNotOptimize(envelope.Envelopes.data());
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// One redraw: the 1920 pixel columns of the stretch shown, at a zoom of one hour down to ten
// seconds, from the envelope alone, as the preview maps them.
void PreviewRedraw(benchmark::State& state) {
  std::unique_ptr<TEDFFile> file;
  TSignalEnvelope envelope;
  try {
    file = OpenRecording();
    envelope = ComputeEnvelopes(*file, {g_Signal}).Envelopes.at(0);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const double duration = static_cast<double>(file->FileInfo()->SampleRecDuration());
  const double fs = envelope.SamplesPerRecord / duration;
  const TRecordClock timeline({TEDFRecordRun{}}, duration, file->FileInfo()->NrDataRecords());
  const auto length = static_cast<double>(state.range(0));
  constexpr int kColumns = 1920;
  double start = 0;
  for (auto _ : state) {
    const std::vector<TEnvelopeColumn> columns =
        EnvelopeColumns(envelope, timeline, fs, start, length, kColumns);
    benchmark::DoNotOptimize(columns.data());
    start = std::fmod(start + length / 3, std::max(timeline.End() - length, 1.0));  // scroll
  }
}

}  // namespace

BENCHMARK(PreviewOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PreviewRedraw)->Unit(benchmark::kMicrosecond)->Arg(3600)->Arg(60)->Arg(10);

int main(int argc, char** argv) {
  std::vector<char*> rest =
      korvane::bench::TakePreviewArgs(argc, argv, "korvane_previewbench", g_Recording, g_Signal);
  if (rest.empty()) return 2;
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
