// Creating, placing, moving and removing objects from usecode: the
// last-created stack, eggs of every type, barges under objects, frames,
// lifts, moves, missing maps and the click overrides.
#include "actors/npc_actor.h"
#include "gamemgr/game.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "game/effects.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "world/timer_queue.h"
#include "support/captured_output.h"
#include "support/party_world.h"
#include "usecode/ucinternal.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;

namespace {
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);

// Gives the tests a machine built from an Empty_table. They call its intrinsic methods directly,
// so no usecode function has to run first.
class Creation_machine : public Usecode_internal {
public:
	Creation_machine() : Usecode_internal(Empty_table{}) {}
};

const std::vector<std::string> creation_intrinsics_picture = {
    "............",
    "..@..1......",
    "............",
    "............",
};

// The game type is a global, so SetUp forces BLACK_GATE and TearDown puts back the earlier value,
// even after a test has switched it. The party and the machine are fixture members and are
// therefore constructed before SetUp runs, while the earlier game type is still set.
class Creation_intrinsics : public testing::Test {
protected:
	void SetUp() override {
		saved_type = game_type;
		game_type = BLACK_GATE;
	}
	void TearDown() override { game_type = saved_type; }
	// Copies the arguments into a 13-slot array and passes the true count, so slots past the count
	// hold default values. A list may have at most 13 entries, as nothing checks the length.
	// Whatever an intrinsic writes into its parameters is lost on return; a test that needs to
	// keep them must hold its own array.
	Uc_value call(Handler h, std::vector<Uc_value> args) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine.*h)(parms, static_cast<int>(args.size()));
	}
	static Uc_value ref(const Game_object_shared& obj) { return Uc_value(obj); }
	// Needs a non-null object that a shared_ptr already owns, since shared_from_this depends on
	// that.
	static Uc_value ref(Game_object* obj) { return Uc_value(obj->shared_from_this()); }
	template <class T = Ireg_game_object> std::shared_ptr<T> place(int shape, int x, int y, int z = 0, int frame = 0) {
		return party.grid.world().place<T>(shape, x, y, z, frame);
	}

	Orvan_Game saved_type = NO_GAME;
	test_support::Party_world party{creation_intrinsics_picture, 100, 100};
	Creation_machine machine;
};

// The steps share one stack, so their order matters: each block relies on what the one before it
// left there.
TEST_F(Creation_intrinsics, TheLastCreatedStack) {
	const Uc_value made = call(&Usecode_internal::create_new_object, {Uc_value(ws::stone)});
	Game_object* stone = made.get_object();
	ASSERT_NE(stone, nullptr);
	// Creation alone leaves the object without a chunk. It enters the world when
	// update_last_created places it.
	EXPECT_EQ(stone->get_chunk(), nullptr);
	EXPECT_TRUE(stone->get_flag(11));
	EXPECT_TRUE(machine.get_map_changed());
	ASSERT_EQ(machine.get_last_created().size(), 1u);
	// Two coordinates are enough and give lift 0. Success also pops the stone, which is why the
	// same call returns 0 two lines further down.
	EXPECT_EQ(call(&Usecode_internal::update_last_created, {Uc_value::make_ints({105, 103})}).to_int(), 1);
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(105, 103, 0));
	EXPECT_NE(stone->get_chunk(), nullptr);
	EXPECT_EQ(call(&Usecode_internal::update_last_created, {Uc_value::make_ints({105, 103})}).to_int(), 0);

	// [0] discards the newest; an int only drops it from the stack.
	Game_object_weak discarded =
	    call(&Usecode_internal::create_new_object, {Uc_value(ws::stone)}).get_object()->weak_from_this();
	// The weak pointer expires only if no owner is left, so this shows that the discard releases
	// the stack's reference and that the machine keeps no other.
	EXPECT_EQ(call(&Usecode_internal::update_last_created, {Uc_value::make_ints({0})}).to_int(), 1);
	EXPECT_TRUE(discarded.expired());
	const Uc_value kept = call(&Usecode_internal::create_new_object, {Uc_value(ws::stone)});
	// Unlike the array [0], a plain int leaves the object alive for other holders: kept still
	// reaches it, though it has no chunk.
	EXPECT_EQ(call(&Usecode_internal::update_last_created, {Uc_value(5)}).to_int(), 1);
	EXPECT_EQ(kept.get_object()->get_chunk(), nullptr);
	EXPECT_TRUE(machine.get_last_created().empty());

	// Taking an object out of the world, once.
	auto chest = place<Container_game_object>(ws::bag, 107, 103);
	const Uc_value taken = call(&Usecode_internal::set_last_created, {ref(chest)});
	EXPECT_EQ(taken.get_object(), chest.get());
	EXPECT_EQ(chest->get_chunk(), nullptr);
	// The chest is already out of the world, so the second call returns 0 and must not push it
	// again.
	EXPECT_EQ(call(&Usecode_internal::set_last_created, {ref(chest)}).to_int(), 0);
	const Uc_value none = call(&Usecode_internal::set_last_created, {Uc_value(0)});
	EXPECT_EQ(none.get_type(), Uc_value::pointer_type);

	// Given into a full pack, without its weight or volume counted.
	Npc_actor& follower = party.follower(1);
	// Adds crates until the follower refuses one; the limit of 200 keeps the loop finite if that
	// never happens.
	for (int i = 0; i < 200 && follower.add(Game_object::create<Ireg_game_object>(ws::crate, 0, 0, 0, 0).get()); i++) {
	}
	// The chest pushed earlier is still on top here. The 0 from the next call also proves that the
	// two failed set_last_created calls pushed nothing.
	EXPECT_EQ(call(&Usecode_internal::give_last_created, {ref(&follower)}).to_int(), 1);
	EXPECT_EQ(chest->get_owner(), &follower);
	EXPECT_EQ(call(&Usecode_internal::give_last_created, {ref(&follower)}).to_int(), 0) << "the stack is empty";

	// A map that does not exist places nothing and says so.
	call(&Usecode_internal::create_new_object, {Uc_value(ws::stone)});
	{
		test_support::Captured_stream err(std::cerr);
		// The fourth element is the map number. On failure the stone stays on the stack, so a
		// later call could still place it.
		EXPECT_EQ(call(&Usecode_internal::update_last_created, {Uc_value::make_ints({105, 103, 0, 300})}).to_int(), 0);
		EXPECT_EQ(err.text(), "update_last_created: map 300 does not exist\n");
	}
	EXPECT_EQ(machine.get_last_created().size(), 1u);
	// Removing the newest object pops it.
	Game_object* newest = machine.get_last_created().back().get();
	// The stack entry is what keeps this raw pointer valid, so newest must not be used after the
	// call.
	call(&Usecode_internal::remove_item, {ref(newest)});
	EXPECT_TRUE(machine.get_last_created().empty());
}

