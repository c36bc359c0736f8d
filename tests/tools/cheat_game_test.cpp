// The cheats that need a whole game shown in a window: the world-map
// teleport with its picture, its Avatar mark and the click's tile; the next
// map onto the highest and back; the teleport to the pointer; the object
// under the pointer deleted on the map and in a gump; a paste at a click;
// the Avatar's next skin; healing raises the dead member from its body.
#include "actors/actor.h"
#include "actors/dead_body.h"
#include "app/input_state.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/miscinf.h"
#include "objs/container_game_object.h"
#include "support/key_events.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/cheat_map.h"
#include "tools/editor_tools.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace ts = test_support;
namespace ws = test_support::world_shape;

namespace {
// The minimaps of <PATCH>/minimaps.vga: shape 0, frame N the map N's. Map
// 0's is 196 x 100 of colour 7 with a hole of uncovered pixels at its top
// left; map 1's 100 x 52 of colour 9.
constexpr int map0_width = 196;
constexpr int map0_height = 100;
constexpr int map1_width = 100;
constexpr int map1_height = 52;
// Where the dead member's body lies, from the Avatar.
constexpr int body_dx = -6;
constexpr int body_dy = 6;

// A picture of one colour. The hole is x 5 to 7 of row 5, a '.' leaving its pixel uncovered; the
// test of the Avatar's mark reads (6, 5), the middle of it.
ts::Bytes minimap_frame(int w, int h, char colour, bool hole) {
	ts::Art art(static_cast<size_t>(h), std::string(static_cast<size_t>(w), colour));
	if (hole) {
		art[5].replace(5, 3, "...");
	}
	return ts::rle_frame(art, 0, 0, ts::Scanlines::plain);
}

// Each test gets a fresh game, but `cheat`, the input state and SDL's event queue outlive the
// fixture, so they are reset both before and after a test.
class Cheat_game : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
		// Done before the game starts; the healing test then finds NPC 3 dead, with its body at
		// this offset.
		g.kill_last_member(body_dx, body_dy);
		g.start();
		// Each message becomes "t" and its own number, so a test can tell which one was shown:
		// "t787" is message 787.
		for (int n = 768; n <= 811; n++) {
			Message_table::set_message(static_cast<uint32_t>(n), "t" + std::to_string(n));
		}
		// The assignment replaces the whole state, so the switch that turns cheats on has to come
		// after it.
		cheat = Cheat_state{};
		cheat.init();
		cheat.enabled = true;
		input_state().clear();
		// The commands that wait for a click or a key read this queue; an event left from the
		// start-up could answer them in place of the test's own.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		// Gumps that a test left open, such as the probe gump, are closed while the game still
		// exists: g is destroyed only after TearDown.
		if (Gump_handler* gumps = gwin().get_gump_handler()) {
			gumps->close_all_gumps(true);
		}
		cheat = Cheat_state{};
		input_state().clear();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
	}
	Game_window& gwin() { return g.window(); }
	Image_window8& win() { return *gwin().get_win(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	// A tile at floor level counted from the game's base tile. Smaller x is west, so base(-4, -2)
	// lies two tiles west of base(-2, -2).
	Tile_pos base(int dx = 0, int dy = 0) {
		return Tile_pos(static_cast<int16_t>(g.numbers().base_x + dx), static_cast<int16_t>(g.numbers().base_y + dy),
		                0);
	}
	// The text added last, or an empty string when there is none. To show that a command said
	// nothing, tests compare the count from texts() before and after it.
	std::string said() {
		const auto& texts = gwin().get_effects()->get_texts();
		return texts.empty() ? "" : texts.back()->get_text();
	}
	size_t texts() { return gwin().get_effects()->get_texts().size(); }
	// Tests call this before they make a Cheat_map, which takes its picture from the file. The
	// order of the two frames is the order of the maps.
	void write_minimaps() {
		const ts::Bytes file = ts::shape_archive({ts::rle_shape_entry(
		    {minimap_frame(map0_width, map0_height, '7', true), minimap_frame(map1_width, map1_height, '9', false)})});
		std::ofstream out(g.world().path_of("<PATCH>/minimaps.vga"), std::ios::binary);
		out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
	}
	// The window point of a game pixel (the window shows the game at scale 2).
	static void push_click(int sx, int sy) {
		test_support::push_mouse_click(static_cast<float>(sx), static_cast<float>(sy));
	}
	// Keys and clicks are queued before the command is called, because the command itself waits
	// for input and the test cannot act until it returns.
	static void push_escape() {
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.key = SDLK_ESCAPE;
		e.key.scancode = SDL_SCANCODE_ESCAPE;
		e.key.down = true;
		SDL_PushEvent(&e);
	}
	// The window point where the map picture shows its pixel (lx, ly), the
	// picture placed as the teleport places it.
	bool picture_point(int lx, int ly, int& sx, int& sy) {
		Cheat_map probe;
		probe.paint();
		if (probe.get_layer() < 0) {
			return false;
		}
		// On a whole game pixel, so that the click's game point leads back.
		bool found = false;
		// Steps of 2 keep to whole game pixels at scale 2. Several window points can show the same
		// layer pixel; the first found, leftmost and then topmost, is taken.
		for (int x = 0; x < 2 * 640 && !found; x += 2) {
			for (int y = 0; y < 2 * 400 && !found; y += 2) {
				int px = 0;
				int py = 0;
				if (win().screen_to_layer(probe.get_layer(), x, y, px, py) && px == lx && py == ly) {
					sx = x;
					sy = y;
					found = true;
				}
			}
		}
		return found;
	}
	// The window point over the middle of the tile.
	void point_at_tile(const Tile_pos& t, int& sx, int& sy) {
		// A tile is 8 pixels wide and 4 leads to its middle: three tiles right of the view's edge
		// gives 3 x 8 + 4 = 28. The scroll position is read now, so the point no longer fits the
		// tile once the view has moved. The tile's z plays no part.
		const int gx = (t.x - gwin().get_scrolltx()) * 8 + 4;
		const int gy = (t.y - gwin().get_scrollty()) * 8 + 4;
		win().game_to_screen(gx, gy, false, sx, sy);
	}
	// Gives the first match, or null when the search finds nothing, so callers assert on the
	// result before using it.
	Game_object* find_near(int shape, const Tile_pos& at) {
		Game_object_vector found;
		Game_object::search_nearby_at(found, at, shape, 0, 0);
		return found.empty() ? nullptr : found.front();
	}

	ts::Synthetic_game g{DEV_GAME, 320, 200};
};

TEST_F(Cheat_game, HealingRaisesTheDeadMemberFromItsBodyBesideTheAvatar) {
	Actor* dead = gwin().npc_by_number(3);
	ASSERT_NE(dead, nullptr);
	// Flag 4 is the mark of death here. The member also has no chunk, being off the map, while its
	// body lies on it; healing has to turn all of this round.
	ASSERT_TRUE(dead->get_flag(4));
	EXPECT_EQ(dead->get_chunk(), nullptr);
	Dead_body* body = gwin().body_of(3);
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(body->get_tile_pos(), base(body_dx, body_dy));
	ASSERT_EQ(gwin().get_party_roster().get_dead_count(), 1) << "remembered among the party's dead";
	Actor* living = gwin().npc_by_number(1);
	// Hurt on purpose, so that the same call also shows a living member brought back to full
	// health, which equals strength.
	living->set_property_value(Actor::health, 1);

	cheat.enabled = false;
	cheat.heal_party();
	EXPECT_TRUE(dead->get_flag(4)) << "cheats off";
	cheat.enabled = true;
	cheat.heal_party();
	EXPECT_EQ(said(), "t795");
	EXPECT_FALSE(dead->get_flag(4)) << "the member stands again";
	ASSERT_NE(dead->get_chunk(), nullptr);
	// The body lay 6 tiles away on both axes, so a distance of at most 2 shows that the member was
	// put beside the Avatar and not where it fell.
	EXPECT_LE(dead->distance_to(avatar()), 2);
	EXPECT_EQ(gwin().body_of(3), nullptr);
	EXPECT_EQ(gwin().get_party_roster().get_dead_count(), 0);
	EXPECT_EQ(living->property_value(Actor::health), living->property_value(Actor::strength));
}

TEST_F(Cheat_game, TheMapPictureShowsTheAvatarsMarkInItsOwnLayer) {
	write_minimaps();
	Cheat_map map;
	ASSERT_EQ(map.get_width(), map0_width);
	ASSERT_EQ(map.get_height(), map0_height);
	map.paint();
	ASSERT_GE(map.get_layer(), 0);
	EXPECT_TRUE(win().is_layer_visible(map.get_layer()));
	Image_buffer8* buf = win().get_layer_buffer(map.get_layer());
	ASSERT_NE(buf, nullptr);
	EXPECT_EQ(buf->get_width(), map0_width);
	const Tile_pos at = avatar().get_tile_pos();
	// The world is 3072 tiles across and the mark 5 pixels, so 4 pixels are held back to keep it
	// inside the picture: tile 3071 gives 3071 x 192 / 3072 = 191, and its last pixel is 195, the
	// picture's last column.
	const int mx = at.x * (map0_width - 4) / 3072;
	const int my = at.y * (map0_height - 4) / 3072;
	auto pixel = [buf](int x, int y) { return buf->get_pixel8(x, y); };
	// (mx, my) is the corner of the mark's 5 x 5 square, so the centre is 2 further on and the
	// four tips lie in the middle of the sides.
	EXPECT_EQ(pixel(mx + 2, my + 2), 50) << "the plus's centre";
	EXPECT_EQ(pixel(mx + 2, my), 50);
	EXPECT_EQ(pixel(mx + 2, my + 4), 50);
	EXPECT_EQ(pixel(mx, my + 2), 50);
	EXPECT_EQ(pixel(mx + 4, my + 2), 50);
	EXPECT_EQ(pixel(mx + 1, my + 1), 7) << "the plus has no corners";
	EXPECT_EQ(pixel(6, 5), 255) << "uncovered pixels stay transparent";
	EXPECT_EQ(pixel(0, 0), 7);
	// Centred in the window.
	SDL_FRect rect{};
	ASSERT_TRUE(win().get_layer_dest_rect(map.get_layer(), rect, 0));
	const float s = win().layer_group_scale(7);
	// The width is cut to a whole pixel before the comparison: a scale of 1.3 would give 254.8 and
	// so 254.
	EXPECT_FLOAT_EQ(rect.w, static_cast<float>(static_cast<int>(map0_width * s)));
	// Equal margins mean that twice the left edge plus the width is the window's width; one pixel
	// is allowed for an odd remainder.
	EXPECT_NEAR(rect.x * 2 + rect.w, static_cast<float>(win().get_width()), 1.0f);
	map.remove_layer();
	EXPECT_EQ(map.get_layer(), -1);
}

TEST_F(Cheat_game, AClickOnTheMapPictureTeleportsThePartyAndEscapeDoesNot) {
	write_minimaps();
	int sx = 0;
	int sy = 0;
	ASSERT_TRUE(picture_point(100, 50, sx, sy));
	// A first showing, left by Escape, makes the overlay layers the wait
	// paints (the corner minimap, the hint lines) as a pass would.
	cheat.enabled = true;
	push_escape();
	cheat.map_teleport();
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	// The baseline for the later checks: a layer left behind by the map picture would show as a
	// difference in this order.
	const std::vector<int> layers_before = win().composition_order();

	const Tile_pos start = avatar().get_tile_pos();
	cheat.enabled = false;
	push_click(sx, sy);
	cheat.map_teleport();
	EXPECT_EQ(avatar().get_tile_pos(), start) << "cheats off";
	// Removes the click if the disabled command left it in the queue, or the next call would take
	// it before the Escape.
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);

	cheat.enabled = true;
	push_escape();
	const size_t shown = texts();
	cheat.map_teleport();
	EXPECT_EQ(avatar().get_tile_pos(), start) << "Escape";
	EXPECT_EQ(texts(), shown);
	EXPECT_EQ(win().composition_order(), layers_before) << "the layer is gone";

	// Layer pixel (100, 50) of 196 x 100: ((98 + 0.5) * 3072 / 192, (48 + 0.5) * 3072 / 96).
	push_click(sx, sy);
	testing::internal::CaptureStdout();
	cheat.map_teleport();
	// The 2 taken off is the distance from the mark's corner to its centre, and the half aims at
	// the middle of a picture pixel: 98.5 x 16 = 1576 and 48.5 x 32 = 1552.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Teleporting to 1576,1552!\n");
	EXPECT_EQ(avatar().get_tile_pos(), Tile_pos(1576, 1552, 0));
	EXPECT_EQ(said(), "t787");
	EXPECT_EQ(win().composition_order(), layers_before);
}

