/*
 * Builds small synthetic worlds, sets the scroll place, roofs, dungeons and clock by hand, paints
 * them, and checks the result through single pixels, the paint log and the state the window keeps.
 * Ground, light, scrolling, hit tests, the party, pausing and overlays are tried one rule at a
 * time, and the last tests check a whole scene by its checksum. Expected positions follow from
 * 8-pixel tiles, a 320 x 200 view of 40 x 25 tiles, and a world that wraps after tile 3071. The
 * paint log and the cheat settings are global, so they have to be cleared or put back between
 * worlds.
 */
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "game/map_painter.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/paint_fixtures.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace ws = test_support::world_shape;
using test_support::Logged_object;
using test_support::Paint_world;
using test_support::times_painted;

namespace {
constexpr uint8_t paint_view_grass = 3; // the colours of the synthetic shapes
constexpr uint8_t paint_view_water = 4;

// A world ready to paint. The paint log is shared by all logged objects, so it is emptied here;
// otherwise paints from an earlier world would count. A test that has to change the terrain first
// uses Paint_world itself and calls load() afterwards.
struct Loaded : Paint_world {
	explicit Loaded(int w = 320, int h = 200) : Paint_world(w, h) {
		Logged_object::log().clear();
		load();
	}
};

// The place of an object in the paint log; -1 when it was not painted.
int paint_index(const Game_object* obj) {
	const auto& log = Logged_object::log();
	// The first entry counts, so an object painted twice still gives its earlier place;
	// times_painted is what shows the second paint.
	const auto it = std::find(log.begin(), log.end(), obj);
	return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}
} // namespace

// ---- Render order ----

TEST(MapPainter, DependenciesAcrossChunksPaintFirstAndOnce) {
	Loaded world;
	// A wall of chunk (1, 0) reaches back over the chunk edge; the crate in
	// the south-east corner of chunk (0, 0) stands in front of its foot.
	// Chunk (0, 0) is painted first, so the wall is pulled forward through
	// the crate's dependencies, and skipped when its own chunk comes.
	auto wall = world.place<Logged_object>(ws::wall, 17, 13);
	auto crate = world.place<Logged_object>(ws::crate, 15, 15);
	// Far outside the 40 x 25 tiles in view, but needed all the same: without an Avatar paint_all
	// only clears the buffer.
	world.place_avatar(100, 100);
	// Checked before the paint, so that a wrong order below can only come from the painter and not
	// from a dependency that was never made.
	ASSERT_EQ(crate->get_dependencies().count(wall.get()), 1u);
	world.window().set_scroll_tile(0, 0);
	world.window().paint_all();
	EXPECT_EQ(times_painted(wall.get()), 1);
	EXPECT_EQ(times_painted(crate.get()), 1);
	EXPECT_LT(paint_index(wall.get()), paint_index(crate.get()));
	// The wall bears the number of the current pass. This mark tells the painter that the wall is
	// done when its own chunk comes up.
	EXPECT_EQ(wall->get_render_seq(), world.window().get_painter()->get_pass());
	// On screen the crate covers the wall where they overlap.
	int sx;
	int sy;
	world.window().object_screen_pos(crate.get(), sx, sy);
	// At scroll 0 the crate on tile 15 has its screen point at 16 * 8 - 1 = 127, so this reads
	// pixel (107, 107), where both pictures lie and the crate's colour 9 must win. The second
	// reading, (141, 81), is wall alone.
	EXPECT_EQ(world.pixel(sx - 20, sy - 20), 9);
	world.window().object_screen_pos(wall.get(), sx, sy);
	EXPECT_EQ(world.pixel(sx - 2, sy - 30), 11);
}

// An object is painted only when its lift is below both limits, so the lower one decides: with
// roof level 16 and roof lift 5, lift 4 shows and lift 5 does not; with 3 and 255, lift 2 shows
// and lift 3 does not.
TEST(MapPainter, SkipLiftHidesFromTheRoofUp) {
	struct Case {
		int roof_level; // painted roof level
		int roof_lift;  // over the camera actor
		int lift;
		bool painted;
	};
	const Case cases[] = {
	    {16, 255, 15, true}, // open sky: every lift
	    {16, 5, 5, false},   // at the roof: hidden
	    {16, 5, 4, true},    // just below it
	    {3, 255, 3, false},  // the cheat's roof level cuts lower
	    {3, 255, 2, true},
	};
	for (const Case& c : cases) {
		Loaded world;
		auto obj = world.place<Logged_object>(ws::block, 40, 40, c.lift);
		world.place_avatar(44, 44);
		world.window().set_scroll_tile(20, 20);
		// Both limits are set after the scroll place, directly before the paint, so that they are
		// the values the painter works with.
		world.window().set_skip_lift(c.roof_level);
		world.window().set_roof_lift(c.roof_lift);
		world.window().get_painter()->paint_map(0, 0, 320, 200);
		EXPECT_EQ(times_painted(obj.get()) == 1, c.painted) << c.roof_level << " " << c.roof_lift << " " << c.lift;
		// The limit is in force only while the objects of a chunk are painted; afterwards the
		// painter is back at 255, which hides nothing.
		EXPECT_EQ(world.window().get_painter()->get_skip_lift(), 255); // between chunks
	}
}