TEST_F(Creation_intrinsics, CreatedAndPlacedInOneCall) {
	// Takes shape, position and frame together. The object is placed at once and never remains on
	// the last-created stack.
	const Uc_value made = call(&Usecode_internal::create_new_object2,
	                           {Uc_value(ws::bed), Uc_value::make_ints({106, 104, 1}), Uc_value(5)});
	Game_object* bed = made.get_object();
	ASSERT_NE(bed, nullptr);
	EXPECT_EQ(bed->get_framenum(), 5);
	EXPECT_EQ(bed->get_tile_pos(), Tile_pos(106, 104, 1));
	EXPECT_TRUE(machine.get_last_created().empty());
}

TEST_F(Creation_intrinsics, EggsOfEveryType) {
	// One row per egg: the type and its data list go in; shape, frame and the three packed data
	// words are expected back.
	struct Case {
		int type;
		std::vector<int> data;
		int shape;
		int frame;
		int data1;
		int data2;
		int data3;
	};
	// Types with several rows cover different layouts. In type 1, shape 40 with frame 3 packs as
	// (3 << 10) | 40 = 3112, but 2000 does not fit in ten bits, so the frame goes to data2 and the
	// shape to data3. In type 7, one value is stored as it is, while the position 300, 512 gives
	// 512 / 256 * 12 + 300 / 256 = 25 for the high byte of data1, above a low byte of 255.
	const Case cases[] = {
	    {1, {40, 3, 5, 7, 2}, 275, 0, (7 << 8) | 20 | 2, (3 << 10) | 40, 0},
	    {1, {2000, 3, 0, 0, 0}, 275, 0, 0, 3, 2000},
	    {2, {300, 1}, 275, 2, (300 & 255) | 256, 0, 0},
	    {3, {12, 0}, 275, 1, 12, 0, 0},
	    {4, {0x1ff}, 275, 3, 0xff, 0, 0},
	    {5, {9, 70}, 275, 7, 70, 9, 0},
	    {6, {4, 9, 2}, 200, 1, 4, (2 << 8) | 9, 0},
	    {6, {4, 5, 2}, 200, 4, 4, (2 << 8) | 5, 0},
	    {7, {200}, 275, 5, 200, 0, 0},
	    {7, {300, 512, 1}, 275, 5, ((512 / 256 * 12 + 300 / 256) << 8) | 255, (512 << 8) | (300 & 255), 1},
	    {8, {5, 6}, 275, 4, (6 << 8) | 5, 0, 0},
	    {9, {77}, 275, 6, 77, 0, 0},
	    {10, {78}, 275, 7, 78, 0, 0},
	    {11, {300, 256, 8, 17}, 275, 5, ((256 / 256 * 12 + 300 / 256) << 8) | 17, (256 << 8) | (300 & 255), 8},
	};
	for (const Case& c : cases) {
		std::vector<Uc_value> data;
		for (int d : c.data) {
			data.emplace_back(d);
		}
		const Uc_value made = call(&Usecode_internal::create_new_egg,
		                           {Uc_value(c.type), Uc_value::make_ints({104, 104, 0}), Uc_value(2), Uc_value(60),
		                            Uc_value(5), Uc_value(0xb), Uc_value::make_array(data)});
		Egg_object* egg = made.get_object() != nullptr ? made.get_object()->to_egg() : nullptr;
		ASSERT_NE(egg, nullptr) << c.type;
		EXPECT_EQ(egg->get_shapenum(), c.shape) << c.type;
		EXPECT_EQ(egg->get_framenum(), c.frame) << c.type;
		// Criterion 2 sits at bit 4, distance 5 at bit 10, and the flags argument 0xb comes out as
		// 0x80, 0x100 and 0x8000. For type 1 the sum is 0x95a1.
		EXPECT_EQ(egg->get_itype(), static_cast<unsigned>(c.type | (2 << 4) | 0x80 | 0x100 | (5 << 10) | 0x8000))
		    << c.type;
		EXPECT_EQ(egg->get_probability(), 60);
		// Both sides are cut to 16 bits because some expected values overflow them: (512 << 8) |
		// 44 leaves just 44.
		EXPECT_EQ(egg->get_data1() & 0xffff, c.data1 & 0xffff) << c.type;
		EXPECT_EQ(egg->get_data2() & 0xffff, c.data2 & 0xffff) << c.type;
		EXPECT_EQ(egg->get_data3() & 0xffff, c.data3 & 0xffff) << c.type;
		EXPECT_EQ(egg->get_tile_pos(), Tile_pos(104, 104, 0)) << c.type;
		EXPECT_TRUE(egg->get_flag(11));
		// The next case uses the same tile, so each egg is cleared away first.
		egg->remove_self();
	}
	test_support::Captured_stream err(std::cerr);
	// Type 12 is one past the last type in the table. The result is still of pointer type, but
	// holds null.
	const Uc_value bad = call(&Usecode_internal::create_new_egg, {Uc_value(12), Uc_value::make_ints({104, 104, 0})});
	EXPECT_EQ(bad.get_type(), Uc_value::pointer_type);
	EXPECT_EQ(bad.get_object(), nullptr);
	EXPECT_EQ(err.text(), "create_new_egg: Invalid egg type 12\n");
}

