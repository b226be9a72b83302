// The line settings: the one reading of a line setting, which the line's
// open and the set-up check both go by; DOOR_CHARSET and DOOR_DEL by their
// named values (an unknown one found, never taken for the default); and who
// names a port's line: the sysop's DOOR_COM<n> over what DOOR32.SYS offers.
#include "host/line/line_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/loop/host_state.h"

namespace {

using host::line::LineSource;

// One setting with what its parse must yield. An fd of -1 means no usable descriptor number, and
// path is filled just for a device. hasAddress checks presence alone; the parts of an address are
// checked in the tests of the tcp: line.
struct SettingCase {
  const char* setting;
  LineSource source;
  bool telnet;
  int fd;
  std::string path;
  bool hasAddress;
};

class ParseLineSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ParseLineSettingTest, NamesTheKindAndWhatStandsBehindIt) {
  const SettingCase& c = GetParam();
  const host::line::ParsedLine parsed = host::line::ParseLineSetting(c.setting);
  EXPECT_EQ(parsed.source, c.source);
  EXPECT_EQ(parsed.telnet, c.telnet);
  EXPECT_EQ(parsed.fd, c.fd);
  EXPECT_EQ(parsed.path, c.path);
  EXPECT_EQ(parsed.address.has_value(), c.hasAddress);
}

// A known prefix keeps its kind even when the rest is unusable: "fd:x" stays a descriptor with fd
// -1, and "tcp:nowhere" stays tcp without an address. "stdio:raw" is different: stdio takes no
// such suffix, so the whole text becomes a device path.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseLineSettingTest,
    ::testing::Values(SettingCase{"/dev/ttyS0", LineSource::device, false, -1, "/dev/ttyS0", false},
                      SettingCase{"fd:3", LineSource::descriptor, false, 3, "", false},
                      SettingCase{"telnet:7", LineSource::descriptor, true, 7, "", false},
                      SettingCase{"serial:4", LineSource::serialDescriptor, false, 4, "", false},
                      SettingCase{"fd:x", LineSource::descriptor, false, -1, "", false},
                      SettingCase{"telnet:", LineSource::descriptor, true, -1, "", false},
                      SettingCase{"stdio", LineSource::standardStreams, false, -1, "", false},
                      SettingCase{"stdio:telnet", LineSource::standardStreams, true, -1, "", false},
                      SettingCase{"stdio:raw", LineSource::device, false, -1, "stdio:raw", false},
                      SettingCase{"tcp:bbs.example:23", LineSource::tcp, false, -1, "", true},
                      SettingCase{"tcp:[::1]:2323:telnet", LineSource::tcp, true, -1, "", true},
                      SettingCase{"tcp:nowhere", LineSource::tcp, false, -1, "", false}));

// A setting for the scope of a test case; nullptr unsets it.
class ScopedSetting {
 public:
  // Keeps the pointer to the name, not a copy, because the destructor needs it again. The name
  // must therefore outlive the object, as the string literals used here do.
  ScopedSetting(const char* variable, const char* value) : variable_(variable) {
    if (value != nullptr) {
      setenv(variable, value, 1);
    } else {
      unsetenv(variable);
    }
  }
  // Unsets the variable instead of bringing an earlier value back, so a value the test process was
  // started with is gone once the first scope ends.
  ~ScopedSetting() { unsetenv(variable_); }
  // A copy would unset the variable at its own end while the original is still in scope.
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* variable_;
};

