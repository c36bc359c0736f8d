#ifndef LNTF_GUMPS_HUD_BAR_H
#define LNTF_GUMPS_HUD_BAR_H

#include <memory>

class Gump;

// What the two persistent bars (the portrait bar and the shortcut bar) share:
// a bar is hidden by taking it out of the open gumps into its holder, which
// keeps it until it is shown or removed.
namespace Hud_bar {
// Whether the gump is among the game window's open gumps.
bool is_open(const Gump* bar);
// Out of the open gumps into the holder, its layers freed; nothing when it
// is not open.
void hide(Gump* bar, std::unique_ptr<Gump>& holder);
// Back among the open gumps; nothing when it is open already or not held.
void show(Gump* bar, std::unique_ptr<Gump>& holder);
// Closed and deleted, open or held.
void remove(Gump* bar, std::unique_ptr<Gump>& holder);
} // namespace Hud_bar

#endif
