#ifndef LNTF_GAMEMGR_SIGAME_H
#define LNTF_GAMEMGR_SIGAME_H

#include "gamemgr/game.h"

#include <functional>
#include <string>

struct Si_intro_frame;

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

	// The nine scenes; Escape, Return, Space or a double click end them.
	void play_intro() override;
	// The timed ending; success is not used.
	void end_game(bool success, bool within_game) override;

	// The intro's scene, 1 to 9; 0 outside the intro.
	int get_intro_scene() const { return intro_scene; }
	// Sees every frame the intro plays, for those who check its pace.
	using Intro_watch = std::function<void(const Si_intro_frame&)>;
	void set_intro_watch(Intro_watch watch) { intro_watch = std::move(watch); }
	// Sees every event of the ending as it starts: the milliseconds since
	// the sequence began and "flic N", "voice N", "subtitle N" or "end".
	using Cine_watch = std::function<void(uint32_t elapsed, const std::string& what)>;
	void set_cine_watch(Cine_watch watch) { cine_watch = std::move(watch); }

private:
	struct Intro_run;
	void intro_scenes(Intro_run& run);

	int intro_scene = 0;
	Intro_watch intro_watch;
	Cine_watch cine_watch;
};

// A development or demo game: laid out as Serpent Isle, without its map
// corrections.
class DEV_Game : public SI_Game {
public:
	DEV_Game() = default;
	~DEV_Game() override = default;
};

#endif
