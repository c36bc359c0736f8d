#include "actors/actor.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "game/relight_gather.h"
#include "objs/ireg_game_object.h"
#include "support/relight_fixtures.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using Relight::Lamp;
using test_support::World;

namespace {
Lamp lamp(float x, float y, float z, float radius, float intensity) {
	return test_support::lamp_at(x, y, z, radius, intensity);
}

void gather(Game_window& gwin) {
	Relight::begin_scene(0, 0, 320, 200);
	Relight::gather_lamps(Relight::scene_chunks(), std::min(gwin.get_roof_lift(), gwin.get_skip_lift()));
}

void cover(int x0, int y0, int w, int h) {
	test_support::plane_roof(x0, y0, w, h);
}

void gather_over_roofs(Game_window& gwin, int x0, int y0, int w, int h) {
	Relight::begin_scene(0, 0, 320, 200);
	cover(x0, y0, w, h);
	Relight::gather_lamps(Relight::scene_chunks(), std::min(gwin.get_roof_lift(), gwin.get_skip_lift()));
}

std::string describe(const Lamp& l) {
	return "(" + std::to_string(l.x) + ", " + std::to_string(l.y) + ", " + std::to_string(l.z) + ") r " +
	       std::to_string(l.radius) + " i " + std::to_string(l.intensity) + (l.soft_falloff ? " soft" : "") +
	       (l.white ? " white" : "") + (l.window ? " window" : "") + (l.glow ? " glow" : "") +
	       (l.unconditional ? " unconditional" : "") + (l.flat ? " flat" : "") + " b " + std::to_string(l.burial_z) +
	       " inner " + std::to_string(l.inner_x) + "," + std::to_string(l.inner_y);
}

void expect_lamps(const std::vector<Lamp>& expected) {
	const std::vector<Lamp>& got = Relight::lamps();
	ASSERT_EQ(got.size(), expected.size());
	for (size_t i = 0; i < got.size(); ++i) {
		const Lamp& g = got[i];
		const Lamp& e = expected[i];
		const std::string what = std::to_string(i) + ": " + describe(g) + " / " + describe(e);
		EXPECT_FLOAT_EQ(g.x, e.x) << what;
		EXPECT_FLOAT_EQ(g.y, e.y) << what;
		EXPECT_FLOAT_EQ(g.z, e.z) << what;
		EXPECT_FLOAT_EQ(g.radius, e.radius) << what;
		EXPECT_FLOAT_EQ(g.intensity, e.intensity) << what;
		EXPECT_FLOAT_EQ(g.burial_z, e.burial_z) << what;
		EXPECT_EQ(g.soft_falloff, e.soft_falloff) << what;
		EXPECT_EQ(g.white, e.white) << what;
		EXPECT_EQ(g.window, e.window) << what;
		EXPECT_EQ(g.glow, e.glow) << what;
		EXPECT_EQ(g.unconditional, e.unconditional) << what;
		EXPECT_EQ(g.flat, e.flat) << what;
		EXPECT_EQ(g.inner_x, e.inner_x) << what;
		EXPECT_EQ(g.inner_y, e.inner_y) << what;
	}
}
} // namespace

TEST(RelightLamps, EqualityLeavesOutTheInnerPoint) {
	Lamp a = lamp(1, 2, 3, 4, 5);
	Lamp b = a;
	b.inner_x = 7;
	b.inner_y = 9;
	EXPECT_EQ(a, b);
	const auto changed = [&](auto change) {
		Lamp c = a;
		change(c);
		return !(c == a);
	};
	EXPECT_TRUE(changed([](Lamp& l) { l.x += 1; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.burial_z = 1; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.radius = 1; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.soft_falloff = true; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.white = true; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.window = true; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.glow = true; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.unconditional = true; }));
	EXPECT_TRUE(changed([](Lamp& l) { l.flat = true; }));
}

TEST(RelightLamps, CenterOnFrame) {
	World world(test_support::lighting_world_shapes());
	auto crate = world.place(ws::crate, 5, 5, 0); // frame: 23 left and above, 0 right and below
	Lamp l = lamp(0, 0, 12, 50, 1);
	l.center_on_frame(crate.get(), 100, 60);
	EXPECT_FLOAT_EQ(l.x, 100 - 11.5f);
	EXPECT_FLOAT_EQ(l.y, 60 - 11.5f);
	EXPECT_FLOAT_EQ(l.z, 0);
	EXPECT_FLOAT_EQ(l.burial_z, 12);
	EXPECT_TRUE(l.flat);
	// Without a frame: 4 up and left of the point.
	auto nothing = world.place(ws::crate, 6, 6, 0, 3); // no frame 3
	Lamp m = lamp(0, 0, 5, 50, 1);
	m.center_on_frame(nothing.get(), 100, 60);
	EXPECT_FLOAT_EQ(m.x, 96);
	EXPECT_FLOAT_EQ(m.y, 56);
	EXPECT_FLOAT_EQ(m.burial_z, 5);
}

