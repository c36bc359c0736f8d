// The intrinsics of single objects, searches and containers on a small
// pictured world with a party: frames, qualities, flags with their side
// effects, shape flags across lifts, readied spots by game, directions,
// search order, party counts and container amounts by game.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/touchui.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/hud_bars.h"
#include "support/captured_output.h"
#include "support/party_world.h"
#include "usecode/ucinternal.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ws = test_support::world_shape;

namespace {
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);

// Reaches the Empty_table constructor of the interpreter, so a test has a machine whose intrinsics
// it can call directly, with no usecode function running.
class Object_machine : public Usecode_internal {
public:
	Object_machine() : Usecode_internal(Empty_table{}) {}
};

// The picture: the Avatar at '@', one follower at '1', open ground else.
const std::vector<std::string> object_intrinsics_picture = {
    "............", "..@..1......", "............", "............", "............", "............",
};

// gtest builds a new fixture for each test, so the party world and the machine start fresh. The
// game type and the beta flag are globals that outlive the fixture, which is why they are saved
// and put back around each test.
class Object_intrinsics : public testing::Test {
protected:
	// Runs after the members are built, so party and machine are made under the game type in force
	// before this. Tests start as Black Gate and switch game_type themselves where the rules
	// differ.
	void SetUp() override {
		saved_type = game_type;
		saved_beta = game_is_beta;
		game_type = BLACK_GATE;
	}
	// gtest runs this even when an ASSERT ends the test early, so a test may leave its loop with
	// another game set.
	void TearDown() override {
		game_type = saved_type;
		game_is_beta = saved_beta;
	}

	// Calls an intrinsic the way the interpreter does, with an array of parameters and their
	// count. Slots past the given arguments hold default values. args must not have more than 13
	// entries, the size of the array; nothing here checks it.
	Uc_value call(Handler h, std::vector<Uc_value> args) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine.*h)(parms, static_cast<int>(args.size()));
	}
	// Gives a value in its printed form, which shows type and number at once: integers come as
	// four hex digits, so 104 is "0068", and arrays stand in brackets.
	static std::string text(const Uc_value& v) {
		std::ostringstream out;
		v.print(out);
		return out.str();
	}
	static Uc_value ref(const Game_object_shared& obj) { return Uc_value(obj); }
	// Takes the shared pointer from the object itself, so the object must already be owned by one,
	// as the actors of the party are.
	static Uc_value ref(Game_object* obj) { return Uc_value(obj->shared_from_this()); }
	// Returns the library's own entry by reference, so a flag set through it is what the
	// intrinsics read for that shape.
	Shape_info& info(int shape) { return party.grid.world().library().get_or_create_info(shape); }
	template <class T = Ireg_game_object> std::shared_ptr<T> place(int shape, int x, int y, int z = 0, int frame = 0) {
		return party.grid.world().place<T>(shape, x, y, z, frame);
	}
	// The EXPECT does not stop the helper: if the holder refuses the bag, the failure is recorded
	// and a bag without an owner comes back.
	std::shared_ptr<Container_game_object> bag_in(Game_object* holder) {
		auto bag = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
		EXPECT_TRUE(holder->add(bag.get(), true));
		return bag;
	}
	// A pile keeps its count in the quality, so set_quality(8) makes eight coins. The count is set
	// before the pile goes into the holder.
	std::shared_ptr<Ireg_game_object> coins_in(Game_object* holder, int count) {
		auto coins = Game_object::create<Ireg_game_object>(ws::coins, 0, 0, 0, 0);
		coins->set_quality(count);
		EXPECT_TRUE(holder->add(coins.get(), true));
		return coins;
	}

	Orvan_Game saved_type = NO_GAME;
	bool saved_beta = false;
	// The picture's upper left corner lies at tile (100, 100). The '@' in column 2 of row 1 puts
	// the Avatar at (102, 101), and the '1' in column 5 puts the follower at (105, 101).
	test_support::Party_world party{object_intrinsics_picture, 100, 100};
	Object_machine machine;
};

