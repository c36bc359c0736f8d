// Frames and figures of actors: walk and swing cycles, fallbacks for
// missing poses, the weapon in the hand, outlines, invisibility, lying
// down, the painted pixels and the shield overlay.
#include "actors/actor.h"
#include "actors/held_item_overlay.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/game_data_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/shape_records.h"
#include "support/world_shapes.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using test_support::Art;
using test_support::Bytes;

namespace {

// The expectations below read a frame number as facing plus pose: 0 is north, 16 south, 32 west
// and 48 east. Adding 32 mirrors a frame, so west is mirrored north and east is mirrored south.
// The archive therefore needs only frames 0 to 31; frame 52, for instance, is frame 20 mirrored.
constexpr int body = 40;        // every frame 3 x 25 pixels, 24 above the hot spot
constexpr int tall_body = 41;   // 36 above the hot spot
constexpr int gappy_body = 42;  // frames 4, 7 and 20 empty
constexpr int sword = 100;      // eight 2 x 2 frames
constexpr int overlay = 1102;   // the shield overlays, six frames
constexpr int buckler = 543;
constexpr int heater = 545;
constexpr int round_shield = 572;

// The colour of a body frame, so that the painted one can be told.
char frame_char(int frame) {
	// Frames 0 to 25 give 'a' to 'z' and 26 to 31 give '0' to '5', so the 32 drawn frames all
	// differ. The sword's 'w' and the overlays' digits are also letters of body frames 22 and 26
	// to 31, so a pixel test that mixes them must paint another body frame.
	return frame < 26 ? static_cast<char>('a' + frame) : static_cast<char>('0' + frame - 26);
}

// The rows above the hot spot plus the row of the hot spot itself make the height, so 24 gives 25
// rows. The hot spot is the middle column of the bottom row.
Bytes column_frame(int height_above, char c) {
	Art art(static_cast<size_t>(height_above + 1), std::string(3, c));
	return test_support::rle_frame(art, 1, height_above, test_support::Scanlines::plain);
}

// The frame exists in the shape and has extents, but its data is just the end marker. That is a
// present frame without pixels, not a frame number beyond the end of the shape.
Bytes empty_frame() {
	return test_support::rle_frame_raw(1, 1, 24, 0, test_support::end_word());
}

// The hot spot is the bottom left pixel: a square placed at (x, y) covers x to x + 1 and y - 1 to
// y. The pixel tests rely on this.
Bytes square_frame(char c) {
	return test_support::rle_frame({std::string(2, c), std::string(2, c)}, 0, 1, test_support::Scanlines::plain);
}

// A shape library of these shapes and a headless window painting into a
// 320 x 200 buffer, the view's top-left tile at (100, 100).
class Figure_world {
public:
	explicit Figure_world(int game = BLACK_GATE) : folders(game) {
		// The index in this list is the shape number, so it must reach the highest shape used, the
		// overlay at 1102. Numbers not filled in below stay empty entries.
		std::vector<Bytes> entries(overlay + 1);
		const auto bodies = [](int above, const std::vector<int>& empty) {
			std::vector<Bytes> frames;
			for (int f = 0; f < 32; f++) {
				const bool gap = std::find(empty.begin(), empty.end(), f) != empty.end();
				frames.push_back(gap ? empty_frame() : column_frame(above, frame_char(f)));
			}
			return test_support::rle_shape_entry(frames);
		};
		entries[body] = bodies(24, {});
		entries[tall_body] = bodies(36, {});
		entries[gappy_body] = bodies(24, {4, 7, 20});
		std::vector<Bytes> blades;
		for (int f = 0; f < 8; f++) {
			blades.push_back(square_frame('w'));
		}
		entries[sword] = test_support::rle_shape_entry(blades);
		std::vector<Bytes> shields;
		for (int f = 0; f < 6; f++) {
			shields.push_back(square_frame(static_cast<char>('0' + f)));
		}
		entries[overlay] = test_support::rle_shape_entry(shields);
		entries[buckler] = test_support::rle_shape_entry({square_frame('s')});
		entries[heater] = test_support::rle_shape_entry({square_frame('s')});
		entries[round_shield] = test_support::rle_shape_entry({square_frame('s')});
		// The archive has to be in the static folder before the library is told to load it from
		// there.
		folders.write_static("shapes.vga", test_support::shape_archive(entries));
		library.load_files(File_spec("<STATIC>/shapes.vga"), std::nullopt);
		const test_support::World_shape person{.shape = body, .height = 4, .shape_class = 13, .solid = true};
		const auto tfa = test_support::world_tfa(person);
		// All three bodies get the same type flags, so differences between them in the tests come
		// from their frames alone. Tests that need another kind of creature change the first byte
		// afterwards.
		for (const int s : {body, tall_body, gappy_body}) {
			library.get_or_create_info(s).set_tfa(tfa[0], tfa[1], tfa[2]);
		}
		gwin = std::make_unique<Game_window>();
		gwin->set_scroll(100, 100);
		gwin->set_paint_buffer(&buffer);
		// 255 marks a pixel nobody has painted; the tests compare against it to show that nothing
		// was drawn at a spot.
		buffer.fill8(255);
	}
	~Figure_world() {
		// Scripts queued by a test are held outside this object, so they are cleared first, before
		// the actors they refer to. The window then lets go of the buffer, and the actors are
		// released while the window still exists.
		Usecode_script::clear_all();
		gwin->set_paint_buffer(nullptr);
		actors.clear();
		gwin.reset();
	}