TEST(MapPainter, BoundingBoxColourSteps) {
	Loaded world;
	Map_painter& painter = *world.window().get_painter();
	struct Case {
		int from, to;
	};
	// Each pair is one toggle: off (-1) goes to 15, 15 to 0, 5 to 64, and 94 to off again. A
	// colour that is no step of the cycle, such as 7, stays as it is.
	const Case cases[] = {{-1, 15}, {15, 0}, {5, 64}, {94, -1}, {7, 7}};
	for (const Case& c : cases) {
		painter.set_bbox_colour(c.from);
		// Emptied first, so that the dirty width found below comes from the toggle alone. Even the
		// 7 to 7 case has to ask for a repaint.
		world.window().clear_dirty();
		painter.toggle_bounding_boxes();
		EXPECT_EQ(painter.get_bbox_colour(), c.to) << c.from;
		EXPECT_GT(world.window().get_dirty().w, 0);
	}
}

TEST(MapPainter, LightWeightsOfSourcesInView) {
	struct Case {
		int dx, dy, light;
	};
	// The weight falls with the distance from the Avatar, from 150 on the same tile to 80 at (10,
	// 5), and is the same on the opposite side. The lamp 38 tiles east stands on tile 78, past the
	// view's last column 59, and adds nothing.
	const Case cases[] = {{10, 5, 80}, {38, 0, 0}, {0, 0, 150}, {-10, -5, 80}};
	for (const Case& c : cases) {
		Loaded world;
		world.place_avatar(40, 40);
		world.place(test_support::paint_shape::bright_lamp, 40 + c.dx, 40 + c.dy);
		world.window().set_scroll_tile(20, 20);
		int total = 0;
		// Six chunks each way cover tiles 0 to 95, so the far lamp's chunk (4, 2) is visited too.
		// Its 0 is therefore the painter's answer and not a chunk left out by the loop.
		for (int cy = 0; cy < 6; cy++) {
			for (int cx = 0; cx < 6; cx++) {
				total += world.window().get_painter()->paint_chunk_objects(cx, cy);
			}
		}
		EXPECT_EQ(total, c.light) << c.dx << "," << c.dy;
	}
}

TEST(MapPainter, FlatsOnlyViewPaintsGroundAndCountsTen) {
	Loaded world;
	auto crate = world.place<Logged_object>(ws::crate, 30, 30);
	world.place_avatar(30, 34);
	world.window().set_scroll_tile(20, 20);
	// Skip lift 0 leaves no lift to paint, so even a crate on the ground is left out and only the
	// flats remain. The count is then 10, though the test places no lamp.
	world.window().set_skip_lift(0);
	EXPECT_EQ(world.window().get_painter()->paint_map(0, 0, 320, 200), 10);
	EXPECT_EQ(times_painted(crate.get()), 0);
	EXPECT_EQ(world.pixel(5, 5), paint_view_grass);
}

TEST(MapPainter, TheGroundIsPaintedFromItsKeptRenderingUntilAnEditIsCommitted) {
	Loaded world;
	world.place_avatar(30, 34);
	// Tile (16, 16) is the corner of chunk (1, 1), so pixel (x, y) of its rendering lands on the
	// same pixel of the screen. The marks below rely on that.
	world.window().set_scroll_tile(16, 16);
	world.window().paint_all();
	ASSERT_EQ(world.pixel(5, 5), paint_view_grass);
	Chunk_flats* flats = world.window().get_map()->get_chunk(1, 1)->get_terrain();
	ASSERT_NE(flats, nullptr);
	Image_buffer8* kept = flats->peek_image();
	ASSERT_NE(kept, nullptr);
	// A mark made in the rendering shows: a paint copies it, not a new one.
	kept->put_pixel8(9, 5, 5);
	world.window().paint_all();
	// The same buffer as before: painting again neither replaced nor redrew it.
	EXPECT_EQ(flats->peek_image(), kept);
	EXPECT_EQ(world.pixel(5, 5), 9);
	// A flat set anew (the map editor's) shows once the edit is committed.
	flats->set_flat(0, 0, ShapeID(ws::water, 0));
	world.window().paint_all();
	// The edit waits until it is committed, so the mark still shows although the flat under it is
	// already set to water.
	EXPECT_EQ(world.pixel(5, 5), 9);
	ASSERT_TRUE(flats->commit_edits());
	world.window().paint_all();
	EXPECT_EQ(world.pixel(5, 5), paint_view_water);
	// Flat (0, 0) covers pixels 0 to 7 only. Pixel 12 belongs to its neighbour, which the edit
	// must leave as grass.
	EXPECT_EQ(world.pixel(12, 5), paint_view_grass);
	// So does the ground after the shapes were read again.
	flats->peek_image()->put_pixel8(9, 12, 5);
	// Drops every kept rendering, and with it the mark just made at (12, 5). The next paint has to
	// build the ground from the flats again, so pointers taken from peek_image earlier must not be
	// used after this.
	Chunk_flats::free_all_images();
	world.window().paint_all();
	EXPECT_EQ(world.pixel(12, 5), paint_view_grass);
}

// ---- Chunk ranges, the seam and the dungeon mask ----