TEST_F(Cheat_game, TheCursorTeleportGoesToTheTileUnderThePointer) {
	int sx = 0;
	int sy = 0;
	point_at_tile(base(5, 3), sx, sy);
	// The command takes the pointer's place from the input state, in window coordinates, so no
	// event has to be queued.
	input_state().pointer_x = static_cast<float>(sx);
	input_state().pointer_y = static_cast<float>(sy);
	cheat.teleport_to_cursor();
	EXPECT_EQ(avatar().get_tile_pos(), base(5, 3));
	EXPECT_EQ(said(), "t787");
}

TEST_F(Cheat_game, TheNextMapWrapsFromTheHighestAndTheMapsPictureFollows) {
	write_minimaps();
	const Tile_pos start = avatar().get_tile_pos();
	cheat.enabled = false; // the key binder's check, not the command's
	cheat.teleport_next_map();
	EXPECT_EQ(gwin().get_map()->get_num(), 1);
	// Message 789 followed by the map's number in two digits, here 01.
	EXPECT_EQ(said(), "t78901");
	EXPECT_EQ(avatar().get_tile_pos(), start) << "the same tile on the other map";
	{
		Cheat_map map;
		// No paint() is needed: the size alone tells which frame was taken for the current map.
		EXPECT_EQ(map.get_width(), map1_width) << "map 1's own picture";
		EXPECT_EQ(map.get_height(), map1_height);
	}
	cheat.teleport_next_map();
	EXPECT_EQ(gwin().get_map()->get_num(), 0) << "map 1 is the highest";
	EXPECT_EQ(said(), "t78900");
	EXPECT_EQ(avatar().get_tile_pos(), start);
}

