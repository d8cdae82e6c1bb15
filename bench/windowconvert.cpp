// The main window's Convert on a large recording: from the click until the closing message says
// "Conversion complete", with the progress window and the message loop's turns, on Qt's
// offscreen platform. The settings are edf2wav's -p 44100 (signal 1, the preset "To 44100 Hz",
// the high-pass filter on at 0.01 Hz), so run-bench.sh compares the time with edf2wav's W1a.
//
//   korvane_windowconvert --recording=FILE.edf --output=FILE.wav [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "Main.h"
#include "UnitStartup.h"
#include "WindowDialogs.h"

namespace {

using namespace korvane;

std::string g_Recording;
std::string g_Output;

// Answers yes to every question and notes the last message shown and when it came.
class TTimedDialogs : public IWindowDialogs {
public:
  QString LastMessage;
  std::chrono::steady_clock::time_point MessageShown;

  std::optional<QString> ExecuteFileDialog(QWidget*, const TFileDialogSettings&,
                                           const QString&) override {
    return std::nullopt;
  }
  void ShowMessage(QWidget*, TMessageIcon, const QString&, const QString& text) override {
    MessageShown = std::chrono::steady_clock::now();
    LastMessage = text;
  }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
  std::optional<QStringList> AskTexts(QWidget*, const QString&, const QStringList&,
                                      const QStringList&) override {
    return std::nullopt;
  }
};

template <class T>
T* Control(TFrmMain& window, const char* name) {
  T* control = window.findChild<T*>(name);
  if (!control) throw std::runtime_error(std::string("the window has no ") + name);
  return control;
}

// The window with W1 open and the settings of edf2wav -p 44100, ready to convert.
void Prepare(TFrmMain& window) {
  // The WAV file's name first: the recording's name and the preset then bring the controls up
  // to date.
  Control<QLineEdit>(window, "EdtWAVFilename")->setText(QString::fromStdString(g_Output));
  Control<QLineEdit>(window, "EdtEDFFileName")->setText(QString::fromStdString(g_Recording));
  Control<QListWidget>(window, "ListBox1")->setCurrentRow(2);  // "To 44100 Hz"
  QPushButton* convert = Control<QPushButton>(window, "BtnConvert");
  if (!convert->isEnabled())
    throw std::runtime_error("Convert is not enabled for " + g_Recording + ": " +
                             convert->toolTip().toStdString());
}

void WindowConvert(benchmark::State& state) {
  try {
    auto owned = std::make_unique<TTimedDialogs>();
    TTimedDialogs& dialogs = *owned;
    TFrmMain window(std::move(owned));
    window.show();
    Prepare(window);
    QPushButton* convert = Control<QPushButton>(window, "BtnConvert");
    for (auto _ : state) {
      const auto clicked = std::chrono::steady_clock::now();
      convert->click();
      // The closing message may add the clipped samples on a line of its own.
      if (!dialogs.LastMessage.startsWith("Conversion complete"))
        throw std::runtime_error("the run ended with \"" + dialogs.LastMessage.toStdString() + "\"");
      state.SetIterationTime(
          std::chrono::duration<double>(dialogs.MessageShown - clicked).count());
      dialogs.LastMessage.clear();
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

BENCHMARK(WindowConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--recording=", 12) == 0)
      g_Recording = argv[i] + 12;
    else if (std::strncmp(argv[i], "--output=", 9) == 0)
      g_Output = argv[i] + 9;
    else
      rest.push_back(argv[i]);
  }
  if (g_Recording.empty() || g_Output.empty()) {
    std::fprintf(stderr, "usage: korvane_windowconvert --recording=FILE.edf --output=FILE.wav "
                         "[benchmark options]\n");
    return 2;
  }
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
