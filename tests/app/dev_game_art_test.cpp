// The development game's look as the engine reads it from the files its
// builder writes: the letters of its fonts can be told apart, its people
// stand upright (its wolf long from the side) whichever way they face, lying
// only in the lying pose, its portraits are faces (hair, eyes, skin and
// clothes, each person's own) and the quit question's buttons bear their
// words.
#include "engine_data_paths.h"
#include "files/archive_registry.h"
#include "files/file_spec.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"
#include "support/dev_game_art.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {

// The pixels a frame covers, row by row ('#' covered, '.' not), trimmed to
// the box round them; top is the box's first row from the frame's origin.
struct Ink {
	int top = 0;
	std::vector<std::string> rows;
	int width() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
	int height() const { return static_cast<int>(rows.size()); }
};

Ink ink_of(const Shape_frame& frame) {
	const int w = frame.get_width();
	const int h = frame.get_height();
	Image_buffer8 buffer(w, h);
	buffer.fill8(255);
	frame.draw_rle(&buffer, frame.get_xleft(), frame.get_yabove());
	int left = w;
	int right = -1;
	int top = h;
	int bottom = -1;
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			if (buffer.get_pixel8(x, y) != 255) {
				left = std::min(left, x);
				right = std::max(right, x);
				top = std::min(top, y);
				bottom = std::max(bottom, y);
			}
		}
	}
	Ink ink;
	ink.top = top - frame.get_yabove();
	for (int y = top; y <= bottom; y++) {
		std::string row;
		for (int x = left; x <= right; x++) {
			row += buffer.get_pixel8(x, y) != 255 ? '#' : '.';
		}
		ink.rows.push_back(row);
	}
	return ink;
}


// A frame drawn over colour 255, as palette indices row by row.
std::vector<std::vector<int>> pixels_of(const Shape_frame& frame) {
	const int w = frame.get_width();
	const int h = frame.get_height();
	Image_buffer8 buffer(w, h);
	buffer.fill8(255);
	frame.draw_rle(&buffer, frame.get_xleft(), frame.get_yabove());
	std::vector<std::vector<int>> rows(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = buffer.get_pixel8(x, y);
		}
	}
	return rows;
}