TEST_F(Object_intrinsics, ShapeFrameQualityAndWeight) {
	// Frame 37 is 32 + 5: the bit worth 32 is the rotation. The plain frame is therefore 5, and
	// the whole one is 37, hex 25.
	auto stone = place(ws::stone, 104, 104, 0, 37);
	auto bag = place<Container_game_object>(ws::bag, 106, 104);
	bag->set_quality(7);
	struct Case {
		const char* what;
		Handler h;
		std::vector<Uc_value> args;
		const char* expect;
	};
	// The rows run in order and share the bag, so their order matters: the quality is read as 7,
	// then set to 9, then read back. A result of 1 from set_item_quality means accepted and 0
	// refused; -359 is accepted without storing anything.
	const Case cases[] = {
	    {"frame without rotation", &Usecode_internal::get_item_frame, {ref(stone)}, "0005"},
	    {"whole frame", &Usecode_internal::get_item_frame_rot, {ref(stone)}, "0025"},
	    {"frame of nothing", &Usecode_internal::get_item_frame, {Uc_value(0)}, "0000"},
	    {"quality of a container", &Usecode_internal::get_item_quality, {ref(bag)}, "0007"},
	    {"quality of a plain shape", &Usecode_internal::get_item_quality, {ref(stone)}, "0000"},
	    {"any quality changes nothing", &Usecode_internal::set_item_quality, {ref(stone), Uc_value(-359)}, "0001"},
	    {"quality of a plain shape stays", &Usecode_internal::set_item_quality, {ref(stone), Uc_value(4)}, "0000"},
	    {"quality set", &Usecode_internal::set_item_quality, {ref(bag), Uc_value(9)}, "0001"},
	    {"quality read back", &Usecode_internal::get_item_quality, {ref(bag)}, "0009"},
	    {"weight", &Usecode_internal::get_item_weight, {ref(stone)}, "0002"},
	    {"lift", &Usecode_internal::get_lift, {ref(stone)}, "0000"},
	    {"shape", &Usecode_internal::get_item_shape, {ref(stone)}, "000f"},
	    {"shape of an NPC number", &Usecode_internal::get_item_shape, {Uc_value(-1)}, "0028"},
	    {"shape of nothing", &Usecode_internal::get_item_shape, {Uc_value("x")}, "0000"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(text(call(c.h, c.args)), c.expect) << c.what;
	}
	// Neither setter call above reached the stone: the one with -359 changed nothing and the one
	// with 4 was refused.
	EXPECT_EQ(stone->get_quality(), 0);
	EXPECT_EQ(text(call(&Usecode_internal::get_object_position, {ref(stone)})), "[ 0068, 0068, 0000 ]");
	// No object still gives an array of three elements, so a caller can index the result.
	EXPECT_EQ(text(call(&Usecode_internal::get_object_position, {Uc_value(0)})), "[ 0000, 0000, 0000 ]");
	// A carried object is where its outermost holder stands.
	auto inner = coins_in(bag.get(), 3);
	// The coins were created at (0, 0), yet the answer is the bag's tile: 106 is hex 6a and 104 is
	// hex 68.
	EXPECT_EQ(text(call(&Usecode_internal::get_object_position, {ref(inner)})), "[ 006a, 0068, 0000 ]");
	// Measured from the bag too: from (106, 104) to (104, 104) is 2 tiles.
	EXPECT_EQ(text(call(&Usecode_internal::get_distance, {ref(inner), ref(stone)})), "0002");
	EXPECT_EQ(text(call(&Usecode_internal::get_distance, {ref(inner), Uc_value(0)})), "0000");
}

TEST_F(Object_intrinsics, FlagsWithTheirSideEffects) {
	Npc_actor& follower = party.follower(1);
	auto stone = place(ws::stone, 104, 104);
	// Flag 20 names one object, whatever object it is asked about, and holds
	// it weakly.
	{
		// held and got both end with this block. Once the object has left the world, no reference
		// from the test keeps it alive, which is what the weak hold needs to show itself.
		auto held = place(ws::stone, 105, 105);
		call(&Usecode_internal::set_item_flag, {ref(held), Uc_value(20)});
		// The object's own bit 20 stays clear, so the flag is a reference kept elsewhere and not a
		// mark on the object.
		EXPECT_FALSE(held->get_flag(20));
		const Uc_value got = call(&Usecode_internal::get_item_flag, {ref(stone), Uc_value(20)});
		EXPECT_EQ(got.get_object(), held.get());
		EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {Uc_value(0), Uc_value(20)})), "0000");
		held->remove_self();
	}
	const Uc_value gone = call(&Usecode_internal::get_item_flag, {ref(stone), Uc_value(20)});
	// A null pointer value, unlike the integer 0 that comes back when the question itself names no
	// object.
	EXPECT_EQ(gone.get_type(), Uc_value::pointer_type);
	EXPECT_EQ(gone.get_object(), nullptr);
	call(&Usecode_internal::set_item_flag, {ref(stone), Uc_value(20)});
	// Set through the stone but cleared through the follower: the object passed for clearing need
	// not be the one that is named.
	call(&Usecode_internal::clear_item_flag, {ref(&follower), Uc_value(20)});
	EXPECT_EQ(call(&Usecode_internal::get_item_flag, {ref(stone), Uc_value(20)}).get_object(), nullptr);

	// Flag 1 stays on an actor without health.
	follower.set_flag(1);
	// With health at 0 the clear call is ignored. The same call works once health is back at 10.
	follower.set_property_value(Actor::health, 0);
	call(&Usecode_internal::clear_item_flag, {ref(&follower), Uc_value(1)});
	EXPECT_TRUE(follower.get_flag(1));
	follower.set_property_value(Actor::health, 10);
	call(&Usecode_internal::clear_item_flag, {ref(&follower), Uc_value(1)});
	EXPECT_FALSE(follower.get_flag(1));

	// Flag 2 makes the actor side with the party once the charm ends.
	follower.set_alignment(2);
	// Both alignments start at 2, so the saved value of 1 read below can come only from setting
	// the flag.
	follower.set_saved_alignment(2);
	call(&Usecode_internal::set_item_flag, {ref(&follower), Uc_value(2)});
	EXPECT_TRUE(follower.get_flag(2));
	EXPECT_EQ(follower.get_saved_alignment(), 1);

	// Flag 16 on the Avatar hides the face bar; clearing shows it again.
	const test_support::Open_bars bars;
	// -356 stands for the Avatar, so the intrinsics are reached here by number instead of by
	// object reference.
	call(&Usecode_internal::set_item_flag, {Uc_value(-356), Uc_value(16)});
	EXPECT_FALSE(Face_stats::is_shown());
	call(&Usecode_internal::clear_item_flag, {Uc_value(-356), Uc_value(16)});
	EXPECT_TRUE(Face_stats::is_shown());

	// The second flag word, and numbers past it.
	call(&Usecode_internal::set_item_flag, {ref(stone), Uc_value(40)});
	// Flag 40 is 32 + 8 and so lies in the second word. The first number past both words is 64:
	// setting it is accepted silently and it reads back as 0.
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(stone), Uc_value(40)})), "0001");
	call(&Usecode_internal::set_item_flag, {ref(stone), Uc_value(64)});
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(stone), Uc_value(64)})), "0000");
	// Flag 24 reads the shape's solid bit, not the object's.
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(stone), Uc_value(24)})), "0001");
	auto rug = place(ws::rug, 108, 104);
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(rug), Uc_value(24)})), "0000");
	// Flag 23 only for the Avatar in a dungeon.
	party.window().set_dungeon_level(2);
	// The dungeon level belongs to the window, not to an object, so the stone gets 0 at the same
	// level.
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {Uc_value(-356), Uc_value(23)})), "0001");
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(stone), Uc_value(23)})), "0000");
	party.window().set_dungeon_level(0);
}