TEST(LineSettingsTest, NamedValuesInEitherCaseAndUnknownOnesFound) {
  // An empty value counts as unset, not as unknown. Case does not matter but spaces do: "utf8 " is
  // unknown. With both settings unknown, as in "koi8" and "rubout", DOOR_CHARSET is the one
  // reported.
  const struct {
    const char* charset;
    const char* del;
    bool utf8;
    host::line::DelSetting meaning;
    const char* unknown;  // the setting found unknown, if any
  } cases[] = {
      {nullptr, nullptr, false, host::line::DelSetting::automatic, nullptr},
      {"", "", false, host::line::DelSetting::automatic, nullptr},
      {"CP437", "Delete", false, host::line::DelSetting::deletes, nullptr},
      {"utf8", "BACKSPACE", true, host::line::DelSetting::backspace, nullptr},
      {"UTF-8", "auto", true, host::line::DelSetting::automatic, nullptr},
      {"latin1", "backspace", false, host::line::DelSetting::backspace, "DOOR_CHARSET"},
      {"utf8", "bs", true, host::line::DelSetting::automatic, "DOOR_DEL"},
      {"utf8 ", "delete", false, host::line::DelSetting::deletes, "DOOR_CHARSET"},
      {"koi8", "rubout", false, host::line::DelSetting::automatic, "DOOR_CHARSET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.charset ? c.charset : "(unset)") + " / " + (c.del ? c.del : "(unset)"));
    // Both objects live for one turn of the loop, so each case starts without the settings of the
    // one before, also when continue ends the turn early.
    const ScopedSetting charset("DOOR_CHARSET", c.charset);
    const ScopedSetting del("DOOR_DEL", c.del);
    // The two readings still answer for an unknown value: "latin1" reads as not UTF-8 and "bs" as
    // automatic. UnknownLineSetting() is what tells such a value from a real choice.
    EXPECT_EQ(host::line::CallerSpeaksUtf8(), c.utf8);
    EXPECT_EQ(host::line::CallerDelSetting(), c.meaning);
    const std::optional<host::line::ChoiceSettingValue> unknown = host::line::UnknownLineSetting();
    ASSERT_EQ(unknown.has_value(), c.unknown != nullptr);
    if (!unknown) continue;
    EXPECT_EQ(unknown->variable, c.unknown);
    // The value comes back as it was set, not folded or trimmed: "utf8 " keeps its space. The
    // variable named decides which column of the case to compare with.
    EXPECT_EQ(unknown->value, std::string(unknown->variable) == "DOOR_CHARSET" ? c.charset : c.del);
  }
}

TEST(LineSettingsTest, TheSysopsDoorComNamesTheLineOverWhatTheDropFileOffers) {
  // An offer left over from an earlier test would hide the /dev/ttyS0 default that is checked
  // first.
  host::loop::ResetHostState();
  {
    // Port 0 belongs to DOOR_COM1. The inner scope must end before the variable is set below,
    // since this object's destructor would otherwise unset the new value.
    const ScopedSetting com1("DOOR_COM1", nullptr);
    EXPECT_EQ(host::line::LineSetting(0), "/dev/ttyS0");
    EXPECT_EQ(host::line::LineOriginOf(0), host::line::LineOrigin::unset);
    host::line::OfferLine(0, "telnet:-1");
    // The offer is handed back as written, although -1 names no descriptor; whether one is open is
    // a separate question, put to OfferedDescriptorOpen().
    EXPECT_EQ(host::line::LineSetting(0), "telnet:-1");
    EXPECT_EQ(host::line::LineOriginOf(0), host::line::LineOrigin::dropFile);
  }
  const ScopedSetting com1("DOOR_COM1", "tcp:127.0.0.1:2323");
  EXPECT_EQ(host::line::LineSetting(0), "tcp:127.0.0.1:2323");
  EXPECT_EQ(host::line::LineOriginOf(0), host::line::LineOrigin::environment);
  // The environment wins without erasing the offer, which can still be read on its own.
  EXPECT_EQ(host::line::OfferedLine(0), "telnet:-1");
  host::loop::ResetHostState();
}

// Only a descriptor above 0 that is open names a handed-over line: BBS
// packages write 0 or -1 when they pass none.
TEST(LineSettingsTest, AnOfferedHandleNamesADescriptorOnlyWhenOneIsOpen) {
  host::loop::ResetHostState();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Leaves one number that is open and one that was valid a moment ago, so the cases can tell an
  // open descriptor from a merely plausible number.
  close(ends[1]);
  const struct {
    std::string offered;
    bool open;
  } cases[] = {{"telnet:" + std::to_string(ends[0]), true},
               {"serial:" + std::to_string(ends[0]), true},
               {"telnet:-1", false},
               {"telnet:0", false},
               {"telnet:" + std::to_string(ends[1]), false},
               {"telnet:", false},
               {"telnet:socket", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    // Each offer for port 0 replaces the one before it, so no reset is needed between cases.
    host::line::OfferLine(0, c.offered);
    EXPECT_EQ(host::line::OfferedDescriptorOpen(0), c.open);
  }
  close(ends[0]);
  host::loop::ResetHostState();
}

}  // namespace
