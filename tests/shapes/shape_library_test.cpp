/*
 * Loads a whole Shape_library from small made-up game folders and checks the frames, shape
 * information, translucency tables and fonts it serves, with the patch folder laid over the static
 * one. A test writes its folder with make_game, may remove or replace files, and then calls load
 * or one of the reload functions, which pick up the state of the disk. Fixture shapes are told
 * apart by their width, so a width shows which file a frame came from, and width() gives -1 for a
 * missing frame. The messages printed while loading are expectations too.
 */
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "support/archive_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/shape_library_fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using test_support::Bytes;
using test_support::Game_folders;

namespace {
// Builds a fresh library for each test, because a second one alive at the same time aborts the
// program. Members are destroyed in reverse order, so the library goes before the game folder it
// was loaded from.
class Library : public testing::Test {
protected:
	void TearDown() override {
		// config may point to a settings object local to the test body, which is already destroyed
		// when this runs. The beta flag, the alias and the registered archives are shared by the
		// whole process and would carry over into the next test.
		config = nullptr;
		game_is_beta = false;
		Path_aliases::remove_alias("<SERPENT_STATIC>");
		U7file_registry::clear();
	}
	// A game folder of the given game (edited, so that no shape data file is
	// required) and the library over it.
	void make_game(int game) {
		folders = std::make_unique<Game_folders>(game, true);
		test_support::write_library_game(*folders, game);
	}
	void remove_static(const std::string& name) {
		std::filesystem::remove(folders->dir().path() / "static" / name);
		// Emptied together with the deletion, so that a later load is not answered from an archive
		// registered while the file was still there.
		U7file_registry::clear();
	}
	void remove_patch(const std::string& name) {
		std::filesystem::remove(folders->dir().path() / "patch" / name);
		U7file_registry::clear();
	}
	// Loads, keeping what it writes to both streams.
	void load() {
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		// This has to return normally, since an exception would skip the two calls that end the
		// capture. A test that expects a throw calls load_all itself.
		library.load_all();
		out = testing::internal::GetCapturedStdout();
		err = testing::internal::GetCapturedStderr();
	}
	int width(int file, int shape, int frame = 0) {
		const Shape_frame* f = library.lookup_frame(file, shape, frame).frame;
		return f ? f->get_width() : -1;
	}
	const uint8_t* table_of_colour(int colour) {
		// Tables are numbered from the lowest translucent colour up to 254. With 3 tables colour
		// 252 is index 0 and 254 is index 2; with 17 tables index 0 is colour 238.
		return library.get_xform(colour - (255 - library.get_xforms_count()));
	}

	std::unique_ptr<Game_folders> folders;
	Game_window gwin;
	Shape_library library;
	std::string out;
	std::string err;
};
} // namespace

TEST_F(Library, LoadsEveryShapeFileOfTheGame) {
	make_game(SERPENT_ISLE);
	load();
	EXPECT_EQ(width(shape_file_gumps, 0), 2);
	EXPECT_EQ(width(shape_file_gumps, 1), 13) << "the patch's gump";
	EXPECT_EQ(width(shape_file_paperdolls, 0), 5);
	EXPECT_EQ(width(shape_file_sprites, 0), 6);
	EXPECT_EQ(width(shape_file_faces, 0), 7);
	EXPECT_EQ(width(shape_file_faces, 2), 17);
	EXPECT_EQ(width(shape_file_game, 0), 11);
	EXPECT_EQ(width(shape_file_shortcuts, 0), 8);
	EXPECT_EQ(width(shape_file_shortcuts, 1), 19) << "the patch's icon";
	EXPECT_EQ(width(shape_file_shapes, 4), 5);
	EXPECT_NE(library.get_file(shape_file_engine)->get_num_shapes(), 0);
	EXPECT_EQ(out, "Loading <DATA>/orvan_si.flx...\n");
	EXPECT_TRUE(library.are_paperdolls_available());
	EXPECT_TRUE(library.is_multiracial_available());
	EXPECT_FALSE(library.are_paperdolls_enabled()) << "the game set-up decides";

	// The seven fixed colours of palette 0, among its first 224 colours.
	const std::vector<int> special = {10, 11, 12, 13, 14, 15, 16};
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(library.get_special_pixel(i), special[i]) << i;
	}
}