TEST_F(Cheat_game, TheObjectUnderThePointerIsDeletedFromTheMapOrItsGump) {
	const Tile_pos coins_at = base(-2, -2);
	Game_object* coins = find_near(ws::coins, coins_at);
	ASSERT_NE(coins, nullptr);
	// The raw pointer must not be used once the object is deleted. The weak one can still be
	// asked, and it expires only when no owner is left.
	const Game_object_weak coins_weak = coins->weak_from_this();
	int sx = 0;
	int sy = 0;
	point_at_tile(coins->get_tile_pos(), sx, sy);
	input_state().pointer_x = static_cast<float>(sx);
	input_state().pointer_y = static_cast<float>(sy);
	Game_object* door = find_near(ws::door_x, base(8, -4));
	ASSERT_NE(door, nullptr);
	// Another object is selected beforehand so that the emptying of the selection can be seen.
	cheat.append_selected(door);

	cheat.enabled = false;
	cheat.delete_object_under_cursor();
	EXPECT_FALSE(coins_weak.expired()) << "cheats off";
	cheat.enabled = true;
	cheat.map_edit_mode = true;
	cheat.delete_object_under_cursor();
	EXPECT_FALSE(coins_weak.expired()) << "not in map-edit mode";
	cheat.map_edit_mode = false;

	cheat.delete_object_under_cursor();
	EXPECT_TRUE(coins_weak.expired());
	EXPECT_EQ(said(), "t794");
	EXPECT_TRUE(cheat.selected.empty()) << "the selection is emptied first";

	// Over a gump the gump's own object at the point in its coordinates.
	struct Probe_gump : Gump {
		using Gump::Gump;
		// Answers with whatever the test has set and notes the point it was asked for.
		Game_object* find_object(int x, int y) override {
			asked_x = x;
			asked_y = y;
			return inside;
		}
		Game_object* inside = nullptr;
		int asked_x = -1;
		int asked_y = -1;
	};
	Game_object* bag = find_near(ws::bag, base(-4, 4));
	ASSERT_NE(bag, nullptr);
	Game_object* stone = bag->to_container() != nullptr ? bag->to_container()->get_first_content() : nullptr;
	ASSERT_NE(stone, nullptr);
	const Game_object_weak stone_weak = stone->weak_from_this();
	// The handler takes ownership below; this pointer is kept to set and read the probe and is
	// good only while the gump stays open.
	auto* gump = new Probe_gump(bag, 60, 40, 5);
	gump->inside = stone;
	gwin().get_gump_handler()->add_gump(std::unique_ptr<Gump>(gump));
	win().game_to_screen(70, 50, false, sx, sy);
	input_state().pointer_x = static_cast<float>(sx);
	input_state().pointer_y = static_cast<float>(sy);
	cheat.delete_object_under_cursor();
	EXPECT_TRUE(stone_weak.expired()) << "the stone in the bag";
	// The pixel (70, 50) went to window coordinates and has to come back to the gump as the same
	// game pixel.
	EXPECT_EQ(gump->asked_x, 70);
	EXPECT_EQ(gump->asked_y, 50);

	// Nothing under the pointer: nothing happens.
	gump->inside = nullptr;
	const size_t shown = texts();
	// The gump now answers null, so no deletion text may be added to the count.
	cheat.delete_object_under_cursor();
	EXPECT_EQ(texts(), shown);
}

