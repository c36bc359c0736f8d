#ifndef LNTF_GAME_RELIGHT_KEPT_H
#define LNTF_GAME_RELIGHT_KEPT_H

namespace Relight {
// The light keeps what follows from an unchanged part of the scene between
// frames (the occlusion sums, the rooms, the daylight spill's distances);
// this forgets it all, so the next frame makes it afresh.
void forget_kept_light();
} // namespace Relight

#endif
