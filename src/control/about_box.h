// The about box: a small window above the page naming the control and its version. It does not
// hold up the page: the call returns at once, and a click, Escape or Enter closes the box. A second
// call while it is open brings the open box forward.
#pragma once

#include "platform/types.h"

// Opens the about box centred over owner (or the primary monitor without one).
void ShowAboutBox(plat::HWND owner);
// The open about box, or null.
plat::HWND AboutBoxWindow();

bool RegisterAboutBoxClass();
void UnregisterAboutBoxClass();
