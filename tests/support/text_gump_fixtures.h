#ifndef LNTF_TESTS_SUPPORT_TEXT_GUMP_FIXTURES_H
#define LNTF_TESTS_SUPPORT_TEXT_GUMP_FIXTURES_H

#include "support/game_data_fixtures.h"

#include <memory>

class Game_window;
class Shape_library;

// What text gumps need to paint: a game window over a headless image window
// (640 x 400 showing a 320 x 200 game area), and a shape library whose gumps
// file holds a scroll, a book and a wooden sign picture and whose font 4 is the printable
// ASCII font of the font fixtures (text height 10, no extra lead). SDL video
// must be up.
namespace test_support {
constexpr int text_font = 4;
// Both pictures are solid rectangles with their origin at the top left.
constexpr int scroll_width = 240;
constexpr int scroll_height = 180;
constexpr int book_width = 310;
constexpr int book_height = 150;
constexpr int picture_colour = 7;
// The wooden sign, solid in picture_colour too.
constexpr int sign_width = 200;
constexpr int sign_height = 100;
// With the notebook: its picture (shape 16 of the engine archive) is solid
// in notebook_colour, and its page corners (gumps 39, 40, 44, 45) are 10 x 10
// in corner_colour.
constexpr int notebook_width = 312;
constexpr int notebook_height = 150;
constexpr int notebook_colour = 9;
constexpr int corner_colour = 5;

// A game window over a headless 640 x 400 image window showing a 320 x 200
// game area, its start-up lines dropped.
std::unique_ptr<Game_window> headless_game_window();

class Text_gump_world {
public:
	explicit Text_gump_world(int game, bool notebook = false);
	~Text_gump_world();
	Text_gump_world(const Text_gump_world&) = delete;
	Text_gump_world& operator=(const Text_gump_world&) = delete;

	Game_window& window() { return *gwin; }
	Shape_library& library() { return *shapes; }
	const Game_folders& folders() const { return *game_folders; }

private:
	std::unique_ptr<Game_folders> game_folders;
	std::unique_ptr<Game_window> gwin;
	std::unique_ptr<Shape_library> shapes;
};
} // namespace test_support

#endif