TEST(MapPainter, ChunkScreenPositionsWrapAtTheSeam) {
	Loaded world;
	struct Case {
		int scroll, chunk, screen;
	};
	// A chunk's place is (16 * chunk - scroll) * 8, taken the short way round the world. At scroll
	// 3052, chunk 0 begins at tile 3072, which gives 20 * 8 = 160, and chunk 191 at tile 3056,
	// which gives 32. At scroll 100, chunk 6 begins 4 tiles to the left, at -32.
	const Case cases[] = {{3052, 191, 160 - 128}, {3052, 0, 160}, {3052, 1, 288}, {3060, 0, 96}, {100, 6, -32}};
	for (const Case& c : cases) {
		world.window().set_scroll(c.scroll, 0);
		int sx;
		int sy;
		world.window().get_painter()->chunk_screen_pos(c.chunk, 0, sx, sy);
		EXPECT_EQ(sx, c.screen) << c.scroll << " " << c.chunk;
	}
}

TEST(MapPainter, ViewOverTheSeamShowsBothSides) {
	Paint_world world;
	// The pattern has to be set before load(), which is why this world is not a Loaded one. Chunk
	// (191, 6) holds tiles 3056 to 3071 across and 96 to 111 down.
	world.set_chunk_pattern(191, 6, 1); // water just west of the seam
	world.load();
	world.place_avatar(10, 104);
	// The seam falls at pixel (3072 - 3052) * 8 = 160, and screen row 40 is tile row 105, inside
	// the water chunk.
	world.window().set_scroll_tile(3052, 100);
	world.window().paint_all();
	EXPECT_EQ(world.pixel(159, 40), paint_view_water); // tile 3071
	EXPECT_EQ(world.pixel(160, 40), paint_view_grass); // tile 0
	EXPECT_EQ(world.pixel(130, 40), paint_view_water);
}

TEST(MapPainter, DungeonMaskCoversWhatLiesOutside) {
	struct Case {
		bool cave;
		bool map_edit;
		uint8_t outside;
	};
	// Outside the dungeon the mask shows colour 0, or 73 in a cave. In map editing there is no
	// mask, so the grass shows through.
	const Case cases[] = {{false, false, 0}, {true, false, 73}, {false, true, paint_view_grass}};
	for (const Case& c : cases) {
		Loaded world;
		world.place_avatar(40, 40);
		world.window().set_scroll_tile(32, 32);
		// The dungeon starts at the scroll place and is 8 tiles wide and high, so it fills the top
		// left 64 x 64 pixels before the shift for its level.
		world.set_dungeon(32, 32, 8, 8, 1);
		if (c.cave) {
			world.set_cave(2, 2);
		}
		world.window().set_in_cave(c.cave);
		world.window().set_dungeon_level(1);
		world.window().set_roof_lift(1);
		cheat.map_edit_mode = c.map_edit;
		world.window().get_painter()->paint_map(0, 0, 320, 200);
		// The setting is global, so it is put back straight after the paint, before the checks.
		cheat.map_edit_mode = false;
		// Drawn 4 pixels up and left for level 1: the dungeon's 8 x 8 tiles
		// end at pixel 60, and beyond them the mask begins.
		EXPECT_EQ(world.pixel(30, 30), paint_view_grass) << c.cave;
		// Pixel 62 lies between 60 and 64, so it is masked only if the mask moved with the level;
		// without the shift it would still be dungeon ground.
		EXPECT_EQ(world.pixel(62, 30), c.outside) << c.cave;
		EXPECT_EQ(world.pixel(30, 62), c.outside) << c.cave;
	}
}

// ---- The paint path ----

TEST(PaintPath, DirtyRectangleOutsideTheBufferPaintsNothingAndEmpties) {
	Loaded world;
	world.place_avatar(40, 40);
	world.window().set_scroll_tile(20, 20);
	// Colour 99 marks what no paint has touched; the grass that a paint would leave there is 3.
	world.buffer().fill8(99);
	world.window().clear_dirty();
	world.window().add_dirty(Game_window::Rect{5000, 5000, 20, 20});
	world.window().paint_dirty();
	EXPECT_EQ(world.window().get_dirty().w, 0);
	EXPECT_EQ(world.pixel(10, 10), 99);
	// This rectangle covers pixels 8 to 15, so (10, 10) is repainted and (40, 40) is not. It also
	// shows that the empty paint before it did not stop later ones.
	world.window().add_dirty(Game_window::Rect{8, 8, 8, 8});
	world.window().paint_dirty();
	EXPECT_EQ(world.pixel(10, 10), paint_view_grass);
	EXPECT_EQ(world.pixel(40, 40), 99); // only the dirty rectangle
}

TEST(PaintPath, NoAvatarClearsToColourZero) {
	Loaded world;
	world.buffer().fill8(99);
	world.window().paint_all();
	EXPECT_EQ(world.pixel(100, 100), 0);
	// The painter was never started: the buffer was cleared without beginning a pass.
	EXPECT_EQ(world.window().get_painter()->get_pass(), 0u);
}

TEST(PaintPath, RectanglesReachingPastTheWindowPaintTheirInside) {
	Loaded world;
	world.place_avatar(40, 40);
	world.window().set_scroll_tile(20, 20);
	world.buffer().fill8(99);
	// Cut to the window this leaves pixels 0 to 7, and the next rectangle leaves 316 to 319 across
	// and 196 to 199 down. Pixel (20, 20) lies in neither.
	world.window().paint_rect(-2, -2, 10, 10);
	world.window().paint_rect(316, 196, 10, 10);
	EXPECT_EQ(world.pixel(4, 4), paint_view_grass);
	EXPECT_EQ(world.pixel(318, 198), paint_view_grass);
	EXPECT_EQ(world.pixel(20, 20), 99);
	EXPECT_EQ(world.buffer().get_clip_w(), 320); // the clip is whole again
}

