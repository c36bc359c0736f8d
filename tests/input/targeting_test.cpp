// Keyboard and controller targeting on a pictured world: the reachable
// area, the things the thing key offers and the walk through them, the
// person order and the attack in combat, the per-pass upkeep of both
// targets and the pending container.
#include "input/targeting.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "app/screen_points.h"
#include "app/targeting_settings.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "input/hint_line.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/grid_world.h"
#include "support/party_world.h"
#include "tools/cheat.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// Shapes by their targeting class.
constexpr int loot = 644;
constexpr int lever = 150;
constexpr int sign = 379;
constexpr int decor = 505;
// Left out of the ordinary walk even though it lies in reach. It is offered once
// prompt_cycling_things is nonzero.
constexpr int tool_table = 1003;
constexpr int owned = 301; // a lever whose owner hint two of them share
// Two things of this shape are both offered, where of two `owned` things with the same hint the
// nearer alone is kept.
constexpr int never_duplicate = 781;

// Names show once the party has met the person.
constexpr int met_flag = 28;

// Target_world registers these four texts under the message numbers the targeting code reads, and
// %1 takes the target's name. Message 4097, the attack line, is not among them, so a test that
// checks that line sets it itself.
const char* const target_line = "Target: %1";
const char* const no_target_line = "no target";
const char* const nothing_line = "nothing to target";
const char* const empty_line = "it is empty";

// An open field 40 x 30 with the Avatar at (10, 15).
std::vector<std::string> open_field() {
	// The row index comes first and the column second, so rows[15][10] is the tile at x 10, y 15.
	// That leaves 29 tiles of the picture east of the Avatar and 10 west.
	std::vector<std::string> rows(30, std::string(40, '.'));
	rows[15][10] = '@';
	return rows;
}

// All of this is process-wide state that would leak from one test into the next, so Target_world
// calls it both when it is built and when it goes. Decor and furniture start switched off, and a
// test that needs other switches must set them after the world is built.
void reset_targeting_state() {
	keyboard_targeting = true;
	target_party = true;
	target_loot = true;
	target_decor = false;
	target_furniture = false;
	target_doors_and_lamps = true;
	target_levers = true;
	target_signs = true;
	cheat.hack_mover = false;
	cheat.map_edit_mode = false;
	prompt_cycling_things = 0;
	prompt_cycling_persons = 0;
	coop_flags() = Coop_flags{};
	hint_line() = Hint_line{};
	notice_queue() = Notice_queue{};
	target_anchor = Target_anchor{};
	last_pointer_pos = Screen_point{};
	last_moved_check_pos = Tile_pos{};
	clear_item_target();
	forget_pending_container();
}

// A small world with the Avatar as leader and the targeting globals in a known state. Tests change
// switches, place things and persons, press keys through cycle_target or cycle_person_target, then
// read the targets and the last hint line.
class Target_world {
public:
	explicit Target_world(const std::vector<std::string>& picture = open_field(), int x = 100, int y = 100)
	    : party(picture, x, y) {
		reset_targeting_state();
		avatar().set_property_value(Actor::health, 20);
		// High enough that a roof at lift 5 still counts as drawn and hides what is below it. The
		// roof test lowers this to 5 to cut the roof away.
		window().set_skip_lift(16);
		window().set_in_combat(false);
		Message_table::set_message(4096, target_line);
		Message_table::set_message(4098, no_target_line);
		Message_table::set_message(4099, nothing_line);
		Message_table::set_message(4105, empty_line);
	}
	// The body runs before the members are destroyed, so windows, person target and thing target
	// are let go while the objects they point to still exist.
	~Target_world() {
		window().get_gump_handler()->close_all_gumps(true);
		window().set_player_target(nullptr);
		reset_targeting_state();
		Message_table::clear();
	}
	Target_world(const Target_world&) = delete;
	Target_world& operator=(const Target_world&) = delete;