// The game's day palette (palettes.flx entry 0), components 0 .. 63.
std::vector<std::array<int, 3>> day_palette(const fs::path& game) {
	size_t size = 0;
	const auto bytes = Archive_entry::read({File_spec((game / "static" / "palettes.flx").string()), 0}, size);
	std::vector<std::array<int, 3>> rgb(256, {0, 0, 0});
	for (size_t i = 0; i < 256 && 3 * i + 2 < size; i++) {
		rgb[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
	}
	return rgb;
}

int brightness(const std::array<int, 3>& c) {
	return (3 * c[0] + 6 * c[1] + c[2]) / 10;
}

// The colour most of the row's covered pixels have, or -1.
int main_colour(const std::vector<int>& row) {
	std::map<int, int> counts;
	for (const int c : row) {
		if (c != 255) {
			counts[c]++;
		}
	}
	int best = -1;
	int most = 0;
	for (const auto& [c, n] : counts) {
		if (n > most) {
			best = c;
			most = n;
		}
	}
	return best;
}

class Dev_game_art : public ::testing::Test {
protected:
	void SetUp() override {
		U7file_registry::clear();
		write_dev_game(dir.path() / "game", Engine_data::built_data_dir);
	}
	void TearDown() override { U7file_registry::clear(); }
	fs::path game() const { return dir.path() / "game"; }

	Temp_dir dir;
};

TEST_F(Dev_game_art, EveryFontDrawsEachPrintableLetterInAShapeOfItsOwn) {
	// Conversations, books, the red font, the menus: each font setting's
	// file holds the same letters.
	for (const char* file : {"fonts.vga", "fonts_original.vga", "fonts_serif.vga"}) {
		Vga_file fonts(File_spec((game() / "patch" / file).string()));
		for (const int font : {0, 2, 4, 7, 11, 16}) {
			std::set<std::pair<int, std::vector<std::string>>> seen;
			for (int code = 33; code < 127; code++) {
				Shape_frame* glyph = fonts.get_frame(font, code);
				ASSERT_NE(glyph, nullptr) << file << " font " << font << " code " << code;
				const Ink ink = ink_of(*glyph);
				EXPECT_GT(ink.height(), 0) << file << " font " << font << " draws nothing for '"
				                           << static_cast<char>(code) << "'";
				EXPECT_TRUE(seen.insert({ink.top, ink.rows}).second)
				    << file << " font " << font << ": '" << static_cast<char>(code) << "' looks like another letter";
			}
		}
	}
}

TEST_F(Dev_game_art, PeopleStandUprightFacingEveryWayAndLieOnlyInTheLyingPose) {
	Vga_file shapes(File_spec((game() / "static" / "shapes.vga").string()));
	// A wolf is long from the side and narrow from the front; a mirrored
	// frame (rows and columns swapped) would turn either the other way.
	struct Figure {
		const char* what;
		int shape;
		bool long_from_the_side;
	};
	const Figure figures[] = {{"the Avatar", dev_game_shape::avatar, false},
	                          {"the Avatar as a woman", dev_game_shape::avatar_female, false},
	                          {"a person", world_shape::person, false},
	                          {"the wolf", world_shape::monster, true}};
	struct Facing {
		const char* name;
		int bits;
		bool side;
	};
	const Facing facings[] = {{"north", 0, false}, {"south", 16, false}, {"west", 32, true}, {"east", 48, true}};
	for (const Figure& f : figures) {
		for (const Facing& facing : facings) {
			const bool lengthwise = f.long_from_the_side && facing.side;
			int standing_height = 0;
			// Standing and both steps of the walk.
			for (const int pose : {0, 1, 2}) {
				Shape_frame* frame = shapes.get_frame(f.shape, facing.bits + pose);
				ASSERT_NE(frame, nullptr) << f.what << " facing " << facing.name << " pose " << pose;
				const Ink ink = ink_of(*frame);
				standing_height = std::max(standing_height, ink.height());
				if (lengthwise) {
					EXPECT_GT(ink.width(), ink.height())
					    << f.what << " facing " << facing.name << " in pose " << pose << " is not seen from the side";
				} else {
					EXPECT_GT(ink.height(), ink.width())
					    << f.what << " facing " << facing.name << " in pose " << pose << " is not upright";
				}
			}
			Shape_frame* lying = shapes.get_frame(f.shape, facing.bits + 13);
			ASSERT_NE(lying, nullptr) << f.what << " facing " << facing.name << " lying";
			const Ink ink = ink_of(*lying);
			EXPECT_GT(ink.width(), ink.height()) << f.what << " facing " << facing.name << " does not lie down";
			EXPECT_LT(ink.height(), standing_height) << f.what << " facing " << facing.name << " lies no lower than it stands";
		}
	}
}

TEST_F(Dev_game_art, PortraitsAreFacesWithHairEyesAndClothesOfTheirOwn) {
	// The Avatar (the man's and the woman's skins), the companions and the
	// miller: what conversations and character creation show.
	Vga_file faces(File_spec((game() / "patch" / "faces.vga").string()));
	const std::vector<std::array<int, 3>> palette = day_palette(game());
	struct Portrait {
		const char* who;
		int shape;
	};
	const Portrait portraits[] = {{"the Avatar", 0}, {"the Avatar as a woman", 1}, {"the second companion", 2},
	                              {"the third companion", 3}, {"the miller", 4}};
	std::vector<std::vector<std::vector<int>>> seen;
	for (const Portrait& p : portraits) {
		Shape_frame* frame = faces.get_frame(p.shape, 0);
		ASSERT_NE(frame, nullptr) << p.who;
		const std::vector<std::vector<int>> pic = pixels_of(*frame);
		const int h = static_cast<int>(pic.size());
		const int w = h > 0 ? static_cast<int>(pic.front().size()) : 0;
		ASSERT_GE(w, 32) << p.who;
		ASSERT_GE(h, 32) << p.who;
		std::map<int, int> counts;
		int covered = 0;
		for (const auto& row : pic) {
			for (const int c : row) {
				if (c != 255) {
					counts[c]++;
					covered++;
				}
			}
		}
		// Shaded, not a flat box.
		EXPECT_GE(counts.size(), 8u) << p.who << " is drawn in " << counts.size() << " colours";
		for (const auto& [c, n] : counts) {
			EXPECT_LT(3 * n, covered) << p.who << " is mostly colour " << c;
		}
		// Hair above the face, clothes below it: the colours of the top,
		// the middle and the bottom differ.
		const int hair = main_colour(pic[static_cast<size_t>(h / 8)]);
		const int skin = main_colour(pic[static_cast<size_t>(h / 2)]);
		const int clothes = main_colour(pic[static_cast<size_t>(h - 2)]);
		EXPECT_NE(hair, skin) << p.who;
		EXPECT_NE(skin, clothes) << p.who;
		EXPECT_NE(hair, clothes) << p.who;
		// Two eyes: on one row of the upper half, a pixel much darker than
		// its neighbours two to either side, left of the middle and right of it.
		bool eyes = false;
		for (int y = h / 4; y < h * 3 / 5 && !eyes; y++) {
			bool left = false;
			bool right = false;
			for (int x = 2; x + 2 < w; x++) {
				const auto& row = pic[static_cast<size_t>(y)];
				if (row[static_cast<size_t>(x)] == 255 || row[static_cast<size_t>(x - 2)] == 255 ||
				    row[static_cast<size_t>(x + 2)] == 255) {
					continue;
				}
				const int b = brightness(palette[static_cast<size_t>(row[static_cast<size_t>(x)])]);
				const int around = std::min(brightness(palette[static_cast<size_t>(row[static_cast<size_t>(x - 2)])]),
				                            brightness(palette[static_cast<size_t>(row[static_cast<size_t>(x + 2)])]));
				if (around - b >= 15) {
					(x < w / 2 ? left : right) = true;
				}
			}
			eyes = left && right;
		}
		EXPECT_TRUE(eyes) << p.who << " has no eyes";
		// Each person's own face.
		for (const auto& other : seen) {
			EXPECT_NE(other, pic) << p.who << " looks like someone else";
		}
		seen.push_back(pic);
	}
}

TEST_F(Dev_game_art, TheQuitQuestionsButtonsBearTheirWords) {
	// Black Gate's yes and no buttons (gumps 70 and 71), up and pressed: a
	// word in a colour that stands out of the button's, and not the same word.
	Vga_file gumps(File_spec((game() / "patch" / "gumps.vga").string()));
	const std::vector<std::array<int, 3>> palette = day_palette(game());
	for (const int frame : {0, 1}) {
		std::array<std::vector<std::vector<bool>>, 2> words;
		for (const int button : {0, 1}) {
			Shape_frame* f = gumps.get_frame(70 + button, frame);
			ASSERT_NE(f, nullptr) << button << " " << frame;
			const std::vector<std::vector<int>> pic = pixels_of(*f);
			const int box = main_colour(pic[pic.size() / 2]);
			ASSERT_GE(box, 0);
			// Inside the button's edge and the ring within it.
			int letters = 0;
			for (size_t y = 2; y + 2 < pic.size(); y++) {
				std::vector<bool> marked;
				for (size_t x = 2; x + 2 < pic[y].size(); x++) {
					const int c = pic[y][x];
					const bool ink = c != 255 && std::abs(brightness(palette[static_cast<size_t>(c)]) -
					                                      brightness(palette[static_cast<size_t>(box)])) >= 12;
					marked.push_back(ink);
					letters += ink ? 1 : 0;
				}
				words[static_cast<size_t>(button)].push_back(marked);
			}
			EXPECT_GE(letters, 12) << (button == 0 ? "yes" : "no") << " frame " << frame << " bears no word";
		}
		EXPECT_NE(words[0], words[1]) << "frame " << frame;
	}
}
} // namespace