namespace {
// A touch front end that counts its game controls shown and hidden.
struct Touch_controls : TouchUI {
	// The two game-control calls leave a trace in the counters; the other overrides do nothing.
	void gumps_closed() override {}
	void gump_opened() override {}
	void modal_ended() override {}
	void prompt_for_name(const char*) override {}
	void show_game_controls() override { ++shown; }
	void hide_game_controls() override { ++hidden; }
	void show_button_controls() override {}
	void hide_button_controls() override {}
	// The test sets both counters back to 0 before each flag, so a count of 1 means exactly one
	// call for that flag.
	int shown = 0;
	int hidden = 0;
};
} // namespace

TEST_F(Object_intrinsics, TheAvatarHeldOrHiddenTakesTheControlsAway) {
	Touch_controls touch;
	// The global points at a local of this test and must be null again before the test returns.
	// The loop uses EXPECT, not ASSERT, so a failed check still reaches the reset.
	touchui = &touch;
	const test_support::Open_bars bars;
	for (const int flag : {16, 22}) {
		touch.shown = touch.hidden = 0;
		// The follower comes first, while the bars are open, to show that the same flag on another
		// actor leaves controls and bars alone.
		call(&Usecode_internal::set_item_flag, {ref(&party.follower(1)), Uc_value(flag)});
		EXPECT_EQ(touch.hidden, 0) << flag << ": only the Avatar's flag";
		EXPECT_TRUE(Face_stats::is_shown());
		call(&Usecode_internal::set_item_flag, {Uc_value(-356), Uc_value(flag)});
		EXPECT_EQ(touch.hidden, 1) << flag;
		EXPECT_FALSE(Face_stats::is_shown()) << flag;
		EXPECT_FALSE(ShortcutBar_gump::is_shown()) << flag;
		// Besides changing the screen, the call still stores the flag on the Avatar.
		EXPECT_TRUE(party.avatar().get_flag(flag));
		call(&Usecode_internal::clear_item_flag, {Uc_value(-356), Uc_value(flag)});
		// Clearing brings back what setting took away: one show call and both bars.
		EXPECT_EQ(touch.shown, 1) << flag;
		EXPECT_TRUE(Face_stats::is_shown()) << flag;
		EXPECT_TRUE(ShortcutBar_gump::is_shown()) << flag;
		EXPECT_FALSE(party.avatar().get_flag(flag));
	}
	touchui = nullptr;
	// Without a front end the same calls skip the controls.
	call(&Usecode_internal::set_item_flag, {Uc_value(-356), Uc_value(22)});
	call(&Usecode_internal::clear_item_flag, {Uc_value(-356), Uc_value(22)});
	// Setting and clearing flag 22 without a front end still ends with the face bar open, so the
	// bars do not depend on touchui.
	EXPECT_TRUE(Face_stats::is_shown());
}

