#pragma once
// The four drop-file formats: ZELTA<node>.SYS, DORINFO<node>.DEF, DOOR.SYS
// and DOOR32.SYS.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/config_lines.h"
#include "host/os/text_file.h"

namespace door {

// The formats, one table: the type that line 1 of the configuration file
// names, the file's name ("<node>" stands for the node number), and its
// reader.
struct DropFileFormat {
  std::int32_t type;
  std::string_view name;
  void (*read)(host::os::TextFile& file);
};
std::span<const DropFileFormat> DropFileFormats();
// The format of a type; none for a type the table does not hold.
const DropFileFormat* DropFileFormatOf(std::int32_t type);
// The types as a remedy names them: "1, 2, 3 or 4".
std::string DropFileTypesText();
// The types whose file name holds the node number, as the usage text names
// them: "1 and 2".
std::string NodeDropFileTypesText();

// The drop file's name that the type and the directory give.
std::string DropFilePath(int dropFileType, const DoorConfigLines& lines);

// Reads the caller's data from the drop file of the type in the drop path
// (nothing for a type the table does not hold); a missing file ends the
// program with code 4.
void ReadDropFile(int dropFileType, const DoorConfigLines& lines);

}  // namespace door
