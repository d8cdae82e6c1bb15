// The filters for listening: Butterworth designs, notches, the cascade run causally and
// forward and backward.
#include "uBandFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

#include "Exceptions.h"

namespace korvane {

namespace {

using TComplex = std::complex<long double>;

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// A pole or zero while the sections are paired: real ones are kept apart from complex ones,
// of which only the member with the positive imaginary part is kept.
struct TRoot {
  TComplex Value;
  bool Real = false;
};

// Rounding may leave a tiny imaginary part on a real pole or zero.
bool NearlyReal(const TComplex& z) {
  return std::fabs(z.imag()) <= 100 * std::numeric_limits<double>::epsilon() * std::abs(z);
}

// The roots as pairing takes them: the complex ones (one of each pair, the positive member,
// averaged with its partner's conjugate) sorted by real part, then the real ones sorted.
std::vector<TRoot> SplitComplexReal(std::vector<TComplex> roots) {
  std::sort(roots.begin(), roots.end(), [](const TComplex& x, const TComplex& y) {
    if (x.real() != y.real()) return x.real() < y.real();
    return std::fabs(x.imag()) < std::fabs(y.imag());
  });
  std::vector<TRoot> complexRoots, realRoots;
  std::vector<TComplex> negative;
  for (const TComplex& z : roots) {
    if (NearlyReal(z))
      realRoots.push_back({TComplex(z.real(), 0), true});
    else if (z.imag() > 0)
      complexRoots.push_back({z, false});
    else
      negative.push_back(z);
  }
  // Partners: the nearest conjugate of each positive root.
  for (TRoot& root : complexRoots) {
    auto nearest = std::min_element(
        negative.begin(), negative.end(), [&root](const TComplex& x, const TComplex& y) {
          return std::abs(std::conj(x) - root.Value) < std::abs(std::conj(y) - root.Value);
        });
    if (nearest == negative.end()) throw ERangeError("Unpaired complex root");
    root.Value = (root.Value + std::conj(*nearest)) / 2.0L;
    negative.erase(nearest);
  }
  complexRoots.insert(complexRoots.end(), realRoots.begin(), realRoots.end());
  return complexRoots;
}

// The index of the root of `from` nearest `to`: of any kind, of the real ones or of the
// complex ones (none: -1). The first of equals.
enum class TRootKind { Any, Real, Complex };
std::ptrdiff_t NearestRoot(const std::vector<TRoot>& from, const TComplex& to, TRootKind kind) {
  std::ptrdiff_t best = -1;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (kind == TRootKind::Real && !from[i].Real) continue;
    if (kind == TRootKind::Complex && from[i].Real) continue;
    if (best < 0 ||
        std::abs(from[i].Value - to) < std::abs(from[static_cast<std::size_t>(best)].Value - to))
      best = static_cast<std::ptrdiff_t>(i);
  }
  return best;
}

TRoot Take(std::vector<TRoot>& roots, std::ptrdiff_t index) {
  const TRoot root = roots[static_cast<std::size_t>(index)];
  roots.erase(roots.begin() + index);
  return root;
}

// The polynomial (1 - r1 x)(1 - r2 x) of two roots, a complex root standing with its conjugate.
std::array<long double, 3> SectionPolynomial(const TRoot& r1, const TRoot& r2) {
  const TComplex first = r1.Value;
  const TComplex second = r1.Real ? r2.Value : std::conj(r1.Value);
  return {1.0L, -(first + second).real(), (first * second).real()};
}

// Pairs digital poles and zeros (as many of each) into sections: the pole nearest the unit
// circle first with the zeros nearest it, the sections then reversed so that it acts last, the
// gain `k` in the first section.
TSos PairIntoSections(std::vector<TComplex> zeros, std::vector<TComplex> poles, long double k) {
  if (poles.size() % 2 == 1) {
    poles.emplace_back(0);
    zeros.emplace_back(0);
  }
  const std::size_t sectionCount = poles.size() / 2;
  std::vector<TRoot> z = SplitComplexReal(std::move(zeros));
  std::vector<TRoot> p = SplitComplexReal(std::move(poles));
  const auto realCount = [](const std::vector<TRoot>& roots) {
    return std::count_if(roots.begin(), roots.end(), [](const TRoot& r) { return r.Real; });
  };
  const TRoot origin{TComplex(0), true};
  std::vector<std::pair<std::array<TRoot, 2>, std::array<TRoot, 2>>> sections;  // zeros, poles
  for (std::size_t s = 0; s < sectionCount; ++s) {
    std::ptrdiff_t worst = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
      if (std::fabs(1 - std::abs(p[i].Value)) <
          std::fabs(1 - std::abs(p[static_cast<std::size_t>(worst)].Value)))
        worst = static_cast<std::ptrdiff_t>(i);
    const TRoot p1 = Take(p, worst);
    if (p1.Real && realCount(p) == 0) {
      // The last real pole: one zero, the real one nearest.
      const TRoot z1 = Take(z, NearestRoot(z, p1.Value, TRootKind::Real));
      sections.push_back({{z1, origin}, {p1, origin}});
      continue;
    }
    if (z.size() == p.size() + 1 && !p1.Real && realCount(p) == 1 && realCount(z) == 1) {
      // One real pole and one real zero left: the complex pole takes complex zeros.
      const TRoot z1 = Take(z, NearestRoot(z, p1.Value, TRootKind::Complex));
      sections.push_back({{z1, z1}, {p1, p1}});
      continue;
    }
    TRoot p2 = p1;
    if (p1.Real) p2 = Take(p, NearestRoot(p, p1.Value, TRootKind::Real));
    std::array<TRoot, 2> sectionZeros{origin, origin};
    if (!z.empty()) {
      const TRoot z1 = Take(z, NearestRoot(z, p1.Value, TRootKind::Any));
      sectionZeros = {z1, z1};
      if (z1.Real) {
        sectionZeros[1] = origin;
        const std::ptrdiff_t z2 = NearestRoot(z, p1.Value, TRootKind::Real);
        if (z2 >= 0) sectionZeros[1] = Take(z, z2);
      }
    }
    sections.push_back({sectionZeros, {p1, p2}});
  }
  std::reverse(sections.begin(), sections.end());
  TSos sos;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const auto& [sz, sp] = sections[s];
    const std::array<long double, 3> b = SectionPolynomial(sz[0], sz[1]);
    const std::array<long double, 3> a = SectionPolynomial(sp[0], sp[1]);
    const long double gain = s == 0 ? k : 1.0L;
    sos.push_back({static_cast<double>(gain * b[0]), static_cast<double>(gain * b[1]),
                   static_cast<double>(gain * b[2]), 1.0, static_cast<double>(a[1]),
                   static_cast<double>(a[2])});
  }
  return sos;
}