	template <class T = Npc_actor>
	std::shared_ptr<T> actor(int shape, int frame, int x = 110, int y = 110) {
		std::shared_ptr<T> a;
		if constexpr (std::is_same_v<T, Main_actor>) {
			// This constructor takes a name and a number but no frame, so the frame is set in a
			// second step. The other actor types take it directly.
			a = Game_object::create<Main_actor>("Avatar", shape, 0);
			a->change_frame(frame);
		} else {
			a = Game_object::create<T>(shape, frame);
		}
		a->move(x, y, 0);
		// The world keeps a share of each actor, so an actor lives until the world is torn down
		// even if the test drops its own pointer.
		actors.push_back(a);
		return a;
	}
	Game_object_shared item(int shape, int frame = 0) {
		return Game_object::create<Ireg_game_object>(shape, frame, 0, 0, 0);
	}
	// Hand points: the actor's at (10, 20) for every frame, the sword's
	// grip at (3, 4) in frame 1 and (5, 6) in frame 4.
	void hold_points() {
		Shape_info& a = library.get_or_create_info(body);
		a.set_weapon_offsets(std::make_unique<Shape_info::Weapon_offsets>());
		Shape_info& w = library.get_or_create_info(sword);
		w.set_weapon_offsets(std::make_unique<Shape_info::Weapon_offsets>());
		// Points are set for the 32 unmirrored frames; mirrored ones are expected to be derived
		// from these by swapping x and y. The sword's (1, 1) is a filler that differs from the two
		// points under test, so picking the wrong sword frame shows up in the result.
		for (int f = 0; f < 32; f++) {
			a.set_weapon_offset(f, 10, 20);
			w.set_weapon_offset(f, 1, 1);
		}
		w.set_weapon_offset(1, 3, 4);
		w.set_weapon_offset(4, 5, 6);
	}
	// The screen hot spot of tile (x, y) at lift 0.
	static int screen(int t) { return (t - 100 + 1) * 8 - 1; }

