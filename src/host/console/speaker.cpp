/*
 * Bells and tones share the console state: a bell waits there for the renderer's next draw, and
 * DetectConsoleSpeaker decides whether a tone can reach the virtual console's speaker.
 */
#include "host/console/speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include "host/console/console_state.h"
#include "host/console/renderer.h"

namespace host {

namespace {

constexpr unsigned kPitClock = 1193180;

}  // namespace

void Beep() {
  if (!TerminalUsable()) return;
  if (RendererRunning()) {
    Console().bellPending = true;
  } else if (!WriteTerminal("\a", nullptr)) {
    TerminalLost();
  }
}

bool TakeBellRequest() {
  const bool pending = Console().bellPending;
  Console().bellPending = false;
  return pending;
}

void SpeakerOn(unsigned frequencyHz) {
  if (!TerminalUsable()) return;
  // KIOCSOUND takes a clock divisor: 1000 Hz gives 1193180 / 1000 = 1193. Zero Hz never reaches
  // the division and, like a failed ioctl, falls back to the bell.
  if (Console().virtualConsole && frequencyHz > 0 && ioctl(kTerminalInputFd, KIOCSOUND, kPitClock / frequencyHz) == 0) {
    Console().toneSounding = true;
    return;
  }
  if (!Console().toneSounding) Beep();
  Console().toneSounding = true;
}

void SpeakerOff() {
  if (Console().virtualConsole && TerminalUsable()) ioctl(kTerminalInputFd, KIOCSOUND, 0);
  Console().toneSounding = false;
}

void DetectConsoleSpeaker() {
  int keyboardType = 0;
  Console().virtualConsole = ioctl(kTerminalInputFd, KDGKBTYPE, &keyboardType) == 0;
}

}  // namespace host
