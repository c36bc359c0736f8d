/*
 * Writes a small set of game files in which the width of a loaded shape tells which file it came
 * from. Single-row shapes are gathered into archives, and these go into the static, patch and
 * engine data together with a palette, blends and lookup tables. The game number steers the
 * layout: it decides whether paperdolls are written, which entry numbers the text tables get, and
 * whether the tables are also written as plain files. The default keys are copied from the built
 * engine archives, so those must exist before a game is written.
 */
#include "support/shape_library_fixtures.h"

#include "support/archive_fixtures.h"
#include "support/engine_data_folder.h"
#include "support/font_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"

#include "engine_data_paths.h"
#include "files/archive_registry.h"

#include <map>
#include <stdexcept>
#include <string>

namespace test_support {

// The frames are identical copies with their origin at the left pixel. The colour needs a picture
// character: another one becomes '?' and makes art_colour throw.
Bytes one_row_shape(int width, int colour, int frames) {
	const std::string row(static_cast<size_t>(width), colour_char(colour));
	std::vector<Bytes> all(static_cast<size_t>(frames), rle_frame({row}, 0, 0, Scanlines::plain));
	return rle_shape_entry(all);
}

Bytes widths_archive(const std::vector<int>& widths, int colour) {
	std::vector<Bytes> shapes;
	for (int w : widths) {
		// A width of 0 still takes up an entry, so the later shapes keep their numbers: {0, 13}
		// holds nothing for shape 0 and a 13 wide shape 1.
		shapes.push_back(w > 0 ? one_row_shape(w, colour) : Bytes());
	}
	return shape_archive(shapes);
}

Bytes special_palette() {
	// 256 colours of three bytes, so colour c starts at byte 3 * c: colour 10 fills bytes 30 to
	// 32.
	Bytes rgb(768, 32);
	const uint8_t special[7][3] = {{0, 0, 0}, {4, 63, 4}, {62, 62, 55}, {62, 62, 5},
	                               {30, 40, 63}, {60, 8, 8}, {49, 27, 49}};
	for (int i = 0; i < 7; i++) {
		for (int k = 0; k < 3; k++) {
			rgb[3 * (10 + i) + k] = special[i][k];
		}
	}
	rgb[3 * 240] = 63;
	rgb[3 * 240 + 1] = 4;
	rgb[3 * 240 + 2] = 4;
	return rgb;
}

Bytes blends_file_entry(int count, const std::vector<Blend_record>& records) {
	// The count is written as given, in one byte, and not taken from the number of records.
	Bytes out{static_cast<uint8_t>(count)};
	for (const Blend_record& r : records) {
		out.insert(out.end(), {r.red, r.green, r.blue, r.strength});
	}
	return out;
}

Bytes built_default_keys(int game) {
	const std::string archive =
	        std::string(Engine_data::built_data_dir) + (game == 1 ? "/orvan_bg.flx" : "/orvan_si.flx");
	size_t size = 0;
	const auto bytes = Archive_entry::read(Archive_entry{File_spec(archive), 1}, size);
	// Failing here names the archive in the message, instead of passing an empty key table on to
	// the test.
	if (bytes == nullptr || size == 0) {
		throw std::runtime_error("no default keys in " + archive);
	}
	return Bytes(bytes.get(), bytes.get() + size);
}

void write_library_game(const Game_folders& folders, int game, const std::map<int, Bytes>& extra_engine_shapes) {
	const bool bg = game == 1;
	folders.write_static("palettes.flx", flex_file({special_palette()}));
	folders.write_static("gumps.vga", widths_archive({2, 3, 4}));
	folders.write_patch("gumps.vga", widths_archive({0, 13}));
	if (!bg) {
		folders.write_static("paperdol.vga", widths_archive({5}));
	}
	folders.write_static("sprites.vga", shape_archive({one_row_shape(6, 254, 2)}));
	folders.write_static("faces.vga", widths_archive({7}));
	folders.write_patch("faces.vga", widths_archive({0, 0, 17}));

	// A shape's number is its index in this list. Shape 0 goes in first with its 40 frames, and
	// the loop appends shapes 1 to 8 behind it.
	std::vector<Bytes> world{one_row_shape(1, 1, 40)};
	Bytes tfa, wgtvol;
	for (int s = 1; s <= 8; s++) {
		world.push_back(one_row_shape(s + 1, 1));
	}
	// Both tables are indexed by shape number, so this loop starts at 0 although shape 0 was added
	// apart. Nine shapes give 27 bytes of tfa and 18 of wgtvol; shape 3 gets 30 and 1 in the
	// latter.
	for (int s = 0; s <= 8; s++) {
		tfa.insert(tfa.end(), {0, static_cast<uint8_t>(s == 2 ? 0x80 : 0), static_cast<uint8_t>(s == 1 ? 0x80 : 0)});
		wgtvol.insert(wgtvol.end(), {static_cast<uint8_t>(10 * s), 1});
	}
	folders.write_static("shapes.vga", shape_archive(world));
	folders.write_static("tfa.dat", tfa);
	folders.write_static("wgtvol.dat", wgtvol);

	Bytes table(256);
	for (int c = 0; c < 256; c++) {
		// The cast wraps the last entry round: colour 255 maps to 0.
		table[c] = static_cast<uint8_t>(c + 1);
	}
	folders.write_static("xform.tbl", flex_file({table, Bytes(100, 7)}));
	folders.write_patch("blends.dat",
	                    flex_file({blends_file_entry(3, {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}})}));