// The analog Butterworth prototype's poles (cutoff 1 rad/s), left half-plane.
std::vector<TComplex> PrototypePoles(int32_t order) {
  std::vector<TComplex> poles;
  for (int32_t m = -order + 1; m < order; m += 2)
    poles.push_back(-std::exp(TComplex(0, kPi * m / (2.0L * order))));
  return poles;
}

// A frequency in Hz prewarped for the bilinear transform at 2 samples a second (the frequency
// as a fraction of Nyquist, on the analog axis).
long double Prewarped(double frequency, double fs) {
  const long double normalised = 2.0L * frequency / fs;
  return 4.0L * std::tan(kPi * normalised / 2.0L);
}

// The bilinear transform at 2 samples a second of analog poles, zeros and gain, then the
// sections.
TSos BilinearSections(std::vector<TComplex> zeros, std::vector<TComplex> poles, long double k) {
  const long double twice = 4.0L;
  TComplex num(1), den(1);
  for (const TComplex& z : zeros) num *= twice - z;
  for (const TComplex& p : poles) den *= twice - p;
  k *= (num / den).real();
  const std::size_t degree = poles.size() - zeros.size();
  for (TComplex& z : zeros) z = (twice + z) / (twice - z);
  for (TComplex& p : poles) p = (twice + p) / (twice - p);
  zeros.insert(zeros.end(), degree, TComplex(-1));
  return PairIntoSections(std::move(zeros), std::move(poles), k);
}