	Game_window& window() { return party.window(); }
	Npc_actor& avatar() { return party.avatar(); }
	// A thing of the shape relative to the Avatar, 1 x 1 x 1, movable when
	// it has a weight.
	Game_object* thing(int shape, int dx, int dy, int lift = 0, bool movable = true, int frame = 0) {
		// The size and weight belong to the shape, not to the single object: a later call for the
		// same shape with another `movable` changes the things already placed too. Weight 0 makes
		// the shape a fixed one.
		Shape_info& info = party.grid.world().library().get_or_create_info(shape);
		info.set_3d(1, 1, 1);
		info.set_weight_volume(static_cast<unsigned char>(movable ? 1 : 0), 1);
		const Tile_pos at = party.from_leader(dx, dy);
		// The shared reference in `held` keeps the returned raw pointer valid for the whole test,
		// even after the object has left the map.
		held.push_back(party.grid.world().place(shape, at.x, at.y, lift, frame));
		return held.back().get();
	}
	// The result may be dropped: PersonOrder ignores what add_people returns and still finds both
	// persons in the walk. The met flag is needed for the target line to show the given name
	// instead of a stranger's.
	std::shared_ptr<Npc_actor> person(const char* name, int dx, int dy, int alignment) {
		const Tile_pos at = party.from_leader(dx, dy);
		auto npc = party.grid.add_npc(at);
		npc->assign_name(name);
		npc->set_flag(met_flag);
		npc->set_alignment(alignment);
		npc->set_dormant(false);
		return npc;
	}
	// Moves the Avatar at once, with no walking and no targeting call. The next key press has to
	// notice the new tile by itself.
	void step(int dx, int dy) {
		const Tile_pos at = party.from_leader(dx, dy);
		avatar().move(at.x, at.y, at.z);
	}
	std::string last_line() const { return hint_line().last_text; }
	// The thing target after each press of the thing key.
	std::vector<Game_object*> presses(int n, int direction) {
		// A null entry means that press left no thing target, as when the walk runs off its end.
		std::vector<Game_object*> got;
		for (int i = 0; i < n; i++) {
			cycle_target(direction);
			got.push_back(item_target());
		}
		return got;
	}

	// Declared before `party`, so the manual time is in place before the world is built and
	// outlasts it. Tests of time limits advance it instead of waiting.
	Ticks::Manual_clock clock{50000};
	Party_world party;
	std::vector<Game_object_shared> held;
};
} // namespace

TEST(Targeting, ReachableAreaFollowsWallsAndStaysInItsSquare) {
	// A wall closes the Avatar's room on three sides; the room opens east.
	std::vector<std::string> rows(9, std::string(50, '.'));
	// The walls stand in column 1 and, for columns 1 to 5, in rows 1 and 7. The Avatar at column
	// 3, row 4 can leave eastward only, and column 0 is reached by going round the outside.
	for (int y = 1; y <= 7; y++) {
		rows[static_cast<size_t>(y)][1] = '#';
	}
	for (int x = 1; x <= 5; x++) {
		rows[1][static_cast<size_t>(x)] = '#';
		rows[7][static_cast<size_t>(x)] = '#';
	}
	rows[4][3] = '@';
	Target_world w(rows);
	const Reachable_area area = build_reachable_area(&w.avatar());
	const Tile_pos at = w.avatar().get_tile_pos();
	// The square reaches 30 tiles each way, so its side is 30 + 1 + 30 = 61 and the origin sits in
	// row 30, column 30: 30 * 61 + 30 = 1860.
	EXPECT_EQ(area.bit_number(at.x, at.y), 1860) << "the origin's bit";
	struct Probe {
		const char* why;
		int dx, dy;
		bool reachable;
	};
	// The picture is 50 tiles wide and the Avatar stands in column 3, so 31 tiles east is column
	// 34, still open ground. The limit of the square alone makes that tile unreachable.
	const Probe probes[] = {
	    {"beside the Avatar", 1, 0, true},
	    {"the wall itself", -2, 0, false},
	    {"behind the wall, round its end", -3, 0, true},
	    {"30 tiles east: the square's edge", 30, 0, true},
	    {"31 tiles east: outside the square", 31, 0, false},
	    {"far outside", 400, 400, false},
	};
	for (const Probe& p : probes) {
		EXPECT_EQ(area.reachable(at.x + p.dx, at.y + p.dy), p.reachable) << p.why;
	}
	// A tile outside the square has no bit, and callers must test for -1 before using the number
	// as an index.
	EXPECT_EQ(area.bit_number(at.x + 31, at.y), -1);
	// Without an origin the area comes back empty, so nothing counts as reachable.
	EXPECT_EQ(build_reachable_area(nullptr).bits.count(), 0u);
}

