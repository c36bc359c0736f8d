#ifndef LNTF_GAME_RELIGHT_H
#define LNTF_GAME_RELIGHT_H

// The lighting engine's switches that the rest of the game window uses.
namespace Relight {
// Lighting is off while the suspension count is not 0 (negative too, after a
// resume without its suspend): painters that must show the world unlit, such
// as the save thumbnail, bracket their painting with these.
void suspend();
void resume();
int suspension_count();
} // namespace Relight

#endif