TEST_F(Creation_intrinsics, BargesUnderObjectsAndTheParty) {
	const Uc_value made = call(&Usecode_internal::create_barge_object, {Uc_value(10), Uc_value(20), Uc_value(5)});
	Barge_object* barge = made.get_object() != nullptr ? made.get_object()->to_barge() : nullptr;
	ASSERT_NE(barge, nullptr);
	EXPECT_EQ(barge->get_shapenum(), 961);
	EXPECT_EQ(barge->get_xtiles(), 10);
	EXPECT_EQ(barge->get_ytiles(), 20);
	// The direction argument counts eighths and the barge stores quarters: 5 / 2 = 2.
	EXPECT_EQ(barge->get_dir(), 2);
	EXPECT_TRUE(barge->get_flag(11));

	// Two barges overlap at lifts 0 and 5; a crate at lift 6 is on the upper.
	const auto [low, high] = test_support::place_overlapping_barges(party.grid, 112, 108);
	auto deck = place(ws::stone, 110, 106, 6);
	auto hold = place(ws::stone, 110, 106, 2);
	auto outside = place(ws::stone, 100, 108, 0);
	struct Case {
		Game_object* obj;
		Game_object* barge;
	};
	// Lift 2 is above the lower barge but below the upper one, so it belongs to the lower. A barge
	// passed in is its own answer.
	for (const Case& c : {Case{deck.get(), high.get()}, Case{hold.get(), low.get()}, Case{outside.get(), nullptr},
	                      Case{low.get(), low.get()}}) {
		EXPECT_EQ(call(&Usecode_internal::get_barge, {ref(c.obj)}).get_object(), c.barge);
	}
	EXPECT_EQ(call(&Usecode_internal::get_barge, {Uc_value(0)}).get_object(), nullptr);

	// The party aboard, or not quite.
	EXPECT_EQ(call(&Usecode_internal::on_barge, {}).to_int(), 0) << "the Avatar is ashore";
	// The Avatar alone is not enough; on_barge returns 1 once the follower is aboard too.
	party.avatar().move(108, 104, 0);
	party.follower(1).move(100, 103, 0);
	EXPECT_EQ(call(&Usecode_internal::on_barge, {}).to_int(), 0) << "the follower is ashore";
	party.follower(1).move(109, 104, 0);
	EXPECT_EQ(call(&Usecode_internal::on_barge, {}).to_int(), 1);
}