void CheckOrder(int32_t order) {
  if (order < kMinBandOrder || order > kMaxBandOrder)
    throw ERangeError("Filter order out of range");
}

void CheckFrequency(double frequency, double fs) {
  if (!(fs > 0) || !std::isfinite(fs) || !(frequency > 0 && frequency < fs / 2))
    throw ERangeError("Filter frequency out of range");
}

// Runs the sections over `count` values from `v` on, `step` apart, N sections with their
// coefficients and states held in locals.
template <std::size_t N, class TValue>
void RunSections(const TSosSection* sos, std::array<double, 2>* state, TValue* v, int64_t count,
                 int64_t step) {
  std::array<double, N> b0, b1, b2, a1, a2, s0, s1;
  for (std::size_t j = 0; j < N; ++j) {
    b0[j] = sos[j][0];
    b1[j] = sos[j][1];
    b2[j] = sos[j][2];
    a1[j] = sos[j][4];
    a2[j] = sos[j][5];
    s0[j] = state[j][0];
    s1[j] = state[j][1];
  }
  for (int64_t i = 0; i < count; ++i, v += step) {
    double x = static_cast<double>(*v);
    for (std::size_t j = 0; j < N; ++j) {
      const double y = b0[j] * x + s0[j];
      s0[j] = b1[j] * x - a1[j] * y + s1[j];
      s1[j] = b2[j] * x - a2[j] * y;
      x = y;
    }
    *v = static_cast<TValue>(x);
  }
  for (std::size_t j = 0; j < N; ++j) state[j] = {s0[j], s1[j]};
}

// The same for any number of sections, a few at a time.
template <class TValue>
void RunCascade(const TSos& sos, std::vector<std::array<double, 2>>& state, TValue* v,
                int64_t count, int64_t step) {
  const std::size_t n = sos.size();
  switch (n) {
    case 0: return;
    case 1: return RunSections<1>(sos.data(), state.data(), v, count, step);
    case 2: return RunSections<2>(sos.data(), state.data(), v, count, step);
    case 3: return RunSections<3>(sos.data(), state.data(), v, count, step);
    case 4: return RunSections<4>(sos.data(), state.data(), v, count, step);
    case 5: return RunSections<5>(sos.data(), state.data(), v, count, step);
    case 6: return RunSections<6>(sos.data(), state.data(), v, count, step);
    case 7: return RunSections<7>(sos.data(), state.data(), v, count, step);
    case 8: return RunSections<8>(sos.data(), state.data(), v, count, step);
    default: break;
  }
  // More: groups of 8 over the whole run, one after the other (the cascade is linear in
  // order, so running the first 8 over every value and then the rest gives the same values).
  for (std::size_t first = 0; first < n; first += 8) {
    const std::size_t group = std::min<std::size_t>(8, n - first);
    TSos part(sos.begin() + static_cast<std::ptrdiff_t>(first),
              sos.begin() + static_cast<std::ptrdiff_t>(first + group));
    std::vector<std::array<double, 2>> partState(
        state.begin() + static_cast<std::ptrdiff_t>(first),
        state.begin() + static_cast<std::ptrdiff_t>(first + group));
    RunCascade(part, partState, v, count, step);
    std::copy(partState.begin(), partState.end(),
              state.begin() + static_cast<std::ptrdiff_t>(first));
  }
}

}  // namespace

