#ifndef LNTF_GAMEMGR_SI_INTRO_H
#define LNTF_GAMEMGR_SI_INTRO_H

#include <array>
#include <cstddef>
#include <cstdint>

// The step counts, frame limits and pauses of the Serpent Isle intro's
// scenes, in the order the scenes use them.
struct Si_intro_timing {
	std::array<int32_t, 27> values;
	int32_t operator[](size_t i) const { return values[i]; }
};

// The extended intro's longer animations and the game's own.
extern const Si_intro_timing si_intro_extended_timing;
extern const Si_intro_timing si_intro_plain_timing;

// One frame of the intro as it was asked for: the scene (1 to 9), the
// animation's frame, the due time it was played at (0: now) and its
// brightness.
struct Si_intro_frame {
	int scene;
	int frame;
	uint32_t due;
	int brightness;
};

#endif