TEST_F(Cheat_game, APasteWaitsForTheClickAndDropsThere) {
	Game_object* coins = find_near(ws::coins, base(-2, -2));
	ASSERT_NE(coins, nullptr);
	// An empty clipboard asks for no click.
	int sx = 0;
	int sy = 0;
	point_at_tile(base(-4, -2), sx, sy);
	push_click(sx, sy);
	cheat.paste_at_click();
	// Peeking with a null buffer counts the matching events and takes none out. The click
	// therefore stays queued and serves the paste below, which is why no second one is pushed.
	EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_DOWN), 1)
	    << "the click is still waiting";

	cheat.append_selected(coins);
	// True asks for a copy, so the coins stay where they are.
	cheat.cut_or_copy_selected(true);
	cheat.paste_at_click();
	// After a paste the selection holds the new object in place of the copied one.
	ASSERT_EQ(cheat.selected.size(), 1u);
	const Game_object_shared pasted = cheat.selected[0].lock();
	ASSERT_TRUE(pasted);
	EXPECT_NE(pasted.get(), coins);
	EXPECT_EQ(pasted->get_shapenum(), ws::coins);
	EXPECT_EQ(pasted->get_tile_pos(), base(-4, -2)) << "two tiles west of the coins";
	EXPECT_EQ(coins->get_tile_pos(), base(-2, -2)) << "a copy leaves them";

	// Escape: nothing pasted, the selection stays.
	push_escape();
	cheat.paste_at_click();
	EXPECT_EQ(cheat.selected.size(), 1u);
}