TSos ButterworthLowPass(int32_t order, double cutoff, double fs) {
  CheckOrder(order);
  CheckFrequency(cutoff, fs);
  const long double warped = Prewarped(cutoff, fs);
  std::vector<TComplex> poles = PrototypePoles(order);
  for (TComplex& p : poles) p *= warped;
  return BilinearSections({}, std::move(poles), std::pow(warped, static_cast<long double>(order)));
}

TSos ButterworthBandPass(int32_t order, double low, double high, double fs) {
  CheckOrder(order);
  CheckFrequency(low, fs);
  CheckFrequency(high, fs);
  if (!(low < high)) throw ERangeError("Filter band edges reversed");
  const long double w1 = Prewarped(low, fs);
  const long double w2 = Prewarped(high, fs);
  const long double bandwidth = w2 - w1;
  const long double centre = std::sqrt(w1 * w2);
  std::vector<TComplex> poles;
  const std::vector<TComplex> prototype = PrototypePoles(order);
  std::vector<TComplex> shifted;
  for (const TComplex& p : prototype) shifted.push_back(p * bandwidth / 2.0L);
  for (const TComplex& p : shifted) poles.push_back(p + std::sqrt(p * p - centre * centre));
  for (const TComplex& p : shifted) poles.push_back(p - std::sqrt(p * p - centre * centre));
  std::vector<TComplex> zeros(static_cast<std::size_t>(order), TComplex(0));
  return BilinearSections(std::move(zeros), std::move(poles),
                          std::pow(bandwidth, static_cast<long double>(order)));
}

TSosSection NotchSection(double frequency, double quality, double fs) {
  CheckFrequency(frequency, fs);
  if (!(quality > 0)) throw ERangeError("Notch quality out of range");
  const long double w0 = 2.0L * frequency / fs * kPi;
  const long double width = w0 / quality;
  const long double beta = std::tan(width / 2.0L);
  const long double gain = 1.0L / (1.0L + beta);
  const long double c = std::cos(w0);
  return {static_cast<double>(gain),
          static_cast<double>(-2.0L * c * gain),
          static_cast<double>(gain),
          1.0,
          static_cast<double>(-2.0L * gain * c),
          static_cast<double>(2.0L * gain - 1.0L)};
}

int32_t SosPadLength(const TSos& sos) {
  int32_t zeroB2 = 0, zeroA2 = 0;
  for (const TSosSection& s : sos) {
    zeroB2 += s[2] == 0 ? 1 : 0;
    zeroA2 += s[5] == 0 ? 1 : 0;
  }
  const int32_t taps = 2 * static_cast<int32_t>(sos.size()) + 1 - std::min(zeroB2, zeroA2);
  return 3 * taps;
}

// ---- TSosFilter ---------------------------------------------------------------------------

TSosFilter::TSosFilter(TSos sos) : m_Sos(std::move(sos)), m_State(m_Sos.size()) {
  // Each section's state after a constant input of 1 into the cascade: the section's input
  // is then the gain at 0 Hz of the sections before it.
  long double scale = 1;
  for (const TSosSection& s : m_Sos) {
    const long double b0 = s[0], b1 = s[1], b2 = s[2], a1 = s[4], a2 = s[5];
    const long double first = b1 - a1 * b0;
    const long double second = b2 - a2 * b0;
    const long double z0 = (first + second) / (1 + a1 + a2);
    const long double z1 = second - a2 * z0;
    m_SteadyState.push_back({static_cast<double>(scale * z0), static_cast<double>(scale * z1)});
    scale *= (b0 + b1 + b2) / (1 + a1 + a2);
  }
}

void TSosFilter::Reset() { std::fill(m_State.begin(), m_State.end(), std::array<double, 2>{}); }

void TSosFilter::SetSteadyState(double value) {
  for (std::size_t j = 0; j < m_State.size(); ++j)
    m_State[j] = {m_SteadyState[j][0] * value, m_SteadyState[j][1] * value};
}

void TSosFilter::Filter(double* values, int64_t count) {
  if (count > 0) RunCascade(m_Sos, m_State, values, count, 1);
}