TEST_F(Creation_intrinsics, FramesShapesLiftsAndMoves) {
	auto bed = place(ws::bed, 106, 104, 0, 33);
	// Frame 33 is 32 + 1. set_item_frame replaces the low part and keeps the 32, giving 34,
	// whereas set_item_frame_rot sets the whole number and gives 2.
	call(&Usecode_internal::set_item_frame, {ref(bed), Uc_value(2)});
	EXPECT_EQ(bed->get_framenum(), 34);
	call(&Usecode_internal::set_item_frame_rot, {ref(bed), Uc_value(2)});
	EXPECT_EQ(bed->get_framenum(), 2);
	call(&Usecode_internal::set_item_frame, {ref(bed), Uc_value(25)});
	EXPECT_EQ(bed->get_framenum(), 2) << "the bed has no frame 25";

	auto stone = place(ws::stone, 104, 104);
	call(&Usecode_internal::set_item_shape, {ref(stone), Uc_value(ws::block)});
	EXPECT_EQ(stone->get_shapenum(), ws::block);
	EXPECT_NE(stone->get_chunk(), nullptr);

	// Lift 20 is refused outright, not clamped, so the stone stays at 0. The array is kept so that
	// the second call changes just the lift.
	Uc_value lift_parms[13] = {ref(stone), Uc_value(20)};
	machine.set_lift(lift_parms, 2);
	EXPECT_EQ(stone->get_lift(), 0);
	EXPECT_TRUE(machine.get_map_changed());
	lift_parms[1] = Uc_value(3);
	machine.set_lift(lift_parms, 2);
	EXPECT_EQ(stone->get_lift(), 3);

	call(&Usecode_internal::move_object, {ref(stone), Uc_value::make_ints({108, 105, 1})});
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(108, 105, 1));
	{
		test_support::Captured_stream err(std::cerr);
		// The map is checked before anything moves, so the stone keeps its old position.
		call(&Usecode_internal::move_object, {ref(stone), Uc_value::make_ints({90, 90, 0, -5})});
		EXPECT_EQ(err.text(), "move_object: map -5 does not exist\n");
	}
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(108, 105, 1));

	call(&Usecode_internal::remove_item, {ref(stone)});
	EXPECT_EQ(stone->get_chunk(), nullptr);
}

TEST_F(Creation_intrinsics, ClickOverridesAndTelekinesis) {
	// The argument's form picks the target: the int 0 means the Avatar's tile, four numbers skip
	// the first, and two numbers get lift 0. An object replaces the tile override, which then
	// reads as null.
	call(&Usecode_internal::set_intercept_item, {Uc_value(0)});
	ASSERT_NE(machine.click_tile_override(), nullptr);
	EXPECT_EQ(*machine.click_tile_override(), party.avatar().get_tile_pos());
	call(&Usecode_internal::set_intercept_item, {Uc_value::make_ints({1, 2, 3, 4})});
	EXPECT_EQ(*machine.click_tile_override(), Tile_pos(2, 3, 4));
	call(&Usecode_internal::set_intercept_item, {Uc_value::make_ints({7, 8})});
	EXPECT_EQ(*machine.click_tile_override(), Tile_pos(7, 8, 0));
	auto stone = place(ws::stone, 104, 104);
	call(&Usecode_internal::set_intercept_item, {ref(stone)});
	EXPECT_EQ(machine.click_object_override(), stone.get());
	EXPECT_EQ(machine.click_tile_override(), nullptr);

	EXPECT_EQ(machine.get_telekenesis_fun(), -1);
	call(&Usecode_internal::telekenesis, {Uc_value(0x612)});
	EXPECT_EQ(machine.get_telekenesis_fun(), 0x612);
}

