#include "actors/actor.h"
#include "actors/held_item_overlay.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "game/relight_gather.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_frame.h"
#include "support/relight_fixtures.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
using Relight::Stamp_context;

// Plane values at one pixel.
struct Pixel {
	int height;
	int face;
};

Pixel at(int x, int y) {
	const Relight::Scene& s = Relight::scene();
	const size_t i = s.index(x, y);
	return {s.heights[i], s.faces[i]};
}

uint8_t plane_at(const std::vector<uint8_t>& plane, int x, int y) {
	return plane[Relight::scene().index(x, y)];
}

// A small area of clear planes whose painted rectangle is empty.
void fresh_area(int x0, int y0, int w, int h) {
	test_support::clear_lighting_area(x0, y0, w, h);
	Relight::Scene& s = Relight::scene();
	s.px0 = s.px1 = s.py0 = s.py1 = 0;
}

Stamp_context context(int hx, int hy, int base, int top, int mode = 0) {
	Stamp_context c;
	c.hx = hx;
	c.hy = hy;
	c.base = base;
	c.top = top;
	c.mode = mode;
	const Relight::Scene& s = Relight::scene();
	c.clip_x = s.x0;
	c.clip_y = s.y0;
	c.clip_w = s.width;
	c.clip_h = s.height;
	return c;
}

// Lighting on for the test's life.
class Lighting_on {
public:
	Lighting_on() {
		Relight_settings on;
		on.enabled = true;
		Relight::store_settings(on);
	}
	~Lighting_on() { Relight::store_settings(Relight_settings{}); }
};
} // namespace

TEST(RelightScene, StampPixelFacesAndHeights) {
	fresh_area(0, 0, 64, 64);
	struct Case {
		const char* what;
		int base, top;
		bool actor, flat;
		int x, y; // the hot spot is (40, 40)
		int height, face;
	};
	const Case cases[] = {
	    {"front edge", 0, 8, false, false, 39, 39, 1, 1},
	    {"x side", 0, 8, false, false, 39, 33, 1, 1},
	    {"y side", 0, 8, false, false, 33, 39, 1, 2},
	    {"second pixel", 0, 8, false, false, 38, 38, 2, 1},
	    {"third pixel is top", 0, 8, false, false, 37, 37, 8, 0},
	    {"hot spot", 0, 8, false, false, 40, 40, 8, 0},
	    {"far inside", 0, 8, false, false, 20, 20, 8, 0},
	    {"flat object", 0, 8, false, true, 39, 39, 8, 0},
	    {"actor's feet", 0, 16, true, false, 40, 40, 0, 0},
	    {"object's feet", 0, 16, false, false, 40, 40, 16, 0},
	    {"short actor", 0, 4, true, false, 40, 40, 4, 0},
	    {"actor above its base", 4, 20, true, false, 41, 41, 4, 0},
	    {"actor's face", 4, 20, true, false, 35, 35, 9, 1},
	    {"raised face", 4, 20, false, false, 35, 36, 8, 2},
	    {"tall top clamps", 240, 280, false, false, 0, 0, 255, 0},
	};
	for (const Case& c : cases) {
		Stamp_context ctx = context(40, 40, c.base, c.top);
		ctx.actor = c.actor;
		ctx.flat = c.flat;
		Relight::stamp_pixel(ctx, c.x, c.y);
		const Pixel p = at(c.x, c.y);
		EXPECT_EQ(p.height, c.height) << c.what;
		EXPECT_EQ(p.face, c.face) << c.what;
		EXPECT_EQ(plane_at(Relight::scene().bases, c.x, c.y), std::min(c.base, 255)) << c.what;
		EXPECT_EQ(plane_at(Relight::scene().actors, c.x, c.y), c.actor ? 1 : 0) << c.what;
	}
	// Outside the area nothing is written (and nothing breaks).
	Relight::stamp_pixel(context(40, 40, 0, 8), -1, 10);
	Relight::stamp_pixel(context(40, 40, 0, 8), 64, 10);
}