// Flags 10 and 17 tie an object to the barge it stands on. Setting them can start that barge, and
// whether flag 17 does so depends on the game.
TEST_F(Object_intrinsics, BargeFlagsByGame) {
	// Two barges overlap; the crate stands on the upper one's deck.
	auto low = Game_object::create<Barge_object>(ws::barge, 0, 0, 0, 0, 6, 6, 0);
	low->move(110, 110, 0);
	auto high = Game_object::create<Barge_object>(ws::barge, 0, 0, 0, 0, 4, 4, 0);
	high->move(109, 109, 5);
	// Lift 6 is just above the upper barge at lift 5. The search must settle on that barge and not
	// on the lower one at lift 0; flag 10 below checks this.
	auto crate = place(ws::crate, 108, 108, 6);
	struct Case {
		Orvan_Game game;
		bool starts;
	};
	for (const Case c : {Case{BLACK_GATE, false}, Case{SERPENT_ISLE, true}}) {
		game_type = c.game;
		// Each round begins with no barge moving, so a moving barge afterwards was started by the
		// flag in that round.
		party.window().set_moving_barge(nullptr);
		call(&Usecode_internal::set_item_flag, {ref(crate), Uc_value(17)});
		EXPECT_TRUE(crate->get_flag(17));
		// The object's own bit is set in both games, but only Serpent Isle also starts the barge.
		EXPECT_EQ(party.window().get_moving_barge() != nullptr, c.starts) << c.game;
		// The bit in Black Gate, the moving barge in Serpent Isle.
		EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(crate), Uc_value(17)})), "0001") << c.game;
		call(&Usecode_internal::clear_item_flag, {ref(crate), Uc_value(17)});
		EXPECT_EQ(party.window().get_moving_barge(), nullptr);
	}
	game_type = BLACK_GATE;
	call(&Usecode_internal::set_item_flag, {ref(crate), Uc_value(10)});
	// Flag 10 starts the barge in Black Gate as well, where flag 17 did not.
	EXPECT_EQ(party.window().get_moving_barge(), high.get());
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(crate), Uc_value(10)})), "0001");
	auto ashore = place(ws::stone, 100, 104);
	// The barge is still moving, but the stone at (100, 104) is not on it, so flag 10 reads 0 for
	// that object.
	EXPECT_EQ(text(call(&Usecode_internal::get_item_flag, {ref(ashore), Uc_value(10)})), "0000");
	party.window().set_moving_barge(nullptr);
}