TEST_F(Library, WorldShapesCarryTheirInformation) {
	make_game(SERPENT_ISLE);
	load();
	EXPECT_TRUE(library.lookup_frame(shape_file_shapes, 1, 0).translucent);
	EXPECT_FALSE(library.lookup_frame(shape_file_shapes, 2, 0).translucent);
	EXPECT_TRUE(library.lookup_frame(shape_file_sprites, 0, 0).translucent);
	EXPECT_FALSE(library.lookup_frame(shape_file_gumps, 0, 0).translucent);
	EXPECT_FALSE(library.lookup_frame(shape_file_faces, 0, 0).translucent);
	// Shape 0 has 40 frames: bit 5 of its frame numbers is no reflection.
	EXPECT_TRUE(library.get_info(0).has_extended_frames());
	// 40 frames need the numbers 32 .. 39, in which bit 5 is set. In shapes without this flag the
	// same bit asks for the reflected frame, so the flag decides how a frame number is read.
	EXPECT_FALSE(library.get_info(2).has_extended_frames());
	// The avatar bodies: copies of the default male (3) and female (4) bodies.
	EXPECT_EQ(library.get_info(5).get_weight(), 30);
	// 30 is the weight of body 3 and 40 that of body 4, so the weights show which body each copy
	// was made from.
	EXPECT_EQ(library.get_info(6).get_weight(), 30);
	EXPECT_EQ(library.get_info(7).get_weight(), 40);
	EXPECT_EQ(library.get_info(8).get_weight(), 40);
}

TEST_F(Library, TranslucencyTablesAndBlendColours) {
	make_game(SERPENT_ISLE);
	load();
	// Three blends from the patch file: colours 252, 253, 254.
	ASSERT_EQ(library.get_xforms_count(), 3);
	const std::vector<uint32_t>& blends = library.get_blend_colours();
	ASSERT_EQ(blends.size(), 256u);
	EXPECT_EQ(blends[252], 0x280A141Eu);
	EXPECT_EQ(blends[253], 0x50323C46u);
	EXPECT_EQ(blends[254], 0x785A646Eu);
	for (int c = 0; c < 252; c++) {
		EXPECT_EQ(blends[c], 0u) << c;
	}
	EXPECT_EQ(blends[255], 0u);
	// xform.tbl runs from colour 254 down: entry 0 is the table of 254, the
	// 100 bytes of entry 1 begin the table of 253, which goes on as the
	// identity; 252 has no entry and is the identity too.
	const uint8_t* t254 = table_of_colour(254);
	const uint8_t* t253 = table_of_colour(253);
	const uint8_t* t252 = table_of_colour(252);
	EXPECT_EQ(t254[0], 1);
	EXPECT_EQ(t254[200], 201);
	// Byte 99 is the last one the short entry supplies and byte 100 the first one filled in. Even
	// a short or absent entry must give 256 usable bytes, because a table can be indexed with any
	// colour.
	EXPECT_EQ(t253[99], 7);
	EXPECT_EQ(t253[100], 100);
	EXPECT_EQ(t253[255], 255);
	for (int c = 0; c < 256; c++) {
		ASSERT_EQ(t252[c], c);
	}
	EXPECT_EQ(library.get_invisible_xform(), t254);
	EXPECT_EQ(library.get_xform(3), nullptr);
	EXPECT_EQ(library.get_xform(-1), nullptr);

	// A sprite paints colour 254 through its table, unless made opaque.
	Image_buffer8 buffer(16, 4);
	// The three draws use a row each, so none sees what another painted. The first looks up the
	// buffer's 50 and stores 51, and the opaque one stores the frame's own 254. The palette
	// transform looks up the frame's colour instead of the buffer's, so 1 becomes 2.
	buffer.fill8(50);
	gwin.set_paint_buffer(&buffer);
	ShapeID(0, 0, shape_file_sprites).draw_at(0, 0);
	EXPECT_EQ(buffer.get_pixel8(0, 0), 51);
	ShapeID(0, 1, shape_file_sprites).draw_at(0, 1, 256);
	EXPECT_EQ(buffer.get_pixel8(0, 1), 254);
	ShapeID xform_transform(2, 0, shape_file_gumps);
	xform_transform.set_palette_transform(0x0100 | 2); // table 2: colour 254's
	xform_transform.draw_at(0, 2);
	EXPECT_EQ(buffer.get_pixel8(0, 2), 2) << "colour 1 through the table adding 1";
	// The buffer is local while the window lives on in the fixture, so the window has to let go of
	// it before the test body ends.
	gwin.set_paint_buffer(nullptr);
}