	test_support::Game_folders folders;
	Shape_library library;
	// The window paints into this through a plain pointer, which the destructor resets before the
	// buffer goes away.
	Image_buffer8 buffer{320, 200};
	std::unique_ptr<Game_window> gwin;
	std::vector<std::shared_ptr<Actor>> actors;
};

TEST(ActorFrames, WalkCyclesFollowSmoothWalkingAndFacingTurnsByQuarters) {
	Figure_world w;
	auto npc = w.actor(body, 0);
	const auto frames_of = [&](int dir) { return npc->frames_for_direction(dir).frames; };
	// Directions run clockwise in eighths from north at 0. The diagonals share the sideways
	// frames: 3 walks like east (2), and 7 below like west.
	EXPECT_EQ(frames_of(2), (std::vector<uint8_t>{48, 49, 50}));
	EXPECT_EQ(frames_of(3), (std::vector<uint8_t>{48, 49, 50}));
	EXPECT_EQ(frames_of(4), (std::vector<uint8_t>{16, 17, 18}));
	w.gwin->set_smooth_walking(false);
	// Without smooth walking the standing frame comes between the two strides and again at the
	// end, so the cycle grows from three frames to five.
	EXPECT_EQ(frames_of(2), (std::vector<uint8_t>{48, 49, 48, 50, 48}));
	EXPECT_EQ(frames_of(7), (std::vector<uint8_t>{32, 33, 32, 34, 32}));
	// Pose 5 facing north, turned: east, south, west, north again.
	npc->change_frame(5);
	EXPECT_EQ(npc->rotated_frame(1), 53);
	EXPECT_EQ(npc->rotated_frame(2), 21);
	EXPECT_EQ(npc->rotated_frame(3), 37);
	EXPECT_EQ(npc->rotated_frame(4), 5);
}

TEST(ActorFrames, MissingAndEmptyFramesFallBack) {
	Figure_world w;
	auto npc = w.actor(gappy_body, 0);
	struct Case {
		int asked;
		int shown;
	};
	// 4 falls back on 7, which is empty too: the standing frame. 20 (pose 4
	// facing south) has 23; 5 is there.
	for (const Case c : {Case{4, 0}, Case{20, 23}, Case{5, 5}, Case{52, 48 + 7}}) {
		npc->change_frame(c.asked);
		EXPECT_EQ(npc->get_framenum(), c.shown) << c.asked;
	}
}

TEST(ActorFrames, SwingFramesByWeaponKindHandsAndShape) {
	struct Case {
		const char* name;
		int kind_byte; // -1: no weapon record
		bool ranged;
		bool two_handed;
		std::vector<int> frames; // facing east
	};
	// Facing east, pose 3 is 51 and opens every swing, and pose 6 (54) closes the one-handed ones.
	// Bit 0 of the kind adds pose 4 and bit 1 adds pose 5, so kind 3 gives 51, 52, 53, 54. Two
	// hands move poses 4, 5, 6 to 7, 8, 9 but keep the opening 51. A melee swing without a record
	// goes like kind 2, a ranged one like kind 0. Ranged swings read bits 2 and 3 instead.
	const std::vector<Case> cases{
	    {"bare hands", -1, false, false, {51, 53, 54}},
	    {"bare hands, two-handed", -1, false, true, {51, 56, 57}},
	    {"no record, ranged", -1, true, false, {51, 54}},
	    {"kind 0", 0, false, false, {51, 54}},
	    {"kind 1", 1, false, false, {51, 52, 54}},
	    {"kind 2", 2, false, false, {51, 53, 54}},
	    {"kind 3", 3, false, false, {51, 52, 53, 54}},
	    {"kind 3 two-handed", 3, false, true, {51, 55, 56, 57}},
	    {"ranged kind 1 (bits 2-3)", 1 << 2, true, false, {51, 52, 54}},
	    {"melee bits ignored when ranged", 3, true, false, {51, 54}},
	};
	for (const Case& c : cases) {
		// A fresh world for each row keeps the weapon record and the ready type of one row out of
		// the next.
		Figure_world w;
		auto npc = w.actor(body, 0);
		if (c.kind_byte >= 0) {
			test_support::add_weapon_record(w.library, sword, {{10, static_cast<uint8_t>(c.kind_byte)}});
		}
		if (c.two_handed) {
			// Ready type 18 is what makes the sword take both hands. It has to be set before the
			// sword is readied; the check on is_two_handed confirms that the row tests what its
			// name says.
			w.library.get_or_create_info(sword).set_ready_type(18);
			auto blade = w.item(sword);
			ASSERT_TRUE(npc->add_readied(blade.get(), Actor::lhand, true, true)) << c.name;
			ASSERT_TRUE(npc->is_two_handed()) << c.name;
		}
		std::array<int, 4> got{};
		// The sword is passed also when it is readied without a weapon record, as in the second
		// row. The return value tells how many of the four slots are filled; the rest are not
		// compared.
		const int n = npc->swing_frames(c.kind_byte >= 0 || c.two_handed ? sword : -1, c.ranged, 2, got);
		EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + n), c.frames) << c.name;
	}
	// A shape whose first type-flag byte has bit 1 swings its first poses.
	Figure_world w;
	Shape_info& info = w.library.get_or_create_info(body);
	info.set_tfa_byte(0, static_cast<unsigned char>(info.get_tfa(0) | 2));
	auto beast = w.actor(body, 0);
	std::array<int, 4> got{};
	// Direction 4 is south, base 16, and the poses are 1, 2 and 3: 17, 18, 19.
	ASSERT_EQ(beast->swing_frames(-1, false, 4, got), 3);
	EXPECT_EQ((std::vector<int>(got.begin(), got.begin() + 3)), (std::vector<int>{17, 18, 19}));
	// Missing swing poses fall back as any frame does.
	auto gappy = w.actor(gappy_body, 0, 112, 112);
	test_support::add_weapon_record(w.library, sword, {{10, 3}});
	ASSERT_EQ(gappy->swing_frames(sword, false, 0, got), 4);
	// Kind 3 facing north asks for 3, 4, 5, 6. Pose 4 is empty and so is its substitute 7, which
	// leaves the standing frame 0 in the second place; the number of frames does not shrink.
	EXPECT_EQ((std::vector<int>(got.begin(), got.end())), (std::vector<int>{3, 0, 5, 6}));
}