TEST(Targeting, ReachableAreaAcrossTheWorldSeam) {
	// The field runs over the seam at 3071 / 0: the Avatar stands two tiles
	// west of it, and a wall east of the seam blocks the way there.
	std::vector<std::string> rows(9, std::string(40, '.'));
	rows[4][20] = '@';
	for (int y = 0; y < 9; y++) {
		rows[static_cast<size_t>(y)][26] = '#';
	}
	// Picture column 20 lands on 3050 + 20 = 3070. Column 22 would be 3072 and wraps to 0, and the
	// wall in column 26 wraps to 3076 - 3072 = 4.
	Target_world w(rows, 3050, 100);
	const Reachable_area area = build_reachable_area(&w.avatar());
	const Tile_pos at = w.avatar().get_tile_pos();
	ASSERT_EQ(at.x, 3070);
	EXPECT_TRUE(area.reachable(3071, at.y));
	EXPECT_TRUE(area.reachable(0, at.y)) << "one tile past the seam";
	EXPECT_TRUE(area.reachable(3, at.y));
	EXPECT_FALSE(area.reachable(4, at.y)) << "the wall past the seam";
	// The wall fills all nine rows of the picture, so the way to tile 5 runs over the ground north
	// or south of it.
	EXPECT_TRUE(area.reachable(5, at.y)) << "round the wall's ends";
	// The widened footprint of a thing beside the seam reads only inside
	// the square, whichever way round it lies.
	for (const int x : {3040, 3039, 28, 29, 1000}) {
		// From 3070 the square runs west to 3040 and east to 3100, which wraps to 28. So 3040 and
		// 28 have a bit, while 3039 and 29 lie one tile too far.
		const int bit = area.bit_number(x, at.y);
		EXPECT_LT(bit, Reachable_area::side * Reachable_area::side) << x;
		EXPECT_EQ(bit < 0, x == 3039 || x == 29 || x == 1000) << x;
	}
	// This one wraps to x 1, the next lies at 3071. By plain coordinates 1 looks far from 3070,
	// but round the seam it is 3 tiles away against 1. The farther thing is placed first, so the
	// order of finding cannot give the right answer by luck.
	w.thing(loot, 3, 0);
	w.thing(loot, 1, 0);
	cycle_target(1);
	ASSERT_NE(item_target(), nullptr);
	EXPECT_EQ(item_target()->get_tile_pos().x, 3071);
}

TEST(Targeting, ThingsOfferedAndLeftOut) {
	struct Case {
		const char* why;
		int shape;
		int dx, dy, lift;
		bool movable;
		bool offered;
		bool hack_mover;
	};
	// The pairs at 18 and 19 tiles and at 5 and 6 lifts fix the last value accepted and the first
	// refused. The last two cases differ in the hack mover alone, which lifts the need for a
	// walkable way.
	const Case cases[] = {
	    {"loot nearby", loot, 3, 0, 0, true, true, false},
	    {"18 tiles off", loot, -18, 0, 0, true, true, false},
	    {"19 tiles off", loot, -19, 0, 0, true, false, false},
	    {"5 lifts up", loot, 2, 0, 5, true, true, false},
	    {"6 lifts up", loot, 2, 0, 6, true, false, false},
	    {"a fixed lever", lever, 2, 2, 0, false, true, false},
	    {"a fixed sign", sign, 2, 2, 0, false, true, false},
	    {"fixed loot that cannot be viewed", loot, 2, 2, 0, false, false, false},
	    {"decor while its switch is off", decor, 2, 2, 0, true, false, false},
	    {"the tool table outside a prompt", tool_table, 2, 2, 0, false, false, false},
	    {"inside the sealed room", loot, 12, 0, 0, true, false, false},
	    {"inside the sealed room, hack mover on", loot, 12, 0, 0, true, true, true},
	};
	// A room of walls east of the Avatar, closed all round, its middle 8
	// tiles inside.
	std::vector<std::string> rows(30, std::string(40, '.'));
	rows[15][10] = '@';
	// The walls run along columns 14 and 30 and rows 7 and 23. The thing 12 tiles east of the
	// Avatar stands in column 22, row 15, which is 8 tiles from each wall, so its surroundings
	// touch no ground outside.
	for (int i = 0; i < 17; i++) {
		rows[7][static_cast<size_t>(14 + i)] = '#';
		rows[23][static_cast<size_t>(14 + i)] = '#';
		rows[static_cast<size_t>(7 + i)][14] = '#';
		rows[static_cast<size_t>(7 + i)][30] = '#';
	}
	for (const Case& c : cases) {
		// A fresh world for each case keeps earlier things out of the list. The hack mover must be
		// set after it, because building the world resets the cheat.
		Target_world w(rows);
		cheat.hack_mover = c.hack_mover;
		Game_object* obj = w.thing(c.shape, c.dx, c.dy, c.lift, c.movable);
		const std::vector<Game_object*> found = world_thing_candidates(&w.avatar());
		// Exactly one entry is asked for, so the test also fails if the Avatar or a piece of wall
		// gets into the list.
		EXPECT_EQ(found.size() == 1 && found[0] == obj, c.offered) << c.why;
	}
}

