#ifndef LNTF_GAMEMGR_BGGAME_H
#define LNTF_GAMEMGR_BGGAME_H

#include "gamemgr/game.h"

#include <memory>

// Black Gate's front end.
class BG_Game : public Game {
public:
	BG_Game();
	~BG_Game() override;

	int get_start_tile_x() const override { return 1024; }
	int get_start_tile_y() const override { return 2176; }
	std::vector<int> get_end_text_ids() const override;
	void top_menu() override;
	void refresh_menu() override;
	void show_quotes() override;
	void show_credits() override;
	bool new_game(Vga_file& shapes) override;
	// The intro's scene shapes.
	Vga_file* get_end_shapes() { return end_shapes.get(); }

private:
	std::unique_ptr<Vga_file> end_shapes;
};

#endif
