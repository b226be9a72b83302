// The line settings: DOOR_CHARSET and DOOR_DEL by their named values (an
// unknown one found, never taken for the default), and who names a port's
// line: the sysop's DOOR_COM<n> over what DOOR32.SYS offers.
#include "host/line/line_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/loop/host_state.h"

namespace {

// A setting for the scope of a test case; nullptr unsets it.
class ScopedSetting {
 public:
  ScopedSetting(const char* variable, const char* value) : variable_(variable) {
    if (value != nullptr) {
      setenv(variable, value, 1);
    } else {
      unsetenv(variable);
    }
  }
  ~ScopedSetting() { unsetenv(variable_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* variable_;
};

TEST(LineSettingsTest, NamedValuesInEitherCaseAndUnknownOnesFound) {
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
    const ScopedSetting charset("DOOR_CHARSET", c.charset);
    const ScopedSetting del("DOOR_DEL", c.del);
    EXPECT_EQ(host::line::CallerSpeaksUtf8(), c.utf8);
    EXPECT_EQ(host::line::CallerDelSetting(), c.meaning);
    const std::optional<host::line::ChoiceSettingValue> unknown = host::line::UnknownLineSetting();
    ASSERT_EQ(unknown.has_value(), c.unknown != nullptr);
    if (!unknown) continue;
    EXPECT_EQ(unknown->variable, c.unknown);
    EXPECT_EQ(unknown->value, std::string(unknown->variable) == "DOOR_CHARSET" ? c.charset : c.del);
  }
}

TEST(LineSettingsTest, TheSysopsDoorComNamesTheLineOverWhatTheDropFileOffers) {
  host::loop::ResetHostState();
  {
    const ScopedSetting com1("DOOR_COM1", nullptr);
    EXPECT_EQ(host::line::LineSetting(0), "/dev/ttyS0");
    EXPECT_EQ(host::line::LineSourceOf(0), host::line::LineSource::unset);
    host::line::OfferLine(0, "telnet:-1");
    EXPECT_EQ(host::line::LineSetting(0), "telnet:-1");
    EXPECT_EQ(host::line::LineSourceOf(0), host::line::LineSource::dropFile);
  }
  const ScopedSetting com1("DOOR_COM1", "tcp:127.0.0.1:2323");
  EXPECT_EQ(host::line::LineSetting(0), "tcp:127.0.0.1:2323");
  EXPECT_EQ(host::line::LineSourceOf(0), host::line::LineSource::environment);
  EXPECT_EQ(host::line::OfferedLine(0), "telnet:-1");
  host::loop::ResetHostState();
}

// Only a descriptor above 0 that is open names a handed-over line: BBS
// packages write 0 or -1 when they pass none.
TEST(LineSettingsTest, AnOfferedHandleNamesADescriptorOnlyWhenOneIsOpen) {
  host::loop::ResetHostState();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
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
    host::line::OfferLine(0, c.offered);
    EXPECT_EQ(host::line::OfferedDescriptorOpen(0), c.open);
  }
  close(ends[0]);
  host::loop::ResetHostState();
}

}  // namespace