TEST(RelightLamps, SourcesGlowingItemsCarriedAndPersonalLight) {
	World world(test_support::lighting_world_shapes());
	Game_window& gwin = world.window();
	gwin.set_scroll(0, 0);
	auto torch = world.place(ws::lamp, 10, 10, 0, 1); // light 2
	auto dark = world.place(ws::lamp, 11, 10, 0, 0);  // light 0: no lamp
	auto gem = world.place(383, 20, 10, 0);
	auto flat_gem = world.place(417, 21, 10, 0);      // height 0 counts as 1
	auto magic_light = world.place(296, 30, 10, 0);   // glows and gives light 3
	auto gate = world.place(157, 25, 20, 0);
	auto high = world.place(ws::lamp, 12, 14, 6, 1);  // at the lift limit: left out
	auto avatar = world.place<Actor>(ws::person, 15, 15, 0);
	gwin.set_main_actor(avatar.get());
	avatar->set_light_count(7);
	gwin.set_roof_lift(255);
	gwin.set_skip_lift(6);

	gather(gwin);
	// Screen points: tile t at lift 0 has its hot spot at 8 t + 7.
	Lamp torch_lamp = lamp(83, 83, 4, 80, 1);
	Lamp magic = lamp(247 - 5.5f, 87 - 5.5f, 0, 48, 1.6f);
	magic.glow = magic.flat = true;
	magic.burial_z = 4;
	Lamp gem_lamp = lamp(167 - 5.5f, 87 - 5.5f, 0, 36, 1.5f);
	gem_lamp.glow = gem_lamp.flat = true;
	gem_lamp.burial_z = 14;
	Lamp flat_gem_lamp = lamp(175 - 3.5f, 87 - 3.5f, 0, 36, 1.5f);
	flat_gem_lamp.glow = flat_gem_lamp.flat = true;
	flat_gem_lamp.burial_z = 14;
	Lamp gate_lamp = lamp(207 - 5.5f, 167 - 5.5f, 0, 72, 2.2f);
	gate_lamp.glow = gate_lamp.flat = true;
	gate_lamp.burial_z = 14;
	Lamp carried = lamp(125, 125, 16, 130, 0.8f);
	// Light sources chunk by chunk, from the top-left chunk under the area;
	// then the glowing items in each chunk's list order: its flat objects
	// first, then the others, the newest first.
	expect_lamps({torch_lamp, magic, flat_gem_lamp, gem_lamp, gate_lamp, carried});

	// Personal light: ambient light or a burning light spell.
	gwin.set_ambient_light(true);
	gather(gwin);
	Lamp personal = lamp(125, 125, 40, 200, 0.7f);
	personal.soft_falloff = personal.white = true;
	ASSERT_EQ(Relight::lamps().size(), 7u);
	EXPECT_EQ(Relight::lamps().back(), personal) << describe(Relight::lamps().back());
	gwin.set_ambient_light(false);
	gwin.set_special_light(3000);
	gather(gwin);
	EXPECT_EQ(Relight::lamps().back(), personal);
	gwin.set_special_light(0);
	// A personal light above the lift limit is no light.
	avatar->move(15, 15, 6);
	gwin.set_ambient_light(true);
	gather(gwin);
	EXPECT_EQ(Relight::lamps().size(), 5u); // neither carried nor personal light
	gwin.set_ambient_light(false);
	gwin.set_main_actor(nullptr);
	(void)dark;
	(void)high;
}

TEST(RelightLamps, UnderARoofAndInADungeon) {
	World world(test_support::lighting_world_shapes());
	Game_window& gwin = world.window();
	gwin.set_scroll(0, 0);
	auto torch = world.place(ws::lamp, 10, 10, 0, 1);
	auto avatar = world.place<Actor>(ws::person, 15, 15, 0);
	gwin.set_main_actor(avatar.get());
	avatar->set_light_count(1);
	gwin.set_roof_lift(10);
	// Roofed where the torch's and the Avatar's points lie: lamps reach 128
	// and fall off softly.
	gather_over_roofs(gwin, 0, 0, 200, 200);
	Lamp torch_lamp = lamp(83, 83, 4, 128, 1);
	torch_lamp.soft_falloff = true;
	Lamp carried = lamp(125, 125, 16, 128, 0.8f);
	carried.soft_falloff = true;
	expect_lamps({torch_lamp, carried});
	// In a dungeon the outside set of sources is not used, and carried
	// light is soft everywhere.
	gwin.set_dungeon_level(1);
	gather(gwin);
	expect_lamps({carried});
	gwin.set_dungeon_level(0);
	gwin.set_main_actor(nullptr);
}