TEST(RelightScene, StampPixelTerrainAndGroundSave) {
	fresh_area(0, 0, 16, 16);
	// Hot spots far down and right: every pixel here is top surface.
	Stamp_context ground = context(40, 40, 0, 20);
	ground.terrain = true;
	Relight::stamp_pixel(ground, 2, 2);
	EXPECT_EQ(plane_at(Relight::scene().terrain, 2, 2), 1);
	// Something else over terrain is marked as such, and its actor keeps
	// the height it stood on.
	Stamp_context actor = context(40, 40, 0, 24);
	actor.actor = true;
	Relight::stamp_pixel(actor, 2, 2);
	EXPECT_EQ(plane_at(Relight::scene().terrain, 2, 2), 2);
	EXPECT_EQ(plane_at(Relight::scene().ground_save, 2, 2), 20);
	EXPECT_EQ(at(2, 2).height, 24);
	// A second actor pixel over the first keeps the ground's height saved.
	Relight::stamp_pixel(context(40, 40, 0, 28), 2, 2); // non-actor: clears the actor mark
	actor.top = 32;
	Relight::stamp_pixel(actor, 2, 2);
	EXPECT_EQ(plane_at(Relight::scene().ground_save, 2, 2), 28);
	Stamp_context again = actor;
	again.top = 40;
	Relight::stamp_pixel(again, 2, 2);
	EXPECT_EQ(plane_at(Relight::scene().ground_save, 2, 2), 28);
	// Plain objects over plain ground leave terrain 0.
	Relight::stamp_pixel(context(40, 40, 0, 8), 5, 5);
	EXPECT_EQ(plane_at(Relight::scene().terrain, 5, 5), 0);
}

TEST(RelightScene, StampModesOneAndTwo) {
	fresh_area(0, 0, 64, 64);
	Relight::Scene& s = Relight::scene();
	s.px0 = 0;
	s.px1 = 32;
	s.py0 = 0;
	s.py1 = 64;
	// Mode 1: never inside the painted rectangle, elsewhere only higher.
	Relight::stamp_pixel(context(60, 60, 0, 8, 1), 10, 10);
	EXPECT_EQ(at(10, 10).height, 0);
	Relight::stamp_pixel(context(60, 60, 0, 8, 1), 40, 40);
	EXPECT_EQ(at(40, 40).height, 8);
	Relight::stamp_pixel(context(60, 60, 0, 4, 1), 40, 40);
	EXPECT_EQ(at(40, 40).height, 8);
	Relight::stamp_pixel(context(60, 60, 0, 12, 1), 40, 40);
	EXPECT_EQ(at(40, 40).height, 12);

	// Mode 2: the caster rises; the roof lands where its ground point is,
	// h - roof base pixels right of and below the pixel.
	std::fill(s.casters.begin(), s.casters.end(), uint8_t{0});
	Stamp_context roof = context(30, 30, 20, 24, 2);
	roof.roof_base = 4;
	Relight::stamp_pixel(roof, 10, 10); // a top pixel: h = 24
	EXPECT_EQ(plane_at(s.casters, 10, 10), 24);
	EXPECT_EQ(plane_at(s.roofs, 30, 30), 1);
	EXPECT_EQ(at(10, 10).height, 0); // nothing else written
	EXPECT_EQ(std::count(s.roofs.begin(), s.roofs.end(), 1), 1);
	// A ground point outside the area is dropped.
	Relight::stamp_pixel(roof, 50, 50);
	EXPECT_EQ(plane_at(s.casters, 50, 50), 24);
	EXPECT_EQ(std::count(s.roofs.begin(), s.roofs.end(), 1), 1);
	// The caster keeps its highest value.
	roof.top = 22;
	Relight::stamp_pixel(roof, 10, 10);
	EXPECT_EQ(plane_at(s.casters, 10, 10), 24);
}

