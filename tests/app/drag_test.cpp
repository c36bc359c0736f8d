// Dragging on the synthetic development game, driven through the game
// window's drag calls at game points: presses that do not move, motions
// that start a drag, the coins moved across the map (counting as taken from
// three tiles on), stacks split, refusals that leave every object where it
// was, gumps moved and raised, and moves made without the mouse.
#include "actors/actor.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "app/click_helpers.h"
#include "app/drag_state.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/checkmark_button.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/render_layer.h"
#include "gumps/gump_handler.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "objs/object_factory.h"
#include "support/archive_fixtures.h"
#include "support/audio_fixtures.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "support/world_counts.h"
#include "tools/cheat.h"
#include "tools/editor_tools.h"
#include "objs/chunk_flats.h"
#include "shapes/font_registry.h"
#include "shapes/shape_library.h"
#include "usecode/keyring.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"

#include <SDL3/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ts = test_support;
namespace ws = test_support::world_shape;

namespace {
Sync_object_record sync_record(uint32_t shape, uint32_t frame, uint32_t quality, uint32_t flags) {
	Sync_object_record record;
	record.shape = shape;
	record.frame = frame;
	record.quality = quality;
	record.flags = flags;
	return record;
}
} // namespace

namespace {

// The sound of a refused drop.
constexpr int sound_refused_effect = 76;

struct Drag_game {
	Ticks::Manual_clock clock{100000};
	ts::Synthetic_game g{DEV_GAME, 320, 200};
	std::unique_ptr<Pointer_cursor> pointer;