TEST(PaintPath, PaintMapViewAtRestoresTheView) {
	Loaded world;
	world.place_avatar(40, 40);
	world.window().set_scroll_tile(20, 20);
	world.window().set_skip_lift(11);
	// The call brings its own place and skip lift. None of 600, 700 and 3 may stay behind in the
	// window, and the clip must be the whole buffer again, or the next normal paint would show the
	// wrong place or only a part.
	world.window().paint_map_view_at(0, 0, 50, 50, 600, 700, 3);
	EXPECT_EQ(world.window().get_scrolltx(), 20);
	EXPECT_EQ(world.window().get_scrollty(), 20);
	EXPECT_EQ(world.window().get_skip_lift(), 11);
	EXPECT_EQ(world.buffer().get_clip_w(), world.buffer().get_width());
}

TEST(PaintPath, SpecialLightRunsOutAtAFullPaint) {
	Loaded world;
	world.place_avatar(40, 40);
	world.window().set_scroll_tile(20, 20);
	Game_clock& clock = *world.window().get_clock();
	// The special light is kept as the game minute up to which it lasts, so the test can set it
	// around the present minute without moving the clock.
	const int32_t now = static_cast<int32_t>(clock.get_total_minutes());
	world.window().set_special_light(now);
	world.window().paint_all();
	EXPECT_EQ(world.window().get_special_light(), now); // not past yet
	// One minute past its end the light is due to go out, but only a paint of the whole window
	// puts it out; the small rectangle below leaves the value alone.
	world.window().set_special_light(now - 1);
	world.window().paint_rect(0, 0, 10, 10); // not the whole window
	EXPECT_EQ(world.window().get_special_light(), now - 1);
	world.window().paint_all();
	EXPECT_EQ(world.window().get_special_light(), 0);
}

TEST(PaintPath, GlideStepsInterpolateOnlyShortGlides) {
	struct Case {
		int before_x, now_x, t, scroll_x_seen;
	};
	// The picture at t: the scroll position painted, read back through
	// where the view's first column of grass/water edge lands.
	const Case cases[] = {{20, 21, 0, 20}, {20, 21, 65536, 21}, {20, 26, 0, 26}};
	for (const Case& c : cases) {
		Loaded world;
		world.place_avatar(40, 40);
		world.window().set_scroll_tile(c.before_x, 20);
		// Called once at each place, so that the window knows both the tile the view came from and
		// the tile it is on now.
		world.window().remember_scroll_position();
		world.window().set_scroll_tile(c.now_x, 20);
		world.window().remember_scroll_position();
		world.window().glide_scroll_step(c.t);
		// Whatever a step shifts in order to paint is undone before it returns: the view is on its
		// real tile, with no pixel offset and no glide displacement left. Game code between two
		// steps thus sees the true scroll place.
		EXPECT_EQ(world.window().get_scrolltx(), c.now_x);
		EXPECT_EQ(world.window().get_scroll_offset_x(), 0);
		EXPECT_EQ(world.window().get_glide_disp_x(), 0);
	}
}

// ---- The view ----

TEST(View, SingleTileScrollsShiftThePicture) {
	Loaded world;
	world.place_avatar(40, 40);
	// Something besides the ground in view, so that the picture has more to shift than repeating
	// flats.
	auto crate = world.place(ws::crate, 35, 30);
	world.window().set_scroll_tile(20, 20);
	world.window().paint_all();
	const std::vector<uint8_t> before = world.visible_pixels();
	world.window().scroll_right_tile();
	EXPECT_EQ(world.window().get_scrolltx(), 21);
	// The box keeps its distance of 19 tiles from the left edge, so it moves along with the
	// scroll.
	EXPECT_EQ(world.window().get_scroll_box().x, 20 + 19 + 1);
	// One tile to the right moves the picture 8 pixels left, so pixel x now shows what stood at x
	// + 8. Stopping before 312 keeps x + 8 within the old row; the last 8 columns are newly
	// painted and have no old pixel to compare with.
	for (int x = 0; x < 312; x += 13) {
		EXPECT_EQ(world.pixel(x, 50), before[static_cast<size_t>(50 * 320 + x + 8)]) << x;
	}
	world.window().scroll_down_tile();
	world.window().scroll_left_tile();
	world.window().scroll_up_tile();
	// After right, down, left and up the view is back where it began. Every strip uncovered at an
	// edge on the way must match a full paint.
	EXPECT_EQ(world.visible_pixels(), before);
}

TEST(View, ScrollRightAcrossTheSeam) {
	Loaded world;
	world.window().set_scroll_tile(3071, 0);
	world.window().scroll_right_tile();
	EXPECT_EQ(world.window().get_scrolltx(), 0);
	int sx;
	int sy;
	world.window().tile_to_screen(2, 0, 0, sx, sy);
	// Tile 2 at scroll 0 ends at (2 + 1) * 8 - 1 = 23. A scroll of 3072 instead of 0 would put it
	// elsewhere.
	EXPECT_EQ(sx, 23);
}