TEST(RelightScene, StampFrameWalksScanLinesInsideTheClip) {
	fresh_area(0, 0, 32, 32);
	// A 5 x 3 frame with its hot spot at its lower right pixel; 255 is
	// transparent. Row 0 has a gap, row 2 a run of one colour.
	const uint8_t pixels[] = {
	    1,   2,   255, 4, 5, //
	    255, 255, 255, 9, 9, //
	    7,   7,   7,   7, 7, //
	};
	const Shape_frame frame(pixels, 5, 3, 4, 2, true);
	Stamp_context ctx = context(20, 20, 0, 100);
	Relight::stamp_frame(&frame, ctx);
	std::vector<std::pair<int, int>> stamped;
	for (int y = 0; y < 32; ++y) {
		for (int x = 0; x < 32; ++x) {
			if (at(x, y).height != 0) {
				stamped.emplace_back(x, y);
			}
		}
	}
	const std::vector<std::pair<int, int>> expected = {{16, 18}, {17, 18}, {19, 18}, {20, 18}, {19, 19},
	                                                   {20, 19}, {16, 20}, {17, 20}, {18, 20}, {19, 20},
	                                                   {20, 20}};
	EXPECT_EQ(stamped, expected);

	// Clipped to two columns and shifted by an overlay offset.
	fresh_area(0, 0, 32, 32);
	ctx.clip_x = 5;
	ctx.clip_y = 0;
	ctx.clip_w = 2;
	ctx.clip_h = 32;
	ctx.dx = -12;
	ctx.dy = 1;
	Relight::stamp_frame(&frame, ctx);
	int count = 0;
	for (int y = 0; y < 32; ++y) {
		for (int x = 0; x < 32; ++x) {
			if (at(x, y).height != 0) {
				++count;
				EXPECT_TRUE(x >= 5 && x < 7) << x;
			}
		}
	}
	EXPECT_EQ(count, 3); // column 5 of row 19, columns 5 and 6 of row 21

	// A flat tile covers the 8 x 8 pixels above and left of its hot spot.
	fresh_area(0, 0, 32, 32);
	std::vector<uint8_t> tile(64, 3);
	const Shape_frame flat(tile.data(), 8, 8, 0, 0, false);
	Stamp_context fctx = context(10, 10, 0, 4);
	fctx.clip_x = 4;
	fctx.clip_w = 28;
	Relight::stamp_frame(&flat, fctx);
	EXPECT_EQ(at(4, 2).height, 4);
	EXPECT_EQ(at(9, 9).height, 4);
	EXPECT_EQ(at(3, 5).height, 0); // clipped
	EXPECT_EQ(at(10, 10).height, 0);
	EXPECT_EQ(at(9, 1).height, 0);
	Relight::stamp_frame(nullptr, fctx); // nothing
}

TEST(RelightScene, TerrainRampsFromItsLowerRightEdge) {
	fresh_area(0, 0, 12, 12);
	Relight::Scene& s = Relight::scene();
	// A terrain block of height 40 over columns and rows 2 .. 9 at base 0,
	// with one pixel of something else standing on it at (9, 9) and one
	// of base 8 at (3, 3).
	for (int y = 2; y < 10; ++y) {
		for (int x = 2; x < 10; ++x) {
			s.heights[s.index(x, y)] = 40;
			s.terrain[s.index(x, y)] = 1;
		}
	}
	s.terrain[s.index(9, 9)] = 2;
	s.bases[s.index(3, 3)] = 8;
	s.heights[s.index(0, 0)] = 30; // not terrain: untouched
	Relight::ramp_terrain_heights();
	const struct {
		int x, y, height;
	} cases[] = {
	    {9, 5, 0},   // on the right edge: run 1
	    {8, 5, 1},   // run 2
	    {5, 9, 0},   // bottom edge
	    {8, 8, 1},   // run 2 over the marked pixel, which counts in the run
	    {9, 9, 40},  // the other object keeps its height
	    {2, 2, 7},   // run 8
	    {3, 3, 14},  // run 7 on base 8
	    {0, 0, 30},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(at(c.x, c.y).height, c.height) << c.x << "," << c.y;
	}
}