TEST_F(Library, BlendsComeFromTheFirstSourceThatHoldsThem) {
	make_game(SERPENT_ISLE);
	remove_patch("blends.dat");
	load();
	// The game's engine archive: two blends, colours 253 and 254.
	ASSERT_EQ(library.get_xforms_count(), 2);
	EXPECT_EQ(library.get_blend_colours()[253], 0x04010203u);
	EXPECT_EQ(library.get_blend_colours()[254], 0x08050607u);

	folders->write_engine_archive(SERPENT_ISLE, {{0, test_support::one_row_shape(11, 1)}});
	folders->write_static("blends.dat", test_support::flex_file({test_support::blends_file_entry(1, {{4, 4, 4, 4}})}));
	U7file_registry::clear();
	load();
	ASSERT_EQ(library.get_xforms_count(), 1);
	EXPECT_EQ(library.get_blend_colours()[254], 0x04040404u);

	// No source at all: the 17 built-in blends, and without xform.tbl their
	// tables are computed from palette 0.
	remove_static("blends.dat");
	remove_static("xform.tbl");
	load();
	// 17 blends ending at colour 254 begin at 254 - 16 = 238, so 237 is the first colour below
	// them and stays zero.
	ASSERT_EQ(library.get_xforms_count(), 17);
	EXPECT_EQ(library.get_blend_colours()[238], 0xC0D0D8E0u);
	EXPECT_EQ(library.get_blend_colours()[254], 0x52E4E0D6u);
	EXPECT_EQ(library.get_blend_colours()[237], 0u);
	Screen_palette zero;
	zero.load_from_file_or_patch(File_spec("<STATIC>/palettes.flx"), File_spec("<PATCH>/palettes.flx"), 0);
	uint8_t expected[256];
	// The arguments are the bytes of the blend 0xC0D0D8E0: 0xD0, 0xD8 and 0xE0 are 208, 216 and
	// 224, each divided by 4, and the top byte 0xC0 is 192, passed undivided.
	Screen_palette::build_blend_table(zero, 208 / 4, 216 / 4, 224 / 4, 192, expected);
	for (int c = 0; c < 256; c++) {
		ASSERT_EQ(table_of_colour(238)[c], expected[c]) << c;
	}
}

TEST_F(Library, FewOrNoBlendsLeaveNoTableUnset) {
	make_game(SERPENT_ISLE);
	// A count of 2 with one record: two translucent colours, one blend colour.
	folders->write_patch("blends.dat", test_support::flex_file({test_support::blends_file_entry(2, {{9, 9, 9, 9}})}));
	// A patch table replaces the static table of colour 254.
	Bytes patch_table(256, 33);
	folders->write_patch("xform.tbl", test_support::flex_file({patch_table}));
	U7file_registry::clear();
	load();
	ASSERT_EQ(library.get_xforms_count(), 2);
	// The declared count fixes the number of tables, not the records present. Records are handed
	// out from the lowest colour up, so the single one lands on 255 - 2 = 253 and nothing is left
	// for 254.
	EXPECT_EQ(library.get_blend_colours()[253], 0x09090909u);
	EXPECT_EQ(library.get_blend_colours()[254], 0u);
	// The patch replaces single entries, not the file: colour 254 takes its 33s, while colour 253
	// keeps the 7s of the static table.
	EXPECT_EQ(table_of_colour(254)[0], 33);
	EXPECT_EQ(table_of_colour(253)[99], 7);

	folders->write_patch("blends.dat", test_support::flex_file({test_support::blends_file_entry(0, {})}));
	U7file_registry::clear();
	load();
	EXPECT_EQ(library.get_xforms_count(), 0);
	// Painters of invisible objects still get a table: one that changes nothing.
	const uint8_t* invisible = library.get_invisible_xform();
	ASSERT_NE(invisible, nullptr);
	EXPECT_EQ(invisible[0], 0);
	EXPECT_EQ(invisible[200], 200);
}