TEST(View, ScrollIntoViewByTheScrollBox) {
	struct Case {
		int tx, ty, lift;
		bool scrolled;
		int scroll_x, scroll_y;
	};
	// Scroll (100, 100) in a 320 x 200 view: the box is (119, 111) 2 x 2.
	const Case cases[] = {
	    {119, 111, 0, false, 100, 100}, {120, 112, 0, false, 100, 100}, {117, 111, 0, true, 98, 100},
	    {122, 111, 0, true, 102, 100},  {119, 109, 0, true, 100, 98},   {121, 113, 4, false, 100, 100},
	};
	for (const Case& c : cases) {
		Loaded world;
		world.window().set_scroll_tile(100, 100);
		EXPECT_EQ(world.window().get_scroll_box().x, 119);
		EXPECT_EQ(world.window().scroll_into_view(c.tx, c.ty, c.lift), c.scrolled) << c.tx << "," << c.ty;
		EXPECT_EQ(world.window().get_scrolltx(), c.scroll_x) << c.tx << "," << c.ty;
		EXPECT_EQ(world.window().get_scrollty(), c.scroll_y) << c.tx << "," << c.ty;
	}
}

TEST(View, CameraActorMovedKeepsRoofDungeonAndCave) {
	Loaded world;
	auto avatar = world.place_avatar(40, 40);
	auto npc = world.place<Npc_actor>(ws::person, 60, 60);
	world.place(ws::roof, 52, 52, 5);
	world.set_dungeon(48, 48, 16, 16, 2);
	world.set_cave(3, 3);
	world.window().set_scroll_tile(20, 20);
	world.window().clear_dirty();
	// Only the camera actor counts: another actor's move reports false and leaves the view where
	// it was.
	EXPECT_FALSE(world.window().camera_actor_moved(npc.get(), Tile_pos(50, 50, 0)));
	EXPECT_EQ(world.window().get_scrolltx(), 20);
	// The new tile comes in as an argument; the Avatar object itself stays at (40, 40). Roof,
	// dungeon and cave must therefore be looked up at (50, 50), which the roof, the 16 x 16
	// dungeon and cave chunk (3, 3) all cover.
	world.window().camera_actor_moved(avatar.get(), Tile_pos(50, 50, 0));
	EXPECT_EQ(world.window().get_roof_lift(), 5);
	EXPECT_EQ(world.window().get_dungeon_level(), 2);
	EXPECT_TRUE(world.window().in_cave());
	EXPECT_GT(world.window().get_dirty().w, 0);
}

TEST(View, ScrollGlideCarriesTheCameraGlide) {
	// Made before the world, so that everything the world times from its start on runs on this
	// clock.
	Ticks::Manual_clock clock(10000);
	Loaded world;
	auto avatar = world.place_avatar(40, 40);
	world.window().set_scroll_tile(20, 20);
	world.window().add_gliding_actor(avatar.get());
	EXPECT_FALSE(world.window().update_scroll_glide()); // first call: nothing seen before
	// The Avatar starts 8 pixels to the left and reaches its tile after 200 ticks. The view,
	// scrolled one tile to the right, takes over the same lag and duration, so that the two move
	// together.
	avatar->set_glide(-8, 0, 10000, 200);
	world.window().set_scroll_tile(21, 20);
	EXPECT_TRUE(world.window().update_scroll_glide());
	EXPECT_EQ(world.window().get_glide_duration(), 200);
	EXPECT_EQ(world.window().get_view_carry_x(), -8);
	EXPECT_EQ(world.window().get_scrolltx(), 21); // restored after the offset frame
	clock.advance(100);
	avatar->set_glide(-8, 0, 10100, 200);
	world.window().set_scroll_tile(22, 20);
	world.window().update_scroll_glide();
	// Half of the first glide's 200 ticks have passed, so -4 of its -8 is left. Added to the new
	// step's -8 this gives -12, and the view goes on without a jerk.
	EXPECT_EQ(world.window().get_view_carry_x(), -4 - 8); // the lag left is carried on
	world.window().set_scroll_tile(25, 20); // a jump: no view glide
	EXPECT_FALSE(world.window().update_scroll_glide());
	EXPECT_EQ(world.window().get_glide_duration(), 0);
}

TEST(View, GlidingActorsDrawDisplaced) {
	Ticks::Manual_clock clock(5000);
	Loaded world;
	auto avatar = world.place_avatar(40, 40);
	world.window().set_scroll_tile(20, 20);
	world.window().add_gliding_actor(avatar.get());
	avatar->set_glide(-8, 4, 5000, 100);
	clock.advance(50);
	int sx;
	int sy;
	world.window().object_screen_pos(avatar.get(), sx, sy);
	// At rest tile 40 at scroll 20 is drawn at (20 + 1) * 8 - 1 = 167. Halfway through the 100
	// ticks half the displacement is left: -4 across and +2 down.
	EXPECT_EQ(sx, 21 * 8 - 1 - 4);
	EXPECT_EQ(sy, 21 * 8 - 1 + 2);
	// Turning smooth walking off also ends glides already under way, so the actor is drawn on its
	// tile at once although 50 ticks were left.
	world.window().set_smooth_walking(false);
	world.window().object_screen_pos(avatar.get(), sx, sy);
	EXPECT_EQ(sx, 21 * 8 - 1);
	int dx;
	int dy;
	EXPECT_FALSE(avatar->glide_offset(dx, dy)); // back on its tile
}

// ---- Queries ----