TEST(RelightScene, RoofEdgesRecedeAroundADoorway) {
	fresh_area(0, 0, 60, 60);
	Relight::Scene& s = Relight::scene();
	// A roofed room [10, 50) whose one-pixel walls (height 40) have a
	// doorway in the bottom wall at x 28 .. 31.
	for (int y = 10; y < 50; ++y) {
		for (int x = 10; x < 50; ++x) {
			s.roofs[s.index(x, y)] = 1;
			const bool wall = x == 10 || x == 49 || y == 10 || y == 49;
			const bool door = y == 49 && x >= 28 && x < 32;
			if (wall && !door) {
				s.heights[s.index(x, y)] = 40;
			}
		}
	}
	// An actor in the room stands on the floor (its ground-save height).
	s.actors[s.index(29, 44)] = 1;
	s.heights[s.index(29, 44)] = 24;
	s.ground_save[s.index(29, 44)] = 0;
	Relight::erode_roof_edges(0);
	const struct {
		int x, y, roof;
	} cases[] = {
	    {29, 49, 0}, // the doorway: distance 1
	    {29, 44, 0}, // the actor's pixel, distance 6
	    {29, 40, 0}, // distance 10
	    {29, 39, 1}, // distance 11 stays covered
	    {23, 45, 0}, // 4 up and 5 across from the doorway: distance 10
	    {22, 45, 1},
	    {15, 30, 1}, // far from the doorway
	    {10, 30, 1}, // walls are no floor
	    {49, 48, 1},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(plane_at(s.roofs, c.x, c.y), c.roof) << c.x << "," << c.y;
	}
	// A floor above the roof height is no floor: nothing recedes there.
	fresh_area(0, 0, 20, 20);
	for (int y = 5; y < 15; ++y) {
		for (int x = 5; x < 15; ++x) {
			s.roofs[s.index(x, y)] = 1;
			s.heights[s.index(x, y)] = 20;
		}
	}
	Relight::erode_roof_edges(8); // floor up to 16
	EXPECT_EQ(std::count(s.roofs.begin(), s.roofs.end(), 1), 100);
	Relight::erode_roof_edges(12); // floor up to 20
	EXPECT_EQ(std::count(s.roofs.begin(), s.roofs.end(), 1), 0);
}

TEST(RelightScene, RoofHeightFromTheCameraActor) {
	World world(test_support::lighting_world_shapes());
	Game_window& gwin = world.window();
	const Lighting_on lighting;
	const struct {
		int lift, limit, roof_height;
	} cases[] = {{7, 15, 40}, {10, 15, 40}, {12, 15, 40}, {12, 16, 60}, {0, 15, 0}, {4, 30, 20}};
	auto actor = world.place<Actor>(ws::person, 40, 40, 0);
	gwin.set_main_actor(actor.get());
	for (const auto& c : cases) {
		actor->move(40, 40, c.lift);
		gwin.set_roof_lift(c.limit);
		gwin.set_skip_lift(16 + c.limit);
		Relight::begin_scene(0, 0, 320, 200);
		Relight::gather_scene();
		EXPECT_TRUE(Relight::scene().under_roof);
		EXPECT_EQ(Relight::scene().roof_height, c.roof_height) << c.lift << " " << c.limit;
	}
	// The camera actor goes before the Avatar.
	auto camera = world.place<Actor>(ws::person, 42, 40, 12);
	gwin.set_camera_actor(camera.get());
	gwin.set_roof_lift(16);
	Relight::begin_scene(0, 0, 320, 200);
	Relight::gather_scene();
	EXPECT_EQ(Relight::scene().roof_height, 60);
	// Out under the sky the roof height stays as it was.
	gwin.set_roof_lift(255);
	camera->move(42, 40, 0);
	Relight::begin_scene(0, 0, 320, 200);
	Relight::gather_scene();
	EXPECT_FALSE(Relight::scene().under_roof);
	EXPECT_EQ(Relight::scene().roof_height, 60);
	gwin.set_camera_actor(nullptr);
	gwin.set_main_actor(nullptr);
}