TEST(RelightLamps, WindowsUnderTheRoof) {
	World world(test_support::lighting_world_shapes());
	Game_window& gwin = world.window();
	gwin.set_scroll(0, 0);
	// Thin along x (1 x 3 x 3) at tile (12, 12): hot spot (103, 103),
	// footprint centre (99, 91); its test points are (89, 91) and (109, 91).
	auto pane = world.place(322, 12, 12, 0);
	gwin.set_roof_lift(10);
	Lamp first = lamp(89, 91, 6, 64, 0.8f);
	first.soft_falloff = first.window = true;
	first.inner_x = 89;
	first.inner_y = 91;
	Lamp second = first;
	second.x = 109;
	second.inner_x = 109;
	struct Case {
		int x0, y0, w, h;
		std::vector<Lamp> lamps;
	};
	const Case cases[] = {
	    {80, 80, 40, 20, {first}},  // both covered: the first only
	    {100, 80, 20, 20, {second}},
	    {0, 0, 10, 10, {}},
	};
	for (const Case& c : cases) {
		gather_over_roofs(gwin, c.x0, c.y0, c.w, c.h);
		expect_lamps(c.lamps);
	}
	// Not under a roof, or in a dungeon: no window lamps at all.
	gwin.set_roof_lift(31);
	gather_over_roofs(gwin, 80, 80, 40, 20);
	expect_lamps({});
	gwin.set_roof_lift(10);
	gwin.set_dungeon_level(2);
	gather_over_roofs(gwin, 80, 80, 40, 20);
	expect_lamps({});
	gwin.set_dungeon_level(0);
	pane->remove_self();

	// Thin along y (3 x 1 x 3) at lift 1: hot spot (99, 99), centre
	// (91, 99); points (91, 89) and (91, 109), tested 4 up and left.
	auto other = world.place(438, 12, 12, 1);
	Lamp across = lamp(91, 89, 10, 64, 0.8f);
	across.soft_falloff = across.window = true;
	across.inner_x = 87;
	across.inner_y = 85;
	gather_over_roofs(gwin, 87, 85, 1, 1);
	expect_lamps({across});
	(void)other;
}

TEST(RelightLamps, GlowingEquipment) {
	World world(test_support::lighting_world_shapes());
	Game_window& gwin = world.window();
	gwin.set_scroll(0, 0);
	auto avatar = world.place<Actor>(ws::person, 15, 15, 0);
	gwin.set_main_actor(avatar.get());
	const struct {
		int glowing;
		float radius, intensity;
	} cases[] = {{1, 72, 0.6f}, {2, 80, 0.85f}, {5, 96, 1.0f}};
	std::vector<Game_object_shared> items;
	int spot = 0;
	for (const auto& c : cases) {
		while (static_cast<int>(items.size()) < c.glowing) {
			auto gem = Game_object::create<Ireg_game_object>(383, 0, 0, 0, 0);
			ASSERT_TRUE(avatar->add_readied(gem.get(), spot++, true, true));
			items.push_back(gem);
		}
		gather(gwin);
		// The person frame reaches 23 left of and above its hot spot (135, 127).
		Lamp l = lamp(127 - 11.5f, 127 - 11.5f, 0, c.radius, c.intensity);
		l.flat = l.glow = l.unconditional = true;
		expect_lamps({l});
	}
	// A readied lamp with light of its own does not count.
	auto torch = Game_object::create<Ireg_game_object>(ws::lamp, 1, 0, 0, 0);
	ASSERT_TRUE(avatar->add_readied(torch.get(), 10, true, true));
	gather(gwin);
	int flat = 0;
	for (const Lamp& l : Relight::lamps()) {
		if (l.flat) {
			++flat;
			EXPECT_FLOAT_EQ(l.radius, 96);
		}
	}
	EXPECT_EQ(flat, 1);
	gwin.set_main_actor(nullptr);
}

TEST(RelightLamps, LightSourceWeight) {
	World world(test_support::lighting_world_shapes());
	struct Case {
		int sx, sy, vx, vy, light, weight;
	};
	const Case cases[] = {
	    {100, 100, 100, 100, 2, 150}, {140, 100, 100, 100, 1, 0},   {3071, 100, 0, 100, 1, 73},
	    {0, 100, 3071, 100, 1, 73},   {100, 105, 100, 100, 1, 60},  {110, 90, 100, 100, 3, 75},
	    {100, 3071, 100, 2, 1, 66},   {1636, 100, 100, 100, 1, 0},
	};
	for (const Case& c : cases) {
		auto source = world.place(ws::block, c.sx, c.sy, 0);
		auto viewer = world.place(ws::block, c.vx, c.vy, 0);
		EXPECT_EQ(light_source_weight(source.get(), viewer.get(), c.light), c.weight)
		    << c.sx << "," << c.sy << " " << c.vx << "," << c.vy;
		source->remove_self();
		viewer->remove_self();
	}
}