TEST(Queries, SeeThroughObjectsNeverHideSolidOnes) {
	Loaded world;
	world.place_avatar(100, 100);
	world.window().set_scroll_tile(20, 20);
	auto block = world.place(ws::block, 30, 30);
	int sx;
	int sy;
	world.window().object_screen_pos(block.get(), sx, sy);
	// The screen point is the lower right end of an object's picture, so the points tested lie up
	// and left of it.
	EXPECT_EQ(world.window().object_at_screen_point(sx - 2, sy - 2), block.get());
	auto glass = world.place(ws::glass, 30, 30, 1); // drawn over the block, 4 up and left
	// Both pictures cover this point and the glass is drawn last, yet the solid block is the
	// answer. A see-through object is given only where nothing solid lies under the point, as in
	// the next check.
	EXPECT_EQ(world.window().object_at_screen_point(sx - 5, sy - 5), block.get());
	EXPECT_EQ(world.window().object_at_screen_point(sx - 13, sy - 13), glass.get()); // only glass there
	EXPECT_EQ(world.window().object_at_screen_point(sx + 20, sy + 20), nullptr);
}

TEST(Queries, PartyListsSkipMissingNumbers) {
	Loaded world;
	auto avatar = world.place_avatar(40, 40);
	auto one = world.place<Npc_actor>(ws::person, 42, 40);
	auto two = world.place<Npc_actor>(ws::person, 44, 40);
	// NPC numbers are given by the table.
	std::vector<std::shared_ptr<Npc_actor>> keep;
	for (int n = 1; n <= 2; n++) {
		auto npc = Game_object::create<Npc_actor>("npc", ws::person, n);
		npc->move(40 + 2 * n, 42, 0);
		world.window().set_npc(npc.get(), n);
		// set_npc is handed a plain pointer, so the test holds the owners until the lists have
		// been read.
		keep.push_back(npc);
	}
	// No NPC has number 7. It is passed over without leaving a gap, so member 2 follows member 1
	// directly. With true the Avatar comes first and makes three; with false he is left out.
	world.window().set_party_numbers({1, 7, 2});
	Actor* list[9] = {};
	EXPECT_EQ(world.window().list_party_members(list, true), 3);
	EXPECT_EQ(list[0], avatar.get());
	EXPECT_EQ(list[1], keep[0].get());
	EXPECT_EQ(list[2], keep[1].get());
	EXPECT_EQ(world.window().list_party_members(list, false), 2);
}

TEST(Queries, PlayerActorAndReach) {
	Loaded world;
	auto avatar = world.place_avatar(100, 100);
	auto npc = world.place<Npc_actor>(ws::person, 102, 100);
	Game_window& gwin = world.window();
	EXPECT_EQ(gwin.player_actor(), avatar.get());
	gwin.set_controlled_actor(npc.get());
	EXPECT_EQ(gwin.player_actor(), npc.get());
	gwin.set_companion_override(true);
	// With the override on, the Avatar is the player's actor again although the companion is still
	// the one under control.
	EXPECT_EQ(gwin.player_actor(), avatar.get());
	// Both first tiles are 10 tiles from (170, 100), but only the one on the side away from the
	// Avatar passes, so the distance between the two tiles alone does not decide.
	EXPECT_TRUE(gwin.within_reach_of_avatar(Tile_pos(180, 100, 0), Tile_pos(170, 100, 0)));
	EXPECT_FALSE(gwin.within_reach_of_avatar(Tile_pos(160, 100, 0), Tile_pos(170, 100, 0)));
	// Across the seam 3070 is 2 + 100 = 102 tiles from column 100; the 5 rows are less, and the
	// larger of the two counts.
	EXPECT_EQ(gwin.distance_from_avatar(Tile_pos(3070, 95, 0)), 102);
	// Schedules 11 and -1 are not given back but replaced by 31, while 7 is kept. In combat the
	// answer is 0 instead, even for 7.
	EXPECT_EQ(gwin.schedule_to_restore(11), 31);
	EXPECT_EQ(gwin.schedule_to_restore(-1), 31);
	EXPECT_EQ(gwin.schedule_to_restore(7), 7);
	gwin.set_in_combat(true);
	EXPECT_EQ(gwin.schedule_to_restore(7), 0);
}

TEST(Queries, PaletteRotationCatchesUpInOneStep) {
	Ticks::Manual_clock clock(1000);
	Loaded world;
	Image_window8& win = *world.window().get_win();
	uint8_t rgb[768];
	// Neighbouring colours get different values, so that a rotation by even one place changes the
	// bytes.
	for (int i = 0; i < 768; i++) {
		rgb[i] = static_cast<uint8_t>((i / 3) % 64);
	}
	win.set_palette(rgb, 63, 100);
	// get_palette points at the window's own colours, which the rotation changes, so the state
	// before has to be copied.
	const std::array<uint8_t, 768> before = [&] {
		std::array<uint8_t, 768> copy{};
		std::copy(win.get_palette(), win.get_palette() + 768, copy.begin());
		return copy;
	}();
	EXPECT_TRUE(world.window().cycle_palette_colours());
	// Colours 224 to 231 turn, and everything below 224 has to stay.
	EXPECT_NE(std::vector<uint8_t>(win.get_palette() + 3 * 224, win.get_palette() + 3 * 232),
	          std::vector<uint8_t>(before.begin() + 3 * 224, before.begin() + 3 * 232));
	EXPECT_EQ(std::vector<uint8_t>(win.get_palette(), win.get_palette() + 3 * 224),
	          std::vector<uint8_t>(before.begin(), before.begin() + 3 * 224));
	EXPECT_FALSE(world.window().cycle_palette_colours()); // not due yet
	clock.advance(1050);
	EXPECT_TRUE(world.window().cycle_palette_colours());
	clock.advance(100); // 2150: the last step counts from 2000, not 2050
	EXPECT_FALSE(world.window().cycle_palette_colours());
	clock.advance(60);
	// At 2210 a step is due, 210 ticks after 2000. Counted from 2050 only 160 would have passed,
	// so late frames do not slow the rotation down.
	EXPECT_TRUE(world.window().cycle_palette_colours());
}

