#ifndef LNTF_GAMEMGR_SIGAME_H
#define LNTF_GAMEMGR_SIGAME_H

#include "gamemgr/game.h"

// Serpent Isle's front end.
class SI_Game : public Game {
public:
	SI_Game();
	~SI_Game() override = default;

	int get_start_tile_x() const override { return 400; }
	int get_start_tile_y() const override { return 2480; }
	std::vector<int> get_end_text_ids() const override;
	void top_menu() override;
	void refresh_menu() override;
	void show_quotes() override;
	void show_credits() override;
	bool new_game(Vga_file& shapes) override;
};

// A development or demo game: laid out as Serpent Isle, without its map
// corrections.
class DEV_Game : public SI_Game {
public:
	DEV_Game() = default;
	~DEV_Game() override = default;
};

#endif
