// Tests of the unit registry, the "info" listing and the start-up order.
#include "udroot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FormatSettings.h"
#include "SysUtils.h"
#include "UnitStartup.h"

namespace korvane {
namespace {

// A clean registry whose diagnostic lines are captured; the settings are fixed.
class Registry : public ::testing::Test {
protected:
  // Each test starts from an empty registry, with diagnostic lines gathered in m_Lines; the sink
  // set before is kept so that TearDown can put it back.
  void SetUp() override {
    ResetUnitRegistry();
    m_Saved = SetDiagnosticSink([this](const std::string& line) { m_Lines.push_back(line); });
  }
  // Registry, arguments and sink are shared state, so all three are returned to their starting
  // values for the tests that follow.
  void TearDown() override {
    SetDiagnosticSink(m_Saved);
    SetProgramArguments({});
    ResetUnitRegistry();
  }

  // Hands the vector to the start-up call in argc/argv form; the first entry is the program's
  // path.
  void Start(std::vector<const char*> argv) {
    RegisterAllUnits(static_cast<int>(argv.size()), argv.data());
  }

  // Held for the fixture's life so that DateTimeToStr writes dates as dd.mm.yyyy hh:nn:ss, the
  // form kUnits expects.
  ScopedFormatSettings m_Settings{FormatSettings::Invariant()};
  std::vector<std::string> m_Lines;
  TDiagnosticSink m_Saved;
};

struct ExpectedUnit {
  const char* name;
  const char* version;
  const char* modified;  // in the invariant settings' "c" format
};

// The nine units in the order start-up registers them, with their versions and last-modified
// times.
const ExpectedUnit kUnits[] = {
    {"udRoot", "1.0.2", "17.03.2003 14:46:00"},  {"uMath", "1.0", "21.06.2002 14:31:00"},
    {"uDateTime", "1.0", "14.10.2002 15:43:00"}, {"udStr", "1.1.4", "17.03.2003 15:05:00"},
    {"uTAL", "0.2.0", "04.03.2003 17:00:00"},    {"udDisk", "1.0.1", "17.10.2002 14:06:00"},
    {"uUCS", "1.0.0", "10.01.2003 10:56:00"},    {"uEDF", "1.0.2", "10.01.2003 17:01:00"},
    {"uFilter", "1.0", "28.03.2002 15:32:00"},
};

// Without the switch nothing is written and the listing stays pending, yet all nine units are
// registered.
TEST_F(Registry, StartUpRegistersTheNineUnitsInOrder) {
  Start({"/opt/korvane/korvane"});
  EXPECT_TRUE(m_Lines.empty());
  EXPECT_TRUE(ListingPending());
  ASSERT_EQ(RegisteredUnitCount(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(kUnits[i].name);
    const TUnitInfo& unit = RegisteredUnit(i);
    EXPECT_EQ(unit.UnitName(), kUnits[i].name);
    EXPECT_EQ(unit.UnitVersion(), kUnits[i].version);
    EXPECT_EQ(unit.Author(), kUnitAuthor);
    EXPECT_EQ(DateTimeToStr(unit.LastModified()), kUnits[i].modified);
  }
}

// With the switch, one heading and one line per unit make ten lines; once they are written, the
// listing is no longer pending.
TEST_F(Registry, InfoSwitchListsEveryRegistration) {
  Start({"/opt/korvane/korvane", "/INFO"});
  ASSERT_EQ(m_Lines.size(), 10u);
  EXPECT_EQ(m_Lines[0], "Unit information for program /opt/korvane/korvane");
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(m_Lines[i + 1], std::string("UnitName: ") + kUnits[i].name +
                                  " Version: " + kUnits[i].version + " Author: " + kUnitAuthor +
                                  " Last Modified: " + kUnits[i].modified);
  }
  EXPECT_FALSE(ListingPending());
  EXPECT_EQ(RegisteredUnitCount(), 9u);
}

// The registry is reset before each name so that the heading is written again; a relative name
// such as ./bin/korvane still yields an absolute path.
TEST_F(Registry, HeadingNamesTheProgramByItsFullPath) {
  const std::string heading = "Unit information for program ";
  for (const char* given : {"prog", "./bin/korvane"}) {
    SCOPED_TRACE(given);
    m_Lines.clear();
    ResetUnitRegistry();
    Start({given, "-info"});
    ASSERT_EQ(m_Lines.size(), 10u);
    ASSERT_EQ(m_Lines[0].rfind(heading, 0), 0u);
    EXPECT_TRUE(std::filesystem::path(m_Lines[0].substr(heading.size())).is_absolute())
        << m_Lines[0];
  }
}

// The switch is the word info after a single - or /, in any case, in any argument but the first;
// info alone, --info and -information do not count.
TEST_F(Registry, InfoSwitchForms) {
  struct Case {
    std::vector<std::string> arguments;
    bool listed;
  } cases[] = {
      {{"prog", "-info"}, true},
      {{"prog", "/Info"}, true},
      {{"prog", "x.edf", "-INFO"}, true},
      {{"prog", "info"}, false},
      {{"prog", "--info"}, false},
      {{"prog", "-information"}, false},
      {{"-info"}, false},  // the program's own path is no parameter
      {{"prog"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.back());
    EXPECT_EQ(HasInfoSwitch(c.arguments), c.listed);
  }
}

// Units registered one by one are listed as they come, under a single heading; a last-modified
// time of 0 prints as the bare date 30.12.1899, with no time of day.
TEST_F(Registry, HeadingGoesOutOnce) {
  SetProgramArguments({"prog", "-info"});
  RegisterUnit("uOne", "1", "A. Author", 0);
  RegisterUnit("uTwo", "2", "A. Author", EncodeDate(2003, 1, 10) + EncodeTime(10, 56, 0, 0));
  EXPECT_EQ(m_Lines,
            (std::vector<std::string>{
                "Unit information for program prog",
                "UnitName: uOne Version: 1 Author: A. Author Last Modified: 30.12.1899",
                "UnitName: uTwo Version: 2 Author: A. Author Last Modified: 10.01.2003 10:56:00"}));
}

// With no sink the units are still registered, but no line is sent.
TEST_F(Registry, DisabledSinkSendsNothing) {
  SetDiagnosticSink(nullptr);
  Start({"prog", "-info"});
  EXPECT_TRUE(m_Lines.empty());
  EXPECT_EQ(RegisteredUnitCount(), 9u);
}

// A reset empties the registry and makes the listing pending again, and index 0 of an empty
// registry throws ERangeError.
TEST_F(Registry, ResetReleasesEntries) {
  Start({"prog", "/info"});
  ResetUnitRegistry();
  EXPECT_EQ(RegisteredUnitCount(), 0u);
  EXPECT_TRUE(ListingPending());
  EXPECT_THROW(RegisteredUnit(0), ERangeError);
}

}  // namespace
}  // namespace korvane
