#pragma once
// The door configuration file's lines, as start-up reads them.
#include <cstddef>

#include "skorpad/bounded_string.h"

namespace door {

// The drop-file directory: a Linux path may use all of a file name's 255
// characters.
inline constexpr std::size_t kDropPathCapacity = 255;
using DropPath = util::BoundedString<kDropPathCapacity>;

// The four lines of the door configuration file during start-up.
struct DoorConfigLines {
  util::BoundedString<60> dropFileTypeText;
  DropPath dropPath;
  util::BoundedString<60> sysopNameText;
  util::BoundedString<60> bbsNameText;
};

}  // namespace door