	// With the Avatar's figure, the Avatar shows and is found at its points.
	explicit Drag_game(bool avatar_figure = false) {
		if (avatar_figure) {
			g.add_avatar_figure();
		}
		g.start();
		pointer = std::make_unique<Pointer_cursor>(&g.window());
		cheat = Cheat_state{};
		drag_flashes().clear();
		if (Gump_handler* gumps = gwin().get_gump_handler()) {
			gumps->close_all_gumps(true);
		}
	}
	~Drag_game() {
		gwin().free_drag();
		if (Gump_handler* gumps = gwin().get_gump_handler()) {
			gumps->close_all_gumps(true);
		}
		pointer.reset();
		cheat = Cheat_state{};
	}
	Game_window& gwin() { return g.window(); }
	Actor* avatar() { return gwin().get_main_actor(); }
	int base_x() const { return g.numbers().base_x; }
	int base_y() const { return g.numbers().base_y; }
	Game_object* find(int shape) {
		Game_object_vector found;
		avatar()->search_nearby(found, shape, 14, 0);
		return found.empty() ? nullptr : found.front();
	}
	// The middle of the object's picture.
	void middle(const Game_object* obj, int& x, int& y) {
		const Game_window::Rect r = gwin().object_screen_rect(obj);
		x = r.x + r.w / 2;
		y = r.y + r.h / 2;
	}
	// How many of each shape lie around the Avatar.
	std::map<int, int> totals() { return ts::shape_totals_around(avatar()); }
	// A drag through the window's calls: press, motions by (dx, dy) in
	// pixel steps, release at the last point.
	bool drag(int x, int y, int dx, int dy) {
		gwin().start_drag(x, y);
		bool moving = false;
		const int steps = std::max(std::abs(dx), std::abs(dy));
		for (int i = 1; i <= steps; i++) {
			moving = gwin().drag_move(x + dx * i / steps, y + dy * i / steps);
		}
		return gwin().end_drag(x + dx, y + dy, moving);
	}
};

TEST(Drag, PressesAndShortMotionsMoveNothingAndThreePixelsStartTheDrag) {
	struct Case {
		int dx;
		int dy;
		bool starts;
		const char* why;
	};
	const Case cases[] = {
	    {0, 0, false, "a press and release without motion"},
	    {2, 0, false, "2 pixels across"},
	    {0, -2, false, "2 pixels up"},
	    {3, 0, true, "3 pixels across"},
	    {0, 3, true, "3 pixels down"},
	};
	for (const Case& c : cases) {
		Drag_game h;
		Game_object* coins = h.find(ws::coins);
		ASSERT_NE(coins, nullptr);
		const Tile_pos before = coins->get_tile_pos();
		const auto totals = h.totals();
		int x = 0;
		int y = 0;
		h.middle(coins, x, y);
		Drag_state d(x, y);
		ASSERT_TRUE(d.is_okay()) << c.why;
		EXPECT_EQ(d.get_object(), coins) << c.why;
		const bool moving = c.dx == 0 && c.dy == 0 ? false : d.moved(x + c.dx, y + c.dy);
		EXPECT_EQ(moving, c.starts) << c.why;
		EXPECT_EQ(coins->get_chunk() == nullptr, c.starts) << c.why << ": a started drag takes the coins up";
		d.drop(x + c.dx, y + c.dy, moving);
		EXPECT_NE(coins->get_chunk(), nullptr) << c.why;
		EXPECT_FALSE(d.has_possible_theft()) << c.why;
		if (!c.starts) {
			EXPECT_EQ(coins->get_tile_pos(), before) << c.why;
		}
		EXPECT_EQ(h.totals(), totals) << c.why;
	}
}

TEST(Drag, CoinsMovedTwoTilesAreNotTakenFromThreeTilesOnTheyAre) {
	// West and north of the coins lies open ground: no picture covers the
	// places they are dropped at.
	struct Case {
		int tx;
		int ty;
		bool theft;
	};
	const Case cases[] = {{-2, 0, false}, {0, -2, false}, {-3, 0, true}, {0, -3, true}, {-1, -3, true}};
	for (const Case& c : cases) {
		Drag_game h;
		Game_object* coins = h.find(ws::coins);
		ASSERT_NE(coins, nullptr);
		const Tile_pos before = coins->get_tile_pos();
		int x = 0;
		int y = 0;
		h.middle(coins, x, y);
		Drag_state d(x, y);
		ASSERT_TRUE(d.moved(x - 4, y));
		ASSERT_TRUE(d.moved(x + 8 * c.tx, y + 8 * c.ty));
		EXPECT_TRUE(d.drop(x + 8 * c.tx, y + 8 * c.ty, true));
		EXPECT_EQ(coins->get_tile_pos(), Tile_pos(before.x + c.tx, before.y + c.ty, before.z)) << c.tx << "," << c.ty;
		EXPECT_EQ(d.has_possible_theft(), c.theft) << c.tx << "," << c.ty;
		EXPECT_EQ(coins->get_quantity(), 50);
	}
}

TEST(Drag, AClickAtTheViewsEdgeHoldsNothingAndItsDropDoesNothing) {
	Drag_game h;
	const auto totals = h.totals();
	for (const auto& [x, y] : {std::pair{0, 50}, std::pair{50, 0}, std::pair{-3, 40}}) {
		EXPECT_TRUE(h.gwin().start_drag(x, y)) << x << "," << y << ": okay, with nothing in it";
		EXPECT_EQ(h.gwin().get_drag()->get_object(), nullptr);
		EXPECT_FALSE(h.gwin().drag_move(x + 10, y + 10));
		EXPECT_FALSE(h.gwin().end_drag(x + 10, y + 10, false));
		EXPECT_EQ(h.gwin().get_drag(), nullptr);
	}
	EXPECT_EQ(h.totals(), totals);
}

TEST(Drag, MovingPartOfAStackLeavesTheRestAndRefusalsKeepEveryCoin) {
	Drag_game h;
	Game_object* coins = h.find(ws::coins);
	ASSERT_NE(coins, nullptr);
	const Tile_pos from = coins->get_tile_pos();
	const auto totals = h.totals();
	int x = 0;
	int y = 0;
	h.gwin().object_screen_pos(coins, x, y);
	// 3 of the 50 two tiles north.
	ASSERT_TRUE(h.gwin().move_object_via_drag(coins, nullptr, x, y - 16, 3, nullptr, false));
	EXPECT_EQ(coins->get_quantity(), 47);
	EXPECT_EQ(coins->get_tile_pos(), from) << "the rest stays where it was";
	Game_object_vector there;
	Game_object::search_nearby_at(there, Tile_pos(from.x, from.y - 2, 0), ws::coins, 0, 0);
	ASSERT_EQ(there.size(), 1u);
	EXPECT_EQ(there.front()->get_quantity(), 3);
	EXPECT_EQ(h.totals(), totals);

	// Refusals: outside the view, and into the wall of pillars' own tile.
	ASSERT_FALSE(h.gwin().move_object_via_drag(coins, nullptr, -5, y, 3, nullptr, false));
	EXPECT_EQ(coins->get_quantity(), 47);
	EXPECT_EQ(coins->get_tile_pos(), from);
	EXPECT_EQ(h.totals(), totals);
	EXPECT_FALSE(h.gwin().move_object_via_drag(coins, nullptr, x, h.gwin().get_game_height() + 4, 0, nullptr,
	                                           false));
	EXPECT_EQ(coins->get_quantity(), 47);
	EXPECT_EQ(h.totals(), totals);
	ASSERT_FALSE(drag_flashes().empty());
	EXPECT_EQ(drag_flashes().back(), 1) << "refused: pointer 1";
}

TEST(Drag, AnObjectHiddenByFixedObjectsOnEveryPointIsTakenOutAgain) {
	Drag_game h;
	Game_object* coins = h.find(ws::coins);
	ASSERT_NE(coins, nullptr);
	const Tile_pos from = coins->get_tile_pos();
	int x = 0;
	int y = 0;
	h.gwin().object_screen_pos(coins, x, y);
	// A fixed slab at lift 4 whose picture covers the ground two tiles west:
	// all five sample points of the coins' picture there.
	Game_object_shared slab = make_fixed_object(ws::slab, 0);
	slab->move(from.x, from.y + 2, 4);
	const int dx = x - 16;
	Game_object_shared held;
	coins->remove_self(&held);
	EXPECT_EQ(h.gwin().drop_object_on_map(coins, dx, y, 0), -1);
	EXPECT_EQ(coins->get_chunk(), nullptr) << "out of the world again";
	// With the slab a tile further west its picture leaves theirs: they stay.
	slab->move(from.x - 1, from.y + 2, 4);
	EXPECT_EQ(h.gwin().drop_object_on_map(coins, dx, y, 0), 1);
	EXPECT_EQ(coins->get_tile_pos(), Tile_pos(from.x - 2, from.y, 0));
	Game_object_shared gone;
	slab->remove_self(&gone);
}

TEST(Drag, ABagDroppedIntoItselfIsRefused) {
	Drag_game h;
	Game_object* bag = h.find(ws::bag);
	ASSERT_NE(bag, nullptr);
	auto* gump = new Gump(bag, 60, 40, 5);
	h.gwin().get_gump_handler()->add_gump(std::unique_ptr<Gump>(gump));
	std::unique_ptr<Drag_state> d = Drag_state::Drag_state_for_move(bag, nullptr);
	ASSERT_TRUE(d->take_for_move());
	EXPECT_FALSE(d->drop_on_gump(gump->get_x() + 5, gump->get_y() + 5, bag, gump));
	ASSERT_FALSE(drag_flashes().empty());
	EXPECT_EQ(drag_flashes().back(), 1);
	// Nor into a bag inside it.
	Game_object_shared inner = make_movable_object(ws::bag, 0);
	ASSERT_TRUE(bag->to_container()->add(inner.get(), true));
	auto* inner_gump = new Gump(inner.get(), 160, 40, 6);
	h.gwin().get_gump_handler()->add_gump(std::unique_ptr<Gump>(inner_gump));
	drag_flashes().clear();
	EXPECT_FALSE(d->drop_on_gump(inner_gump->get_x() + 5, inner_gump->get_y() + 5, bag, inner_gump));
	ASSERT_FALSE(drag_flashes().empty());
	EXPECT_EQ(drag_flashes().back(), 1);
	d->put_back();
	EXPECT_NE(bag->get_chunk(), nullptr) << "back on the ground";
	EXPECT_EQ(inner->get_owner(), bag);
}

TEST(Drag, RefusedDropsIntoAGumpShowTheirPointersAndOnlyTheTooHeavyOneSounds) {
	Drag_game h;
	// A pack holding sound effects 0 to 76, so that the refusal's sound
	// plays in the mixer.
	std::vector<ts::Bytes> effects;
	for (int i = 0; i <= sound_refused_effect; i++) {
		effects.push_back(ts::wav_file(1, 22050, 8, ts::Bytes(64, static_cast<uint8_t>(100 + i % 50))));
	}
	const std::string pack = h.g.world().folders().dir().write("data/effects.flx", ts::flex_file(effects));
	config->set_string_value(("config/disk/game/" + game_config_name + "/waves").c_str(), pack, false);
	testing::internal::CaptureStdout();
	const bool own_audio = Audio::get_ptr() == nullptr;
	if (own_audio) {
		Audio::start_up();
	}
	Audio::get_ptr()->open_sound_effect_pack();
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(Audio::get_ptr()->has_sound_effect_pack());
	const auto refusal_sounds = [] {
		const auto& playing = Audio::get_ptr()->get_playing_effects();
		const auto it = playing.find(translate_sound_effect(sound_refused_effect));
		return it == playing.end() ? size_t{0} : it->second.size();
	};

	Actor* a = h.avatar();
	Game_object* bag = h.find(ws::bag);
	ASSERT_NE(bag, nullptr);
	Container_game_object* box = bag->to_container();
	// The bag on the ground is filled with crates until one more has no
	// room; the Avatar, a party member of strength 0 already carrying a
	// crate, can bear no more at all.
	std::vector<Game_object_shared> kept;
	Game_object_shared crate = make_movable_object(ws::crate, 0);
	while (box->get_volume_used() + crate->get_volume() <= box->capacity()) {
		kept.push_back(make_movable_object(ws::crate, 0));
		ASSERT_TRUE(box->add(kept.back().get(), true));
	}
	a->set_flag(6);
	kept.push_back(make_movable_object(ws::crate, 0));
	ASSERT_TRUE(a->add(kept.back().get(), true));
	a->set_property_value(Actor::strength, 0);
	const Tile_pos t = a->get_tile_pos();
	crate->move(t.x + 2, t.y + 1, 0);
	const Tile_pos crate_at = crate->get_tile_pos();
	Gump_handler* gumps = h.gwin().get_gump_handler();
	auto* bag_gump = new Gump(bag, 40, 40, 5);
	gumps->add_gump(std::unique_ptr<Gump>(bag_gump));
	auto* avatar_gump = new Gump(a, 160, 40, 6);
	gumps->add_gump(std::unique_ptr<Gump>(avatar_gump));
	struct Case {
		const char* what;
		Gump* into;
		int pointer;
		size_t sounds;
	};
	const Case cases[] = {
	    {"no room in the bag", bag_gump, 6, 0},
	    {"too heavy for the Avatar", avatar_gump, 3, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Audio::get_ptr()->flush_sound_effects();
		drag_flashes().clear();
		std::unique_ptr<Drag_state> d = Drag_state::Drag_state_for_move(crate.get(), nullptr);
		ASSERT_TRUE(d->take_for_move());
		EXPECT_FALSE(d->drop_on_gump(c.into->get_x() + 5, c.into->get_y() + 5, crate.get(), c.into));
		EXPECT_EQ(drag_flashes(), std::vector<int>{c.pointer});
		EXPECT_EQ(refusal_sounds(), c.sounds);
		d->put_back();
		EXPECT_EQ(crate->get_owner(), nullptr);
		EXPECT_EQ(crate->get_tile_pos(), crate_at) << "the crate stays where it was";
	}
	gumps->close_all_gumps(true);
	Game_object_shared held;
	crate->remove_self(&held);
	testing::internal::CaptureStdout();
	Audio::get_ptr()->flush_sound_effects();
	if (own_audio) {
		Audio::destroy();
	}
	testing::internal::GetCapturedStdout();
}

TEST(Drag, AGumpDraggedMovesWithTheMouseAndAClickRaisesIt) {
	Drag_game h;
	Gump_handler* gumps = h.gwin().get_gump_handler();
	auto* lower = new Gump(nullptr, 40, 40, 5);
	auto* upper = new Gump(nullptr, 150, 60, 6);
	gumps->add_gump(std::unique_ptr<Gump>(lower));
	gumps->add_gump(std::unique_ptr<Gump>(upper));
	ASSERT_EQ(gumps->get_open_gumps().back().get(), upper);
	// A click on the lower one raises it.
	EXPECT_FALSE(h.drag(lower->get_x() + 10, lower->get_y() + 10, 0, 0));
	ASSERT_EQ(gumps->get_open_gumps().size(), 2u);
	EXPECT_EQ(gumps->get_open_gumps().back().get(), lower);
	EXPECT_EQ(lower->get_x(), 40);
	// A drag moves it by the motion.
	EXPECT_TRUE(h.drag(upper->get_x() + 10, upper->get_y() + 10, -20, 12));
	EXPECT_EQ(upper->get_x(), 130);
	EXPECT_EQ(upper->get_y(), 72);
	EXPECT_EQ(gumps->get_open_gumps().back().get(), upper);
	EXPECT_EQ(h.gwin().dragged_gump(), nullptr);
}

TEST(Drag, FixedObjectsAndTooHeavyLoadsAreRefused) {
	Drag_game h;
	Game_object_shared block = make_fixed_object(ws::block, 0);
	Game_object* coins = h.find(ws::coins);
	ASSERT_NE(coins, nullptr);
	const Tile_pos c = coins->get_tile_pos();
	// West of the party, whose pictures cover the ground south of the coins.
	block->move(c.x - 2, c.y + 3, 0);
	int x = 0;
	int y = 0;
	h.middle(block.get(), x, y);
	Drag_state d(x, y);
	ASSERT_EQ(d.get_object(), block.get());
	EXPECT_FALSE(d.moved(x + 10, y));
	ASSERT_FALSE(drag_flashes().empty());
	EXPECT_EQ(drag_flashes().back(), 3) << "fixed in place: pointer 3";
	EXPECT_NE(block->get_chunk(), nullptr);
	d.drop(x + 10, y, false);
	EXPECT_EQ(block->get_tile_pos(), Tile_pos(c.x - 2, c.y + 3, 0));

	// Into the Avatar, who carries the party's load: a crate heavier than
	// the limit is refused and stays on the ground.
	Actor* a = h.avatar();
	a->set_flag(6);
	Game_object_shared crate = make_movable_object(ws::crate, 0);
	crate->move(c.x - 4, c.y + 3, 0);
	// Strength 0: no load at all may be added once the Avatar carries a
	// whole stone's weight (weights are tenths).
	Game_object_shared carried = make_movable_object(ws::crate, 0);
	ASSERT_TRUE(a->add(carried.get(), true));
	a->set_property_value(Actor::strength, 0);
	ASSERT_EQ(a->weight_limit(), 0);
	EXPECT_TRUE(check_weight(crate.get(), nullptr)) << "no destination weighs nothing";
	drag_flashes().clear();
	EXPECT_FALSE(h.gwin().drop_object_into(crate.get(), nullptr, a, -1, 0));
	EXPECT_EQ(h.gwin().get_drop_failure_message(), 5163);
	ASSERT_FALSE(drag_flashes().empty());
	EXPECT_EQ(drag_flashes().front(), 3) << "too heavy: pointer 3";
	EXPECT_EQ(crate->get_owner(), nullptr);
	EXPECT_EQ(crate->get_tile_pos(), Tile_pos(c.x - 4, c.y + 3, 0)) << "the crate stays where it was";
	cheat.hack_mover = true;
	EXPECT_TRUE(check_weight(crate.get(), a)) << "the hack mover weighs nothing";
	cheat.hack_mover = false;
	// Not a party member's load: no limit.
	a->clear_flag(6);
	EXPECT_TRUE(check_weight(crate.get(), a));
	Game_object_shared held;
	crate->remove_self(&held);
}

TEST(Drag, EditorDropsNeedMapEditingAndSetAFlatOnlyWhereItDiffers) {
	Drag_game h;
	Game_window& gwin = h.gwin();
	// Window point (80, 80) of the scale-2 window: game (40, 40).
	const int tx = 40 / 8 + gwin.get_scrolltx();
	const int ty = 40 / 8 + gwin.get_scrollty();
	// Map editing may give the chunk a pattern of its own: read it afresh.
	const auto flat_now = [&] {
		const Chunk_flats* flats = gwin.get_map()->get_chunk(tx / 16, ty / 16)->get_terrain();
		return flats != nullptr ? flats->get_flat(tx % 16, ty % 16) : ShapeID();
	};
	const ShapeID before = flat_now();
	ASSERT_GE(before.get_shapenum(), 0);
	const int frame = before.get_shapenum() == ws::grass && before.get_framenum() == 2 ? 3 : 2;

	// Without cheats map editing stays off and nothing changes.
	cheat.enabled = false;
	gwin.set_skip_lift(0);
	editor_drop_shape(ws::grass, frame, 80, 80);
	EXPECT_FALSE(cheat.map_edit_mode);
	EXPECT_EQ(flat_now().get_framenum(), before.get_framenum());

	cheat.enabled = true;
	// A flat under a painted roof level is no object: nothing.
	gwin.set_skip_lift(1);
	editor_drop_shape(ws::grass, frame, 80, 80);
	EXPECT_TRUE(cheat.map_edit_mode);
	EXPECT_EQ(flat_now().get_framenum(), before.get_framenum());
	// At skip lift 0 it replaces the tile's flat, once.
	gwin.set_skip_lift(0);
	World_map::set_patterns_modified(false);
	editor_drop_shape(ws::grass, frame, 80, 80);
	EXPECT_EQ(flat_now().get_shapenum(), ws::grass);
	EXPECT_EQ(flat_now().get_framenum(), frame);
	EXPECT_TRUE(World_map::are_patterns_modified());
	World_map::set_patterns_modified(false);
	editor_drop_shape(ws::grass, frame, 80, 80);
	EXPECT_FALSE(World_map::are_patterns_modified()) << "the same flat again changes nothing";

	// A shape with pictures lands as a new object where it is dropped.
	gwin.set_skip_lift(255);
	bool movable = false;
	EXPECT_NE(editor_create_object(ws::block, 0, movable), nullptr);
	EXPECT_FALSE(movable) << "class 0 is fixed";
	EXPECT_NE(editor_create_object(ws::bag, 0, movable), nullptr);
	EXPECT_TRUE(movable) << "a container is movable";
	Game_object* coins = h.find(ws::coins);
	ASSERT_NE(coins, nullptr);
	int x = 0;
	int y = 0;
	gwin.object_screen_pos(coins, x, y);
	const Tile_pos c = coins->get_tile_pos();
	const Tile_pos spot(c.x - 2, c.y - 2, 0);
	Game_object_vector found;
	EXPECT_EQ(Game_object::search_nearby_at(found, spot, ws::stone, 0, 0), 0);
	editor_drop_shape(ws::stone, 0, (x - 16) * 2, (y - 16) * 2);
	EXPECT_EQ(Game_object::search_nearby_at(found, spot, ws::stone, 0, 0), 1);
}

TEST(Click_helpers, APendingClickAnswersItsOwnItemOnceWithinTenSeconds) {
	Drag_game h;
	Game_object* coins = h.find(ws::coins);
	Game_object* bag = h.find(ws::bag);
	Game_object* other = h.avatar();
	ASSERT_NE(coins, nullptr);
	ASSERT_NE(bag, nullptr);
	bool may_ask = false;
	set_guest_pending_click(coins, bag);
	EXPECT_EQ(take_clicked_item(other, may_ask), nullptr) << "asked for another item";
	EXPECT_TRUE(may_ask);
	EXPECT_EQ(take_clicked_item(nullptr, may_ask), nullptr) << "a call naming no item";
	h.clock.advance(10001);
	EXPECT_EQ(take_clicked_item(bag, may_ask), nullptr) << "past its deadline";
	set_guest_pending_click(coins, bag);
	h.clock.advance(10000);
	EXPECT_EQ(take_clicked_item(bag, may_ask), coins) << "at the deadline";
	EXPECT_EQ(take_clicked_item(bag, may_ask), nullptr) << "taken once";
	// Written for no item: only a call naming none takes it.
	set_guest_pending_click(coins, nullptr);
	EXPECT_EQ(take_clicked_item(bag, may_ask), nullptr);
	EXPECT_EQ(take_clicked_item(nullptr, may_ask), coins);
	// A clicked object that is gone answers nothing.
	Game_object_shared made = make_movable_object(ws::stone, 0);
	set_guest_pending_click(made.get(), nullptr);
	made.reset();
	EXPECT_EQ(take_clicked_item(nullptr, may_ask), nullptr);
	guest_pending_click() = Guest_pending_click{};
}

TEST(Click_helpers, ASyncRecordBuildsTheObjectAndItsContentsOrNothingForUnknownShapes) {
	Drag_game h;
	Sync_object_record bag = sync_record(ws::bag, 0, 7, 1 | 2);
	bag.contents.push_back(sync_record(ws::stone, 0, 3, 0));
	bag.contents.push_back(sync_record(ws::coins, 0, 0, 1));
	Game_object_shared made = create_object_from_sync_record(bag);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->get_shapenum(), ws::bag);
	EXPECT_EQ(made->get_quality(), 7);
	EXPECT_TRUE(made->get_flag(11));
	EXPECT_TRUE(made->get_flag(0));
	ASSERT_NE(made->to_container(), nullptr);
	EXPECT_EQ(made->to_container()->count_contents(c_any_shapenum, c_any_qual, c_any_framenum), 2);
	EXPECT_EQ(made->get_chunk(), nullptr) << "out of the world";

	const int shapes = Shape_library::get_instance()->get_num_shapes();
	Sync_object_record beyond = sync_record(static_cast<uint32_t>(shapes), 0, 0, 0);
	EXPECT_EQ(create_object_from_sync_record(beyond), nullptr);
	Sync_object_record no_frame = sync_record(ws::stone, 40, 0, 0);
	EXPECT_EQ(create_object_from_sync_record(no_frame), nullptr) << "a frame the shape lacks";
	Sync_object_record huge = sync_record(0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0);
	EXPECT_EQ(create_object_from_sync_record(huge), nullptr);
}

// Painting drops the editor's chosen shape at the point: over the same tile
// once while the drag stays there, a random frame with Alt, the chosen one
// then the next with Ctrl.
TEST(Drag, EditorPaintingDropsTheChosenShapeOncePerTile) {
	Drag_game h;
	Game_window& gwin = h.gwin();
	cheat.enabled = true;
	gwin.set_skip_lift(0);
	const int frames = ShapeID(ws::grass, 0).count_frames();
	ASSERT_GT(frames, 1);
	cheat.set_paint_shape_frame(ws::grass, 0);
	const auto drops = [] {
		int n = 0;
		for (const std::string& c : editor_tool_calls()) {
			n += c.rfind("editor_drop_shape", 0) == 0 ? 1 : 0;
		}
		return n;
	};
	editor_tool_calls().clear();
	editor_paint_shape(80, 80, false, false, false);
	editor_paint_shape(82, 82, true, false, false); // the same tile (game 41, 41)
	EXPECT_EQ(drops(), 1) << "the tile was painted already";
	editor_paint_shape(82, 82, false, false, false);
	EXPECT_EQ(drops(), 2) << "a press paints again";
	editor_paint_shape(100, 80, true, false, false);
	EXPECT_EQ(drops(), 3) << "the next tile";
	// Ctrl: the chosen frame, and the choice steps on, round at the end.
	cheat.set_paint_shape_frame(ws::grass, frames - 1);
	editor_paint_shape(120, 80, false, false, true);
	EXPECT_EQ(cheat.paint_frame, 0);
	const int tx = 60 / 8 + gwin.get_scrolltx();
	const int ty = 40 / 8 + gwin.get_scrollty();
	const ShapeID flat = gwin.get_map()->get_chunk(tx / 16, ty / 16)->get_terrain()->get_flat(tx % 16, ty % 16);
	EXPECT_EQ(flat.get_shapenum(), ws::grass);
	EXPECT_EQ(flat.get_framenum(), frames - 1);
	// Alt: a frame of the shape, the choice kept.
	editor_paint_shape(140, 80, false, true, false);
	EXPECT_EQ(cheat.paint_frame, 0);
	EXPECT_EQ(drops(), 5);
}

// The editor link's drag record: one kind at a time, all gone at the end.
TEST(Drag, TheEditorsDragMessagesKeepOneKindAtATime) {
	Editor_drag& d = editor_drag();
	d = Editor_drag{};
	editor_drag_shape_begin(0, 700, -1);
	EXPECT_EQ(d.shape, 700);
	EXPECT_EQ(d.frame, -1) << "the frame is signed";
	editor_drag_combo_begin(3, 2, 1, 1, 65535);
	EXPECT_EQ(d.shape, -1);
	EXPECT_EQ(d.combo_xtiles, 3);
	EXPECT_EQ(d.combo_count, 65535) << "the rest unsigned";
	editor_drag_chunk_begin(2999);
	EXPECT_EQ(d.combo_xtiles, -1);
	EXPECT_EQ(d.chunk, 2999);
	editor_drag_shape_begin(0, 12, 3);
	EXPECT_EQ(d.chunk, -1);
	editor_drag_end();
	EXPECT_EQ(d.shape, -1);
	EXPECT_EQ(d.combo_xtiles, -1);
	EXPECT_EQ(d.chunk, -1);
}

// A key of the keyring is made for the lock, used and taken away again:
// nothing stays behind, whether or not the ring has that key.
TEST(Click_helpers, AKeyFromTheRingIsUsedOnTheLockAndLeavesNoKey) {
	Drag_game h;
	Game_object* door = h.find(ws::bag);
	ASSERT_NE(door, nullptr);
	door->set_quality(37);
	auto keys_held = [&] {
		Game_object_vector keys;
		h.avatar()->collect_contents(keys, 641, c_any_qual, c_any_framenum);
		return keys.size();
	};
	const auto before = h.totals();
	Key_ring& ring = h.gwin().get_usecode()->get_keyring();
	ring.add(12);
	EXPECT_FALSE(make_key_from_ring(h.avatar(), door)) << "the ring lacks key 37";
	ring.add(37);
	EXPECT_TRUE(make_key_from_ring(h.avatar(), door));
	EXPECT_EQ(keys_held(), 0u) << "the made key is gone";
	EXPECT_EQ(h.totals(), before);
	Game_object* other = nullptr;
	EXPECT_FALSE(h.gwin().get_usecode()->take_click_overrides().has_object) << "the overrides are put back";
	EXPECT_FALSE(make_key_from_ring(nullptr, door));
	EXPECT_FALSE(make_key_from_ring(h.avatar(), other));
}

// The transfer message: the game area cleared, the lines centred a third of
// the way down, shown at once as one more frame.
TEST(Click_helpers, TheCentreMessageClearsTheAreaAndShowsOneFrame) {
	Drag_game h;
	Image_buffer8* ib = h.gwin().get_win()->get_ib8();
	ib->fill8(9);
	h.gwin().set_painted();
	const int frames = h.gwin().get_shown_frames();
	show_center_message("one", "two");
	if (!Font_registry::get_font("MENU_FONT")) {
		EXPECT_EQ(h.gwin().get_shown_frames(), frames) << "no font: nothing happens";
		EXPECT_EQ(ib->get_pixel8(0, 0), 9);
		return;
	}
	EXPECT_EQ(h.gwin().get_shown_frames(), frames + 2) << "the cleared area, then the message";
	EXPECT_FALSE(h.gwin().was_painted());
	// Above the first line (a third of 200 down) and below the wait text.
	int left = 0;
	for (int y : {0, 20, 40, 150, 199}) {
		for (int x = 0; x < 320; ++x) {
			left += ib->get_pixel8(x, y) == 9 ? 1 : 0;
		}
	}
	EXPECT_EQ(left, 0) << "the area was cleared";
}

TEST(Drag, AMovingObjectShowsInALayerOfItsOwnThatGoesWithTheDrop) {
	Drag_game h;
	Game_window& gwin = h.gwin();
	Image_window8* win = gwin.get_win();
	ASSERT_NE(win, nullptr);
	Game_object* coins = h.find(ws::coins);
	ASSERT_NE(coins, nullptr);
	const auto item_layer = [&]() -> const Render_layer* {
		for (const int i : win->composition_order()) {
			const Render_layer* layer = win->get_layer(i);
			if (layer != nullptr && layer->name == "item") {
				return layer;
			}
		}
		return nullptr;
	};
	int x = 0;
	int y = 0;
	h.middle(coins, x, y);
	ASSERT_TRUE(gwin.start_drag(x, y));
	gwin.paint_all();
	EXPECT_EQ(item_layer(), nullptr) << "not before the drag moves";
	ASSERT_TRUE(gwin.drag_move(x - 10, y - 6));
	gwin.paint_all();
	const Render_layer* layer = item_layer();
	ASSERT_NE(layer, nullptr);
	EXPECT_TRUE(layer->visible);
	EXPECT_EQ(layer->group, 2);
	EXPECT_EQ(layer->z_order, 0xFFFFF);
	EXPECT_TRUE(gwin.end_drag(x - 10, y - 6, true));
	EXPECT_EQ(item_layer(), nullptr) << "removed at the drop";
	EXPECT_NE(coins->get_chunk(), nullptr);
}

// A container's gump showing its first content at (20, 20) from its corner.
class Box_gump : public Gump {
public:
	explicit Box_gump(Game_object* box, int px = 220, int py = 130) : Gump(box, px, py, 5) {}
	Game_object* find_object(int x, int y) override {
		Container_game_object* c = get_container() != nullptr ? get_container()->to_container() : nullptr;
		const Rect r = Rect{get_x() + 12, get_y() + 12, 9, 9};
		return c != nullptr && r.has_point(x, y) ? c->get_first_content() : nullptr;
	}
	void object_screen_pos(const Game_object*, int& sx, int& sy) const override {
		sx = get_x() + 20;
		sy = get_y() + 20;
	}
	Rect get_object_rect(const Game_object*) const override { return Rect{get_x() + 12, get_y() + 12, 9, 9}; }
	void remove_object(Game_object* obj) override {
		if (Container_game_object* c = obj->get_owner()) {
			c->remove(obj);
		}
	}
	bool add(Game_object* obj, int, int, int, int, bool force, bool combine) override {
		return get_container() != nullptr && get_container()->add(obj, force, combine);
	}
};

TEST(Drag, AnObjectDraggedOutOfAGumpLandsOnTheMapOrStaysWhenItsGumpCloses) {
	for (const bool close_first : {false, true}) {
		Drag_game h;
		Game_object* bag = h.find(ws::bag);
		ASSERT_NE(bag, nullptr);
		Game_object* stone = bag->to_container()->get_first_content();
		ASSERT_NE(stone, nullptr);
		const auto totals = h.totals();
		Gump_handler* gumps = h.gwin().get_gump_handler();
		auto* g = new Box_gump(bag);
		gumps->add_gump(std::unique_ptr<Gump>(g));
		const int x = g->get_x() + 16;
		const int y = g->get_y() + 16;
		ASSERT_TRUE(h.gwin().start_drag(x, y));
		ASSERT_EQ(h.gwin().get_drag()->get_object(), stone);
		ASSERT_TRUE(h.gwin().drag_move(x - 10, y + 2));
		EXPECT_EQ(stone->get_owner(), nullptr) << "taken out of the bag";
		if (close_first) {
			gumps->close_gump(g);
			// Dropped outside the view: refused, and its gump is gone.
			ASSERT_TRUE(h.gwin().drag_move(-5, y));
			EXPECT_TRUE(h.gwin().end_drag(-5, y, true));
			EXPECT_TRUE(stone->get_chunk() != nullptr || stone->get_owner() != nullptr) << "kept";
		} else {
			// Onto open ground west of the coins.
			Game_object* coins = h.find(ws::coins);
			int cx = 0;
			int cy = 0;
			h.gwin().object_screen_pos(coins, cx, cy);
			// The image's hot spot ends on the coins' hot spot moved 3 tiles west.
			const int ex = x + (cx - 24) - (g->get_x() + 20);
			const int ey = y + cy - (g->get_y() + 20);
			ASSERT_EQ(gumps->find_gump_at(ex, ey, true), nullptr);
			ASSERT_TRUE(h.gwin().drag_move(ex, ey));
			EXPECT_TRUE(h.gwin().end_drag(ex, ey, true));
			EXPECT_NE(stone->get_chunk(), nullptr) << "on the map";
			EXPECT_EQ(stone->get_tile_pos(), Tile_pos(coins->get_tile_pos().x - 3, coins->get_tile_pos().y, 0));
			EXPECT_EQ(bag->to_container()->get_first_content(), nullptr);
		}
		EXPECT_EQ(h.totals(), totals);
	}
}

TEST(Drag, AStackDraggedIntoAnotherContainerAsksHowManyUnlessCtrlIsHeld) {
	struct Case {
		bool ctrl;
		bool same_gump;
		bool asks;
	};
	const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
	for (const Case& c : cases) {
		Drag_game h;
		Game_object* bag = h.find(ws::bag);
		ASSERT_NE(bag, nullptr);
		Container_game_object* from = bag->to_container();
		// The bag holds 10 coins first; a second bag lies beside it.
		Game_object_shared coins = make_movable_object(ws::coins, 0);
		coins->change_quantity(9);
		ASSERT_EQ(coins->get_quantity(), 10);
		Game_object* stone = from->get_first_content();
		Game_object_shared stone_held = stone->shared_from_this();
		from->remove(stone);
		ASSERT_TRUE(from->add(coins.get(), true));
		Game_object_shared other = make_movable_object(ws::bag, 0);
		other->move(bag->get_tile_pos().x + 1, bag->get_tile_pos().y, 0);
		Gump_handler* gumps = h.gwin().get_gump_handler();
		auto* source = new Box_gump(bag, 40, 40);
		gumps->add_gump(std::unique_ptr<Gump>(source));
		auto* dest = new Box_gump(other.get(), 200, 40);
		gumps->add_gump(std::unique_ptr<Gump>(dest));
		int asked = 0;
		gumps->set_number_chooser([&](int, int maxval, int, int, bool& cancelled) {
			++asked;
			EXPECT_EQ(maxval, 10);
			cancelled = false;
			return 4;
		});
		SDL_SetModState(c.ctrl ? SDL_KMOD_LCTRL : SDL_KMOD_NONE);
		const int x = source->get_x() + 16;
		const int y = source->get_y() + 16;
		const Gump* onto = c.same_gump ? source : dest;
		const int ex = onto->get_x() + 30;
		const int ey = onto->get_y() + 30;
		ASSERT_TRUE(h.gwin().start_drag(x, y));
		ASSERT_TRUE(h.gwin().drag_move(x + 5, y));
		ASSERT_TRUE(h.gwin().drag_move(ex, ey));
		EXPECT_TRUE(h.gwin().end_drag(ex, ey, true));
		SDL_SetModState(SDL_KMOD_NONE);
		EXPECT_EQ(asked, c.asks ? 1 : 0) << c.ctrl << c.same_gump;
		const int moved = c.same_gump ? 0 : c.asks ? 4 : 10;
		EXPECT_EQ(other->to_container()->count_contents(ws::coins, c_any_qual, c_any_framenum), moved);
		EXPECT_EQ(from->count_contents(ws::coins, c_any_qual, c_any_framenum), 10 - moved);
		gumps->set_number_chooser(nullptr);
		gumps->close_all_gumps(true);
		Game_object_shared gone;
		other->remove_self(&gone);
	}
}

TEST(Drag, AButtonActsOnlyWhenReleasedOverIt) {
	for (const bool off : {true, false}) {
		Drag_game h;
		Gump_handler* gumps = h.gwin().get_gump_handler();
		auto* g = new Gump(nullptr, 60, 50, 5);
		auto* check = static_cast<Gump_button*>(g->add_elem(std::make_unique<Checkmark_button>(g, 8, 30)));
		gumps->add_gump(std::unique_ptr<Gump>(g));
		ASSERT_TRUE(h.gwin().start_drag(71, 82));
		EXPECT_TRUE(check->is_pushed());
		EXPECT_EQ(h.gwin().dragged_gump(), nullptr) << "a button drag moves no gump";
		const int ex = off ? 100 : 72;
		h.gwin().drag_move(ex, 82);
		EXPECT_EQ(g->get_x(), 60);
		EXPECT_TRUE(h.gwin().end_drag(ex, 82, false));
		EXPECT_EQ(gumps->gumps_open(), off) << (off ? "released off it: nothing" : "released on it: closed");
		if (off) {
			EXPECT_FALSE(check->is_pushed());
		}
	}
}

} // namespace