TEST(Targeting, SwitchesAndThePromptWidenTheOffer) {
	Target_world w;
	// The three stand at 2, 3 and 4 tiles, so the expected lists below are in order of distance,
	// and the table appears between the other two once the prompt lets it in.
	Game_object* sign_obj = w.thing(sign, 2, 0, 0, false);
	Game_object* table = w.thing(tool_table, 3, 0, 0, false);
	Game_object* ornament = w.thing(decor, 4, 0);
	target_signs = false;
	EXPECT_TRUE(world_thing_candidates(&w.avatar()).empty()) << "signs, tables and decor all left out";
	target_signs = true;
	target_decor = true;
	EXPECT_EQ(world_thing_candidates(&w.avatar()), (std::vector<Game_object*>{sign_obj, ornament}));
	// Stands for an open prompt that asks for a thing. The flag adds to what the switches offer
	// and does not replace it.
	prompt_cycling_things = 1;
	EXPECT_EQ(world_thing_candidates(&w.avatar()), (std::vector<Game_object*>{sign_obj, table, ornament}))
	    << "Black Gate's work tables inside the prompt";
}

TEST(Targeting, HiddenUnderTheRoof) {
	Target_world w;
	Game_object* outside = w.thing(loot, 2, 0);
	Game_object* inside = w.thing(loot, 6, 0);
	// A roof 4 x 4 at lift 5 whose south-east tile lies beyond the chest.
	const Tile_pos corner = w.party.from_leader(7, 1);
	w.held.push_back(w.party.grid.world().place(ws::roof, corner.x, corner.y, 5));
	// The roof's corner is at (7, 1) from the Avatar and the roof extends north and west, covering
	// x 4 to 7 and y -2 to 1. The thing at (6, 0) is under it, the one at (2, 0) is not.
	EXPECT_TRUE(hidden_under_roof(inside));
	EXPECT_FALSE(hidden_under_roof(outside));
	EXPECT_EQ(world_thing_candidates(&w.avatar()), std::vector<Game_object*>{outside});
	w.window().set_skip_lift(5);
	EXPECT_FALSE(hidden_under_roof(inside)) << "the roof is cut away from the view";
}

TEST(Targeting, OneOfEachOwnersHintNearestFirst) {
	Target_world w;
	Game_object* near_owned = w.thing(owned, 3, 0, 0, false);
	w.thing(owned, 5, 0, 0, false);
	Game_object* a = w.thing(never_duplicate, 2, 0, 0, false);
	Game_object* b = w.thing(never_duplicate, 4, 0, 0, false);
	// The second `owned` thing, 5 tiles off, is dropped in favour of the one at 3. The rest sort
	// by distance as 2, 3, 4, whatever their shape.
	EXPECT_EQ(world_thing_candidates(&w.avatar()), (std::vector<Game_object*>{a, near_owned, b}));
}

TEST(Targeting, WalkingThroughTheThings) {
	struct Case {
		const char* why;
		int direction;
		int presses;
		bool prompt;
		std::vector<int> expected; // indexes into near, middle, far; -1 none
		const char* last_line;
	};
	// Outside a prompt, one press past the last thing clears the target, so the fourth of four
	// presses gives none. Inside a prompt there is no such gap and the walk goes straight on to
	// the other end.
	const Case cases[] = {
	    {"forward, then off the end", 1, 4, false, {0, 1, 2, -1}, no_target_line},
	    {"backwards from no target starts at the farthest", -1, 4, false, {2, 1, 0, -1}, no_target_line},
	    {"the prompt wraps forwards", 1, 4, true, {0, 1, 2, 0}, "Target: "},
	    {"the prompt wraps backwards", -1, 4, true, {2, 1, 0, 2}, "Target: "},
	};
	for (const Case& c : cases) {
		Target_world w;
		// Distances 2, 5 and 8 in three different directions: the order comes from distance, not
		// from position along one axis.
		const std::vector<Game_object*> things{w.thing(loot, 2, 0), w.thing(lever, 0, -5, 0, false),
		                                       w.thing(loot, -8, 0)};
		prompt_cycling_things = c.prompt ? 1 : 0;
		std::vector<Game_object*> expected;
		for (const int i : c.expected) {
			expected.push_back(i < 0 ? nullptr : things[static_cast<size_t>(i)]);
		}
		EXPECT_EQ(w.presses(c.presses, c.direction), expected) << c.why;
		// A search that may match only at position 0 is a test for the prefix, which leaves the
		// thing's name in the line open.
		EXPECT_EQ(w.last_line().rfind(c.last_line, 0), 0u) << c.why << ": " << w.last_line();
		EXPECT_FALSE(item_target_in_gump()) << c.why;
	}
}

