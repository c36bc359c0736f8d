#ifndef LNTF_TESTS_SUPPORT_GUMP_ART_H
#define LNTF_TESTS_SUPPORT_GUMP_ART_H

#include <cstdint>
#include <vector>

class Image_buffer8;

// Solid rectangular frames put straight into a loaded shape library's
// files, for the gumps whose tests probe one pixel per picture: the shape is
// emptied and gets the frames in order.
namespace test_support {
struct Solid_frame {
	int w;
	int h;
	int xleft;
	int yabove;
	uint8_t colour;
};
// False when the file cannot hold the shape.
bool set_solid_frames(int file, int shape, const std::vector<Solid_frame>& frames);
// The pixel of the game window's buffer at a game point; -1 outside.
int game_pixel(int x, int y);
// Fills the game window's buffer with one colour.
void clear_game_buffer(uint8_t colour);
} // namespace test_support

#endif