TEST_F(Library, FontsFollowTheFontSetting) {
	make_game(SERPENT_ISLE);
	Config_store settings;
	config = &settings;
	load();
	// "original" (the default): the set's two fonts, fonts 0 and 7 with a
	// lead of -5. The numbers run as far as the engine archive's entries.
	ASSERT_NE(library.font_by_number(1), nullptr);
	ASSERT_NE(library.font_by_number(2), nullptr);
	// A number inside the range gives a font object even if no font was loaded for it, so
	// has_glyphs() has to be asked as well. Null is returned only for numbers outside 0 .. 31.
	EXPECT_FALSE(library.font_by_number(2)->has_glyphs());
	EXPECT_EQ(library.font_by_number(32), nullptr);
	EXPECT_EQ(library.font_by_number(-1), nullptr);
	EXPECT_EQ(library.font_text_width(1, "a"), 4 + library.font_by_number(1)->get_hor_lead());
	EXPECT_EQ(library.font_line_spacing(0) - library.font_text_height(0), -5);
	EXPECT_EQ(library.font_line_spacing(1) - library.font_text_height(1), 0);
	// Font numbers outside the fonts draw and measure nothing.
	EXPECT_EQ(library.font_text_width(40, "a"), 0);
	EXPECT_EQ(library.font_text_height(-3), 0);
	EXPECT_EQ(library.font_line_spacing(32), 0);
	EXPECT_EQ(library.draw_font_text(99, "a", 0, 0), 0);

	// The setting is matched without regard to case. The serif set has glyphs for font 0, with a
	// letter a 10 wide, but none for font 1. The lead of -5 belongs to the original set, so line
	// spacing and text height agree again here.
	for (const char* serif : {"SERIF", "Serif"}) {
		settings.set_string("config/gameplay/fonts", serif, false);
		load();
		EXPECT_FALSE(library.font_by_number(1)->has_glyphs()) << serif;
		EXPECT_EQ(library.font_text_width(0, "a"), 10 + library.font_by_number(0)->get_hor_lead()) << serif;
		EXPECT_EQ(library.font_line_spacing(0) - library.font_text_height(0), 0) << serif;
	}
	// The fonts can be reloaded from the same setting.
	settings.set_string("config/gameplay/fonts", "original", false);
	// 2 selects the fonts. The changed setting takes effect without a full load, so it has to be
	// read again at this point.
	library.reload_file(2);
	EXPECT_TRUE(library.font_by_number(1)->has_glyphs());
	EXPECT_EQ(library.font_line_spacing(0) - library.font_text_height(0), -5);
}