TEST(ActorFrames, TheWeaponIsHeldByTheHandPointAndMirroredFramesSwapIt) {
	Figure_world w;
	w.hold_points();
	auto npc = w.actor(body, 0);
	int x = 0;
	int y = 0;
	int frame = 0;
	EXPECT_FALSE(npc->weapon_hold_position(x, y, frame)); // nothing in the hand
	auto blade = w.item(sword);
	ASSERT_TRUE(npc->add_readied(blade.get(), Actor::lhand, true, true));
	ASSERT_TRUE(npc->weapon_hold_position(x, y, frame));
	EXPECT_EQ(frame, 1);
	// The offset is the sword's grip minus the actor's hand, so drawing the sword there brings the
	// two points together: (3, 4) - (10, 20) = (-7, -16).
	EXPECT_EQ(x, 3 - 10);
	EXPECT_EQ(y, 4 - 20);
	npc->change_frame(36); // pose 4, mirrored
	ASSERT_TRUE(npc->weapon_hold_position(x, y, frame));
	EXPECT_EQ(frame, 36);
	// Frame 36 uses the points of frame 4 with x and y exchanged: the grip (5, 6) becomes (6, 5)
	// and the hand (10, 20) becomes (20, 10), giving (-14, -5).
	EXPECT_EQ(x, 6 - 20);
	EXPECT_EQ(y, 5 - 10);
	// Casting shows the casting shape instead.
	npc->set_casting_mode(2);
	npc->set_casting_shape(body);
	EXPECT_EQ(npc->shown_weapon_shape(), body);
	npc->set_casting_mode(0);
	// A hand without a point holds nothing.
	w.library.get_or_create_info(body).set_weapon_offset(4, 255, 255);
	EXPECT_FALSE(npc->weapon_hold_position(x, y, frame));
}

TEST(ActorFrames, PaintingDrawsTheFrameThenTheWeaponInTheHand) {
	Figure_world w;
	w.hold_points();
	auto npc = w.actor(body, 0, 110, 110);
	auto blade = w.item(sword);
	ASSERT_TRUE(npc->add_readied(blade.get(), Actor::lhand, true, true));
	npc->change_frame(1);
	npc->paint();
	const int hx = Figure_world::screen(110);
	const int hy = Figure_world::screen(110);
	const uint8_t body_colour = static_cast<uint8_t>(test_support::art_colour(frame_char(1)));
	EXPECT_EQ(w.buffer.get_pixel8(hx, hy), body_colour);
	EXPECT_EQ(w.buffer.get_pixel8(hx - 1, hy - 24), body_colour);
	// The body is three pixels wide around the hot spot, columns 86 to 88, so two to the left is
	// already background.
	EXPECT_EQ(w.buffer.get_pixel8(hx - 2, hy), 255);
	// The sword (frame 1, grip (3, 4)) at the hand (10, 20): 7 left, 16 up.
	const uint8_t steel = static_cast<uint8_t>(test_support::art_colour('w'));
	EXPECT_EQ(w.buffer.get_pixel8(hx - 7, hy - 16), steel);
	EXPECT_EQ(w.buffer.get_pixel8(hx - 7, hy - 17), steel);
	EXPECT_GT(npc->get_weapon_rect().w, 0);
}