// get_shape_flag takes several kinds of argument: a shape number, an NPC number, an object, or an
// array holding a position. For a position it looks at what fills that tile and lift, the ground
// included.
TEST_F(Object_intrinsics, ShapeFlagsOfShapesObjectsAndPlaces) {
	// A door of height 2 at lift 1, and a carpet (height 0) at lift 0.
	auto post = test_support::place_tall_door(party.grid, 104, 104, 1);
	// Shapes reach up and left from their lower right corner. The carpet placed at (107, 104)
	// therefore covers (106, 103) but not (108, 104).
	test_support::place_carpet(party.grid, 107, 104);
	party.grid.set_ground(103, 103, ws::water);
	// This is the flag read as number 28 below. Flag 29 of the same shape stays clear, so the two
	// rows show that the right bit is picked.
	info(ws::stone).set_shape_flag(Shape_info::jawbone, true);
	// Shape numbers run from 0 to shapes - 1. The number equal to the count is the first one
	// outside, and it must answer 0.
	const int shapes = Shape_library::get_instance()->get_num_shapes();
	struct Case {
		const char* what;
		Uc_value thing;
		int flag;
		int expect;
	};
	// A door of height 2 at lift 1 fills lifts 1 and 2, so lifts 0 and 3 answer 0. Two elements
	// mean a position at lift 0. With four, an object in front wins over the position after it,
	// and a 0 there leaves the position to count. Arrays of one or five elements answer 0, as do
	// flags -1 and 31.
	const Case cases[] = {
	    {"door flag below the door", Uc_value::make_ints({104, 104, 0}), 18, 0},
	    {"door flag at its foot", Uc_value::make_ints({104, 104, 1}), 18, 1},
	    {"door flag at its top", Uc_value::make_ints({104, 104, 2}), 18, 1},
	    {"door flag above it", Uc_value::make_ints({104, 104, 3}), 18, 0},
	    {"four elements: position", Uc_value::make_ints({0, 104, 104, 2}), 18, 1},
	    {"four elements: object first", Uc_value::make_array({Uc_value(post), Uc_value(0), Uc_value(0), Uc_value(0)}),
	     18, 1},
	    {"carpet at its lift", Uc_value::make_ints({106, 103, 0}), 10, 1},
	    {"carpet one lift up", Uc_value::make_ints({106, 103, 1}), 10, 0},
	    {"carpet, two elements", Uc_value::make_ints({107, 104}), 10, 1},
	    {"beside the carpet", Uc_value::make_ints({108, 104, 0}), 10, 0},
	    {"ground water", Uc_value::make_ints({103, 103, 0}), 3, 1},
	    {"ground grass", Uc_value::make_ints({102, 103, 0}), 3, 0},
	    {"shape number", Uc_value(ws::stone), 28, 1},
	    {"shape number, other flag", Uc_value(ws::stone), 29, 0},
	    {"object", Uc_value(post), 18, 1},
	    {"flag 31", Uc_value(ws::stone), 31, 0},
	    {"negative flag", Uc_value(ws::stone), -1, 0},
	    {"shape past the file", Uc_value(shapes), 11, 0},
	    {"last shape of the file", Uc_value(shapes - 1), 11, 1},
	    {"five elements", Uc_value::make_ints({104, 104, 1, 0, 0}), 18, 0},
	    {"one element", Uc_value::make_ints({104}), 18, 0},
	    {"NPC number", Uc_value(-1), 11, 1},
	};
	for (const Case& c : cases) {
		const Uc_value r = call(&Usecode_internal::get_shape_flag, {c.thing, Uc_value(c.flag)});
		EXPECT_EQ(r.to_int(), c.expect) << c.what;
	}
	// Water looks only at the ground.
	place(ws::barge, 103, 103, 0);
	// The barge just placed on this tile does not hide the water under it. The position forms are
	// those of get_shape_flag: two, three or four elements.
	EXPECT_EQ(call(&Usecode_internal::is_water, {Uc_value::make_ints({103, 103})}).to_int(), 1);
	EXPECT_EQ(call(&Usecode_internal::is_water, {Uc_value::make_ints({102, 103, 0})}).to_int(), 0);
	EXPECT_EQ(call(&Usecode_internal::is_water, {Uc_value::make_ints({0, 103, 103, 0})}).to_int(), 1);
	EXPECT_EQ(call(&Usecode_internal::is_water, {Uc_value::make_ints({103})}).to_int(), 0);
	// The number of a water shape is not a position, so the answer is 0 even for water itself.
	EXPECT_EQ(call(&Usecode_internal::is_water, {Uc_value(ws::water)}).to_int(), 0);
}

TEST_F(Object_intrinsics, BlockingAndDirections) {
	place(ws::wall, 108, 104, 0);
	// Returns 1 when the shape in that frame could stand with its lower right corner at (x, y, z),
	// and 0 otherwise.
	const auto free_at = [&](int x, int y, int z, int shape, int frame = 0) {
		return call(&Usecode_internal::is_not_blocked,
		            {Uc_value::make_ints({x, y, z}), Uc_value(shape), Uc_value(frame)})
		    .to_int();
	};
	EXPECT_EQ(free_at(103, 104, 0, ws::stone), 1);
	// The wall stands at (108, 104) but also covers (107, 103), up and left of its corner.
	EXPECT_EQ(free_at(107, 103, 0, ws::stone), 0) << "inside the wall";
	EXPECT_EQ(free_at(103, 104, 1, ws::stone), 0) << "nothing to stand on at lift 1";
	// A 2 x 1 shape whose lower right corner is beside the wall reaches
	// into it, unless rotated to 1 x 2.
	EXPECT_EQ(free_at(109, 104, 0, ws::wide, 0), 0);
	// Frame 32 is the rotation bit alone. Unrotated, the shape covers x 108 and 109 and meets the
	// wall; rotated, it covers x 109 only, on two rows.
	EXPECT_EQ(free_at(109, 104, 0, ws::wide, 32), 1);
	// The position needs its lift here: two elements give 0, although the same tile is free with
	// lift 0.
	EXPECT_EQ(call(&Usecode_internal::is_not_blocked, {Uc_value::make_ints({103, 104})}).to_int(), 0);

	struct Case {
		std::vector<int> from;
		std::vector<int> to;
		int expect;
	};
	// Eight directions count clockwise from north at 0, and y grows to the south: east is 2, south
	// 4, west 6, and northeast 1. The last row crosses the world's edge: with 3072 tiles around,
	// going from 3070 to 2 is 4 tiles east, not 3068 west.
	const Case cases[] = {
	    {{0, 10, 0}, {0, 0, 0}, 0},   {{10, 10, 0}, {20, 10, 0}, 2}, {{10, 10, 0}, {10, 30, 0}, 4},
	    {{10, 10, 0}, {0, 10, 0}, 6}, {{10, 10, 0}, {20, 0, 0}, 1},  {{3070, 10, 0}, {2, 10, 0}, 2},
	};
	for (const Case& c : cases) {
		const Uc_value from = Uc_value::make_ints({c.from[0], c.from[1], c.from[2]});
		const Uc_value to = Uc_value::make_ints({c.to[0], c.to[1], c.to[2]});
		// Both intrinsics must agree when given plain positions.
		EXPECT_EQ(call(&Usecode_internal::find_direction, {from, to}).to_int(), c.expect);
		EXPECT_EQ(call(&Usecode_internal::direction_from, {from, to}).to_int(), c.expect);
	}
}

