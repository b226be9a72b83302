#pragma once
// The bell and the PC speaker on the sysop's terminal.

namespace host::sysop {

// Rings the bell for BEL on the local console: with the renderer running,
// at its next draw; otherwise at once.
void Beep();
// Whether a bell is waiting for the next draw; the request is taken.
bool TakeBellRequest();

// The PC speaker: a tone of the given frequency until SpeakerOff. On a Linux
// virtual console it plays through the console's speaker control; elsewhere
// the first tone after SpeakerOff rings the terminal bell once.
void SpeakerOn(unsigned frequencyHz);
void SpeakerOff();

// Finds out whether the sysop's terminal is a Linux virtual console, whose
// speaker plays tones (once, when the console becomes interactive).
void DetectConsoleSpeaker();

}  // namespace host::sysop
