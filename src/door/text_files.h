#pragma once
// The open of a text file (the configuration, a drop file) that waits out
// another program's lock, and ends the run as every wait does on a signal.
#include <string_view>

#include "host/os/text_file.h"

namespace door {

// Opens the text file for reading, retrying (1 ms apart) while the open
// fails. A hang-up or termination signal meanwhile ends the run as at every
// other wait; after 5000 failures "Error accessing file!" and exit code 3.
void OpenTextWithRetry(std::string_view dosName, host::os::TextFile& file);

}  // namespace door