TEST(ActorFrames, OutlinesShowTheFirstStateThatApplies) {
	Figure_world w;
	auto npc = w.actor(body, 0);
	struct Case {
		std::vector<int> flags;
		bool hit;
		int colour;
	};
	// Most rows set two states whose order matters. Together they show a hit before paralysis,
	// paralysis before protection, protection before a curse and a curse before poison; flag 2 is
	// shown to come before poison and after a hit. With no state the colour is -1.
	const std::vector<Case> cases{
	    {{}, false, -1},
	    {{Actor::poisoned}, false, 1},
	    {{Actor::poisoned, 2}, false, 4},
	    {{Actor::cursed, Actor::poisoned}, false, 6},
	    {{Actor::protection, Actor::cursed}, false, 3},
	    {{Actor::paralyzed, Actor::protection}, false, 2},
	    {{2, Actor::paralyzed}, true, 5},
	};
	for (const Case& c : cases) {
		// One actor serves all rows, so the flags of the previous row must be cleared or they
		// would win over the new ones.
		for (const int f : {2, 3, 7, 8, 9}) {
			npc->clear_flag(f);
		}
		for (const int f : c.flags) {
			npc->set_flag(f);
		}
		npc->set_hit(c.hit);
		EXPECT_EQ(npc->outline_colour(), c.colour);
	}
}

TEST(ActorFrames, InvisibleTownsfolkAreNotDrawnButInvisiblePartyMembersAre) {
	struct Case {
		const char* name;
		int party_index;
		bool drawn;
	};
	for (const Case c : {Case{"town NPC", -1, false}, Case{"party member", 0, true}}) {
		Figure_world w;
		w.hold_points();
		auto npc = w.actor(body, 0);
		auto blade = w.item(sword);
		ASSERT_TRUE(npc->add_readied(blade.get(), Actor::lhand, true, true));
		npc->set_party_index(c.party_index);
		npc->set_flag(Actor::invisible);
		npc->paint();
		// The shape library's invisibility table is the identity here, so
		// what shows that the figure went through the drawing is its weapon
		// box; the pixels stay as they were either way.
		EXPECT_EQ(npc->get_weapon_rect().w > 0, c.drawn) << c.name;
		const int hx = Figure_world::screen(110);
		EXPECT_EQ(w.buffer.get_pixel8(hx, hx), 255) << c.name;
	}
	// Held by usecode: not drawn unless the map is being edited.
	Figure_world w;
	auto held = w.actor(body, 0);
	held->set_flag(Actor::bg_dont_move);
	held->paint();
	EXPECT_EQ(w.buffer.get_pixel8(Figure_world::screen(110), Figure_world::screen(110)), 255);
}