void TSosFilter::FilterBackward(float* values, int64_t count) {
  if (count > 0) RunCascade(m_Sos, m_State, values + (count - 1), count, -1);
}

void TSosFilter::AddFreeResponseBackward(float* values, int64_t count) {
  const auto largest = [this] {
    double most = 0;
    for (const std::array<double, 2>& s : m_State)
      most = std::max({most, std::abs(s[0]), std::abs(s[1])});
    return most;
  };
  const double floor = 1e-13 * largest();
  constexpr int64_t kBlock = 256;
  std::array<double, kBlock> response;
  for (int64_t done = 0; done < count;) {
    if (!(largest() > floor)) {
      Reset();  // what is left is far below the values' precision
      return;
    }
    const int64_t n = std::min(kBlock, count - done);
    response.fill(0);
    RunCascade(m_Sos, m_State, response.data(), n, 1);
    float* v = values + (count - 1 - done);
    for (int64_t i = 0; i < n; ++i)
      v[-i] = static_cast<float>(static_cast<double>(v[-i]) + response[static_cast<std::size_t>(i)]);
    done += n;
  }
}

// ---- TZeroPhaseFilter ---------------------------------------------------------------------

TZeroPhaseFilter::TZeroPhaseFilter(TSos sos, int64_t count, int64_t chunk, TChunks chunks)
    : m_Filter(sos),
      m_Backward(std::move(sos)),
      m_Count(std::max<int64_t>(count, 0)),
      m_Edge(std::min<int64_t>(SosPadLength(m_Filter.Sos()), std::max<int64_t>(m_Count - 1, 0))),
      m_Chunk(std::max<int64_t>(chunk, 1)),
      m_Store(new float[static_cast<std::size_t>(m_Count + 2 * m_Edge)]),
      m_Tail(static_cast<std::size_t>(m_Edge + 1)) {
  if (chunks == TChunks::OnAThread && m_Count > m_Chunk)
    m_ChunkThread = std::thread([this] { RunChunks(); });
}

TZeroPhaseFilter::~TZeroPhaseFilter() { JoinChunks(); }

void TZeroPhaseFilter::RunChunk(int64_t chunk) {
  m_Backward.Reset();
  m_Backward.FilterBackward(m_Store.get() + chunk * m_Chunk, m_Chunk);
  m_ChunkEnds.push_back(m_Backward.State());
}

void TZeroPhaseFilter::RunChunks() {
  for (int64_t next = 0;; ++next) {
    {
      std::unique_lock<std::mutex> lock(m_ChunkMutex);
      m_ChunkWake.wait(lock, [&] { return m_ChunksHanded > next || m_ChunksEnd; });
      if (m_ChunksHanded <= next) return;  // the end, and every chunk ran
    }
    RunChunk(next);
  }
}

void TZeroPhaseFilter::JoinChunks() {
  if (!m_ChunkThread.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(m_ChunkMutex);
    m_ChunksEnd = true;
  }
  m_ChunkWake.notify_one();
  m_ChunkThread.join();
}

void TZeroPhaseFilter::Add(const double* values, int64_t n) {
  n = std::min(n, m_Count - m_Added);
  if (n <= 0) return;
  // The ring keeps the last Edge + 1 values: only the call's last ones can stay in it.
  const auto ring = static_cast<int64_t>(m_Tail.size());
  for (int64_t i = std::max<int64_t>(n - ring, 0); i < n; ++i)
    m_Tail[static_cast<std::size_t>((m_Added + i) % ring)] = values[i];
  if (!m_Started) {
    const int64_t wanted = m_Edge + 1 - static_cast<int64_t>(m_Head.size());
    const int64_t taken = std::min(n, wanted);
    m_Head.insert(m_Head.end(), values, values + taken);
    m_Added += taken;
    values += taken;
    n -= taken;
    if (static_cast<int64_t>(m_Head.size()) == m_Edge + 1) Start();
    if (n == 0) return;
  }
  m_Block.assign(values, values + n);
  m_Filter.Filter(m_Block.data(), n);
  float* stored = m_Store.get() + m_Stored;
  for (int64_t i = 0; i < n; ++i) stored[i] = static_cast<float>(m_Block[static_cast<std::size_t>(i)]);
  m_Added += n;
  Stored(n);
}

