// The player's hand in the world: using objects as the Avatar or a
// companion, combat mode and its schedules, the order for a party member
// to attack, thefts and arrests.
#include "actors/actor.h"
#include "actors/main_actor.h"
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "app/action_callbacks.h"
#include "app/pointer_cursor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/player_orders.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeid.h"
#include "support/key_events.h"
#include "support/monster_fixtures.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace ts = test_support;
namespace ws = test_support::world_shape;
namespace ms = test_support::monster_shape;

namespace {
// The global usecode flag that running the bag's usecode sets, by which the tests see that the bag
// was really used.
constexpr int bag_flag = 100;

// A started game with its pointer. The clock comes first, so that the game already starts on
// manual time; the pointer needs the running window, so it is made after start() and goes before
// the game does. The log of player orders and the cheat settings outlive a single game and are
// therefore reset here.
struct Played_game {
	Ticks::Manual_clock clock{100000};
	ts::Synthetic_game g{DEV_GAME, 320, 200};
	std::unique_ptr<Pointer_cursor> pointer;
	Played_game() {
		g.start();
		pointer = std::make_unique<Pointer_cursor>(&g.window());
		player_order_calls().clear();
		cheat = Cheat_state{};
	}
	~Played_game() { pointer.reset(); }
	Game_window& gwin() { return g.window(); }
	Actor* avatar() { return gwin().get_main_actor(); }
	// The first object of the shape within 14 tiles of the Avatar, or null when there is none.
	Game_object* near_avatar(int shape) {
		Game_object_vector found;
		avatar()->search_nearby(found, shape, 14, 0);
		return found.empty() ? nullptr : found.front();
	}
	bool bag_used() { return gwin().get_usecode()->global_flag(bag_flag); }
	// Compares the whole text of a logged call, so the argument has to be given too, as in
	// "notice_combat_mode on".
	bool noted(const std::string& call) {
		const auto& calls = player_order_calls();
		return std::find(calls.begin(), calls.end(), call) != calls.end();
	}
	// The game point in the middle of the object's picture.
	void centre_of(const Game_object* obj, int& x, int& y) {
		const Game_window::Rect r = gwin().object_screen_rect(obj);
		x = r.x + r.w / 2;
		y = r.y + r.h / 2;
	}
};

TEST(Use_object, HoldsAndAHeldAvatarLeaveTheBagUnused) {
	struct Case {
		const char* what;
		void (*set)(Game_window&);
	};
	const Case cases[] = {
	    {"usecode hold", [](Game_window& w) { w.set_usecode_hold(true); }},
	    {"Avatar hold", [](Game_window& w) { w.set_avatar_hold(true); }},
	    {"session hold", [](Game_window& w) { w.set_session_hold(true); }},
	    {"held Avatar", [](Game_window& w) { w.get_main_actor()->set_flag(16); }},
	};
	// A new game for each hold, so that neither an earlier hold nor a flag already set can blur
	// the result. Both ways in are tried, the direct use and the double click on the bag's
	// picture.
	for (const Case& c : cases) {
		Played_game p;
		Game_object* bag = p.near_avatar(ws::bag);
		ASSERT_NE(bag, nullptr);
		c.set(p.gwin());
		p.gwin().use_object(bag, false);
		EXPECT_FALSE(p.bag_used()) << c.what;
		int x = 0;
		int y = 0;
		p.centre_of(bag, x, y);
		p.gwin().double_click_at(x, y);
		EXPECT_FALSE(p.bag_used()) << c.what;
	}
	// Free of holds, the double click uses the bag.
	Played_game p;
	int x = 0;
	int y = 0;
	p.centre_of(p.near_avatar(ws::bag), x, y);
	// This also proves that the point really hits the bag; otherwise the clicks above would have
	// left it unused for the wrong reason.
	p.gwin().double_click_at(x, y);
	EXPECT_TRUE(p.bag_used());
}

TEST(Use_object, TheItemMenusUseEntryUsesTheObject) {
	Played_game p;
	Game_object* bag = p.near_avatar(ws::bag);
	ASSERT_NE(bag, nullptr);
	// Choosing with no object does nothing and leaves the next choice working.
	use_chosen_item(nullptr);
	EXPECT_FALSE(p.bag_used());
	use_chosen_item(bag);
	EXPECT_TRUE(p.bag_used());
}

TEST(Use_object, ADisabledAvatarGetsNoUseOutOfReach) {
	Played_game p;
	Game_object* bag = p.near_avatar(ws::bag);
	ASSERT_NE(bag, nullptr);
	p.avatar()->set_flag(Ireg_game_object::asleep);
	p.gwin().use_object(bag, false);
	EXPECT_FALSE(p.bag_used()) << "a sleeping Avatar uses nothing";
	// The second argument says that the use comes from a gump. It waives nothing for a sleeping
	// Avatar.
	p.gwin().use_object(bag, true);
	EXPECT_FALSE(p.bag_used()) << "not in a gump either";
}

TEST(Use_object, InCombatDoorsOpenFrames0And1AndOtherTargetsAreAttackedQuietly) {
	Played_game p;
	Game_window& gwin = p.gwin();
	Game_object* door = p.near_avatar(ws::door_x);
	ASSERT_NE(door, nullptr);
	gwin.set_in_combat(true);
	// A closed, locked door frame (2): no door use in combat; it becomes
	// the Avatar's target and combat goes on without its notice.
	door->change_frame(2);
	// Emptied after combat was switched on, so that only calls made by this use are looked at.
	player_order_calls().clear();
	gwin.use_object(door, false);
	EXPECT_TRUE(gwin.in_combat());
	EXPECT_EQ(p.avatar()->get_target(), door);
	EXPECT_FALSE(p.noted("notice_combat_mode on")) << "the attack start toggles combat quietly";
	EXPECT_FALSE(p.noted("notice_combat_mode off"));
	EXPECT_TRUE(p.noted("attack_target_if_hostile"));
	// The plain toggle does tell.
	player_order_calls().clear();
	gwin.toggle_combat();
	EXPECT_TRUE(p.noted("notice_combat_mode off"));
	EXPECT_TRUE(p.noted("end_combat_orders"));
	// A party member is used (talked to), never attacked.
	gwin.set_in_combat(true);
	// The door is still the target from before. It has to be dropped, or a null target at the end
	// would prove nothing about the member.
	p.avatar()->set_attack_target(nullptr, false);
	Actor* member = gwin.npc_by_number(1);
	member->set_flag(Ireg_game_object::asleep); // no conversation opens
	gwin.use_object(member, false);
	EXPECT_EQ(p.avatar()->get_target(), nullptr);
}

TEST(Use_object, ACompanionMayNotUseTheBagThatTheAvatarUses) {
	{
		// In a scope of its own, so that the first game is gone before the second one starts.
		Played_game p;
		Game_object* bag = p.near_avatar(ws::bag);
		ASSERT_NE(bag, nullptr);
		p.gwin().use_object(bag, false);
		EXPECT_TRUE(p.bag_used());
		EXPECT_FALSE(p.gwin().get_gump_handler()->gumps_open());
	}
	Played_game p;
	Game_object* bag = p.near_avatar(ws::bag);
	// Taking control of a companion prints to the output, which is caught here only to keep the
	// test's own output tidy.
	testing::internal::CaptureStdout();
	ASSERT_TRUE(p.gwin().control_companion(1, false));
	testing::internal::GetCapturedStdout();
	p.gwin().use_object(bag, false);
	// The bag has no gump to open: the companion may not run its usecode
	// and says so above it.
	EXPECT_FALSE(p.bag_used());
	bool said = false;
	// The refusal is a text effect tied to the bag, so it is found by its object and not by its
	// wording.
	for (const auto& text : p.gwin().get_effects()->get_texts()) {
		said = said || text->get_item() == bag;
	}
	EXPECT_TRUE(said);
}

TEST(Toggle_combat, AnUncontrollableMemberEarlyInTheRosterPutsTheRestInCombat) {
	Played_game p;
	Game_window& gwin = p.gwin();
	Actor* m1 = gwin.npc_by_number(1);
	Actor* m2 = gwin.npc_by_number(2);
	Actor* m3 = gwin.npc_by_number(3);
	// With this setting a hostile member is out of the player's control, as the assertion below
	// confirms. Turning combat off then cannot simply let the party follow.
	gwin.set_charm_hard(true);
	m1->set_alignment(Actor::hostile);
	ASSERT_FALSE(m1->is_controllable());
	m1->set_schedule_type(Actor::follow_avatar_schedule);
	m2->set_schedule_type(Actor::follow_avatar_schedule);
	m3->set_schedule_type(Actor::loiter_schedule);
	p.avatar()->set_schedule_type(Actor::follow_avatar_schedule);
	// Set directly and then toggled, so that the toggle is the one that ends combat. Combat mode
	// is off afterwards, yet the members are sent into the combat schedule.
	gwin.set_in_combat(true);
	gwin.toggle_combat();
	EXPECT_FALSE(gwin.in_combat());
	EXPECT_EQ(m1->get_schedule_type(), Actor::combat_schedule);
	EXPECT_EQ(m2->get_schedule_type(), Actor::combat_schedule) << "every later member";
	EXPECT_EQ(m3->get_schedule_type(), Actor::loiter_schedule) << "loiterers stay";
	EXPECT_EQ(p.avatar()->get_schedule_type(), Actor::combat_schedule) << "and the Avatar";
	// All controllable: combat off lets them follow.
	m1->set_alignment(Actor::friendly);
	gwin.set_in_combat(true);
	gwin.toggle_combat();
	EXPECT_EQ(m1->get_schedule_type(), Actor::follow_avatar_schedule);
	EXPECT_EQ(m2->get_schedule_type(), Actor::follow_avatar_schedule);
	EXPECT_EQ(p.avatar()->get_schedule_type(), Actor::follow_avatar_schedule);
}

// Pushes a left click at the game point, which the click prompt takes.
void push_click(Game_window& gwin, int gx, int gy) {
	// The mouse event needs window coordinates, so the game point is converted first. Waiting
	// events are flushed because the prompt would otherwise take an older one instead of this
	// click.
	int wx = 0;
	int wy = 0;
	gwin.get_win()->game_to_screen(gx, gy, false, wx, wy);
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	test_support::push_mouse_click(static_cast<float>(wx), static_cast<float>(wy));
}

TEST(Order_party_member_attack, TheMemberPathsToTheClickedGround) {
	Played_game p;
	Game_window& gwin = p.gwin();
	Actor* member = gwin.npc_by_number(2);
	int mx = 0;
	int my = 0;
	p.centre_of(member, mx, my);
	// Ground two tiles south of the Avatar.
	const Tile_pos a = p.avatar()->get_tile_pos();
	// From tile to pixel: 8 pixels a tile, plus 4 to hit its middle. The tile is (a.x, a.y + 3),
	// the same one that the destination is compared with.
	const int gx = (a.x - gwin.get_scrolltx()) * 8 + 4;
	const int gy = (a.y + 3 - gwin.get_scrollty()) * 8 + 4;
	// The click is queued before the order is given, because the order waits for it and returns
	// only when it has been taken.
	push_click(gwin, gx, gy);
	gwin.order_party_member_attack(mx, my);
	ASSERT_NE(member->get_action(), nullptr) << "the member walks there";
	EXPECT_EQ(member->destination_tile().x, a.x);
	EXPECT_EQ(member->destination_tile().y, a.y + 3);
	// Cleared, so that a null action after the second order means that no new walk was begun.
	member->stop_action();

	// Ground no path reaches (a pond of water five tiles wide round the
	// point): the pointer flashes its refusal and the member stays.
	const Tile_pos pond(a.x + 3, a.y + 5, 0);
	// Water from 2 tiles before to 2 tiles after the point each way. A flat belongs to its chunk,
	// so the tile is split into chunk (/ 16) and place in the chunk (% 16).
	for (int dy = -2; dy <= 2; dy++) {
		for (int dx = -2; dx <= 2; dx++) {
			const int tx = pond.x + dx;
			const int ty = pond.y + dy;
			gwin.get_map()->get_chunk(tx / 16, ty / 16)->get_terrain()->set_flat(tx % 16, ty % 16, ShapeID(ws::water, 0));
		}
	}
	const int flashes = p.pointer->get_flash_count();
	push_click(gwin, (pond.x - gwin.get_scrolltx()) * 8 + 4, (pond.y - gwin.get_scrollty()) * 8 + 4);
	gwin.order_party_member_attack(mx, my);
	EXPECT_EQ(member->get_action(), nullptr) << "no path into the pond";
	// Exactly one flash more than before; the count runs on from earlier flashes, so only the
	// difference tells.
	EXPECT_EQ(p.pointer->get_flash_count(), flashes + 1);
	EXPECT_EQ(p.pointer->get_last_flashed(), 49);

	// A click on nothing but a gump does nothing.
	const uint64_t t = p.clock.now();
	// 50 pixels beyond the game's width no member can be found. The manual clock standing still
	// shows that the order returned without waiting.
	gwin.order_party_member_attack(gwin.get_game_width() + 50, 10);
	EXPECT_EQ(p.clock.now(), t) << "no member there: no outline, no prompt";
}

// ---- Thefts and arrests ----

struct Theft_world {
	// An Avatar with one witness three tiles to the east, and monster data for both the witness's
	// shape and the guard's. Guards that a theft calls up go into a global list, which the
	// destructor empties so that the next world starts without them.
	ts::Monster_world w;
	std::shared_ptr<Main_actor> avatar;
	std::shared_ptr<Npc_actor> witness;
	Theft_world() {
		w.window().set_view_size(320, 200);
		w.window().set_scroll(2990, 2990);
		w.monster(ws::person, {.intelligence = 10});
		w.monster(ms::guard, {.strength = 10, .intelligence = 10});
		avatar = w.avatar_at(3000, 3000);
		witness = w.npc_at(3003, 3000, 0);
		witness->change_frame(32);
	}
	~Theft_world() { Monster_actor::clear_monster_list(); }
	size_t guards() {
		size_t n = 0;
		// Walks the global list of live monsters and counts by shape, so every guard is counted,
		// however it came there.
		for (Monster_actor* m = Monster_actor::first_live_monster(); m != nullptr; m = m->next_live_monster()) {
			n += m->get_shapenum() == ms::guard ? 1 : 0;
		}
		return n;
	}
	// The theft with every draw forced to value: the guards' roll r is
	// value + 1.
	void theft(int value) {
		// Six equal draws, in force while this object lives, so it has to span the whole report.
		// Guards come when the roll is below the number of thefts: value 0 gives roll 1, which
		// fails at the first theft (1 < 1) and succeeds at the second (1 < 2).
		Random::Forced_draws forced{value, value, value, value, value, value};
		w.window().report_theft(nullptr);
	}
};

TEST(Report_theft, GuardsComeAtTheSecondTheftAtTheEarliestAndTheFourthAtTheLatest) {
	{
		Theft_world t;
		t.theft(0);
		EXPECT_EQ(t.guards(), 0u) << "a roll of 1 is not below 1 theft";
		EXPECT_EQ(t.witness->get_schedule_type(), 9) << "the witness hounds the thief";
		// The mask 48 keeps only the two bits that hold the facing; the pose in the lower bits may
		// differ.
		EXPECT_EQ(t.witness->get_framenum() & 48, 32) << "standing, facing the thief to the west";
		t.theft(0);
		EXPECT_GT(t.guards(), 0u) << "1 < 2";
	}
	Theft_world t;
	// A roll of 3 is not below 1, 2 or 3, so three thefts pass without guards although each one is
	// counted.
	for (int i = 1; i <= 3; i++) {
		t.theft(2);
		EXPECT_EQ(t.guards(), 0u) << "a roll of 3 at theft " << i;
	}
	EXPECT_EQ(t.w.window().get_theft_count(), 3);
	// A theft in a new chunk starts the count afresh.
	t.avatar->move(3016, 3000, 0);
	// The witness goes along, so that the new theft is seen too. Column 3000 lies in chunk 187
	// (2992 to 3007), 3016 and 3019 in chunk 188.
	t.witness->move(3019, 3000, 0);
	t.witness->change_frame(32);
	t.theft(2);
	EXPECT_EQ(t.w.window().get_theft_count(), 1);
	EXPECT_EQ(t.guards(), 0u);
	// Thefts two and three in the new chunk. Had the count gone on from 3, the first theft here
	// would already have brought guards.
	for (int i = 2; i <= 3; i++) {
		t.theft(2);
	}
	EXPECT_EQ(t.guards(), 0u);
	t.theft(2);
	EXPECT_GT(t.guards(), 0u) << "3 < 4";
}

TEST(Stop_arrests, ArrestingGuardsNearTheAvatarWanderOff) {
	Theft_world t;
	// Three guards, each one condition apart: schedule 34 at 5 tiles, schedule 34 at 30 tiles, and
	// close by but on schedule 11. Only the first may change.
	auto arresting = Monster_actor::create_and_place(ms::guard, Tile_pos(3005, 3000, 0), 34, 3, true, false);
	auto far = Monster_actor::create_and_place(ms::guard, Tile_pos(3030, 3000, 0), 34, 3, true, false);
	auto idle = Monster_actor::create_and_place(ms::guard, Tile_pos(3004, 3002, 0), 11, 3, true, false);
	// Set to something other than 0, so that the check below shows it was really reset along with
	// the schedule.
	arresting->set_saved_alignment(2);
	t.w.window().stop_arrests();
	EXPECT_EQ(arresting->get_schedule_type(), 12);
	EXPECT_EQ(arresting->get_saved_alignment(), 0);
	EXPECT_EQ(far->get_schedule_type(), 34) << "beyond 20 tiles";
	EXPECT_EQ(idle->get_schedule_type(), 11);
	// In a dungeon nothing changes.
	arresting->set_schedule_type(34);
	t.w.window().set_dungeon_level(1);
	t.w.window().stop_arrests();
	EXPECT_EQ(arresting->get_schedule_type(), 34);
}
} // namespace
