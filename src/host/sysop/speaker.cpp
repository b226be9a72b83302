/*
 * Plays tones through the console's ioctl where that works and otherwise falls back to the
 * terminal bell. A bell goes out at once or waits as a flag for the renderer's next draw.
 */
#include "host/sysop/speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include "host/sysop/renderer.h"
#include "host/sysop/sysop_state.h"

namespace host::sysop {

namespace {

constexpr unsigned kPitClock = 1193180;

}  // namespace

void Beep() {
  if (!TerminalUsable()) return;
  if (RendererRunning()) {
    Sysop().bellPending = true;
  } else if (!WriteTerminal("\a", nullptr)) {
    TerminalLost();
  }
}

bool TakeBellRequest() {
  const bool pending = Sysop().bellPending;
  Sysop().bellPending = false;
  return pending;
}

void SpeakerOn(unsigned frequencyHz) {
  if (!TerminalUsable()) return;
  // KIOCSOUND takes a clock divisor: 440 Hz gives 1193180 / 440 = 2711. Zero is ruled out before
  // the division.
  if (Sysop().virtualConsole && frequencyHz > 0 && ioctl(kTerminalInputFd, KIOCSOUND, kPitClock / frequencyHz) == 0) {
    Sysop().toneSounding = true;
    return;
  }
  // Changing pitch without SpeakerOff between rings no second bell.
  if (!Sysop().toneSounding) Beep();
  Sysop().toneSounding = true;
}

void SpeakerOff() {
  if (Sysop().virtualConsole && TerminalUsable()) ioctl(kTerminalInputFd, KIOCSOUND, 0);
  Sysop().toneSounding = false;
}

void DetectConsoleSpeaker() {
  int keyboardType = 0;
  Sysop().virtualConsole = ioctl(kTerminalInputFd, KDGKBTYPE, &keyboardType) == 0;
}

}  // namespace host::sysop
