// The development game's look as the engine reads it from the files its
// builder writes: the letters of its fonts can be told apart, and its people
// stand upright (its wolf long from the side) whichever way they face, lying
// only in the lying pose.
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
} // namespace
