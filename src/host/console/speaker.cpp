#include "host/console/speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include "host/console/console_state.h"
#include "host/console/renderer.h"

namespace host {

namespace {

constexpr unsigned kPitClock = 1193180;

bool bellPending = false;
bool virtualConsole = false;
bool toneSounding = false;

}  // namespace

void Beep() {
  if (!TerminalUsable()) return;
  if (RendererRunning()) {
    bellPending = true;
  } else if (!WriteTerminal("\a", nullptr)) {
    TerminalLost();
  }
}

bool TakeBellRequest() {
  const bool pending = bellPending;
  bellPending = false;
  return pending;
}

void SpeakerOn(unsigned frequencyHz) {
  if (!TerminalUsable()) return;
  if (virtualConsole && frequencyHz > 0 && ioctl(kTerminalInputFd, KIOCSOUND, kPitClock / frequencyHz) == 0) {
    toneSounding = true;
    return;
  }
  if (!toneSounding) Beep();
  toneSounding = true;
}

void SpeakerOff() {
  if (virtualConsole && TerminalUsable()) ioctl(kTerminalInputFd, KIOCSOUND, 0);
  toneSounding = false;
}

void DetectConsoleSpeaker() {
  int keyboardType = 0;
  virtualConsole = ioctl(kTerminalInputFd, KDGKBTYPE, &keyboardType) == 0;
}

}  // namespace host