TEST_F(Object_intrinsics, ReadiedSpotsByGame) {
	Npc_actor& follower = party.follower(1);
	auto sword = Game_object::create<Ireg_game_object>(ws::stone, 33, 0, 0, 0);
	// An ASSERT, since each row below depends on the object being in the hand.
	ASSERT_TRUE(follower.add_to_spot(sword.get(), Actor::rhand, true, true));
	struct Case {
		Orvan_Game game;
		int spot;
		int frame;
		int readied;
		bool found;
	};
	// The same hand is spot 2 in Black Gate and spot 0 in Serpent Isle. The frame is compared
	// whole: 33 is 32 + 1, so asking for 1 fails while 33 and -359 match. That row still has found
	// true, because get_readied is not given a frame.
	const Case cases[] = {
	    {BLACK_GATE, 2, 33, 1, true},       {BLACK_GATE, 2, -359, 1, true},   {BLACK_GATE, 2, 1, 0, true},
	    {BLACK_GATE, 0, 33, 0, false},      {SERPENT_ISLE, 0, 33, 1, true},   {SERPENT_ISLE, 2, 33, 0, false},
	    {SERPENT_ISLE, 19, -359, 0, false}, {BLACK_GATE, 24, -359, 0, false},
	};
	for (const Case& c : cases) {
		game_type = c.game;
		const Uc_value r = call(&Usecode_internal::is_readied,
		                        {ref(&follower), Uc_value(c.spot), Uc_value(ws::stone), Uc_value(c.frame)});
		EXPECT_EQ(r.to_int(), c.readied) << c.game << " spot " << c.spot;
		const Uc_value got = call(&Usecode_internal::get_readied, {ref(&follower), Uc_value(c.spot)});
		// The type is tested first, because a spot number outside the game's range gives an
		// integer instead of an object value.
		EXPECT_EQ(got.get_type() == Uc_value::pointer_type && got.get_object() == sword.get(), c.found)
		    << c.game << " spot " << c.spot;
	}
	game_type = BLACK_GATE;
	const Uc_value past = call(&Usecode_internal::get_readied, {ref(&follower), Uc_value(24)});
	// A spot that does not exist gives an integer, while the existing but empty spot 1 gives a
	// null pointer value. Callers can tell the two apart by type.
	EXPECT_EQ(past.get_type(), Uc_value::int_type);
	const Uc_value empty = call(&Usecode_internal::get_readied, {ref(&follower), Uc_value(1)});
	EXPECT_EQ(empty.get_type(), Uc_value::pointer_type);
	EXPECT_EQ(empty.get_object(), nullptr);
}

// Four stones stand around a block, so the centre tile is taken by another shape and the order of
// the results can be read off their positions.
TEST_F(Object_intrinsics, SearchesComeInPositionOrder) {
	auto a = place(ws::stone, 104, 103, 0);
	auto b = place(ws::stone, 104, 105, 0);
	auto c = place(ws::stone, 106, 105, 0);
	auto d = place(ws::stone, 106, 105, 1);
	place(ws::block, 105, 104, 0);
	const Uc_value found = call(&Usecode_internal::find_nearby,
	                            {Uc_value::make_ints({105, 104, 0}), Uc_value(ws::stone), Uc_value(5), Uc_value(0)});
	ASSERT_EQ(found.count(), 4);
	// Greater y comes first, then greater x, then the higher lift. So d at lift 1 precedes c below
	// it, b follows on the same row, and a, at y 103, is last.
	const Game_object* order[] = {d.get(), c.get(), b.get(), a.get()};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(found.element(i).get_object(), order[i]) << i;
	}
	{
		// Captures the error stream for this block alone, so the message can be compared and later
		// output goes its usual way.
		test_support::Captured_stream err(std::cerr);
		const Uc_value arr = call(&Usecode_internal::find_nearby,
		                          {Uc_value::make_ints({0, 105, 104, 0}), Uc_value::make_ints({ws::block, ws::stone}),
		                           Uc_value(5), Uc_value(0)});
		// Of the two shapes in the array only the first, the block, is searched for. The four
		// stones would otherwise have raised the count.
		EXPECT_EQ(arr.count(), 1);
		EXPECT_EQ(err.text(), "Calling find_nearby with an array > 1 !!!!\n");
	}
	EXPECT_EQ(
	    call(&Usecode_internal::find_nearby, {Uc_value(0), Uc_value(ws::stone), Uc_value(5), Uc_value(0)}).count(), 0);
	// find_object: a tile and its neighbours; two elements are an object.
	const Uc_value one = call(&Usecode_internal::find_object, {Uc_value::make_ints({105, 104, 0}), Uc_value(ws::stone),
	                                                           Uc_value(-359), Uc_value(-359)});
	// Several stones touch this tile, so the test asks only that one is found, not which.
	EXPECT_NE(one.get_object(), nullptr);
	const Uc_value two = call(&Usecode_internal::find_object,
	                          {Uc_value::make_ints({105, 104}), Uc_value(ws::stone), Uc_value(-359), Uc_value(-359)});
	EXPECT_EQ(two.get_object(), nullptr);
	// find_nearest: the closest by squared distance, from the Avatar at
	// (102, 101).
	const Uc_value near = call(&Usecode_internal::find_nearest, {Uc_value(-356), Uc_value(ws::stone), Uc_value(8)});
	// From the Avatar, a is 2 and 2 tiles away, which squares to 8; b is 2 and 4 away, 20; c is 4
	// and 4 away, 32.
	EXPECT_EQ(near.get_object(), a.get());
	EXPECT_EQ(call(&Usecode_internal::find_nearest, {Uc_value(0), Uc_value(ws::stone), Uc_value(5)}).get_object(),
	          nullptr);
}

