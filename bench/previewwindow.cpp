// The preview window itself on a large recording: from asking for the preview to its first
// drawing with the waveform (the reading thread's annotations and envelope included), the same
// with the spectral array drawn as well, and a redraw after a zoom, on Qt's offscreen platform;
// and the run that Play makes before the sound starts.
//
//   korvane_previewwindow --recording=FILE.edf [--signal=N] [Google Benchmark options]
//
// run-bench.sh runs it on the 24-hour, 32-signal recording (W1).
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "Conversion.h"
#include "MemoryStream.h"
#include "PreviewArgs.h"
#include "Preview.h"
#include "UnitStartup.h"
#include "WaveReader.h"
#include "uEDF.h"

namespace {

using namespace korvane;

std::string g_Recording;
int g_Signal = 0;  // zero-based

TPreviewRecording Recording() {
  TEDFFile file;
  file.SetFileName(g_Recording);
  file.SetStrict(false);
  file.SetReadOnly(true);
  file.SetActive(true);
  if (!file.IsValid()) throw std::runtime_error(g_Recording + " is not a valid EDF file");
  return TPreviewRecording::FromFile(file);
}

// Runs the event loop until the preview has read what it needs.
bool WaitLoaded(TFrmPreview& preview) {
  if (preview.Loaded()) return true;
  QEventLoop loop;
  QObject::connect(&preview, &TFrmPreview::LoadFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  return preview.Loaded();
}

// Draws the view as the screen would, into an image of its size.
void Draw(TPreviewView& view, QImage& image) {
  QPainter painter(&image);
  view.render(&painter);
}

// From the main window's Preview (the header read, the window made) to the first drawing with
// the waveform and the annotations.
void PreviewWindowOpen(benchmark::State& state) {
  try {
    for (auto _ : state) {
      TFrmPreview preview;
      preview.resize(1920, 700);
      preview.ShowRecording(Recording(), {TPreviewChannel{g_Signal}});
      preview.show();
      if (!WaitLoaded(preview)) throw std::runtime_error("the preview did not finish reading");
      QImage image(preview.View().size(), QImage::Format_RGB32);
      Draw(preview.View(), image);
      benchmark::DoNotOptimize(image.bits());
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// Shows the recording's signal in `preview`, as its waveform or with its spectral array below
// it, in a window `windowWidth` pixels wide.
void ShowWithView1600(TFrmPreview& preview, bool array, int windowWidth) {
  preview.SetTraceMode(array ? TTraceMode::Both : TTraceMode::Waveform);
  preview.resize(windowWidth, 700);
  preview.show();
  preview.ShowRecording(Recording(), {TPreviewChannel{g_Signal}});
}

// From Preview to the first drawing of a view 1600 pixels wide with the waveform and, for
// state.range(0) = 1, the spectral array below it (the array's load and its FFT threads
// included); range(0) = 0 is the same window with the waveform alone.
void PreviewWindowArray(benchmark::State& state) {
  const bool array = state.range(0) != 0;
  try {
    // The window's width that leaves the view 1600 pixels beside the spectrum plot and the
    // frequency scale, found once.
    int windowWidth = 1900;
    {
      TFrmPreview preview;
      ShowWithView1600(preview, array, windowWidth);
      windowWidth += 1600 - preview.View().PlotRect().width();
    }
    for (auto _ : state) {
      TFrmPreview preview;
      ShowWithView1600(preview, array, windowWidth);
      if (!WaitLoaded(preview)) throw std::runtime_error("the preview did not finish reading");
      if (preview.View().PlotRect().width() != 1600)
        throw std::runtime_error("the view is not 1600 pixels wide");
      QImage image(preview.View().size(), QImage::Format_RGB32);
      Draw(preview.View(), image);
      if (array && !preview.ArraysReady())
        throw std::runtime_error("the array was not made in the envelope's read");
      benchmark::DoNotOptimize(image.bits());
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// A zoom by a factor of two and the redraw of the view, 1920 pixels wide, around a view of
// state.range(0) seconds.
void PreviewWindowZoomRedraw(benchmark::State& state) {
  TFrmPreview preview;
  preview.resize(1920, 700);
  try {
    preview.ShowRecording(Recording(), {TPreviewChannel{g_Signal}});
    preview.show();
    if (!WaitLoaded(preview)) throw std::runtime_error("the preview did not finish reading");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  TPreviewView& view = preview.View();
  const double length = static_cast<double>(state.range(0));
  view.SetView(view.Timeline().Begin() + (view.Timeline().End() - length) / 3, length);
  QImage image(view.size(), QImage::Format_RGB32);
  bool in = true;
  for (auto _ : state) {
    view.Zoom(in ? 0.5 : 2.0);
    in = !in;
    Draw(view, image);
    benchmark::DoNotOptimize(image.bits());
  }
}

// What Play does before the sound starts: the run over a stretch of state.range(0) seconds from
// the middle of the recording, at the EEG preset with the filter on, into memory, and the
// sound read from it.
void PlaybackConversion(benchmark::State& state) {
  TEDFFile file;
  try {
    file.SetFileName(g_Recording);
    file.SetStrict(false);
    file.SetReadOnly(true);
    file.SetActive(true);
    if (!file.IsValid()) throw std::runtime_error(g_Recording + " is not a valid EDF file");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const double middle = file.FileInfo()->NrDataRecords() *
                        static_cast<double>(file.FileInfo()->SampleRecDuration()) / 2;
  const TConversionRequest settings{.WavFileName = {},
                                    .WavFileNameAsGiven = false,
                                    .Channel1 = g_Signal + 1,
                                    .Stereo = false,
                                    .Channel2 = 1,
                                    .ReplayRate = 25600,
                                    .SubSample = 2,
                                    .FilterOn = true,
                                    .Cutoff = 0.01,
                                    .Window = {middle, static_cast<double>(state.range(0))}};
  IConversionObserver quiet;
  try {
    for (auto _ : state) {
      TMemoryStream sound;
      RunConversion(file, settings, quiet, DefaultConversionThreads(), &sound);
      const TWaveSound samples = ReadWave(sound);
      benchmark::DoNotOptimize(samples.Samples.data());
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

BENCHMARK(PlaybackConversion)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(10)
    ->Arg(60)
    ->Arg(600)
    ->Arg(3600);
BENCHMARK(PreviewWindowOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PreviewWindowArray)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Arg(0)
    ->Arg(1);
BENCHMARK(PreviewWindowZoomRedraw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(86400)
    ->Arg(3600)
    ->Arg(60)
    ->Arg(10);

int main(int argc, char** argv) {
  std::vector<char*> rest =
      korvane::bench::TakePreviewArgs(argc, argv, "korvane_previewwindow", g_Recording, g_Signal);
  if (rest.empty()) return 2;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int count = static_cast<int>(rest.size());
  korvane::RegisterAllUnits(count, rest.data());
  QApplication application(count, rest.data());
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
