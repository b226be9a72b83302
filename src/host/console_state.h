#pragma once
// What the parts of the local console share inside the host layer: whether
// the sysop's terminal can still be used, its descriptors, and whole writes
// to it.
#include <string>

namespace host {

// Interactive, and the terminal has not gone away.
bool TerminalUsable();

// Reading or writing the terminal failed (EOF, EIO, hang-up): from now on
// nothing is drawn and no local keys are read.
void TerminalLost();

// Descriptor of the sysop's terminal for keys (standard input).
inline constexpr int kTerminalInputFd = 0;
// Descriptor the renderer draws on (standard output).
inline constexpr int kTerminalOutputFd = 1;

// Writes all of bytes to the terminal, counting the write calls when asked;
// false when the terminal could not take them.
bool WriteTerminal(const std::string& bytes, int* writeCalls);

}  // namespace host