TEST(Targeting, AStepRestartsFromTheNearestAndNothingSaysSo) {
	Target_world w;
	Game_object* east = w.thing(loot, 3, 0);
	Game_object* west = w.thing(loot, -4, 0);
	EXPECT_EQ(w.presses(2, 1), (std::vector<Game_object*>{east, west}));
	// The step leaves `east` 6 tiles away and `west` 1. The target was already `west`, the last in
	// the walk, so simply going on would have given no target. Getting `west` again proves the
	// restart.
	w.step(-3, 0);
	cycle_target(1);
	EXPECT_EQ(item_target(), west) << "after a step the walk starts again from the nearest";
	// Things are taken off the map before the last test references go. With nothing in reach at
	// all the line differs from the one for walking off the end.
	for (Game_object_shared& obj : w.held) {
		obj->remove_self();
	}
	w.held.clear();
	cycle_target(1);
	EXPECT_EQ(item_target(), nullptr);
	EXPECT_EQ(w.last_line(), nothing_line);
}

TEST(Targeting, NewThingTargetStartsTheTwoPressOver) {
	Target_world w;
	Game_object* obj = w.thing(loot, 2, 0);
	// A nonzero kind stands for a first press that still waits for its confirming one. Choosing
	// another target must clear it, or the second press would act on a thing the player was never
	// asked about.
	hint_line().action_kind = 3;
	cycle_target(1);
	EXPECT_EQ(item_target(), obj);
	EXPECT_EQ(hint_line().action_kind, 0);
}

TEST(Targeting, OpenContainerWindowComesFirstThenTheWorldAgain) {
	Target_world w;
	Game_object* world_thing = w.thing(loot, 2, 0);
	// The box is never placed on the map, so its contents can be offered through its window alone.
	auto box = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0);
	std::vector<Game_object*> items;
	for (int i = 0; i < 2; i++) {
		auto stone = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
		ASSERT_TRUE(box->add(stone.get(), true));
		// The places are 20 and 50 from the left, so the order on screen is also the order in
		// `items`.
		stone->set_gump_place(20 + 30 * i, 20);
		items.push_back(stone.get());
		w.held.push_back(stone);
	}
	auto gump = std::make_unique<Gump>(box.get(), 0, 0, -1);
	gump->set_object_area(Gump::Rect{0, 0, 100, 60});
	// The handler takes over the window, so this plain pointer is kept for comparing and closing.
	// It must not be used after close_gump.
	Gump* shown = gump.get();
	Gump_handler& gumps = *w.window().get_gump_handler();
	gumps.add_gump(std::move(gump));
	EXPECT_EQ(w.presses(2, 1), items);
	EXPECT_TRUE(item_target_in_gump());
	EXPECT_EQ(item_target_gump(), shown);
	// Leaving the last item gives no target instead of running on into the world's things. The
	// next press starts a new walk.
	cycle_target(1);
	EXPECT_EQ(item_target(), nullptr) << "off the window's last item";
	EXPECT_EQ(w.last_line(), no_target_line);
	prompt_cycling_things = 1;
	cycle_target(1);
	EXPECT_EQ(item_target(), world_thing) << "the prompt leaves the windows out";
	prompt_cycling_things = 0;
	cycle_target(1);
	EXPECT_EQ(item_target(), items[0]);
	// Closing the window is enough to make item_target_gump give null, before any further key
	// press.
	gumps.close_gump(shown);
	EXPECT_EQ(item_target_gump(), nullptr);
	cycle_target(1);
	EXPECT_EQ(item_target(), world_thing) << "the window closed: the world again";
	EXPECT_FALSE(item_target_in_gump());
}