// -357 stands for the whole party. The Avatar's coins lie one level down in a bag and the
// follower's directly on him, so a right total needs both the contents of bags and the other
// members.
TEST_F(Object_intrinsics, PartyAndContainerAmounts) {
	Npc_actor& avatar = party.avatar();
	Npc_actor& follower = party.follower(1);
	auto avatar_bag = bag_in(&avatar);
	coins_in(avatar_bag.get(), 10);
	coins_in(&follower, 5);
	EXPECT_EQ(
	    call(&Usecode_internal::count_objects, {Uc_value(-357), Uc_value(ws::coins), Uc_value(-359), Uc_value(-359)})
	        .to_int(),
	    15);
	const Uc_value list = machine.party_list_value();
	ASSERT_EQ(list.count(), 2);
	EXPECT_EQ(list.element(0).get_object(), &avatar);
	EXPECT_EQ(list.element(1).get_object(), &follower);
	const Uc_value first =
	    call(&Usecode_internal::find_object, {Uc_value(-357), Uc_value(ws::coins), Uc_value(-359), Uc_value(-359)});
	// An ASSERT, because the next line goes through the pointer.
	ASSERT_NE(first.get_object(), nullptr);
	// The search begins with the Avatar and goes into his bag, and the owner is the bag that holds
	// the coins, not the actor.
	EXPECT_EQ(first.get_object()->get_owner(), avatar_bag.get());
	EXPECT_EQ(call(&Usecode_internal::get_container, {first}).get_object(), avatar_bag.get());

	// The party gives up what it has, and nothing when it has too little.
	EXPECT_EQ(call(&Usecode_internal::remove_cont_items,
	               {Uc_value(-357), Uc_value(20), Uc_value(ws::coins), Uc_value(-359), Uc_value(-359)})
	              .to_int(),
	          0);
	// Twelve is more than the 10 in the Avatar's bag, so the follower must give as well. For the
	// party the result is 1 or 0, not an amount.
	EXPECT_EQ(call(&Usecode_internal::remove_cont_items,
	               {Uc_value(-357), Uc_value(12), Uc_value(ws::coins), Uc_value(-359), Uc_value(-359)})
	              .to_int(),
	          1);
	// 15 less 12 leaves 3, which also shows that the refused request for 20 took nothing.
	EXPECT_EQ(machine.count_matching_objects(Uc_value(-357), ws::coins, c_any_qual, c_any_framenum), 3);

	// A container: all of a shape, then the contents.
	auto chest = place<Container_game_object>(ws::bag, 104, 104);
	coins_in(chest.get(), 4);
	coins_in(chest.get(), 2);
	// -359 as the amount means as many as there are. For a container the result is the number
	// removed, here 4 + 2.
	EXPECT_EQ(call(&Usecode_internal::remove_cont_items,
	               {ref(chest), Uc_value(-359), Uc_value(ws::coins), Uc_value(-359), Uc_value(-359)})
	              .to_int(),
	          6);
	const Uc_value none =
	    call(&Usecode_internal::get_cont_items, {ref(chest), Uc_value(-359), Uc_value(-359), Uc_value(-359)});
	// An existing but empty container gives an empty array; no container at all gives a pointer
	// value.
	EXPECT_EQ(none.get_type(), Uc_value::array_type);
	EXPECT_EQ(none.count(), 0);
	const Uc_value nothing =
	    call(&Usecode_internal::get_cont_items, {Uc_value(0), Uc_value(-359), Uc_value(-359), Uc_value(-359)});
	EXPECT_EQ(nothing.get_type(), Uc_value::pointer_type);

	// A full chest takes nothing: the count is what did not fit, but in
	// the Serpent Isle beta what was added.
	for (int i = 0; chest->add(Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0).get()); i++) {
		// Stops the test if the chest never reports itself full, instead of looping without end.
		ASSERT_LT(i, 100);
	}
	struct Case {
		Orvan_Game game;
		bool beta;
		int expect;
	};
	// Three coins are offered and none fit: 3 left over by the usual rule, 0 added by the beta's.
	for (const Case c : {Case{BLACK_GATE, false, 3}, Case{SERPENT_ISLE, false, 3}, Case{SERPENT_ISLE, true, 0}}) {
		game_type = c.game;
		game_is_beta = c.beta;
		EXPECT_EQ(call(&Usecode_internal::add_cont_items,
		               {ref(chest), Uc_value(3), Uc_value(ws::coins), Uc_value(-359), Uc_value(0), Uc_value(0)})
		              .to_int(),
		          c.expect)
		    << c.game << c.beta;
	}
}