TEST_F(Creation_intrinsics, CameraEggsWakeOnlyInBlackGate) {
	auto& grid = party.grid;
	const Tile_pos view(104, 104, 0);
	auto near = test_support::place_camera_egg(grid, Tile_pos(110, 108, 0));
	auto other_criterion = test_support::place_camera_egg(grid, Tile_pos(106, 104, 0), 1);
	auto path_egg = test_support::place_egg(grid, Tile_pos(105, 105, 0), 6, 9);
	auto far = test_support::place_camera_egg(grid, Tile_pos(130, 104, 0));
	activate_camera_eggs(view);
	EXPECT_EQ(near->events, std::vector<int>{1});
	EXPECT_TRUE(other_criterion->events.empty()) << "only criterion 0 wakes";
	EXPECT_TRUE(path_egg->events.empty()) << "only frame 7";
	EXPECT_TRUE(far->events.empty()) << "26 tiles off";

	// The count staying at 1 shows that the near egg did not wake a second time. TearDown restores
	// the game type.
	game_type = SERPENT_ISLE;
	activate_camera_eggs(view);
	EXPECT_EQ(near->events.size(), 1u) << "Serpent Isle has no camera eggs";
}

TEST_F(Creation_intrinsics, BargesTurnByQuarters) {
	// Starts 4 tiles wide and 8 long, facing 0, so an odd quarter facing shows as a width of 8.
	auto barge = Game_object::create<Barge_object>(ws::barge, 0, 0, 0, 0, 4, 8, 0);
	barge->move(112, 110, 0);
	struct Case {
		int dir;
		int facing;
		int xtiles;
	};
	// Directions 0-7 give quarter turns dir / 2: a right, a half or a left turn.
	for (const Case& c : {Case{2, 1, 8}, Case{3, 1, 8}, Case{4, 2, 4}, Case{7, 3, 8}, Case{0, 0, 4}, Case{9, 0, 4}}) {
		call(&Usecode_internal::set_barge_dir, {ref(barge), Uc_value(c.dir)});
		EXPECT_EQ(barge->get_dir(), c.facing) << c.dir;
		EXPECT_EQ(barge->get_xtiles(), c.xtiles) << c.dir;
	}
	auto stone = place(ws::stone, 104, 104);
	call(&Usecode_internal::set_barge_dir, {ref(stone), Uc_value(2)});
	EXPECT_EQ(stone->get_framenum(), 0) << "not a barge: nothing";
	// No object at all: the call just has to return.
	call(&Usecode_internal::set_barge_dir, {Uc_value(0), Uc_value(2)});
}

TEST_F(Creation_intrinsics, EarthquakesShakeTheirLengthAndEnd) {
	Timer_queue& queue = *party.window().get_tqueue();
	const size_t before = queue.size();
	call(&Usecode_internal::earthquake, {Uc_value(3)});
	ASSERT_EQ(queue.size(), before + 1) << "queued for its first shake";
	// The clock is read after the quake is queued, and the loop then passes in later times itself,
	// so the test never waits. Each 200 ms step triggers one shake.
	uint64_t t = Ticks::now_ms();
	for (int shake = 0; shake < 3; shake++) {
		EXPECT_EQ(queue.size(), before + 1) << shake;
		t += 200;
		queue.activate(t);
	}
	EXPECT_EQ(queue.size(), before) << "gone after three shakes";
	EXPECT_FALSE(Earthquake::sound_playing());
}

TEST_F(Creation_intrinsics, LiftsAndMonstersShowAtOnce) {
	Game_window& gwin = party.window();
	auto stone = place(ws::stone, 104, 104);
	// Marks the window as painted first, so a cleared mark afterwards must come from the call
	// showing a frame.
	gwin.set_painted();
	int shown = gwin.get_shown_frames();
	call(&Usecode_internal::set_lift, {ref(stone), Uc_value(2)});
	EXPECT_FALSE(gwin.was_painted());
	EXPECT_EQ(gwin.get_shown_frames(), shown + 1);

	gwin.set_painted();
	shown = gwin.get_shown_frames();
	// The monster comes back as an actor and a frame is shown, although it still waits on the
	// stack without a chunk.
	const Uc_value made = call(&Usecode_internal::create_new_object, {Uc_value(ws::monster)});
	ASSERT_NE(made.get_object(), nullptr);
	EXPECT_NE(made.get_object()->to_actor(), nullptr);
	EXPECT_FALSE(gwin.was_painted()) << "a new monster is shown at once";
	EXPECT_EQ(gwin.get_shown_frames(), shown + 1);
	EXPECT_EQ(made.get_object()->get_chunk(), nullptr) << "not placed yet";
}

} // namespace