TEST(RelightScene, PaintedSceneGivesItsPlanes) {
	World world(test_support::lighting_world_shapes());
	Game_window& gwin = world.window();
	const Lighting_on lighting;
	gwin.set_scroll(0, 0);
	// The left half is painted: a crate (2 x 2 x 2) at tile (5, 5) and a
	// moongate; on the right, outside the painted part, a pillar (1 x 1 x 3);
	// a slab over it all at lift 6, above the roof lift 5.
	auto crate = world.place(ws::crate, 5, 5, 0);
	auto gate = world.place(157, 10, 5, 0);
	auto pillar = world.place(ws::pillar, 30, 5, 0);
	auto hill = world.place(163, 8, 20, 0);
	auto roof = world.place(ws::slab, 34, 8, 6);
	auto avatar = world.place<Actor>(ws::person, 16, 12, 0);
	auto torch = world.place(ws::lamp, 2, 22, 0, 1);
	gwin.set_main_actor(avatar.get());
	avatar->set_light_count(1);
	gwin.set_roof_lift(5);

	Relight::begin_scene(0, 0, 160, 200);
	const Relight::Scene& s = Relight::scene();
	EXPECT_EQ(s.x0, -128);
	EXPECT_EQ(s.y0, -128);
	EXPECT_EQ(s.width, 320 + 256);
	EXPECT_EQ(s.height, 200 + 256);
	for (Game_object* obj : std::initializer_list<Game_object*>{crate.get(), gate.get(), hill.get(), avatar.get()}) {
		Relight::note_painted_object(obj);
	}
	// The crate's hot spot is (47, 47): its top is 8 high, its front
	// faces rise one pixel per pixel for two pixels.
	EXPECT_EQ(at(47, 47).height, 8);
	EXPECT_EQ(at(46, 40).height, 1);
	EXPECT_EQ(at(46, 40).face, 1);
	EXPECT_EQ(at(40, 46).face, 2);
	EXPECT_EQ(at(45, 45).height, 2);
	EXPECT_EQ(at(36, 36).height, 8);
	// The moongate is never stamped.
	EXPECT_EQ(at(87, 47).height, 0);
	// The Avatar stands on its base.
	EXPECT_EQ(at(135, 103).height, 0);
	EXPECT_EQ(plane_at(s.actors, 135, 103), 1);
	EXPECT_EQ(at(119, 87).height, 16); // its top
	// Nothing outside the painted objects yet.
	EXPECT_EQ(at(247, 47).height, 0);

	Relight::gather_scene();
	// The pillar came in with the gathering; the painted part kept its
	// pixels.
	EXPECT_EQ(at(235, 35).height, 12);
	EXPECT_EQ(at(47, 47).height, 8);
	EXPECT_EQ(at(87, 47).height, 0);
	// The terrain piece ramps up from its lower right edge.
	EXPECT_EQ(at(71, 167).height, 0);
	EXPECT_EQ(at(66, 162).height, 5);
	EXPECT_EQ(plane_at(s.terrain, 66, 162), 1);
	// Casters are the heights, raised where the hidden slab lies (over
	// the pillar too).
	EXPECT_EQ(plane_at(s.casters, 47, 47), 8);
	EXPECT_EQ(plane_at(s.casters, 66, 162), 5);
	EXPECT_EQ(plane_at(s.casters, 235, 35), 28);
	int sx;
	int sy;
	gwin.object_screen_pos(roof.get(), sx, sy);
	EXPECT_EQ(sx, 255); // 6 lifts up and left
	EXPECT_EQ(sy, 47);
	EXPECT_EQ(at(225, 15).height, 0); // not painted
	EXPECT_EQ(plane_at(s.casters, 225, 15), 28);
	// Its roof covers the ground it stands over (its picture moved 28
	// pixels right and down: x 248 .. 283, y 40 .. 75), less the 10 pixels
	// that recede from the open floor around it.
	EXPECT_TRUE(s.under_roof);
	EXPECT_EQ(s.roof_height, 0);
	EXPECT_EQ(plane_at(s.roofs, 265, 57), 1);
	EXPECT_EQ(plane_at(s.roofs, 272, 57), 1);
	EXPECT_EQ(plane_at(s.roofs, 274, 57), 0);
	EXPECT_EQ(plane_at(s.roofs, 282, 57), 0);
	EXPECT_EQ(plane_at(s.roofs, 290, 57), 0);
	int covered = 0;
	for (uint8_t v : s.roofs) {
		covered += v;
	}
	EXPECT_GT(covered, 0);
	EXPECT_LT(covered, 32 * 32);
	// Its lamps: the torch (light 2) at its footprint's centre, the
	// moongate's glow on its frame's middle, then the Avatar's carried
	// light; none under the roof.
	const std::vector<Relight::Lamp>& lamps = Relight::lamps();
	ASSERT_EQ(lamps.size(), 3u);
	EXPECT_FLOAT_EQ(lamps[0].x, 19);
	EXPECT_FLOAT_EQ(lamps[0].y, 179);
	EXPECT_FLOAT_EQ(lamps[0].z, 4);
	EXPECT_FLOAT_EQ(lamps[0].radius, 80);
	EXPECT_FALSE(lamps[0].soft_falloff);
	EXPECT_FLOAT_EQ(lamps[1].x, 87 - 5.5f);
	EXPECT_FLOAT_EQ(lamps[1].y, 47 - 5.5f);
	EXPECT_FLOAT_EQ(lamps[1].radius, 72);
	EXPECT_FLOAT_EQ(lamps[1].intensity, 2.2f);
	EXPECT_TRUE(lamps[1].glow && lamps[1].flat);
	EXPECT_FLOAT_EQ(lamps[2].x, 133);
	EXPECT_FLOAT_EQ(lamps[2].y, 101);
	EXPECT_FLOAT_EQ(lamps[2].z, 16);
	EXPECT_FLOAT_EQ(lamps[2].radius, 85);
	EXPECT_FLOAT_EQ(lamps[2].intensity, 0.8f);
	gwin.set_main_actor(nullptr);
}