// `n` more values of the forward pass are in the store: each chunk they fill, backward at
// rest. The stretch's last values stay for Finish, whose right extension follows them.
void TZeroPhaseFilter::Stored(int64_t n) {
  m_Stored += n;
  const int64_t whole = m_Added < m_Count ? m_Stored / m_Chunk : 0;
  if (whole <= m_ChunksFilled) return;
  if (m_ChunkThread.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(m_ChunkMutex);
      m_ChunksHanded = whole;
    }
    m_ChunkWake.notify_one();
  } else {
    for (int64_t c = m_ChunksFilled; c < whole; ++c) RunChunk(c);
  }
  m_ChunksFilled = whole;
}

void TZeroPhaseFilter::Start() {
  // The left extension, 2 x[0] - x[Edge] .. 2 x[0] - x[1], then the values held back.
  std::vector<double> block;
  const double first = m_Head[0];
  for (int64_t i = m_Edge; i >= 1; --i)
    block.push_back(2 * first - m_Head[static_cast<std::size_t>(i)]);
  block.insert(block.end(), m_Head.begin(), m_Head.end());
  m_Filter.SetSteadyState(block.front());
  m_Filter.Filter(block.data(), static_cast<int64_t>(block.size()));
  std::transform(block.begin(), block.end(), m_Store.get(),
                 [](double y) { return static_cast<float>(y); });
  m_Started = true;
  m_Head.clear();
  m_Head.shrink_to_fit();
  Stored(static_cast<int64_t>(block.size()));
}

void TZeroPhaseFilter::Finish() {
  if (m_Count == 0) return;
  if (m_Added < m_Count) throw ERangeError("Zero-phase filter: stretch incomplete");
  // The right extension, 2 x[n-1] - x[n-2] .. 2 x[n-1] - x[n-1-Edge].
  const std::size_t ring = m_Tail.size();
  const auto at = [&](int64_t index) { return m_Tail[static_cast<std::size_t>(index) % ring]; };
  const double last = at(m_Count - 1);
  std::vector<double> block;
  for (int64_t i = 1; i <= m_Edge; ++i) block.push_back(2 * last - at(m_Count - 1 - i));
  m_Filter.Filter(block.data(), static_cast<int64_t>(block.size()));
  std::transform(block.begin(), block.end(), m_Store.get() + m_Stored,
                 [](double y) { return static_cast<float>(y); });
  m_Stored += static_cast<int64_t>(block.size());
  JoinChunks();
  // Backward from the last value, started in the steady state of it, over what no chunk holds.
  const int64_t chunked = m_ChunksFilled * m_Chunk;
  m_Filter.SetSteadyState(m_Store[static_cast<std::size_t>(m_Stored - 1)]);
  m_Filter.FilterBackward(m_Store.get() + chunked, m_Stored - chunked);
  // Each chunk, from the last: its pass at rest plus the response to the state the values
  // after it left; it then ends in the sum of the two passes' end states.
  for (auto c = static_cast<int64_t>(m_ChunkEnds.size()) - 1; c >= 0; --c) {
    m_Filter.AddFreeResponseBackward(m_Store.get() + c * m_Chunk, m_Chunk);
    std::vector<std::array<double, 2>> state = m_Filter.State();
    const std::vector<std::array<double, 2>>& atRest = m_ChunkEnds[static_cast<std::size_t>(c)];
    for (std::size_t j = 0; j < state.size(); ++j)
      state[j] = {state[j][0] + atRest[j][0], state[j][1] + atRest[j][1]};
    m_Filter.SetState(state);
  }
  m_ChunkEnds.clear();
}

}  // namespace korvane
