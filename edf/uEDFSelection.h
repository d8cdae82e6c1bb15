// A passing selection of signals: load only some signals of a recording for a while.
#pragma once

#include <span>
#include <vector>

namespace korvane {

class TCustomEDFFile;

// Selects exactly the signals `loaded` (zero-based) of `file` for the lifetime of the object, then puts
// every signal's selection back as it was, also when the reading in between fails. Signals
// whose flag does not change are left alone, so the layout is rebuilt only where needed.
// A number outside the signals raises the engine's range error before anything changes.
class TScopedSelection {
public:
  TScopedSelection(TCustomEDFFile& file, std::span<const int> loaded);
  ~TScopedSelection();
  TScopedSelection(const TScopedSelection&) = delete;
  TScopedSelection& operator=(const TScopedSelection&) = delete;

private:
  TCustomEDFFile& m_File;
  std::vector<bool> m_Saved;
};

}  // namespace korvane