namespace {
// A crate held by the top left of its picture, far from its hot spot at
// the lower right, and let go with the pointer on the Avatar near the lower
// right of its picture: the held picture then covers ground beside the
// Avatar, but the pointer names the Avatar, whose pack takes it. An Avatar
// that can carry no more refuses it, and it is back where it lay.
TEST(Drag, ACrateLetGoWithThePointerOnTheAvatarGoesIntoItsPackOrBackWhenRefused) {
	for (const bool can_carry : {true, false}) {
		SCOPED_TRACE(can_carry ? "room in the pack" : "no strength left");
		Drag_game h(true);
		Actor* a = h.avatar();
		a->set_flag(6);
		if (!can_carry) {
			Game_object_shared carried = make_movable_object(ws::crate, 0);
			ASSERT_TRUE(a->add(carried.get(), true));
			a->set_property_value(Actor::strength, 0);
		}
		const Tile_pos at = a->get_tile_pos();
		Game_object_shared crate = make_movable_object(ws::crate, 0);
		crate->move(at.x - 4, at.y - 3, 0);
		const Tile_pos before = crate->get_tile_pos();
		const Game_window::Rect c = h.gwin().object_screen_rect(crate.get());
		const Game_window::Rect r = h.gwin().object_screen_rect(a);
		// The points of each picture farthest to the upper left (the crate's)
		// and to the lower right (the Avatar's).
		int grab_x = -1;
		int grab_y = -1;
		for (int y = c.y; y < c.y + c.h; y++) {
			for (int x = c.x; x < c.x + c.w; x++) {
				if ((grab_x == -1 || x + y < grab_x + grab_y) && h.gwin().object_at_screen_point(x, y) == crate.get()) {
					grab_x = x;
					grab_y = y;
				}
			}
		}
		int drop_x = -1;
		int drop_y = -1;
		for (int y = r.y; y < r.y + r.h; y++) {
			for (int x = r.x; x < r.x + r.w; x++) {
				if (x + y > drop_x + drop_y && h.gwin().object_at_screen_point(x, y) == a) {
					drop_x = x;
					drop_y = y;
				}
			}
		}
		ASSERT_NE(grab_x, -1);
		ASSERT_NE(drop_x, -1);
		// The held picture's hot spot lies off the Avatar's picture.
		const int hot_x = drop_x + (c.x + c.w - 1 - grab_x);
		const int hot_y = drop_y + (c.y + c.h - 1 - grab_y);
		ASSERT_NE(h.gwin().object_at_screen_point(hot_x, hot_y), a);
		EXPECT_TRUE(h.drag(grab_x, grab_y, drop_x - grab_x, drop_y - grab_y));
		if (can_carry) {
			EXPECT_EQ(crate->get_top_owner(), a);
			EXPECT_EQ(crate->get_chunk(), nullptr);
		} else {
			EXPECT_EQ(crate->get_owner(), nullptr);
			EXPECT_EQ(crate->get_tile_pos(), before);
		}
		if (crate->get_owner() == nullptr && crate->get_chunk() != nullptr) {
			Game_object_shared held;
			crate->remove_self(&held);
		}
	}
}
} // namespace

