#ifndef LNTF_GAMEMGR_BGGAME_H
#define LNTF_GAMEMGR_BGGAME_H

#include "files/file_spec.h"
#include "gamemgr/game.h"

#include <functional>
#include <memory>
#include <string>

class Image_buffer;
namespace Bg_intro {
class Guardian_speech;
}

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

	// The intro's five scenes; Return ends a scene, Escape or a double click
	// the whole intro.
	void play_intro() override;
	// The archive of the intro's sound effects: the one that matches the
	// digital sound pack when it is installed.
	File_spec intro_sfx_file();
	// The short ending (success clear) or the full one.
	void end_game(bool success, bool within_game) override;
	// Sees each step of the ending as it is reached, for those who check
	// its course: "page", "message N", "subtitle N", "pass", "closing N",
	// "end text", "skipped".
	using End_watch = std::function<void(const std::string& step)>;
	void set_end_watch(End_watch watch) { end_watch = std::move(watch); }

	// The scene now playing, 1 to 5; 0 outside the intro.
	int get_intro_scene() const { return intro_scene; }

	void intro_splash();
	void intro_flight();
	void intro_guardian();
	void intro_desk();
	void intro_closing();
	// One step of the flying sprite at (x, y) of the scene: frame `frame` of
	// shape 14 over what background holds, for ms.
	void draw_flight_frame(int x, int y, int frame, int ms, Image_buffer* background, const Shape_frame* sprite);
	// The face's middle and bottom sections and the subtitle line as the
	// speech stands; not presented.
	void redraw_guardian_face();

private:
	// The buffers of the face and of the subtitle strip while the Guardian
	// speaks.
	struct Face_buffers;
	void guardian_speech(Face_buffers& face);
	void short_ending();
	void full_ending(bool within_game);
	struct Full_ending;
	void full_ending_steps(bool within_game, Full_ending& run);
	void reached(const std::string& step) const {
		if (end_watch) {
			end_watch(step);
		}
	}

	std::unique_ptr<Vga_file> end_shapes;
	int intro_scene = 0;
	Face_buffers* face_buffers = nullptr;
	Bg_intro::Guardian_speech* speech = nullptr;
	End_watch end_watch;
};

#endif