TEST(ActorFrames, LyingDownQueuesTheScriptOfTheShape) {
	struct Case {
		const char* name;
		int game;
		int shape;
		bool special_flag;
		bool force;
		std::vector<int> values;
	};
	// The values are the script's elements in order. Forcing a person replaces the final 110 by
	// 45, whereas forcing a beast keeps 110 and appends 45.
	const std::vector<Case> cases{
	    {"a person", BLACK_GATE, body, false, false, {44, 97, 109, 88, 86, 110}},
	    {"a person, forced", BLACK_GATE, body, false, true, {44, 97, 109, 88, 86, 45}},
	    {"a beast", BLACK_GATE, body, true, false, {44, 97, 108, 109, 110}},
	    {"a beast, forced", BLACK_GATE, body, true, true, {44, 97, 108, 109, 110, 45}},
	};
	for (const Case& c : cases) {
		Figure_world w(c.game);
		if (c.special_flag) {
			Shape_info& info = w.library.get_or_create_info(c.shape);
			info.set_tfa_byte(0, static_cast<unsigned char>(info.get_tfa(0) | 2));
		}
		auto npc = w.actor(c.shape, 0);
		npc->lie_down(c.force);
		// Lying down is queued as a script on the actor, so the result is read from the script and
		// not from the actor's frame.
		Usecode_script* script = Usecode_script::find_for_object(npc.get());
		ASSERT_NE(script, nullptr) << c.name;
		std::vector<int> values;
		for (int i = 0; i < script->get_count(); i++) {
			values.push_back(script->get_code().get_elements()[static_cast<size_t>(i)].to_int());
		}
		EXPECT_EQ(values, c.values) << c.name;
	}
	// Asleep: only a forced lie-down; already lying: nothing at all.
	Figure_world w;
	auto sleeper = w.actor(body, 0);
	// The plain flag: falling asleep through set_flag lies down by itself.
	sleeper->put_flag_bit(Actor::asleep, true);
	sleeper->lie_down(false);
	EXPECT_EQ(Usecode_script::find_for_object(sleeper.get()), nullptr);
	sleeper->lie_down(true);
	EXPECT_NE(Usecode_script::find_for_object(sleeper.get()), nullptr);
	// Frame 13 is the lying pose itself, and not even force queues a second script for it.
	auto lying = w.actor(body, 13, 112, 112);
	lying->lie_down(true);
	EXPECT_EQ(Usecode_script::find_for_object(lying.get()), nullptr);
}

TEST(HeldItemOverlay, TheTablesPlaceTheShieldByPoseAndFacing) {
	struct Case {
		const char* name;
		int shield;
		int frame;
		int overlay_frame;
		int x;
		int y;
	};
	// Each coordinate is written as the sum of its parts, the base offset first and the
	// corrections after it. North standing comes to (-23, -12). In the mirrored facings the axes
	// change places, so the -25 that north has in x appears in y for west. The buckler shows
	// overlay frame 0 and the heater 1.
	const std::vector<Case> cases{
	    {"north, standing", buckler, 0, 0, -25 + 3 - 1, -13 + 1},
	    {"north, stride 1", buckler, 1, 0, -22 + 2, -16},
	    {"north, stride 2", buckler, 2, 0, -28 + 4, -12},
	    {"north, swing (row flag)", heater, 4, 1, -25, -17},
	    {"south, standing", buckler, 16, 0, -24 + 3, -12},
	    {"south, swing middle", buckler, 16 + 4, 0, -24, -13},
	    {"west, standing", buckler, 32, 0, -13 + 2, -25 - 1 + 6},
	    {"west, swing middle", heater, 32 + 4, 1, -14 + 1, -25 - 2 + 6},
	    {"west, two-handed swing", buckler, 32 + 8, 0, -14, -25 + 6},
	    {"east, standing", buckler, 48, 0, -12, -24 + 6},
	    {"east, swing middle", buckler, 48 + 5, 0, -9, -24 - 2 + 6},
	    {"round shield at rest faces north", round_shield, 32, 2, -13 + 2, -25 - 1 + 6},
	};
	for (const Case& c : cases) {
		Figure_world w;
		auto avatar = w.actor<Main_actor>(body, c.frame);
		w.gwin->set_main_actor(avatar.get());
		auto shield = w.item(c.shield);
		// Shields go in the right hand here, while the weapon tests above ready the sword in the
		// left.
		ASSERT_TRUE(avatar->add_readied(shield.get(), Actor::rhand, true, true)) << c.name;
		Held_item_frame got;
		ASSERT_TRUE(compose_held_item_frame(avatar.get(), got)) << c.name;
		EXPECT_TRUE(got.present);
		EXPECT_EQ(got.x, c.x) << c.name;
		EXPECT_EQ(got.y, c.y) << c.name;
		const ShapeID expected(overlay, c.overlay_frame);
		// The overlay must be the very frame the library returns for that shape and number.
		EXPECT_EQ(got.frame, expected.lookup_frame().frame) << c.name;
		// The window should not keep pointing at this actor when the world releases its actors.
		w.gwin->set_main_actor(nullptr);
	}
}

