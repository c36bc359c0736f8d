#ifndef LNTF_GAMEMGR_BG_ENDGAME_H
#define LNTF_GAMEMGR_BG_ENDGAME_H

#include <cstdint>
#include <string>

// One speech sample of Black Gate's ending: an entry of endgame.dat, its
// patch consulted first. A sample whose bytes begin with "voc" loses its
// first 8.
struct Endgame_speech {
	std::string file;
	std::string patch;
	uint32_t entry = 0;
	bool played = false;

	void play();
};

#endif