// ---- Services ----

TEST(Services, PauseAndResumeCountOnce) {
	Loaded world;
	Timer_queue& queue = *world.window().get_tqueue();
	testing::internal::CaptureStdout();
	world.window().pause_game();
	world.window().pause_game();
	std::string out = testing::internal::GetCapturedStdout();
	// The second pause neither prints nor adds to the queue's count, so a single resume is enough
	// to release it.
	EXPECT_EQ(out, "Game paused\n");
	EXPECT_EQ(queue.get_pause_count(), 1);
	EXPECT_FALSE(world.window().is_running());
	testing::internal::CaptureStdout();
	world.window().resume_game();
	world.window().resume_game();
	out = testing::internal::GetCapturedStdout();
	// A resume prints each time, but the second does not take the queue's count below 0.
	EXPECT_EQ(out, "Game resumed\nGame resumed\n");
	EXPECT_EQ(queue.get_pause_count(), 0);
	EXPECT_TRUE(world.window().is_running());
}

TEST(Services, CentringAndTheScrollBox) {
	Loaded world;
	world.window().center_view_at(Tile_pos(10, 10, 0));
	// Half the view, 20 columns and 12 rows, is taken off the centre: 10 - 20 = -10 wraps to 3062,
	// and 10 - 12 = -2 to 3070.
	EXPECT_EQ(world.window().get_scrolltx(), 3062);
	EXPECT_EQ(world.window().get_scrollty(), 3070);
	world.window().set_scroll_tile(100, 50);
	EXPECT_EQ(world.window().get_scroll_box().x, 119);
	EXPECT_EQ(world.window().get_scroll_box().y, 50 + 11);
}

TEST(Services, CameraInNoChunkKeepsTheThreeValues) {
	Loaded world;
	// Created but never moved into the world, so it has no chunk in which a roof or dungeon could
	// be looked up. The values set by hand have to survive the scroll.
	auto avatar = Game_object::create<Main_actor>("Avatar", ws::person, 0);
	world.window().set_main_actor(avatar.get());
	world.window().set_camera_actor(avatar.get());
	world.window().set_roof_lift(7);
	world.window().set_dungeon_level(3);
	world.window().set_scroll_tile(100, 100);
	EXPECT_EQ(world.window().get_roof_lift(), 7);
	EXPECT_EQ(world.window().get_dungeon_level(), 3);
	// The window holds plain pointers, and the Avatar, declared after the world, is destroyed
	// before it. Both pointers are taken back while he still exists.
	world.window().set_main_actor(nullptr);
	world.window().set_camera_actor(nullptr);
}

TEST(Services, FlatShapeAtAPoint) {
	Loaded world;
	world.window().set_scroll_tile(3070, 0);
	// Pixel 20 lies in the third column, tile 3070 + 2, which wraps to tile 0.
	EXPECT_EQ(world.window().flat_shape_at(20, 4).get_shapenum(), ws::grass);
}

TEST(Services, ChunksKeptNearTheReference) {
	Loaded world;
	World_map* map = world.window().get_map();
	World_chunk* ref = map->get_chunk(190, 10);
	// From 190 the way to 1 is 191, 0, 1, which is 3 chunks; chunk 2 is 4 away and is let go.
	// Without a reference chunk nothing is kept.
	EXPECT_TRUE(world.window().chunk_kept(map, 1, 12, ref)); // 3 away across the seam
	EXPECT_FALSE(world.window().chunk_kept(map, 2, 10, ref));
	EXPECT_FALSE(world.window().chunk_kept(map, 190, 10, nullptr));
}

// ---- Overlays ----

