// The engine's mouse pointer on the synthetic world's window: its frames,
// its layer, the hide rule, the speed arrows, confinement and the target
// arrow.
#include "app/pointer_cursor.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "input/keyboard_target.h"
#include "input/prompted_commands.h"
#include "schedules/combat_schedule.h"
#include "schedules/schedule.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "support/pointer_shapes.h"
#include "support/synthetic_world.h"
#include "tools/cheat.h"
#include "usecode/usecode_script.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace ts = test_support;

namespace {
constexpr int avatar_x = 1032;
constexpr int avatar_y = 1032;

// Does nothing at its turn, so a foe with this schedule gets no movement from it and stays where
// the test put it.
class Standing_schedule : public Schedule {
public:
	explicit Standing_schedule(Actor* n) : Schedule(n) {}
	void now_what() override {}
};

class Pointer_test : public testing::Test {
protected:
	void SetUp() override {
		world = std::make_unique<ts::Synthetic_world>(320, 200);
		// The frames have to be in the folders before the Pointer_cursor is built at the end of
		// SetUp, since its constructor reads them from there.
		ts::write_pointer_shapes(world->folders());
		testing::internal::CaptureStdout();
		world->load();
		testing::internal::GetCapturedStdout();
		avatar = world->place_avatar(avatar_x, avatar_y);
		gwin().set_fps(10); // a standard delay of 100 ms
		// Scrolling comes before the Avatar's screen position is taken. The arrow tests then give
		// the pointer's place as an offset from ax, ay.
		gwin().set_scroll(avatar_x - 20, avatar_y - 12);
		gwin().object_screen_pos(avatar.get(), ax, ay);
		pointer = std::make_unique<Pointer_cursor>(&gwin());
	}
	void TearDown() override {
		// The modes, the cheat settings, the keyboard target and the confine offset are global, so
		// a value left over would reach the next test.
		pointer_controller_mode = pointer_target_wait = pointer_touch_mode = 0;
		pointer_hidden_until_moved = false;
		combat_paused = false;
		combat_walk_pace = false;
		cheat.map_edit_mode = false;
		cheat.edit_mode = 0;
		cheat.god_mode = false;
		clear_keyboard_target();
		Pointer_cursor::set_confine_offset(0, 0);
		Usecode_script::clear_all();
		// The pointer was built on the window that the world owns, so it goes before the world,
		// and so do the actors.
		pointer.reset();
		foe.reset();
		avatar.reset();
		world.reset();
	}

	Game_window& gwin() { return world->window(); }
	Image_window8& win() { return *gwin().get_win(); }
	void point_at(int x, int y) { pointer->move(x, y); }
	// The window pixel of the game buffer's origin.
	int buf_origin_x() { return win().get_ib8()->get_offset_x(); }
	int buf_origin_y() { return win().get_ib8()->get_offset_y(); }
	// The pixel of the pointer's image.
	int image_pixel(int x, int y) { return win().get_layer_buffer(pointer->get_layer())->get_pixel8(x, y); }