namespace {
struct People {
	std::shared_ptr<Npc_actor> townsperson;
	std::shared_ptr<Npc_actor> monster;
};
// The townsperson is 3 tiles away and the monster 8, so by distance alone the monster comes
// second. Where it comes first, its hostility in combat decided that.
People add_people(Target_world& w) {
	return {w.person("Townsperson", -3, 0, Actor::friendly), w.person("Monster", 8, 0, Actor::hostile)};
}
std::vector<std::string> party_field() {
	std::vector<std::string> rows = open_field();
	rows[15][12] = '1';
	rows[17][10] = '2';
	return rows;
}
// Like Target_world::presses but for the person key, with "-" standing for no person target.
std::vector<std::string> names_of_walk(Target_world& w, int presses, int direction) {
	std::vector<std::string> names;
	for (int i = 0; i < presses; i++) {
		cycle_person_target(direction);
		Actor* t = w.window().player_target();
		names.push_back(t != nullptr ? t->get_name() : "-");
	}
	return names;
}
} // namespace

TEST(Targeting, PersonOrder) {
	struct Case {
		const char* why;
		bool combat;
		bool anchored;
		int direction;
		std::vector<std::string> expected;
	};
	// With follower 2 moved to (-6, -12), the members' distances are 2 and 12, so f1 precedes f2.
	// Measured from the view's top left the groups no longer count: f2 is nearest, then the people
	// of the Avatar's row from west to east at -3, 0, 2 and 8.
	const Case cases[] = {
	    {"others by nearness, the Avatar, then the party", false, false, 1,
	     {"Townsperson", "Monster", "Avatar", "f1", "f2", "-"}},
	    {"backwards", false, false, -1, {"f2", "f1", "Avatar", "Monster", "Townsperson", "-"}},
	    {"in combat the hostile first, no party", true, false, 1, {"Monster", "Townsperson", "-"}},
	    {"anchored at the view's top left: nearness on screen alone", false, true, 1,
	     {"f2", "Townsperson", "Avatar", "f1", "Monster", "f2"}},
	};
	for (const Case& c : cases) {
		Target_world w(party_field());
		add_people(w);
		// f2 nearer to the view's top-left corner than the rest.
		w.party.follower(2).move(w.party.from_leader(-6, -12).x, w.party.from_leader(-6, -12).y, 0);
		w.window().set_in_combat(c.combat);
		if (c.anchored) {
			// Inside a person prompt without a pointer, the anchor is the
			// point (0, 0); the prompt wraps.
			prompt_cycling_persons = 1;
			last_pointer_pos = Screen_point{-100, -100};
		}
		// One press for each expected name. The last entry shows the end of the walk: "-" outside
		// a prompt, the first name again inside one.
		EXPECT_EQ(names_of_walk(w, static_cast<int>(c.expected.size()), c.direction), c.expected) << c.why;
		// Even stepping onto the hostile monster starts no attack while combat mode is off.
		if (!c.combat) {
			EXPECT_FALSE(coop_flags().attacking) << c.why;
		}
	}
}

TEST(Targeting, InCombatThePersonKeyAttacksTheHostileOne) {
	Target_world w(party_field());
	const People people = add_people(w);
	// Set before the first press, because combat mode changes both the order of the persons and
	// whether choosing a hostile one gives the attack order.
	w.window().set_in_combat(true);
	cycle_person_target(1);
	EXPECT_EQ(w.window().player_target(), people.monster.get());
	EXPECT_EQ(w.avatar().get_target(), people.monster.get()) << "the Avatar is ordered to attack";
	EXPECT_TRUE(coop_flags().attacking);
	cycle_person_target(1);
	EXPECT_EQ(w.window().player_target(), people.townsperson.get());
	EXPECT_FALSE(coop_flags().attacking) << "a peaceful one is only selected, and the attack stops";
	EXPECT_EQ(w.avatar().get_target(), nullptr);
	// The same mode that hold_attack leaves behind: the Avatar stops fighting when the selection
	// moves to a peaceful person.
	EXPECT_EQ(w.avatar().get_attack_mode(), 9);
	EXPECT_EQ(w.last_line(), "Target: Townsperson");
	EXPECT_EQ(item_target(), nullptr);
}

TEST(Targeting, NoPersonsAround) {
	Target_world w;
	// Without this the walk would still offer the Avatar, and the list would not be empty.
	target_party = false;
	Game_object* obj = w.thing(loot, 2, 0);
	cycle_target(1);
	ASSERT_EQ(item_target(), obj);
	cycle_person_target(1);
	EXPECT_EQ(item_target(), nullptr) << "the person key drops the thing target";
	EXPECT_EQ(w.window().player_target(), nullptr);
	EXPECT_EQ(w.last_line(), nothing_line);
}