TEST_F(Cheat_game, AClickInTheEditorsSelectModesSelectsTheObjectUnderIt) {
	Game_object* coins = find_near(ws::coins, base(-2, -2));
	ASSERT_NE(coins, nullptr);
	int sx = 0;
	int sy = 0;
	point_at_tile(base(-2, -2), sx, sy);
	cheat.edit_mode = 5;
	// Sent twice on purpose: the second call must not add the coins again.
	send_shape_to_map_editor(sx, sy, false, false);
	send_shape_to_map_editor(sx, sy, false, false);
	ASSERT_EQ(cheat.selected.size(), 1u) << "added once";
	EXPECT_EQ(cheat.selected[0].lock().get(), coins);
	// The last argument toggles and the one before it skips the object sent last. Without the skip
	// this call would take the coins out of the selection, as the next one does.
	send_shape_to_map_editor(sx, sy, true, true);
	EXPECT_EQ(cheat.selected.size(), 1u) << "only new: the object sent last is skipped";
	send_shape_to_map_editor(sx, sy, false, true);
	EXPECT_TRUE(cheat.selected.empty()) << "toggled off";
	// Nothing there: nothing selected.
	point_at_tile(base(-3, -9), sx, sy);
	send_shape_to_map_editor(sx, sy, false, false);
	EXPECT_TRUE(cheat.selected.empty());
}