	// Font sets: flexes of font shapes; glyph 'a' is 3 + n wide in font n,
	// 10 + n in the serif set.
	const auto font = [](int width) { return font_shape({{'a', width, 3, 1, 1}}, 128); };
	// Slots not filled below stay empty entries, which keeps the numbers of the filled ones fixed.
	std::vector<Bytes> engine(32);
	engine[29] = flex_file({font(3), font(4)});
	engine[30] = flex_file({font(10)});
	engine[31] = widths_archive({8, 9});
	// The scroll column of the list widgets: arrows 8-11 (11 x 12, inside
	// colour 12 + n, a pressed frame of colour 20 + n) and the thumb 12
	// (7 x 7, inside colour 24).
	for (int n = 8; n <= 12; ++n) {
		const int w = n == 12 ? 7 : 11;
		const int h = n == 12 ? 7 : 12;
		std::vector<Bytes> frames;
		// The first pass makes the normal frame, the second the pressed one: arrow 8 has colour 20
		// inside, then 28.
		for (const int inside : {12 + n, 20 + n}) {
			const char edge = colour_char(1);
			Art art(static_cast<size_t>(h), edge + std::string(static_cast<size_t>(w - 2), colour_char(inside)) + edge);
			// The rows were all made with edges at both sides; the first and last are now replaced
			// by solid edge colour to close the frame.
			art.front() = std::string(static_cast<size_t>(w), edge);
			art.back() = art.front();
			frames.push_back(rle_frame(art, 0, 0, Scanlines::plain));
			// The thumb has no pressed frame, so it stops after colour 24.
			if (n == 12) {
				break;
			}
		}
		engine[static_cast<size_t>(n)] = rle_shape_entry(frames);
	}
	// The save dialog's panel (7: 320 x 200, inside colour 4) and its list
	// marker (13: 8 x 7, inside colour 5), framed in colour 1.
	const auto panel = [](int w, int h, int inside) {
		const char edge = colour_char(1);
		Art art(static_cast<size_t>(h), edge + std::string(static_cast<size_t>(w - 2), colour_char(inside)) + edge);
		art.front() = std::string(static_cast<size_t>(w), edge);
		art.back() = art.front();
		// Wide rows use the encoded form here. For the 320 wide panel the 318 equal pixels inside
		// a row become repeat runs of 127, 127 and 64 between two raw edge pixels.
		return rle_shape_entry({rle_frame(art, 0, 0, Scanlines::encoded)});
	};
	engine[7] = panel(320, 200, 4);
	engine[13] = panel(8, 7, 5);
	// The notebook (16: 312 x 150, inside colour 9).
	engine[16] = panel(312, 150, 9);
	// Runs after the standard entries are in place, so the caller's bytes win. A negative number
	// is passed over, and one past the end grows the list: 40 makes 41 entries, with 32 to 39
	// empty.
	for (const auto& [n, bytes] : extra_engine_shapes) {
		if (n >= 0) {
			if (static_cast<size_t>(n) >= engine.size()) {
				engine.resize(static_cast<size_t>(n) + 1);
			}
			engine[static_cast<size_t>(n)] = bytes;
		}
	}
	folders.dir().write("data/orvan.flx", flex_file(engine, "engine data"));
	folders.write_patch("shortcutbar.vga", widths_archive({0, 19}));

	const std::string shape_files = Data_file_writer().section("blue_shapes").line("-1/54").text();
	const std::string avatar_data = Data_file_writer()
	                                    .section("defaultshape")
	                                    .line("0/3/0/0")
	                                    .line("1/4/0/0")
	                                    .section("baseracesex")
	                                    .line("0/0")
	                                    .section("multiracial_table")
	                                    .line("0/0/5/6/0/0/0/0")
	                                    .line("0/1/7/8/0/0/0/0")
	                                    .text();
	// The same tables sit at other numbers in the two archives: 8, 9 and 10 for Black Gate, 5, 6
	// and 7 otherwise.
	std::map<int, Bytes> entries{
	    {0, one_row_shape(11, 1)},
	    {bg ? 8 : 5, bytes_of(shape_files)},
	    {bg ? 9 : 6, bytes_of(avatar_data)},
	    {bg ? 10 : 7, flex_file({blends_file_entry(2, {{1, 2, 3, 4}, {5, 6, 7, 8}})})},
	};
	if (bg) {
		entries[4] = widths_archive({0, 27});
	}
	entries[1] = built_default_keys(game);
	// A map merge adds only keys that are not there yet, so the entries set above would stay if
	// numbers met; 10 to 18 meet none of them.
	if (!bg) {
		// The extended Serpent Isle intro's animations and music as the
		// build made them.
		entries.merge(built_engine_entries("orvan_si.flx", {10, 11, 12, 13, 14, 15, 16, 17, 18}));
	}
	folders.write_engine_archive(game, entries);
	if (game == 3) {
		// A development game carries its tables in its own static folder.
		folders.write_static("shape_files.txt", shape_files);
		folders.write_static("avatar_data.txt", avatar_data);
		// These tables are present but empty, so they add no records.
		for (const char* table : {"shape_info.txt", "bodies.txt", "paperdol_info.txt", "gump_info.txt"}) {
			folders.write_static(table, std::string());
		}
	}
}
} // namespace test_support