TEST(Targeting, TheKeysRestWhileThePlayerCannotAct) {
	Target_world w;
	w.thing(loot, 2, 0);
	// While the hold is on, both keys return without touching the targets or the hint line, so
	// even the "nothing to target" text stays away.
	w.window().set_usecode_hold(true);
	cycle_target(1);
	cycle_person_target(1);
	w.window().set_usecode_hold(false);
	EXPECT_EQ(item_target(), nullptr);
	EXPECT_EQ(w.window().player_target(), nullptr);
	EXPECT_TRUE(w.last_line().empty());
}

TEST(Targeting, ValidateTheThingTarget) {
	struct Case {
		const char* why;
		int to_dx; // where the thing is moved, from the Avatar
		bool switch_off;
		bool picked_up;
		bool kept;
	};
	// The limit for keeping a target, 18 tiles, equals the limit for offering one, so a thing just
	// chosen at the edge is not dropped by the next upkeep. The last two cases stay at 2 tiles, so
	// distance plays no part in them.
	const Case cases[] = {
	    {"still in reach", 18, false, false, true},
	    {"19 tiles off", 19, false, false, false},
	    {"keyboard targeting switched off", 2, true, false, false},
	    {"picked up into a bag", 2, false, true, false},
	};
	for (const Case& c : cases) {
		Target_world w;
		Game_object* obj = w.thing(loot, 2, 0);
		cycle_target(1);
		ASSERT_EQ(item_target(), obj) << c.why;
		const Tile_pos to = w.party.from_leader(c.to_dx, 0);
		obj->move(to.x, to.y, 0);
		keyboard_targeting = !c.switch_off;
		std::shared_ptr<Container_game_object> bag;
		if (c.picked_up) {
			bag = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0);
			// Holds the object between leaving the map and entering the bag. Being inside a bag is
			// what ends the target here, since the object itself lives on.
			Game_object_shared keep;
			obj->remove_self(&keep);
			ASSERT_TRUE(bag->add(obj, true));
		}
		// Remembered so that the check below can show that losing a thing target writes nothing,
		// unlike losing a person target.
		const std::string line = w.last_line();
		validate_targets();
		EXPECT_EQ(item_target() != nullptr, c.kept) << c.why;
		EXPECT_EQ(w.last_line(), line) << c.why << ": dropped silently";
	}
}

TEST(Targeting, ValidateThePersonTarget) {
	struct Case {
		const char* why;
		int to_dx;
		bool switch_off;
		bool dies;
		bool kept;
	};
	// A person is kept much farther out than a thing, up to 44 tiles. The field is 60 wide with
	// the Avatar in column 5, so 45 tiles off is column 50 and still on the picture.
	const Case cases[] = {
	    {"44 tiles off", 44, false, false, true},
	    {"45 tiles off", 45, false, false, false},
	    {"keyboard targeting off", 3, true, false, false},
	    {"dead: no fair target any more", 3, false, true, false},
	};
	for (const Case& c : cases) {
		std::vector<std::string> rows(20, std::string(60, '.'));
		rows[10][5] = '@';
		Target_world w(rows);
		auto other = w.person("Townsperson", 3, 0, Actor::friendly);
		// Set directly and not by the key, so the hint line is still empty and any text found
		// later came from validate_targets.
		w.window().set_player_target(other.get());
		const Tile_pos to = w.party.from_leader(c.to_dx, 0);
		other->move(to.x, to.y, 0);
		keyboard_targeting = !c.switch_off;
		if (c.dies) {
			other->set_flag(Ireg_game_object::dead);
		}
		validate_targets();
		EXPECT_EQ(w.window().player_target() != nullptr, c.kept) << c.why;
		EXPECT_EQ(w.last_line(), c.kept ? "" : no_target_line) << c.why;
	}
}

TEST(Targeting, TheAttackingFlagOutlivesNoTarget) {
	struct Case {
		const char* why;
		bool combat;
		bool foe;
		bool attacking_after;
		const char* line;
	};
	// The first two cases both have a monster at 6 tiles. Combat mode alone decides whether upkeep
	// picks it as the new person to attack.
	const Case cases[] = {
	    {"out of combat the flag just goes", false, true, false, ""},
	    {"in combat the nearest foe is taken", true, true, true, "Attacking: Monster"},
	    {"in combat with no foe: no target", true, false, false, no_target_line},
	};
	for (const Case& c : cases) {
		Target_world w;
		Message_table::set_message(4097, "Attacking: %1");
		std::shared_ptr<Npc_actor> monster;
		if (c.foe) {
			monster = w.person("Monster", 6, 0, Actor::hostile);
		}
		w.window().set_in_combat(c.combat);
		// The state left when an attacked person is gone: the flag is still up but there is no
		// person target. validate_targets must either find a new foe or lower the flag.
		coop_flags().attacking = true;
		validate_targets();
		EXPECT_EQ(coop_flags().attacking, c.attacking_after) << c.why;
		EXPECT_EQ(w.window().player_target() != nullptr, c.attacking_after) << c.why;
		EXPECT_EQ(w.last_line(), c.line) << c.why;
	}
}

