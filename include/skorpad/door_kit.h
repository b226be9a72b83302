#pragma once
// The skorpad door kit: everything a BBS door on Linux needs from it. A door
// links libskorpad-door-kit (pkg-config skorpad-door-kit, or the CMake
// package SkorpadDoorKit with the target skorpad::door_kit); the guide is
// door-kit.md.
#include "skorpad/bounded_string.h"
#include "skorpad/door_log.h"
#include "skorpad/exit.h"
#include "skorpad/input.h"
#include "skorpad/line_editor.h"
#include "skorpad/output.h"
#include "skorpad/records.h"
#include "skorpad/startup.h"
#include "skorpad/status_bar.h"
#include "skorpad/time_of_day.h"
#include "skorpad/yes_no.h"