TEST(HeldItemOverlay, ATallerSpriteScalesTheOffsetsRoundingHalvesAway) {
	Figure_world w;
	auto member = w.actor(tall_body, 0);
	member->set_party_index(0);
	auto shield = w.item(buckler);
	ASSERT_TRUE(member->add_readied(shield.get(), Actor::rhand, true, true));
	Held_item_frame got;
	ASSERT_TRUE(compose_held_item_frame(member.get(), got));
	// R(-25) = -37.5 -> -38, R(3) = 4.5 -> 5; R(-13) = -19.5 -> -20.
	EXPECT_EQ(got.x, -38 + 5 - 1);
	EXPECT_EQ(got.y, -20 + 1);
	member->change_frame(48 + 3); // east, pose 3: R(-15) - ... from the east middle row
	ASSERT_TRUE(compose_held_item_frame(member.get(), got));
	EXPECT_EQ(got.x, -23);     // R(-15) = -22.5 -> -23
	EXPECT_EQ(got.y, -36 - 2 + 9); // R(-24) = -36, R(6) = 9
}

TEST(HeldItemOverlay, NoOverlayOutsideThePartyOrWhileCastingOrLying) {
	struct Case {
		const char* name;
		int party_index;
		int frame;
		int casting;
		bool invisible;
		bool option;
		int shield;
		bool shown;
	};
	// Each row after the first changes one condition of the first, so a failing row points at the
	// condition that is not honoured.
	const std::vector<Case> cases{
	    {"party member", 0, 0, 0, false, true, buckler, true},
	    {"town NPC", -1, 0, 0, false, true, buckler, false},
	    {"casting", 0, 0, 2, false, true, buckler, false},
	    {"invisible", 0, 0, 0, true, true, buckler, false},
	    {"lying (pose 13)", 0, 13, 0, false, true, buckler, false},
	    {"pose 10", 0, 10, 0, false, true, buckler, false},
	    {"option off", 0, 0, 0, false, false, buckler, false},
	    {"not a shield of the table", 0, 0, 0, false, true, sword, false},
	};
	for (const Case& c : cases) {
		Figure_world w;
		// The other overlay tests leave this option alone and still expect a shield, so they
		// depend on its being on by default.
		w.gwin->set_show_shields(c.option);
		auto npc = w.actor(body, c.frame);
		npc->set_party_index(c.party_index);
		npc->set_casting_mode(c.casting);
		if (c.invisible) {
			npc->set_flag(Actor::invisible);
		}
		auto shield = w.item(c.shield);
		ASSERT_TRUE(npc->add_readied(shield.get(), Actor::rhand, true, true)) << c.name;
		Held_item_frame got;
		EXPECT_EQ(compose_held_item_frame(npc.get(), got), c.shown) << c.name;
	}
	Held_item_frame none;
	EXPECT_FALSE(compose_held_item_frame(nullptr, none));
}

TEST(HeldItemOverlay, ThePaintedShieldLiesAtItsOffset) {
	Figure_world w;
	auto member = w.actor(body, 0);
	member->set_party_index(0);
	auto shield = w.item(heater);
	ASSERT_TRUE(member->add_readied(shield.get(), Actor::rhand, true, true));
	member->paint();
	const int hx = Figure_world::screen(110);
	// Frame 1 of the overlays, (-23, -12) from the hot spot.
	EXPECT_EQ(w.buffer.get_pixel8(hx - 23, hx - 12), test_support::art_colour('1'));
	// This is the opposite corner of the 2 x 2 square, one right and one up from its hot spot, so
	// the two checks together fix its placing. The square covers columns 64 and 65, well clear of
	// the body at 86 to 88.
	EXPECT_EQ(w.buffer.get_pixel8(hx - 22, hx - 13), test_support::art_colour('1'));
}

} // namespace