TEST(Targeting, HoldAttackKeepsThePersonTarget) {
	Target_world w;
	auto monster = w.person("Monster", 4, 0, Actor::hostile);
	w.window().set_in_combat(true);
	// Set before the attack so that there is a mode to remember. hold_attack puts 9 in its place
	// and keeps 2 for remembered_attack_mode.
	w.avatar().set_attack_mode(2);
	cycle_person_target(1);
	ASSERT_EQ(w.avatar().get_target(), monster.get());
	hold_attack();
	EXPECT_EQ(w.window().player_target(), monster.get());
	EXPECT_EQ(w.avatar().get_target(), nullptr);
	EXPECT_EQ(w.avatar().get_attack_mode(), 9);
	EXPECT_EQ(remembered_attack_mode(), 2);
	EXPECT_FALSE(coop_flags().attacking);
	EXPECT_EQ(w.last_line(), "Target: Monster");
	// The person target is still set here and this call drops it. The result 0 speaks of the
	// attack, which had already ended, and not of the selection.
	EXPECT_EQ(clear_target(), 0) << "nothing was attacking any more";
	EXPECT_EQ(w.window().player_target(), nullptr);
	EXPECT_EQ(clear_target(), 0);
}

TEST(Targeting, PendingContainer) {
	struct Case {
		const char* why;
		int items;
		uint64_t wait_ms;
		bool opened;
		bool target;
		const char* line;
	};
	// The wait ends after 2000 ms, so 2001 is the first value too late. The request is forgotten
	// once the window has been dealt with or the time is over, and it survives only while the
	// window is still awaited in time.
	const Case cases[] = {
	    {"opened in time: its first item", 2, 100, true, true, "Target: "},
	    {"opened in time but empty", 0, 100, true, false, empty_line},
	    {"the window not open yet: still waiting", 2, 100, false, false, ""},
	    {"opened too late", 2, 2001, true, false, ""},
	};
	for (const Case& c : cases) {
		Target_world w;
		auto box = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0);
		std::vector<Game_object*> items;
		for (int i = 0; i < c.items; i++) {
			auto stone = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
			ASSERT_TRUE(box->add(stone.get(), true));
			// Placed from right to left, at 50 and then 30, so the item added last is the
			// leftmost. Choosing by order of adding would pick the wrong one.
			stone->set_gump_place(50 - 20 * i, 20);
			items.push_back(stone.get());
			w.held.push_back(stone);
		}
		set_pending_container(box.get());
		// The time passes before the window opens, so the age of the request counts and not the
		// age of the window.
		w.clock.advance(c.wait_ms);
		if (c.opened) {
			auto gump = std::make_unique<Gump>(box.get(), 0, 0, -1);
			gump->set_object_area(Gump::Rect{0, 0, 100, 60});
			w.window().get_gump_handler()->add_gump(std::move(gump));
		}
		// Called by hand in place of the pass that would do it while the game runs.
		target_first_in_pending_container();
		EXPECT_EQ(item_target() != nullptr, c.target) << c.why;
		if (c.target) {
			EXPECT_EQ(item_target(), items.back()) << c.why << ": the leftmost";
			EXPECT_TRUE(item_target_in_gump()) << c.why;
		}
		EXPECT_EQ(w.last_line().rfind(c.line, 0), 0u) << c.why << ": " << w.last_line();
		EXPECT_EQ(pending_container() != nullptr, !c.opened && c.wait_ms <= 2000) << c.why;
	}
}

TEST(Targeting, TheSelectionIsTheThingTarget) {
	Target_world w;
	Game_object* obj = w.thing(loot, 2, 0);
	auto monster = w.person("Monster", 4, 0, Actor::hostile);
	cycle_target(1);
	EXPECT_EQ(selected_object(), obj);
	EXPECT_EQ(current_target(), obj);
	// Once a person target is set, current_target gives the person and no longer the thing.
	w.window().set_player_target(monster.get());
	EXPECT_EQ(current_target(), monster.get());
}