TEST_F(Library, BlackGateLoadsTheMultiracialFacesAndReloadsThemToo) {
	make_game(BLACK_GATE);
	load();
	EXPECT_EQ(width(shape_file_faces, 1), 27);
	EXPECT_EQ(out.find("Loading <DATA>/orvan_bg.flx...\n"), 0u);
	// Without the Serpent Isle paperdolls their gumps are not tried, the
	// multiracial bodies are.
	EXPECT_NE(err.find("Couldn't open SI 'paperdol.vga'.\nSupport for SI Paperdolls in BG is disabled.\n"),
	          std::string::npos);
	EXPECT_EQ(err.find("Couldn't open SI 'gumps.vga'."), std::string::npos);
	EXPECT_NE(err.find("Couldn't open SI 'shapes.vga'.\nSupport for SI Multiracial Avatars is disabled.\n"),
	          std::string::npos);
	EXPECT_FALSE(library.are_paperdolls_available());
	EXPECT_FALSE(library.is_multiracial_available());

	const Shape_frame* before = library.lookup_frame(shape_file_faces, 2, 0).frame;
	ASSERT_NE(before, nullptr);
	// The lookup above puts a face into the cache, which the reload of file 3 must empty; the old
	// pointer is not followed afterwards. Face 1 must again be 27 wide, so the multiracial faces
	// have to be laid over the others here just as in a load.
	library.reload_file(3);
	EXPECT_EQ(library.cached_frames(shape_file_faces), 0u);
	EXPECT_EQ(width(shape_file_faces, 1), 27);
	EXPECT_EQ(width(shape_file_faces, 2), 17);
}

