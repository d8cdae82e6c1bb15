// A passing selection of signals: load only some signals of a recording for a while.
#include "uEDFSelection.h"

#include <algorithm>

#include "uEDFFile.h"

namespace korvane {

TScopedSelection::TScopedSelection(TCustomEDFFile& file, std::span<const int> loaded)
    : m_File(file) {
  for (const int s : loaded) (void)file.Signals(s);  // raises for a number out of range
  for (int i = 0; i < file.SignalCount(); ++i) m_Saved.push_back(file.Signals(i).Selected());
  for (int i = 0; i < file.SignalCount(); ++i) {
    const bool wanted = std::find(loaded.begin(), loaded.end(), i) != loaded.end();
    if (file.Signals(i).Selected() != wanted) file.Signals(i).SetSelected(wanted);
  }
}

TScopedSelection::~TScopedSelection() {
  try {
    for (int i = 0; i < m_File.SignalCount(); ++i) {
      const bool saved = m_Saved[static_cast<std::size_t>(i)];
      if (m_File.Signals(i).Selected() != saved) m_File.Signals(i).SetSelected(saved);
    }
  } catch (...) {  // a layout that was made once can be made again; nothing to report here
  }
}

}  // namespace korvane
