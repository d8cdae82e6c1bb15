// Proves that number reading and writing ignore the C library's process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "SysUtils.h"
#include "TestSupport.h"

namespace korvane {
namespace {

// Switches LC_NUMERIC to a locale whose decimal separator is a comma for the test's length:
// an installed one when there is one, else a minimal one compiled into a temporary folder.
class CommaLocale {
public:
  // Saves the current LC_NUMERIC name and LOCPATH before changing either. Installed names are
  // tried first, and the built locale is only a fallback.
  CommaLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    m_Saved = current ? current : "C";
    if (const char* path = std::getenv("LOCPATH")) m_SavedLocPath = path;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"})
      if (Switch(name)) return;
    BuildMinimalLocale();
  }
  // Restores both the locale and LOCPATH, and unsets LOCPATH when it had no value before. m_Dir is
  // removed only after this body runs.
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, m_Saved.c_str());
    if (m_SavedLocPath)
      setenv("LOCPATH", m_SavedLocPath->c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  // The destructor restores process-wide state, so copying is deleted to keep a second object from
  // restoring it again.
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool Active() const { return m_Active; }

private:
  // A locale that sets is not enough; it is kept only when its decimal point really is a comma,
  // and otherwise the saved locale is set back at once.
  bool Switch(const char* name) {
    if (!std::setlocale(LC_NUMERIC, name)) return false;
    m_Active = std::localeconv()->decimal_point[0] == ',';
    if (!m_Active) std::setlocale(LC_NUMERIC, m_Saved.c_str());
    return m_Active;
  }

  // Writes an LC_NUMERIC-only source and compiles it into m_Dir. Only a system() that cannot run
  // returns early; a failed localedef just makes Switch fail, so Active stays false.
  void BuildMinimalLocale() {
    const std::string source = (m_Dir.Path() / "comma.src").string();
    std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                             "END LC_NUMERIC\n";
    const std::string target = (m_Dir.Path() / "xx_XX").string();
    const std::string command =
        "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + target + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return;
    // setlocale looks up "xx_XX" under LOCPATH, so this must be set before Switch.
    setenv("LOCPATH", m_Dir.Path().c_str(), 1);
    Switch("xx_XX");
  }

  std::string m_Saved;
  std::optional<std::string> m_SavedLocPath;
  testing::TTempDir m_Dir;
  bool m_Active = false;
};

// With no comma locale available the test is skipped rather than failed.
TEST(SysUtilsLocale, CommaProcessLocaleChangesNoResult) {
  CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no locale with a comma decimal separator can be set up";
  // Confirms the process locale really has a comma point before the results are checked against
  // it.
  ASSERT_EQ(std::localeconv()->decimal_point[0], ',');

  // Every call below gets explicit dot settings, so any comma in a result could only come from the
  // process locale.
  const FormatSettings dot = FormatSettings::Invariant();
  EXPECT_EQ(StrToFloat("1.25", dot), 1.25L);
  EXPECT_EQ(StrToFloat("0.1", dot), 0.1L);
  Extended value = 0;
  EXPECT_FALSE(TryStrToFloat("1,25", value, dot));
  EXPECT_EQ(FloatToStr(1.0L / 30.0L, dot), "0.0333333333333333");
  EXPECT_EQ(FormatG(1e-5L, dot), "1E-005");
  EXPECT_EQ(FloatToStrF(1234.5L, TFloatFormat::ffExponent, 5, 2, dot), "1.2345E+03");
  EXPECT_EQ(FormatFloat("#####0.###", 44100.0L / 256.0L, dot), "172.266");
  EXPECT_TRUE(IsRealSyntax("1.5e3"));
}

}  // namespace
}  // namespace korvane