TEST_F(Library, FrameCacheHoldsMissingFramesAndForgetsResetShapes) {
	make_game(SERPENT_ISLE);
	load();
	testing::internal::CaptureStderr();
	EXPECT_EQ(library.lookup_frame(shape_file_gumps, 0, 5).frame, nullptr);
	EXPECT_EQ(library.lookup_frame(shape_file_gumps, 0, 5).frame, nullptr);
	const std::string missing = testing::internal::GetCapturedStderr();
	// Equal first and last positions mean at most one message, but they are also equal, both npos,
	// when there is none, which the next check rules out. A frame that could not be read is
	// remembered as missing, so the second lookup stays silent.
	EXPECT_EQ(missing.find("Shape::store_frame"), missing.rfind("Shape::store_frame")) << "read once: " << missing;
	EXPECT_NE(missing.find("Shape::store_frame"), std::string::npos);

	testing::internal::CaptureStderr();
	// A wrong file number, unlike a missing frame, is reported at both lookups.
	EXPECT_EQ(library.lookup_frame(8, 0, 0).frame, nullptr);
	EXPECT_EQ(library.lookup_frame(8, 0, 0).frame, nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error! Wrong ShapeFile!\nError! Wrong ShapeFile!\n");
	EXPECT_EQ(library.get_file(8), nullptr);
	EXPECT_EQ(library.get_file(shape_file_shapes), &library);

	ASSERT_NE(library.lookup_frame(shape_file_shapes, 3, 0).frame, nullptr);
	ASSERT_NE(library.lookup_frame(shape_file_shapes, 4, 0).frame, nullptr);
	const size_t cached = library.cached_frames(shape_file_shapes);
	library.reset_shape(3);
	EXPECT_EQ(library.cached_frames(shape_file_shapes), cached - 1);
	// Read afresh, not a pointer to the freed frame.
	const Shape_frame* again = library.lookup_frame(shape_file_shapes, 3, 0).frame;
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(again->get_width(), 4);
	EXPECT_EQ(library.lookup_frame_if_valid(shape_file_shapes, -1, 0).frame, nullptr);
	EXPECT_EQ(library.lookup_frame_if_valid(shape_file_shapes, 4, -1).frame, nullptr);

	// The other files forget theirs too, also when emptied through get_file:
	// an editor refilling a sprite must not be served the freed frames.
	for (const int file : {shape_file_gumps, shape_file_sprites, shape_file_shortcuts}) {
		// The remainder picks shape 1 in a file with several shapes and shape 0 in a file with
		// just one. All three files get a cached frame before the first of them is emptied.
		ASSERT_NE(library.lookup_frame(file, 1 % library.get_file(file)->get_num_shapes(), 0).frame, nullptr)
		    << file;
	}
	for (const int file : {shape_file_gumps, shape_file_sprites, shape_file_shortcuts}) {
		const int shape = 1 % library.get_file(file)->get_num_shapes();
		const size_t before = library.cached_frames(file);
		// reset_shape returns the emptied shape for refilling, and the cache has to drop its entry
		// at the same moment, even though the call goes to the file and not to the library. The
		// width of 1 below shows that the lookup reached the new dot.
		Shape* emptied = library.get_file(file)->reset_shape(shape);
		ASSERT_NE(emptied, nullptr) << file;
		EXPECT_EQ(library.cached_frames(file), before - 1) << file;
		const uint8_t dot = 9;
		emptied->insert_frame(std::make_unique<Shape_frame>(&dot, 1, 1, 0, 0, true), 0);
		const Shape_frame* refilled = library.lookup_frame(file, shape, 0).frame;
		ASSERT_NE(refilled, nullptr) << file;
		EXPECT_EQ(refilled->get_width(), 1) << file;
	}
}

// Frame numbers past any shape file's, negative ones and shape numbers
// beyond 16 bits are served as the others: cached once, and forgotten with
// their shape.
TEST_F(Library, FrameCacheKeepsOddNumbersWithTheirShape) {
	make_game(SERPENT_ISLE);
	load();
	struct Key {
		int shape, frame;
	};
	// 1023 and 1024 lie on either side of a ten-bit limit. 65536 has only zeros in its low 16
	// bits, so a key cut to that width would confuse it with shape 0.
	const std::vector<Key> of_shape_3 = {{3, 0}, {3, 1023}, {3, 1024}, {3, 5000}, {3, -2}};
	const std::vector<Key> others = {{4, 0}, {70000, 0}, {65536, 1}};
	const size_t empty = library.cached_frames(shape_file_shapes);
	testing::internal::CaptureStderr();
	std::vector<const Shape_frame*> first;
	for (const std::vector<Key>* keys : {&of_shape_3, &others}) {
		for (const Key& k : *keys) {
			first.push_back(library.lookup_frame(shape_file_shapes, k.shape, k.frame).frame);
		}
	}
	testing::internal::GetCapturedStderr();
	// Five frame numbers of shape 3 and three other keys make eight new entries, missing frames
	// included. The counts are taken relative to empty, so frames already cached by the load do no
	// harm.
	const size_t all = of_shape_3.size() + others.size();
	ASSERT_EQ(library.cached_frames(shape_file_shapes), empty + all);
	EXPECT_NE(first[0], nullptr);
	EXPECT_NE(first[of_shape_3.size()], nullptr);
	for (size_t i = 1; i < of_shape_3.size(); i++) {
		EXPECT_EQ(first[i], nullptr) << of_shape_3[i].frame;
	}
	size_t i = 0;
	for (const std::vector<Key>* keys : {&of_shape_3, &others}) {
		for (const Key& k : *keys) {
			EXPECT_EQ(library.lookup_frame(shape_file_shapes, k.shape, k.frame).frame, first[i++])
			    << k.shape << '/' << k.frame;
		}
	}
	EXPECT_EQ(library.cached_frames(shape_file_shapes), empty + all);
	library.reset_shape(3);
	// All five entries of shape 3 go, those of missing frames too, and the three others stay with
	// their pointers intact. first[5] is frame 0 of shape 4. first[0] pointed to the dropped frame
	// and is no longer used.
	EXPECT_EQ(library.cached_frames(shape_file_shapes), empty + others.size());
	EXPECT_EQ(library.lookup_frame(shape_file_shapes, 4, 0).frame, first[of_shape_3.size()]);
	const Shape_frame* again = library.lookup_frame(shape_file_shapes, 3, 0).frame;
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(again->get_width(), 4);
	EXPECT_EQ(library.cached_frames(shape_file_shapes), empty + others.size() + 1);
}

TEST_F(Library, ReloadsSingleFiles) {
	make_game(SERPENT_ISLE);
	load();
	// These lookups put the old frames into the caches, so a reload that failed to drop them would
	// still give 2 and 6 below.
	EXPECT_EQ(width(shape_file_gumps, 0), 2);
	EXPECT_EQ(width(shape_file_sprites, 0), 6);
	folders->write_static("gumps.vga", test_support::widths_archive({21}));
	folders->write_static("sprites.vga", test_support::widths_archive({22}));
	folders->write_static("paperdol.vga", test_support::widths_archive({23}));
	library.reload_file(1);
	library.reload_file(4);
	library.reload_file(5);
	EXPECT_EQ(width(shape_file_gumps, 0), 21);
	EXPECT_EQ(width(shape_file_sprites, 0), 22);
	EXPECT_EQ(width(shape_file_paperdolls, 0), 23);

	testing::internal::CaptureStderr();
	library.reload_file(6);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Type not supported:  6\n");
}

TEST_F(Library, GumpFilesBeforeAGame) {
	make_game(SERPENT_ISLE);
	EXPECT_TRUE(library.reload_gump_files());
	EXPECT_EQ(width(shape_file_gumps, 1), 13);
	// The static file is required and the patch alone is not enough: with gumps.vga still in the
	// patch folder the reload already returns false.
	remove_static("gumps.vga");
	testing::internal::CaptureStderr();
	EXPECT_FALSE(library.reload_gump_files());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't open 'gumps.vga'.\n");
	remove_patch("gumps.vga");
	testing::internal::CaptureStderr();
	EXPECT_FALSE(library.reload_gump_files());
	EXPECT_NE(testing::internal::GetCapturedStderr().find("gumps.vga"), std::string::npos);
}

TEST_F(Library, SerpentIsleCannotRunWithoutPaperdolls) {
	make_game(SERPENT_ISLE);
	remove_static("paperdol.vga");
	testing::internal::CaptureStderr();
	EXPECT_THROW(library.load_all(), quit_exception);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Orvan (fatal): Can't open 'paperdol.vga' file.\n"),
	          std::string::npos);
}

