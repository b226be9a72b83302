#pragma once
// The four drop-file formats: ZELTA<node>.SYS, DORINFO<node>.DEF, DOOR.SYS
// and DOOR32.SYS.
#include <string>

#include "door/door_config.h"

namespace door {

// The drop file's name that the type and the directory give.
std::string DropFilePath(int dropFileType, const DoorConfigLines& lines);

// Reads the caller's data from the drop file of the type (1 to 4) in the
// drop path; a missing file ends the program with code 4.
void ReadDropFile(int dropFileType, const DoorConfigLines& lines);

}  // namespace door