// An exchange is all or nothing: the price is checked against the whole party before goods or
// money move.
TEST_F(Object_intrinsics, ExchangesTakeOnlyWhatThePartyHas) {
	Npc_actor& avatar = party.avatar();
	auto purse = bag_in(&avatar);
	coins_in(purse.get(), 10);
	auto chest = place<Container_game_object>(ws::bag, 104, 104);
	using Item = Usecode_internal::Party_item;
	EXPECT_FALSE(machine.exchange_party_items({{20, ws::coins, c_any_qual, c_any_framenum}}, {{2, ws::stone, 0, 0}},
	                                          chest.get()));
	// Asking 20 of a party with 10 leaves both sides as they were: no coins taken and no stones
	// given.
	EXPECT_EQ(machine.count_matching_objects(Uc_value(-357), ws::coins, c_any_qual, c_any_framenum), 10);
	EXPECT_EQ(chest->count_contents(ws::stone, c_any_qual, c_any_framenum), 0);
	EXPECT_TRUE(machine.exchange_party_items({Item{4, ws::coins, c_any_qual, c_any_framenum}},
	                                         {Item{2, ws::stone, 0, 0}}, chest.get()));
	// Paying 4 leaves 6 of the 10 coins, and the two stones arrive in the chest.
	EXPECT_EQ(machine.count_matching_objects(Uc_value(-357), ws::coins, c_any_qual, c_any_framenum), 6);
	EXPECT_EQ(chest->count_contents(ws::stone, c_any_qual, c_any_framenum), 2);
	// Without a target the party takes the goods: the Avatar first.
	const Uc_value given = machine.add_items_to_container(nullptr, Uc_value(3), ws::stone, 0, 0, false);
	// The result lists the members who received something. The Avatar had room for the three
	// stones, so he is the only entry.
	ASSERT_EQ(given.count(), 1);
	EXPECT_EQ(given.element(0).get_object(), &avatar);
	// A string is not taken as a count, even when it spells a number, so nobody receives anything.
	EXPECT_EQ(machine.add_items_to_container(nullptr, Uc_value("3"), ws::stone, 0, 0, false).count(), 0);
}

TEST_F(Object_intrinsics, QuantitiesInsideAndOnTheGround) {
	auto bag = place<Container_game_object>(ws::bag, 104, 104);
	auto inside = coins_in(bag.get(), 8);
	EXPECT_EQ(call(&Usecode_internal::get_item_quantity, {ref(inside)}).to_int(), 8);
	// Inside a container a quantity of 0 is answered with 1 but changes nothing: the pile keeps
	// its 8 coins and its owner.
	EXPECT_EQ(call(&Usecode_internal::set_item_quantity, {ref(inside), Uc_value(0)}).to_int(), 1);
	EXPECT_EQ(inside->get_owner(), bag.get());
	EXPECT_EQ(inside->get_quantity(), 8);
	EXPECT_EQ(call(&Usecode_internal::set_item_quantity, {ref(inside), Uc_value(3)}).to_int(), 1);
	EXPECT_EQ(inside->get_quantity(), 3);
	auto pile = place(ws::coins, 106, 104);
	pile->set_quality(5);
	EXPECT_EQ(call(&Usecode_internal::set_item_quantity, {ref(pile), Uc_value(0)}).to_int(), 1);
	// On the ground a quantity of 0 removes the pile from the world, so it no longer belongs to a
	// chunk.
	EXPECT_EQ(pile->get_chunk(), nullptr);
	// A bag has no quantity to set, so the call answers 0, yet reading it gives 1: a single object
	// counts as one.
	EXPECT_EQ(call(&Usecode_internal::set_item_quantity, {ref(bag), Uc_value(4)}).to_int(), 0);
	EXPECT_EQ(call(&Usecode_internal::get_item_quantity, {ref(bag)}).to_int(), 1);
	EXPECT_EQ(call(&Usecode_internal::get_item_quantity, {Uc_value(0)}).to_int(), 0);
}

} // namespace