TEST(LibraryDeathTest, ThereIsOnlyOne) {
	// This test stands outside the fixture, which would already hold a library, so that even the
	// first one here would abort. In the threadsafe style the child process runs the test again
	// from its start, so first exists there too when the second is built.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	Shape_library first;
	EXPECT_DEATH({ Shape_library second; }, "instance == nullptr");
}

TEST_F(Library, TheSerpentIsleBetaBorrowsItsFirstSprite) {
	make_game(SERPENT_ISLE);
	game_is_beta = true;
	// No full game to borrow from: 28 single dots of colour 118.
	load();
	Shape* first = library.get_file(shape_file_sprites)->get_shape(0);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->get_num_frames(), 28u);
	const Shape_frame* dot = library.lookup_frame(shape_file_sprites, 0, 27).frame;
	ASSERT_NE(dot, nullptr);
	EXPECT_EQ(dot->get_width(), 1);
	EXPECT_EQ(dot->get_height(), 1);
	Image_buffer8 buffer(4, 4);
	buffer.fill8(0);
	dot->draw_rle(&buffer, 1, 1);
	EXPECT_EQ(buffer.get_pixel8(1, 1), 118);

	// With the full game's sprites at hand, its first sprite is used.
	folders->dir().write("serpent/sprites.vga", test_support::widths_archive({31}));
	Path_aliases::set_alias("<SERPENT_STATIC>", folders->dir().str() + "/serpent");
	load();
	EXPECT_EQ(width(shape_file_sprites, 0), 31);
}

