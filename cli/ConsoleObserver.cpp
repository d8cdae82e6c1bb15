// The command's side of a conversion run: a progress bar on the terminal and Ctrl-C as CANCEL.
#include "ConsoleObserver.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

namespace korvane {

namespace {

// Set by the signal handler, read by every conversion thread.
std::atomic<bool> g_Interrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) {
  g_Interrupted = true;
  // The next Ctrl-C is not caught: it ends the program as usual.
  std::signal(SIGINT, SIG_DFL);
}

constexpr int kBarWidth = 40;

}  // namespace

void InstallInterruptHandler() { std::signal(SIGINT, OnInterrupt); }

bool Interrupted() { return g_Interrupted; }

TConsoleObserver::TConsoleObserver(std::string title, bool showProgress)
    : m_Title(std::move(title)), m_ShowProgress(showProgress) {}

void TConsoleObserver::Started(const TConversionPlan& plan) {
  m_Plan = plan;
  m_Clipped.clear();
  m_LeftOut = 0;
  Draw(0);
}

bool TConsoleObserver::Cancelled() { return Interrupted(); }

void TConsoleObserver::Progress(int position) {
  if (position != m_Position) Draw(position);
}

void TConsoleObserver::Clipped(std::span<const int64_t> perChannel) {
  m_Clipped.assign(perChannel.begin(), perChannel.end());
}

void TConsoleObserver::AnnotationsLeftOut(int64_t count) { m_LeftOut = count; }

void TConsoleObserver::Finished(TConversionResult) {
  if (m_Drawn) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_Drawn = false;
  }
}

void TConsoleObserver::Draw(int position) {
  m_Position = position;
  if (!m_ShowProgress) return;
  const int filled = position * kBarWidth / kConversionProgressMax;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stderr, "\r%s [%s] %3d%%", m_Title.c_str(), bar.c_str(),
               position * 100 / kConversionProgressMax);
  std::fflush(stderr);
  m_Drawn = true;
}

}  // namespace korvane