namespace {
// Part of a stack moved into a full bag whose own stack tops up first: what
// that stack took leaves the source, and the rest of the moved part is back
// on the source stack. No coin is lost or made.
TEST(Drag, PartOfAStackRefusedByAFullBagAfterToppingUpItsStackKeepsTheCoinCount) {
	Drag_game h;
	Game_object* coins = h.find(ws::coins);
	ASSERT_NE(coins, nullptr);
	const Tile_pos c = coins->get_tile_pos();
	Game_object_shared bag_object = make_movable_object(ws::bag, 0);
	bag_object->move(c.x - 2, c.y - 2, 0);
	Container_game_object* bag = bag_object->to_container();
	ASSERT_NE(bag, nullptr);
	Game_object_shared inside = make_movable_object(ws::coins, 0);
	inside->change_quantity(94);
	ASSERT_TRUE(bag->add(inside.get(), true));
	ASSERT_EQ(inside->get_quantity(), 95);
	std::vector<Game_object_shared> filler;
	while (bag->get_volume_used() <= bag->capacity()) {
		filler.push_back(make_movable_object(ws::crate, 0));
		ASSERT_TRUE(bag->add(filler.back().get(), true));
	}
	const auto totals = h.totals();
	EXPECT_FALSE(h.gwin().drop_object_into(coins, nullptr, bag, -1, 20));
	EXPECT_EQ(h.totals(), totals);
	EXPECT_EQ(coins->get_quantity() + inside->get_quantity(), 145);
	Game_object_shared held;
	bag_object->remove_self(&held);
}
} // namespace