TEST_F(Cheat_game, TheNextSkinOfTheAvatarsSex) {
	// Skins 0-2; only 0 and 2 have a female record.
	g.world().folders().write_static("avatar_data.txt",
	                                 ts::Data_file_writer()
	                                     .section("defaultshape")
	                                     .line("0/3/0/0")
	                                     .line("1/4/0/0")
	                                     .section("baseracesex")
	                                     .line("0/0")
	                                     .section("multiracial_table")
	                                     .line("0/0/5/6/0/0/0/0")
	                                     .line("0/1/7/8/0/0/0/0")
	                                     .line("1/0/9/10/0/0/0/0")
	                                     .line("2/0/11/12/0/0/0/0")
	                                     .line("2/1/13/14/0/0/0/0")
	                                     .text());
	// The tables are shared and may already have been read, so they are dropped for the file just
	// written to be used.
	Misc_shape_tables::reset();
	Actor& a = avatar();
	a.clear_type_flag(Actor::tf_sex);
	a.set_skin_color(0);
	cheat.enabled = false;
	cheat.change_skin();
	EXPECT_EQ(a.get_skin_color(), 0) << "cheats off";
	cheat.enabled = true;
	const size_t shown = texts();
	struct Step {
		bool female;
		int skin;
		int shape;
	};
	// A line of the table reads skin, sex, body shape: 1/0/9 is the male of skin 1 with shape 9.
	// From skin 0 the steps go to 1 and 2 and then wrap to 0.
	for (const Step s : {Step{false, 1, 9}, Step{false, 2, 11}, Step{false, 0, 5}}) {
		cheat.change_skin();
		EXPECT_EQ(a.get_skin_color(), s.skin);
		EXPECT_EQ(a.get_shapenum(), s.shape) << "the body of the new skin";
	}
	a.set_type_flag(Actor::tf_sex);
	// From skin 0 again, but now female: there is no 1/1 line, so the step goes on to 2/1 with
	// shape 13.
	cheat.change_skin();
	EXPECT_EQ(a.get_skin_color(), 2) << "skin 1 has no female";
	EXPECT_EQ(a.get_shapenum(), 13);
	EXPECT_TRUE(a.get_type_flag(Actor::tf_sex)) << "the sex stays";
	EXPECT_EQ(texts(), shown) << "no text";
	// Drops this test's tables so that later tests do not see them.
	Misc_shape_tables::reset();
}

} // namespace