	std::unique_ptr<ts::Synthetic_world> world;
	std::shared_ptr<Main_actor> avatar;
	std::shared_ptr<Npc_actor> foe;
	std::unique_ptr<Pointer_cursor> pointer;
	int ax = 0;
	int ay = 0;
};

TEST_F(Pointer_test, FramesGiveTheImageSizeAndTheLowerFrameStandsInForAMissingOne) {
	EXPECT_EQ(pointer->get_num_frames(), static_cast<uint32_t>(ts::pointer_frame_count));
	EXPECT_EQ(pointer->get_frame(ts::missing_pointer_frame), nullptr);
	// The largest extents of all frames: left 3 + right 3 + 1, above 2 + below 2 + 1.
	EXPECT_EQ(pointer->get_image_width(), 7);
	EXPECT_EQ(pointer->get_image_height(), 5);
	EXPECT_EQ(pointer->get_hot_x(), 3);
	EXPECT_EQ(pointer->get_hot_y(), 2);
	EXPECT_EQ(pointer->get_shape(), Pointer_cursor::game_start_shape);
	EXPECT_EQ(Pointer_cursor::current(), pointer.get());

	struct Case {
		int asked, frame;
	};
	for (const Case c : {Case{0, 0}, Case{12, 12}, Case{ts::missing_pointer_frame, 12}, Case{47, 47}, Case{90, 47}}) {
		pointer->set_shape(c.asked);
		EXPECT_EQ(pointer->get_shape(), c.asked);
		EXPECT_EQ(pointer->get_frame_number(), c.frame) << c.asked;
	}
	EXPECT_FALSE(pointer->is_visible()) << "choosing a shape never shows the pointer";

	// Without frames there is nothing to fall back to, and nothing shows.
	auto empty = Pointer_cursor::Pointer_cursor_from_source(&gwin(), nullptr);
	EXPECT_EQ(empty->get_shape(), 0);
	EXPECT_EQ(empty->get_frame_number(), -1);
	empty->show();
	EXPECT_FALSE(empty->is_visible());
	EXPECT_EQ(empty->get_layer(), -1);
}

TEST_F(Pointer_test, APatchPointerFileComesBeforeTheStaticOne) {
	const ts::Bytes one_frame = ts::rle_shape_entry({ts::rle_frame({"12", "34"}, 0, 0, ts::Scanlines::plain)});
	world->folders().write_patch("pointers.shp", one_frame);
	Pointer_cursor patched(&gwin());
	// The patch file replaces the static one as a whole. Were the two merged frame by frame, the
	// static frames would still be counted.
	EXPECT_EQ(patched.get_num_frames(), 1u);
	EXPECT_EQ(patched.get_frame_number(), 0) << "shape 10 falls back to the only frame";
	EXPECT_EQ(Pointer_cursor::current(), &patched);
}

TEST_F(Pointer_test, TheListHeadIsActiveAndAPointerThatGoesLeavesIt) {
	auto menu = Pointer_cursor::Pointer_cursor_from_source(&gwin(), nullptr);
	// A new pointer enters at the head of the list, so the menu's is current without a call of
	// make_active().
	EXPECT_EQ(Pointer_cursor::current(), menu.get());
	pointer->make_active();
	EXPECT_EQ(Pointer_cursor::current(), pointer.get());
	// The list now runs pointer, menu, so when the head goes the next one moves up. The reset in
	// TearDown later finds an empty pointer and does nothing.
	pointer.reset();
	EXPECT_EQ(Pointer_cursor::current(), menu.get());
	menu.reset();
	EXPECT_EQ(Pointer_cursor::current(), nullptr);
}

TEST_F(Pointer_test, TheHideRule) {
	struct Case {
		uint8_t controller, target_wait, touch;
		bool until_moved;
		int shape;
		bool hidden;
	};
	// In touch mode 0 and 47 are hidden while 2, 7 and 48 stay; the controller also hides 50.
	// Waiting for a target turns the rule round for shape 2: it stays under touch or the
	// controller alone, but is hidden during the wait, when 0 and 10 stay unless another mode
	// hides them.
	const Case cases[] = {
	    {0, 0, 0, false, 0, false},  {0, 0, 0, false, 10, false}, {0, 0, 1, false, 0, true},
	    {0, 0, 1, false, 47, true},  {0, 0, 1, false, 48, false}, {0, 0, 1, false, 2, false},
	    {0, 0, 1, false, 7, false},  {1, 0, 0, false, 0, true},   {1, 0, 0, false, 2, false},
	    {1, 0, 0, false, 50, true},  {0, 1, 0, false, 2, true},   {0, 1, 0, false, 0, false},
	    {0, 1, 0, false, 10, false}, {1, 1, 0, false, 10, true},  {0, 1, 1, false, 8, true},
	    {0, 1, 1, false, 1, false},
	    // The place prompt's pointer until the mouse moves: the target
	    // pointer alone, even while the controller steers.
	    {0, 0, 0, true, 2, true},    {1, 0, 0, true, 2, true},    {0, 0, 0, true, 0, false},
	    {0, 0, 0, true, 1, false},
	};
	for (const Case& c : cases) {
		// All four settings are written for each row, so none carries over from the row before.
		pointer_controller_mode = c.controller;
		pointer_target_wait = c.target_wait;
		pointer_touch_mode = c.touch;
		pointer_hidden_until_moved = c.until_moved;
		EXPECT_EQ(Pointer_cursor::hides_shape(c.shape), c.hidden)
		    << int{c.controller} << int{c.target_wait} << int{c.touch} << c.until_moved << " shape " << c.shape;
		pointer->set_shape(c.shape);
		// The pointer may still be visible from the row before, as when the third row follows the
		// second. show() must then take it off the screen again, not merely leave it undrawn.
		pointer->show();
		EXPECT_EQ(pointer->is_visible(), !c.hidden) << c.shape;
		EXPECT_EQ(win().is_layer_visible(pointer->get_layer()), !c.hidden) << c.shape;
	}
	pointer_hidden_until_moved = false;
}

TEST_F(Pointer_test, TheLayerIsPlacedAtTheGroupScaleAndRepaintedOnlyOnAChange) {
	float fx = 0;
	float fy = 0;
	pointer->get_scale(fx, fy);
	EXPECT_FLOAT_EQ(fx, 2.0f);
	EXPECT_FLOAT_EQ(fy, 2.0f);

	point_at(100, 50);
	pointer->set_shape(10);
	pointer->show();
	ASSERT_GE(pointer->get_layer(), 0);
	const Render_layer* layer = win().get_layer(pointer->get_layer());
	ASSERT_NE(layer, nullptr);
	EXPECT_EQ(layer->name, "mouse");
	// A higher number than the target arrow's 0x3FFFF, which is checked further down.
	EXPECT_EQ(layer->z_order, 0x100000);
	EXPECT_EQ(layer->group, 2);
	SDL_FRect dest{};
	ASSERT_TRUE(win().get_layer_dest_rect(pointer->get_layer(), dest, 0));
	// Game (100, 50) is window (200, 100); the hot spot (3, 2) moves it back.
	EXPECT_EQ(dest.x, 200 - 6);
	EXPECT_EQ(dest.y, 100 - 4);
	// The 7 x 5 image at scale 2. The layer always covers the extents of all frames, not just
	// those of the frame in use.
	EXPECT_EQ(dest.w, 14);
	EXPECT_EQ(dest.h, 10);

	// Frame 10: left 2, right 3, above 1, below 2, colour 110, drawn at the hot spot.
	EXPECT_EQ(image_pixel(3, 2), 110);
	// The frame's upper left corner: from the hot spot (3, 2) go left 2 and up 1.
	EXPECT_EQ(image_pixel(1, 1), 110);
	EXPECT_EQ(image_pixel(0, 0), 255) << "outside the frame stays transparent";
	EXPECT_EQ(pointer->get_rendered_shape(), 10);

	// Moving only changes the destination.
	win().get_layer_buffer(pointer->get_layer())->put_pixel8(7, 3, 2);
	point_at(10, 20);
	pointer->show();
	// The 7 was put into the image by hand. Had the move painted the frame again, this pixel would
	// be 110.
	EXPECT_EQ(image_pixel(3, 2), 7);
	ASSERT_TRUE(win().get_layer_dest_rect(pointer->get_layer(), dest, 0));
	EXPECT_EQ(dest.x, 20 - 6);
	EXPECT_EQ(dest.y, 40 - 4);
	// Another shape, or a colour translation, paints the image again.
	pointer->set_shape(11);
	pointer->show();
	EXPECT_EQ(image_pixel(3, 2), 111);
	uint8_t table[256];
	for (int i = 0; i < 256; ++i) {
		table[i] = static_cast<uint8_t>(255 - i);
	}
	// The shape is still 11, so the table alone must cause the new painting. It turns colour 111
	// into 255 - 111 = 144.
	pointer->show(table);
	EXPECT_EQ(image_pixel(3, 2), 255 - 111);
	pointer->hide();
	EXPECT_FALSE(win().is_layer_visible(pointer->get_layer()));
}

TEST_F(Pointer_test, FullscreenWithFastMouseConfinesThePointer) {
	struct Case {
		bool fullscreen, fastmouse;
		int x, y;
		bool confined;
	};
	// Confining needs both settings: the last two rows each switch one of them off, and the point
	// outside is then kept as it is.
	const Case cases[] = {
	    {true, true, -5, 10, true},    {true, true, 5000, -7, true},  {true, true, 40, 30, true},
	    {true, false, -5, 10, false},  {false, true, -5, 10, false},
	};
	for (const Case& c : cases) {
		Pointer_cursor::set_confine_offset(0, 0);
		// Toggling only on a difference lets the rows stand in whatever order. Its output is
		// captured to keep it out of the test's own.
		if (win().is_fullscreen() != c.fullscreen) {
			testing::internal::CaptureStdout();
			ASSERT_TRUE(win().toggle_fullscreen());
			testing::internal::GetCapturedStdout();
		}
		gwin().set_fastmouse(c.fastmouse);
		const Image_buffer8& buf = *win().get_ib8();
		// The buffer begins offset_x pixels before the game's x 0, so this is its last column in
		// game coordinates. The row below is found in the same way.
		const int right = buf.get_width() - buf.get_offset_x() - 1;
		const int bottom = buf.get_height() - buf.get_offset_y() - 1;
		const int want_x = c.confined ? std::clamp(c.x, 0, right) : c.x;
		const int want_y = c.confined ? std::clamp(c.y, 0, bottom) : c.y;
		int x = c.x;
		int y = c.y;
		// x and y are passed by reference and come back confined, so the caller goes on with the
		// same point that the pointer stores.
		pointer->move(x, y);
		EXPECT_EQ(x, want_x) << c.x;
		EXPECT_EQ(y, want_y) << c.y;
		EXPECT_EQ(pointer->get_x(), want_x);
		EXPECT_EQ(pointer->get_y(), want_y);
		int ox = 0;
		int oy = 0;
		Pointer_cursor::get_confine_offset(ox, oy);
		// The offset is what confining added: -5 moved to 0 gives 5, a point past the right edge
		// gives a negative number, and a point inside gives 0.
		EXPECT_EQ(ox, want_x - c.x);
		EXPECT_EQ(oy, want_y - c.y);
	}
	// The example the players meet: five pixels past the left edge.
	Pointer_cursor::set_confine_offset(0, 0);
	// The last row of the table left the window out of fullscreen, and without fullscreen nothing
	// would be confined.
	if (!win().is_fullscreen()) {
		testing::internal::CaptureStdout();
		ASSERT_TRUE(win().toggle_fullscreen());
		testing::internal::GetCapturedStdout();
	}
	gwin().set_fastmouse(true);
	int x = -5;
	int y = 0;
	pointer->move(x, y);
	int ox = 0;
	int oy = 0;
	Pointer_cursor::get_confine_offset(ox, oy);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(ox, 5);
	// The window's conversions take the offset in while confined.
	int gx = 0;
	int gy = 0;
	// This window pixel is the game's x 0. With the offset of 5 taken in, the conversion gives 5.
	win().screen_to_game(buf_origin_x(), buf_origin_y(), true, gx, gy);
	EXPECT_EQ(gx, 5);
}

TEST_F(Pointer_test, SpeedArrowsByDistanceAndSituation) {
	foe = Game_object::create<Npc_actor>("Foe", ts::world_shape::person);
	// A shape is a base plus a direction counted clockwise from north: 0 is north, 2 east and 5
	// south-west. The bases are 8, 16 and 24 for short, medium and long arrows, and 32 and 40 for
	// the two combat arrows.
	struct Case {
		const char* what;
		int dx, dy;
		bool combat, hostile, held, walk_pace;
		// From the standard 100 the short arrow doubles the delay and the long one halves it. The
		// combat pace gives 100 * 200 / 150 = 133, unless the walk pace setting keeps 100. A foe
		// nearby or a held Avatar turns the long arrow into the medium one.
		int shape, delay;
	};
	// Standard delay 100; in combat and near foes the pace is 100 * 200 / 150.
	const Case cases[] = {
	    {"short", 30, 0, false, false, false, false, 8 + 2, 200},
	    {"medium", 60, 0, false, false, false, false, 16 + 2, 100},
	    {"long", 90, 0, false, false, false, false, 24 + 2, 50},
	    {"outside the zone", 110, 0, false, false, false, false, 24 + 2, 50},
	    {"north", 0, -60, false, false, false, false, 16 + 0, 100},
	    {"south-west", -30, 30, false, false, false, false, 8 + 5, 200},
	    {"combat near", 30, 0, true, false, false, false, 32 + 2, 200},
	    {"combat medium", 60, 0, true, false, false, false, 40 + 2, 133},
	    {"combat far", 90, 0, true, false, false, false, 40 + 2, 133},
	    {"combat outside", 110, 0, true, false, false, false, 40 + 2, 133},
	    {"combat with the walk pace", 60, 0, true, false, false, true, 40 + 2, 100},
	    {"hostile medium", 60, 0, false, true, false, false, 16 + 2, 133},
	    {"hostile far", 90, 0, false, true, false, false, 16 + 2, 133},
	    {"hostile outside", 110, 0, false, true, false, false, 16 + 2, 100},
	    {"hostile short", 30, 0, false, true, false, false, 8 + 2, 200},
	    {"held far", 90, 0, false, false, true, false, 16 + 2, 100},
	    {"held outside", 110, 0, false, false, true, false, 16 + 2, 100},
	    {"held medium", 60, 0, false, false, true, false, 16 + 2, 100},
	};
	for (const Case& c : cases) {
		gwin().set_in_combat(c.combat);
		combat_walk_pace = c.walk_pace;
		if (c.hostile) {
			// Puts a hostile foe three tiles from the Avatar and under the proximity watch. Both
			// are undone at the end of the row, or the foe would still count in the rows that want
			// none.
			foe->set_alignment(2);
			foe->set_schedule(std::make_unique<Standing_schedule>(foe.get()));
			foe->set_schedule_type(34); // arresting the Avatar
			foe->move(avatar_x + 3, avatar_y, 0);
			gwin().watch_npc_proximity(foe.get());
		}
		if (c.held) {
			// The script is only queued, and the row never runs it. Its waiting on the Avatar is
			// enough to count as held, until clear_all() removes it at the end of the row.
			auto* script = new Usecode_script(avatar.get(), Uc_value(), 0, true, 0);
			script->queue_start(1000);
		}
		point_at(ax + c.dx, ay + c.dy);
		pointer->set_speed_cursor();
		EXPECT_EQ(pointer->get_shape(), c.shape) << c.what;
		EXPECT_EQ(pointer->get_walking_delay(), c.delay) << c.what;
		if (c.hostile) {
			gwin().unwatch_npc_proximity(foe.get());
			foe->remove_self();
		}
		Usecode_script::clear_all();
	}

	// God mode takes no notice of foes.
	foe->set_alignment(2);
	foe->move(avatar_x + 3, avatar_y, 0);
	gwin().watch_npc_proximity(foe.get());
	// Without a foe nearby the long arrow would appear with or without god mode, and the check
	// below would prove nothing. With god mode off this same place gives 16 + 2, as the "hostile
	// far" row shows.
	ASSERT_TRUE(gwin().hostile_npc_nearby());
	cheat.god_mode = true;
	point_at(ax + 90, ay);
	pointer->set_speed_cursor();
	EXPECT_EQ(pointer->get_shape(), 24 + 2);
	gwin().unwatch_npc_proximity(foe.get());
}

TEST_F(Pointer_test, PlainAndEditorPointersBeforeTheArrows) {
	struct Case {
		const char* what;
		bool map_edit;
		int edit_mode;
		bool paused, held;
		int shape;
	};
	// Edit tools 0, 1, 2 and 4 have pointers of their own, while tool 6 falls through to the speed
	// arrow. Every row points at the same spot, where the long arrow east would otherwise show.
	const Case cases[] = {
	    {"arrow", false, 0, false, false, 24 + 2},   {"edit tool 0", true, 0, false, false, 0},
	    {"edit tool 1", true, 1, false, false, 36}, {"edit tool 2", true, 2, false, false, 40},
	    {"edit tool 4", true, 4, false, false, 2},  {"edit tool 6", true, 6, false, false, 24 + 2},
	    {"combat paused", false, 0, true, false, 32}, {"Avatar held", false, 0, false, true, 0},
	};
	for (const Case& c : cases) {
		cheat.map_edit_mode = c.map_edit;
		cheat.edit_mode = c.edit_mode;
		combat_paused = c.paused;
		// This hold is the Avatar's flag 16 and gives the plain pointer 0, unlike the waiting
		// script of the speed table, which still leaves an arrow.
		if (c.held) {
			avatar->set_flag(16);
		}
		point_at(ax + 90, ay);
		// Taken anew in each row, because the rows that end in an arrow may change the delay and
		// the others must leave it as they found it.
		const int delay_before = pointer->get_walking_delay();
		pointer->set_speed_cursor();
		EXPECT_EQ(pointer->get_shape(), c.shape) << c.what;
		if (c.shape != 24 + 2) {
			EXPECT_EQ(pointer->get_walking_delay(), delay_before) << "only arrows change the delay: " << c.what;
		}
		avatar->clear_flag(16);
	}
}

TEST_F(Pointer_test, OpenGumpsGivePlainPointersUnlessTheyLetTheGameRun) {
	auto gump = std::make_unique<Gump>(nullptr, -1, shape_file_gumps);
	Gump_handler* gumps = gwin().get_gump_handler();
	// The handler owns the gump from here on; the local pointer is empty and must not be used
	// again.
	gumps->add_gump(std::move(gump));
	point_at(ax + 90, ay);
	pointer->set_speed_cursor();
	EXPECT_EQ(pointer->get_shape(), 0) << "gumps pause the game";
	// Neither the gump nor the pointer has moved, so the setting alone brings the arrow back.
	gumps->set_gumps_dont_pause_game(true);
	pointer->set_speed_cursor();
	EXPECT_EQ(pointer->get_shape(), 24 + 2) << "a gump elsewhere leaves the arrow";
	gumps->set_gumps_dont_pause_game(false);
	gumps->close_all_gumps();
}

TEST_F(Pointer_test, AFlashWaitsOnTheEngineClockAndGivesTheShapeBack) {
	// The flash waits on this clock, which starts at 1000, so the test sees its 600 ms pass as
	// 1600 without spending them.
	Ticks::Manual_clock clock(1000);
	pointer->set_shape(18);
	const int frames = gwin().get_shown_frames();
	pointer->flash_shape(Pointer_cursor::refused_shape);
	EXPECT_EQ(clock.now(), 1600u);
	EXPECT_EQ(pointer->get_shape(), 18);
	// The pointer was not shown before the flash, so the flash must leave it hidden as well as
	// give back shape 18.
	EXPECT_FALSE(pointer->is_visible());
	EXPECT_EQ(gwin().get_shown_frames(), frames + 1);
	EXPECT_TRUE(gwin().was_painted());
	// The refused pointer was the one painted for the flash.
	EXPECT_EQ(pointer->get_rendered_shape(), Pointer_cursor::refused_shape);
}

// ---- The target arrow ----

class Target_arrow_test : public Pointer_test {
protected:
	// The layer named "Target arrow"; null while none.
	const Render_layer* arrow_layer() {
		// Looks through the first 64 layers by name and keeps the index as a side effect. When
		// nothing is found, arrow_index holds its former value.
		for (int i = 0; i < 64; ++i) {
			const Render_layer* layer = win().get_layer(i);
			if (layer != nullptr && layer->name == "Target arrow") {
				arrow_index = i;
				return layer;
			}
		}
		return nullptr;
	}
	// Reads the layer that arrow_layer() last found, so that call has to succeed first; until then
	// the index is -1.
	int arrow_pixel(int x, int y) { return win().get_layer_buffer(arrow_index)->get_pixel8(x, y); }
	int arrow_index = -1;
};

TEST_F(Target_arrow_test, MarksTheTargetInItsModeColour) {
	// Gives palette entry 7 a strong green, the entry that the keyboard target's rows expect the
	// arrow to use.
	gwin().get_pal()->set_colour(7, 15, 58, 15);
	make_target_arrow_cursor();
	EXPECT_EQ(arrow_layer(), nullptr) << "no target, no arrow";

	const uint8_t normal = Shape_library::get_instance()->get_special_pixel(2);
	const uint8_t combat = Shape_library::get_instance()->get_special_pixel(5);
	struct Case {
		const char* what;
		bool keyed, combat_target, combat;
		int colour;
	};
	// The keyboard target's colour wins over the others: it stays 7 in combat, and also when the
	// same actor is the combat target.
	const Case cases[] = {
	    {"combat target", false, true, false, normal},
	    {"combat target in combat", false, true, true, combat},
	    {"keyboard target", true, false, true, 7},
	    {"both the same", true, true, false, 7},
	};
	for (const Case& c : cases) {
		if (c.keyed) {
			set_keyboard_target(avatar.get(), false);
		} else {
			clear_keyboard_target();
		}
		gwin().set_player_target(c.combat_target ? avatar.get() : nullptr);
		gwin().set_in_combat(c.combat);
		gwin().clear_painted();
		make_target_arrow_cursor();
		const Render_layer* layer = arrow_layer();
		ASSERT_NE(layer, nullptr) << c.what;
		EXPECT_TRUE(win().is_layer_visible(arrow_index)) << c.what;
		EXPECT_EQ(layer->z_order, 0x3FFFF);
		// The image is an arrow pointing down, 9 wide and 6 high: colour 0 forms the edge, with
		// the tip at (4, 5), the mode's colour fills the inside, and 255 is left transparent
		// around it.
		EXPECT_EQ(arrow_pixel(0, 0), 0) << c.what;
		EXPECT_EQ(arrow_pixel(4, 5), 0) << c.what;
		EXPECT_EQ(arrow_pixel(1, 1), c.colour) << c.what;
		EXPECT_EQ(arrow_pixel(4, 4), c.colour) << c.what;
		EXPECT_EQ(arrow_pixel(0, 2), 255) << c.what;
		EXPECT_EQ(arrow_pixel(8, 5), 255) << c.what;
	}

	// Over the frame's middle, above its top: 9 x 6 game pixels at scale 2.
	const Shape_frame* frame = avatar->lookup_frame().frame;
	ASSERT_NE(frame, nullptr);
	// The frame's left edge is ax less its left extent; half the frame's width added to that gives
	// the middle.
	const int cx = ax - frame->get_xleft() + (frame->get_xleft() + frame->get_xright() + 1) / 2;
	const int top = ay - frame->get_yabove();
	SDL_FRect dest{};
	ASSERT_TRUE(win().get_layer_dest_rect(arrow_index, dest, 0));
	// Four columns lie to the left of the arrow's middle one. Its six rows start seven above the
	// frame's top, which leaves one game pixel free between tip and frame.
	EXPECT_EQ(dest.x, 2 * (cx - 4));
	EXPECT_EQ(dest.y, 2 * (top - 7));
	EXPECT_EQ(dest.w, 18);
	EXPECT_EQ(dest.h, 12);

	// The same mode draws nothing again.
	win().get_layer_buffer(arrow_index)->put_pixel8(99, 1, 1);
	make_target_arrow_cursor();
	// The 99 was written over the inside colour by hand; painting the arrow again would have
	// brought back 7.
	EXPECT_EQ(arrow_pixel(1, 1), 99);
}

TEST_F(Target_arrow_test, HidesWithoutATargetOnTheMapOrInTheStartMenu) {
	gwin().set_player_target(avatar.get());
	make_target_arrow_cursor();
	ASSERT_NE(arrow_layer(), nullptr);
	ASSERT_TRUE(win().is_layer_visible(arrow_index));

	gwin().set_in_start_menu(true);
	// Cleared first, so that the mark checked below can come only from hiding the arrow.
	gwin().clear_painted();
	make_target_arrow_cursor();
	// The layer is hidden and not removed, so the index found at the start stays good through the
	// rest of the test.
	EXPECT_FALSE(win().is_layer_visible(arrow_index));
	EXPECT_TRUE(gwin().was_painted()) << "hiding the arrow shows the change";
	gwin().set_in_start_menu(false);
	make_target_arrow_cursor();
	EXPECT_TRUE(win().is_layer_visible(arrow_index));

	gwin().set_player_target(nullptr);
	make_target_arrow_cursor();
	EXPECT_FALSE(win().is_layer_visible(arrow_index));

	// A keyboard target taken off the map is no longer marked.
	set_keyboard_target(avatar.get(), false);
	make_target_arrow_cursor();
	EXPECT_TRUE(win().is_layer_visible(arrow_index));
	// The fixture still holds the Avatar, and it is still the keyboard target. Only its place on
	// the map is gone, and that alone must hide the arrow.
	avatar->remove_self();
	make_target_arrow_cursor();
	EXPECT_FALSE(win().is_layer_visible(arrow_index));
}
} // namespace
