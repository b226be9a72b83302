#pragma once
// A Linux line's queue and I/O: output queued and written as the line takes
// it, input read into its buffer, telnet and the caller's character set on
// the way, carrier, DTR, draining and hang-up.
#include <cstddef>
#include <cstdint>

#include "host/line/line_table.h"

namespace host::line {

// Output waits in the queue.
bool Pending(const Line& line);
// Open, and neither closed by the other side nor failed.
bool Usable(const Line& line);
// A stdio line: output goes to standard output, not to the input's descriptor.
bool StandardStreams(const Line& line);

// The terminal modes and status flags the line changed put back as they were.
void RestoreDescriptors(Line& line);

// The line's end: its descriptors put back as found and closed (a stdio
// line's standard input and output pointed at /dev/null instead).
void CloseDescriptor(Line& line);

// Writes as much queued output as the line takes now.
void Flush(Line& line);

// The next byte from the caller, waiting for one while carrier holds; 0 when
// it is lost.
std::uint8_t Receive(Line& line);

// The input buffer's first bytes, up to the first that ends the run.
std::size_t TakeRun(Line& line, std::uint8_t* data, std::size_t size, bool (*endsRun)(std::uint8_t));

// Bytes already buffered answer at once; the line is asked only when the
// buffer is empty, so a caller's burst costs one read per 4 KiB, not a poll
// per byte.
std::uint16_t Status(Line& line);

// What was received and not yet taken dropped, and what waits in the kernel.
void PurgeInput(Line& line);
// What waits to be sent dropped.
void PurgeOutput(Line& line);
// DTR raised or lowered; lowered on a line without modem signals it hangs up.
void SetDtr(Line& line, bool on);

// What is left of the stall bound of a line whose full queue has refused
// bytes; -1 while it takes them.
std::int64_t StallLeft(const Line& line);

// A line that has refused bytes for the stall bound is hung up.
void HangUpWhenStalled(Line& line);

// Gives the queued output (and a terminal's kernel buffer) time to reach the
// caller, within the bound; a line that is gone, or a signal that ends the
// run, ends the wait at once.
void Drain(Line& line);

// Queues the bytes, as many as the queue has room for below its limit; the
// line is written to each time another chunk has gathered, and at every other
// driver call and idle wait. Returns how many bytes were taken: none while
// the queue is full and the line takes nothing (the sender waits for room as
// it sees fit), none on a line that is gone.
std::size_t Transmit(Line& line, const std::uint8_t* data, std::size_t size);

}  // namespace host::line
