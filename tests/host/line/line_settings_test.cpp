// The one reading of a line setting, which the line's open and the set-up
// check both go by.
#include "host/line/line_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::line::LineSource;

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

}  // namespace