TEST_F(Library, BlackGateBorrowsSerpentIslePaperdollGumpsAndBodies) {
	make_game(BLACK_GATE);
	// The paperdolls are read from the game's own static folder, the borrowed gumps and bodies
	// from the folder behind the alias. Shapes in a fixture archive are numbered from 0, so 42 is
	// the width of shape 1 in the second archive, which the import line sends to world shape 8.
	folders->write_static("paperdol.vga", test_support::widths_archive({5}));
	// Serpent Isle's gump 0 becomes gump 3, its shape 1 world shape 8.
	folders->write_patch("shape_files.txt", test_support::Data_file_writer()
	                                            .section("gump_imports")
	                                            .line("0/3")
	                                            .section("multiracial_imports")
	                                            .line("1/8")
	                                            .text());
	folders->dir().write("serpent/gumps.vga", test_support::widths_archive({41}));
	folders->dir().write("serpent/shapes.vga", test_support::widths_archive({0, 42}));
	Path_aliases::set_alias("<SERPENT_STATIC>", folders->dir().str() + "/serpent");
	load();
	EXPECT_NE(out.find("Support for SI Paperdolls is enabled.\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Support for SI Multiracial Avatars is enabled.\n"), std::string::npos) << out;
	EXPECT_TRUE(library.are_paperdolls_available());
	EXPECT_TRUE(library.is_multiracial_available());
	EXPECT_EQ(width(shape_file_paperdolls, 0), 5);
	EXPECT_EQ(width(shape_file_gumps, 3), 41);
	EXPECT_EQ(width(shape_file_gumps, 0), 2) << "the game's own gumps stay";
	EXPECT_EQ(width(shape_file_shapes, 8), 42);

	// Without Serpent Isle's gumps the paperdolls are switched off again.
	std::filesystem::remove(folders->dir().path() / "serpent" / "gumps.vga");
	U7file_registry::clear();
	// paperdol.vga is still in place, but paperdolls also need the borrowed gumps, so the support
	// is withdrawn as a whole. The bodies come from shapes.vga and do not depend on either file.
	load();
	EXPECT_FALSE(library.are_paperdolls_available());
	EXPECT_NE(err.find("Couldn't open SI 'gumps.vga'.\nSupport for SI Paperdolls in BG is disabled.\n"),
	          std::string::npos)
	    << err;
	EXPECT_TRUE(library.is_multiracial_available());
}

TEST_F(Library, ReloadsTheWorldShapesAndTheirInformation) {
	make_game(SERPENT_ISLE);
	load();
	EXPECT_EQ(width(shape_file_shapes, 3), 4);
	EXPECT_EQ(library.get_info(2).get_weight(), 20);
	// The editor wrote new shapes and weights.
	std::vector<Bytes> world{test_support::one_row_shape(1, 1, 40)};
	// New widths are the shape number plus 20, and the weights below the shape number plus 1, so
	// shape 3 must answer 23 and shape 2 must weigh 3. Shape 0 keeps its 40 frames, on which the
	// extended flag rests.
	for (int s = 1; s <= 8; s++) {
		world.push_back(test_support::one_row_shape(s + 20, 1));
	}
	folders->write_static("shapes.vga", test_support::shape_archive(world));
	Bytes wgtvol;
	for (int s = 0; s <= 8; s++) {
		wgtvol.insert(wgtvol.end(), {static_cast<uint8_t>(s + 1), 1});
	}
	folders->write_static("wgtvol.dat", wgtvol);
	library.reload_file(0);
	EXPECT_EQ(width(shape_file_shapes, 3), 23);
	EXPECT_TRUE(library.get_info(0).has_extended_frames());
	library.reload_shape_info();
	EXPECT_EQ(library.get_info(2).get_weight(), 3);
	EXPECT_TRUE(library.lookup_frame(shape_file_shapes, 1, 0).translucent);
}

TEST_F(Library, FontsReloadFromOtherFiles) {
	make_game(SERPENT_ISLE);
	// Before a load there are no fonts to replace.
	library.reload_fonts(File_spec("<DATA>/orvan.flx", 30), File_spec("<PATCH>/none.vga"));
	EXPECT_EQ(library.font_by_number(0), nullptr);
	load();
	EXPECT_EQ(library.font_text_width(0, "a"), 3 + library.font_by_number(0)->get_hor_lead());
	library.reload_fonts(File_spec("<DATA>/orvan.flx", 30), File_spec("<PATCH>/none.vga"));
	// The letter a is 3 wide in the first font 0 and 10 wide in the replacement. Font 1 loses its
	// glyphs because the new set has none for it: the fonts are replaced as a whole, not merged.
	EXPECT_EQ(library.font_text_width(0, "a"), 10 + library.font_by_number(0)->get_hor_lead());
	EXPECT_FALSE(library.font_by_number(1)->has_glyphs());
}
