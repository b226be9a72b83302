#include "door/drop_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/startup_failure.h"
#include "door/text_files.h"
#include "host/line/line_settings.h"
#include "host/os/door_log.h"
#include "host/os/dos_names.h"
#include "host/os/text_file.h"
#include "kit/settings.h"
#include "util/file_helpers.h"
#include "util/text.h"

namespace door {

namespace {

std::string Line(host::os::TextFile& file) { return host::os::ReadTextLine(file); }

template <std::size_t N>
void ReadText(host::os::TextFile& file, util::BoundedString<N>& field) {
  field = host::os::ReadTextLine(file, N);
}

std::int32_t ReadNumber(host::os::TextFile& file) { return util::StrToNum(Line(file)); }

void SkipLines(host::os::TextFile& file, int count) {
  for (int i = 0; i < count; ++i) Line(file);
}

// Skips lines while the file lasts.
void SkipLinesWhileAny(host::os::TextFile& file, int count) {
  for (int i = 0; i < count; ++i)
    if (!host::os::TextAtEnd(file)) Line(file);
}

// A port line such as COM2: or COM10: the number from its fourth character
// up to the first character that is no digit; a shorter line gives 0.
std::uint8_t PortOfLine(std::string_view line) {
  if (line.size() < 4) return 0;
  const std::string_view rest = line.substr(3);
  const std::string_view digits = rest.substr(0, std::min(rest.find_first_not_of("0123456789"), rest.size()));
  return static_cast<std::uint8_t>(util::StrToNum(digits));
}

// A port or speed of 0 means the caller is at the local console.
void StorePort(std::uint8_t port) {
  kit::CallerInfo.comPort = port;
  if (port == 0) kit::CallerInfo.localMode = true;
}

void StoreConnectSpeed(std::int32_t speed) {
  kit::CallerInfo.connectSpeed = speed;
  if (speed == 0) kit::CallerInfo.localMode = true;
}

void ReadZelta(host::os::TextFile& file) {
  kit::CallerInfo.userNumber = static_cast<std::uint16_t>(ReadNumber(file));
  ReadText(file, kit::CallerInfo.userName);
  ReadText(file, kit::CallerInfo.userAlias);
  ReadText(file, kit::CallerInfo.location);
  SkipLines(file, 1);
  kit::CallerInfo.timeLeftMinutes = static_cast<std::uint16_t>(ReadNumber(file));
  kit::CallerInfo.securityLevel = static_cast<std::uint16_t>(ReadNumber(file));
  SkipLines(file, 2);
  StorePort(static_cast<std::uint8_t>(ReadNumber(file)));
  StoreConnectSpeed(ReadNumber(file));
  kit::CallerInfo.portSpeed = ReadNumber(file);
  ReadText(file, kit::CallerInfo.phoneNumber);
  ReadText(file, kit::CallerInfo.birthDate);
}

void ReadDorinfo(host::os::TextFile& file) {
  SkipLines(file, 3);
  StorePort(PortOfLine(Line(file)));
  StoreConnectSpeed(util::StrToNum(util::FirstWord(Line(file))));
  kit::CallerInfo.portSpeed = 38400;
  SkipLines(file, 1);
  ReadText(file, kit::CallerInfo.userName);
  const std::string lastName = Line(file);
  if (!lastName.empty()) kit::CallerInfo.userName = kit::CallerInfo.userName.str() + " " + lastName;
  ReadText(file, kit::CallerInfo.location);
  SkipLines(file, 1);
  kit::CallerInfo.securityLevel = static_cast<std::uint16_t>(ReadNumber(file));
  kit::CallerInfo.timeLeftMinutes = static_cast<std::uint16_t>(ReadNumber(file));
}

// Lines 1 to 19 are always read; the user number (line 26) and the birth
// date (line 32) only as long as the file lasts.
void ReadDoorSys(host::os::TextFile& file) {
  StorePort(PortOfLine(Line(file)));
  StoreConnectSpeed(ReadNumber(file));
  SkipLines(file, 1);
  kit::CallerInfo.nodeNumber = static_cast<std::uint8_t>(ReadNumber(file));
  host::os::SetDoorLogNode(kit::CallerInfo.nodeNumber);
  kit::CallerInfo.portSpeed = ReadNumber(file);
  SkipLines(file, 4);
  ReadText(file, kit::CallerInfo.userName);
  ReadText(file, kit::CallerInfo.location);
  ReadText(file, kit::CallerInfo.phoneNumber);
  SkipLines(file, 2);
  kit::CallerInfo.securityLevel = static_cast<std::uint16_t>(ReadNumber(file));
  SkipLines(file, 3);
  kit::CallerInfo.timeLeftMinutes = static_cast<std::uint16_t>(ReadNumber(file));
  if (host::os::TextAtEnd(file)) return;
  SkipLinesWhileAny(file, 6);
  if (host::os::TextAtEnd(file)) return;
  kit::CallerInfo.userNumber = static_cast<std::uint16_t>(ReadNumber(file));
  SkipLinesWhileAny(file, 5);
  if (!host::os::TextAtEnd(file)) ReadText(file, kit::CallerInfo.birthDate);
}

// DOOR32.SYS names the line itself: comm type 0 local, 1 a serial device,
// 2 a telnet connection, each handed over as the descriptor of line 2, which
// becomes COM1. Any other comm type is a line the door cannot drive: it is
// reported rather than run locally, which would ignore the caller. A handle
// that is no number names no line (the line then cannot be opened) rather
// than standard input. A node line that is no number leaves the command
// line's.
void ReadDoor32Sys(host::os::TextFile& file) {
  const std::string commType = util::TrimSpaces(Line(file));
  const std::string handle = util::TrimSpaces(Line(file));
  if (commType == "1" || commType == "2") {
    host::line::OfferLine(0, (commType == "1" ? "serial:" : "telnet:") + handle);
    StorePort(1);
  } else if (commType == "0") {
    StorePort(0);
  } else {
    StartupFailure("|03u|11nknown comm type |15" + commType + "|11 in DOOR32.SYS (0 local, 1 serial, 2 telnet)!\r\n",
                   host::os::ExitCode::lineUnavailable, "unknown comm type " + commType + " in DOOR32.SYS",
                   "line 1 of DOOR32.SYS must be 0 (local), 1 (serial) or 2 (telnet)");
  }
  kit::CallerInfo.connectSpeed = kit::CallerInfo.portSpeed = ReadNumber(file);
  SkipLines(file, 1);
  kit::CallerInfo.userNumber = static_cast<std::uint16_t>(ReadNumber(file));
  ReadText(file, kit::CallerInfo.userName);
  ReadText(file, kit::CallerInfo.userAlias);
  kit::CallerInfo.securityLevel = static_cast<std::uint16_t>(ReadNumber(file));
  kit::CallerInfo.timeLeftMinutes = static_cast<std::uint16_t>(ReadNumber(file));
  SkipLines(file, 1);
  const std::int32_t node = ReadNumber(file);
  if (static_cast<std::uint8_t>(node) != 0) kit::CallerInfo.nodeNumber = static_cast<std::uint8_t>(node);
  // The log names the node as the BBS gave it, beyond the 255 a node number
  // of the door kit holds.
  if (node > 0) host::os::SetDoorLogNode(static_cast<unsigned>(node));
}

// Where a format's file name holds the node number.
constexpr std::string_view kNode = "<node>";

constexpr DropFileFormat kDropFileFormats[] = {
    {1, "ZELTA<node>.SYS", ReadZelta},
    {2, "DORINFO<node>.DEF", ReadDorinfo},
    {3, "DOOR.SYS", ReadDoorSys},
    {4, "DOOR32.SYS", ReadDoor32Sys},
};

// The format's file name for the caller's node.
std::string DropFileName(const DropFileFormat& format) {
  std::string name(format.name);
  if (const std::size_t at = name.find(kNode); at != std::string::npos)
    name.replace(at, kNode.size(), util::NumToStr(kit::CallerInfo.nodeNumber));
  return name;
}

}  // namespace

std::span<const DropFileFormat> DropFileFormats() { return kDropFileFormats; }

const DropFileFormat* DropFileFormatOf(std::int32_t type) {
  for (const DropFileFormat& format : kDropFileFormats)
    if (format.type == type) return &format;
  return nullptr;
}

namespace {

bool NamesTheNode(const DropFileFormat& format) { return format.name.find(kNode) != std::string_view::npos; }

// The types of the formats chosen, "1, 2 and 3" with the last joint given.
std::string TypesText(bool (*chosen)(const DropFileFormat&), std::string_view lastJoint) {
  std::vector<std::int32_t> types;
  for (const DropFileFormat& format : kDropFileFormats)
    if (chosen(format)) types.push_back(format.type);
  std::string text;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += i + 1 == types.size() ? lastJoint : ", ";
    text += util::NumToStr(types[i]);
  }
  return text;
}

}  // namespace

std::string DropFileTypesText() {
  return TypesText([](const DropFileFormat&) { return true; }, " or ");
}

std::string NodeDropFileTypesText() { return TypesText(NamesTheNode, " and "); }

// A DOS name is upper-cased whole, directory included; a Linux directory
// keeps its case.
// The name as written: on a file system that tells the case, the drop path
// of one node may differ from another's in case only.
std::string DropFilePath(int dropFileType, const DoorConfigLines& lines) {
  const DropFileFormat* format = DropFileFormatOf(dropFileType);
  return lines.dropPath.str() + (format != nullptr ? DropFileName(*format) : std::string());
}

void ReadDropFile(int dropFileType, const DoorConfigLines& lines) {
  const DropFileFormat* format = DropFileFormatOf(dropFileType);
  if (format == nullptr) return;
  const std::string name = DropFilePath(dropFileType, lines);
  if (!util::FileExists(name))
    StartupFailure("|03u|11nable to find |15" + util::ShownPath(name) + "\r\n", host::os::ExitCode::dropFileNotFound,
                   "drop file not found: " + host::os::HostPath(name), {});
  host::os::TextFile file;
  OpenTextWithRetry(name, file);
  format->read(file);
  host::os::CloseTextFile(file);
}

}  // namespace door
