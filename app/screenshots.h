#ifndef LNTF_APP_SCREENSHOTS_H
#define LNTF_APP_SCREENSHOTS_H

// Writes what the window shows as a PNG under the first free name
// "<SAVEGAME>/orvanNNN.png" (000 to 999) and prints where; unless silent the
// player is told on screen how it went.
void take_screenshot(bool silent);

#endif