TEST(PaintPath, RectanglesNearTheIntegerLimitsAreCutToTheBuffer) {
	Loaded world;
	world.place_avatar(100, 100);
	world.window().set_scroll_tile(0, 0);
	world.window().paint_all();
	const std::vector<uint8_t> painted = world.visible_pixels();
	// If the painted view were all 77 itself, painting everything and painting nothing would look
	// alike below.
	ASSERT_NE(std::count(painted.begin(), painted.end(), 77), static_cast<long>(painted.size()));
	struct Case {
		int x, y, w, h;
		bool covers; // the whole view, else nothing of it
	};
	// The far edge decides. -2000000000 + INT_MAX is 147483647, well past the view, so all of it
	// is covered, while INT_MIN + INT_MAX is -1, just short of it. 2000000000 twice is more than
	// an int holds and must not wrap round to a negative edge.
	const Case cases[] = {
	    {-2000000000, -2000000000, INT_MAX, INT_MAX, true},
	    {INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
	    {2000000000, 2000000000, 2000000000, 2000000000, false},
	    {INT_MAX, INT_MAX, INT_MAX, INT_MAX, false},
	    {0, 0, INT_MAX, INT_MAX, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
		world.buffer().fill8(77);
		world.window().paint_rect(c.x, c.y, c.w, c.h);
		const std::vector<uint8_t> now = world.visible_pixels();
		if (c.covers) {
			EXPECT_EQ(now, painted);
		} else {
			EXPECT_EQ(std::count(now.begin(), now.end(), 77), static_cast<long>(now.size()));
		}
	}
}

TEST(Overlays, HealthBarsOfHurtNpcs) {
	struct Case {
		int strength, health;
		int filled; // -1: no bar
	};
	// The 16-pixel bar shows health as a share of strength, 16 * 5 / 10 = 8. Health of 0 or less
	// gives an empty bar, which is still drawn; full health gives none.
	const Case cases[] = {{10, 5, 8}, {10, 0, 0}, {10, -3, 0}, {10, 10, -1}};
	for (const Case& c : cases) {
		Loaded world;
		world.place_avatar(100, 100);
		auto npc = Game_object::create<Npc_actor>("npc", ws::person, 1);
		npc->move(30, 30, 0);
		npc->set_property_value(0, c.strength);
		npc->set_property_value(3, c.health);
		world.window().watch_npc_proximity(static_cast<Actor*>(npc.get()));
		world.window().set_scroll_tile(20, 20);
		world.buffer().fill8(99);
		world.window().paint_health_bars();
		const Game_window::Rect r = world.window().object_screen_rect(npc.get());
		// The bar is centred over the NPC's picture, whatever its width.
		const int bx = r.x + (r.w - 16) / 2;
		if (c.filled < 0) {
			EXPECT_EQ(world.pixel(bx - 1, r.y - 5), 99);
			continue;
		}
		EXPECT_NE(world.pixel(bx - 1, r.y - 5), 99) << c.health;
		EXPECT_NE(world.pixel(bx + 15, r.y - 4), 99) << c.health;
		// Just above the picture nothing is drawn, so the bar keeps clear of the NPC.
		EXPECT_EQ(world.pixel(bx + 16, r.y - 1), 99) << c.health;
	}
}

TEST(Overlays, TileGridLines) {
	struct Case {
		int lift;
		int line; // the first line at or past 0
	};
	// Lines come every 8 pixels, and each lift moves them 4 up and left: 7 at lift 0, 3 at lift 1.
	// At lift 2 the line would be at -1, so the first one in view is 7 again.
	const Case cases[] = {{0, 7}, {2, 7}, {1, 3}};
	uint8_t table[256];
	// The grid recolours pixels through this table. With every entry 200, a line shows as 200 over
	// any ground.
	std::fill(std::begin(table), std::end(table), uint8_t{200});
	for (const Case& c : cases) {
		Loaded world;
		world.buffer().fill8(1);
		cheat.edit_lift = c.lift;
		world.window().get_win()->paint_tile_grid(table);
		cheat.edit_lift = 0;
		// Two rows below the crossing the point is on an upright line but not on a level one; the
		// pixel beside it has to keep its 1.
		EXPECT_EQ(world.pixel(c.line, c.line + 2), 200) << c.lift;
		EXPECT_EQ(world.pixel(c.line + 8, c.line + 3), 200) << c.lift;
		EXPECT_EQ(world.pixel(c.line + 1, c.line + 2), 1) << c.lift;
	}
}

// ---- The whole scene ----

TEST(RenderScene, WallsOverlapAndTheRoofOpens) {
	Paint_world world;
	// The terrain has to be described before load(), and the objects are placed after it.
	test_support::describe_scene_terrain(world);
	world.load();
	test_support::build_scene(world, {});
	Game_window& gwin = world.window();
	EXPECT_EQ(gwin.get_roof_lift(), 5);
	// West of the seam water, east of it grass; the walls and the roofs.
	EXPECT_EQ(world.pixel(100, 20), paint_view_water);
	const std::vector<uint8_t> pixels = world.visible_pixels();
	const auto count = [&](uint8_t colour) { return std::count(pixels.begin(), pixels.end(), colour); };
	EXPECT_GT(count(11), 0); // walls
	EXPECT_EQ(count(28), 0); // roofs at the roof lift are hidden
	EXPECT_GT(count(15), 0); // the slab below the roof stays
	// The golden picture: what render_scene writes by default.
	EXPECT_EQ(test_support::pixel_checksum(pixels), 0xaf1466f5u);
}

TEST(RenderScene, ProgramWritesThePicture) {
	// In a folder of its own: the shared temporary folder may hold another
	// run's picture of the same name.
	const test_support::Temp_dir dir;
	const std::string png = (dir.path() / "render_scene_test.png").string();
	const test_support::Child_result result = test_support::run_in_child([&] {
		const char* argv[] = {test_support::render_scene_file, "--checksum", png.c_str(), nullptr};
		execv(test_support::render_scene_file, const_cast<char* const*>(argv));
		// Reached only if execv failed, since a successful call never returns. The exit code 97
		// then fails the check for 0 below.
		return 97;
	});
	EXPECT_EQ(result.exit_code, 0) << result.err;
	EXPECT_NE(result.out.find("af1466f5"), std::string::npos) << result.out;
	std::FILE* file = std::fopen(png.c_str(), "rb");
	ASSERT_NE(file, nullptr);
	unsigned char magic[8] = {};
	EXPECT_EQ(std::fread(magic, 1, 8, file), 8u);
	std::fclose(file);
	// Bytes 1 to 3 of the PNG signature are these letters; byte 0 is not a printable character.
	EXPECT_EQ(magic[1], 'P');
	EXPECT_EQ(magic[2], 'N');
	EXPECT_EQ(magic[3], 'G');
}