TEST(RelightScene, HeldItemOverlayBehindOrInFront) {
	World world(test_support::lighting_world_shapes());
	Game_window& gwin = world.window();
	auto avatar = world.place<Actor>(ws::person, 16, 12, 0);
	// Without the overlay tables no actor has one.
	Held_item_frame none;
	EXPECT_FALSE(compose_held_item_frame(avatar.get(), none));
	// An overlay frame 4 x 1 pixels at an offset, left of the actor's
	// picture.
	const uint8_t bar[] = {5, 5, 5, 5};
	Shape_frame frame(bar, 4, 1, 3, 0, true);
	int sx;
	int sy;
	gwin.object_screen_pos(avatar.get(), sx, sy);
	// Its pixels take the actor's hot spot, base and top, in front or
	// behind alike.
	for (bool behind : {true, false}) {
		Relight::begin_scene(0, 0, 320, 200);
		Held_item_frame overlay{&frame, -30, -5, true, behind};
		Relight::stamp_object_with(avatar.get(), &overlay);
		for (int x = sx - 33; x <= sx - 30; ++x) {
			EXPECT_EQ(plane_at(Relight::scene().actors, x, sy - 5), 1);
			EXPECT_EQ(at(x, sy - 5).height, 5); // d = 5 from the actor's hot spot
			EXPECT_EQ(at(x, sy - 5).face, 2);
		}
		EXPECT_EQ(at(sx - 34, sy - 5).height, 0);
		EXPECT_EQ(at(sx, sy).height, 0); // the actor's own feet
		EXPECT_EQ(plane_at(Relight::scene().actors, sx, sy), 1);
	}
	// An object that is no actor never takes an overlay.
	auto crate = world.place(ws::crate, 5, 5, 0);
	Relight::begin_scene(0, 0, 320, 200);
	Held_item_frame overlay{&frame, -60, 0, true, false};
	Relight::stamp_object_with(crate.get(), &overlay);
	EXPECT_EQ(at(47 - 60, 47).height, 0);
}
