/*
 * Checks the helpers that relate the pointer, actors and objects to places on the game screen,
 * along with the gump lookups, the hint line and the icon pictures. The fixture builds a small
 * synthetic world with an avatar and one companion on the same row. Its tests move the pointer or
 * an actor, call a helper and read back the globals, the dirty rectangle or the pixels of the
 * 8-bit buffer. Much of the helpers' state is global, so TearDown resets what the fixture shares,
 * and tests that fill tables empty them at their own end.
 */
#include "app/screen_points.h"

#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "app/party_queries.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "support/controller_config.h"
#include "support/pointer_shapes.h"
#include "support/synthetic_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts = test_support;
namespace ws = test_support::world_shape;

namespace {
constexpr int avatar_x = 1032;
constexpr int avatar_y = 1032;

// Stands in for gumps of different kinds: the three answers are fixed when it is made, so the
// lookups can be tried on each kind without building the real gumps.
class Kind_gump : public Gump {
public:
	Kind_gump(Game_object* shown, bool persistent, bool hud = false, bool modal = false)
	    : Gump(shown, 0), persistent(persistent), hud(hud), modal(modal) {}
	bool is_persistent() const override { return persistent; }
	bool is_hud() const override { return hud; }
	bool is_modal() const override { return modal; }
	bool persistent;
	bool hud;
	bool modal;
};

class Screen_points : public testing::Test {
protected:
	void SetUp() override {
		world = std::make_unique<ts::Synthetic_world>(320, 200);
		// The pointer shapes are written into the world's folders before load, so that they are
		// there when the data is read.
		ts::write_pointer_shapes(world->folders());
		// Standard output is captured while the world is built, which keeps its messages out of
		// the test log.
		testing::internal::CaptureStdout();
		world->load();
		avatar = world->place_avatar(avatar_x, avatar_y);
		companion = Game_object::create<Npc_actor>("Dupre", ws::person, 0);
		// The number given to the companion has to match the slot it is registered under in the
		// window on the next line.
		companion->set_npc_num(1);
		gwin().set_npc(companion.get(), 1);
		companion->move(avatar_x + 2, avatar_y, 0);
		testing::internal::GetCapturedStdout();
		// The avatar stands 20 tiles right of the view's left edge and 12 below its top.
		// DirtyRectangleOfAnObjectAtTheBuffersEdge uses the same offsets to put a stone on the
		// corner tile.
		gwin().set_scroll(avatar_x - 20, avatar_y - 12);
		pointer = std::make_unique<Pointer_cursor>(&gwin());
		Message_table::set_message(leash_warning_message, "warning");
		Message_table::set_message(leash_too_far_message, "too far");
		leash_state = 0;
		// A tick of zero means that the message has not been shown yet. LeashTransitions depends
		// on this: its first warning comes at 5200 ms, less than ten seconds after zero, and still
		// has to appear.
		leash_warn_ticks = leash_far_ticks = 0;
	}
	void TearDown() override {
		// These globals outlive the fixture, so an anchor or a leash state left behind would
		// change the outcome of the next test in the same process.
		target_anchor = Target_anchor{};
		last_pointer_pos = Screen_point{};
		click_wait_step_flag = click_wait_cycle_flag = 0;
		last_moved_check_pos = Tile_pos{0, 0, 0};
		leash_state = 0;
		leash_warn_ticks = leash_far_ticks = 0;
		test_support::reset_controller_layer();
		// The objects go in the reverse order of their making, with the world last, because it
		// owns the window the others were set up with.
		pointer.reset();
		companion.reset();
		avatar.reset();
		world.reset();
	}

	Game_window& gwin() { return world->window(); }
	Image_buffer8& buffer() { return *gwin().get_win()->get_ib8(); }
	void point_at(int x, int y) { pointer->move(x, y); }
	void put_companion(int dx) {
		testing::internal::CaptureStdout();
		// The world is 3072 tiles round. Adding 3072 before the remainder keeps the result from
		// going negative: an offset of -1100 gives 1032 - 1100 + 3072 = 3004.
		companion->move((avatar_x + dx + 3072) % 3072, avatar_y, 0);
		testing::internal::GetCapturedStdout();
	}
	// The leash text now over the companion, then cleared.
	std::string take_text() {
		// An empty string stands for no text. Clearing after the read means that a step sees only
		// what its own check has put up.
		const Text_effect* text = gwin().get_effects()->text_over(companion.get());
		const std::string said = text != nullptr ? text->get_text() : "";
		gwin().get_effects()->remove_texts();
		return said;
	}

	std::unique_ptr<ts::Synthetic_world> world;
	std::shared_ptr<Main_actor> avatar;
	std::shared_ptr<Npc_actor> companion;
	std::unique_ptr<Pointer_cursor> pointer;
};

TEST_F(Screen_points, PointerAnchorKeepsWithinThreePixels) {
	// With this flag set, the mouse pointer's place serves as the anchor.
	click_wait_step_flag = 1;
	bool changed = false;
	point_at(100, 80);
	EXPECT_TRUE(keyboard_target_anchor(false, changed));
	EXPECT_TRUE(changed);
	EXPECT_EQ(target_anchor.x, 100);
	point_at(103, 83);
	// The first argument says that the actor has moved. While a click is awaited this doesn't drop
	// the anchor, so the call still returns true.
	EXPECT_TRUE(keyboard_target_anchor(true, changed));
	EXPECT_FALSE(changed) << "3 pixels in both axes keep the anchor";
	EXPECT_EQ(target_anchor.x, 100);
	// The distance is taken from the stored anchor and not from the last pointer position. From
	// 103 to 104 is one pixel, but from the anchor at 100 it is four, so slow drifting can't carry
	// the pointer away unnoticed.
	point_at(104, 80);
	EXPECT_TRUE(keyboard_target_anchor(false, changed));
	EXPECT_TRUE(changed) << "4 pixels in x take a new one";
	EXPECT_EQ(target_anchor.x, 104);
	point_at(104, 84);
	keyboard_target_anchor(false, changed);
	EXPECT_TRUE(changed) << "4 pixels in y take a new one";
	EXPECT_EQ(target_anchor.y, 84);
}

TEST_F(Screen_points, AnchorDropsWhenTheActorMoves) {
	click_wait_cycle_flag = 1;
	bool changed = false;
	point_at(60, 60);
	ASSERT_TRUE(keyboard_target_anchor(false, changed));
	// With the flag cleared the pointer no longer sets the anchor, yet the one already taken stays
	// for as long as the actor stands still.
	click_wait_cycle_flag = 0;
	// The check compares the actor's tile with the one stored at the check before and then stores
	// the new one. The stored tile starts at (0, 0, 0), so this first call reports a move; it is
	// made here to get that out of the way.
	EXPECT_TRUE(moved_since_last_check(avatar.get())) << "the first check sees the start tile";
	EXPECT_TRUE(keyboard_target_anchor(moved_since_last_check(avatar.get()), changed)) << "standing still";
	EXPECT_FALSE(changed);
	avatar->move(avatar_x + 1, avatar_y, 0);
	EXPECT_FALSE(keyboard_target_anchor(moved_since_last_check(avatar.get()), changed)) << "it walked";
	// No move is reported this time, but the drop is lasting: standing still again doesn't bring
	// the anchor back.
	EXPECT_FALSE(keyboard_target_anchor(false, changed)) << "the anchor stays dropped";
}

TEST_F(Screen_points, StickPointerIsTheAnchorWhileActive) {
	// Warping wakes the stick pointer, which takes window coordinates. The anchor is kept in game
	// coordinates, hence the conversion before the comparison.
	warp_pointer(50.0f, 40.0f);
	bool changed = false;
	EXPECT_TRUE(keyboard_target_anchor(true, changed)) << "the stick anchors even while the actor walks";
	EXPECT_TRUE(changed);
	int gx = 0;
	int gy = 0;
	window_point_to_game(50.0f, 40.0f, gx, gy);
	EXPECT_EQ(target_anchor.x, gx);
	EXPECT_EQ(target_anchor.y, gy);
	sleep_controller_pointer();
	// Once the stick pointer sleeps, the reported move counts again and drops the anchor.
	EXPECT_FALSE(keyboard_target_anchor(true, changed));
}

TEST_F(Screen_points, ShapeCentreAndAnchorDistance) {
	int hx = 0;
	int hy = 0;
	gwin().object_screen_pos(avatar.get(), hx, hy);
	int cx = 0;
	int cy = 0;
	shape_centre_on_screen(avatar.get(), cx, cy);
	// The person's box frame: hot spot at the lower right, 8 + 16 - 1 pixels
	// left and above, nothing right or below.
	EXPECT_EQ(cx, hx + (23 + 1) / 2 - 23);
	EXPECT_EQ(cy, hy + (23 + 1) / 2 - 23);
	// Offsets of 3 and -4 give 9 + 16 = 25: the result is the squared distance, with no root
	// taken.
	target_anchor = Target_anchor{cx + 3, cy - 4, 1};
	EXPECT_EQ(anchor_distance_sq(avatar.get()), 25);
}

TEST_F(Screen_points, LeashTransitions) {
	Ticks::Manual_clock clock(5000);
	struct Step {
		int distance;
		int state;
		const char* text;
		uint64_t later_ms;
	};
	// A message shows again only once ten seconds have passed since it last
	// showed.
	const std::vector<Step> steps = {
	        {40, 0, "", 100},      {41, 1, "warning", 100}, {39, 1, "", 100},      {38, 0, "", 100},
	        {41, 1, "", 100},      {65, 2, "too far", 100}, {63, 2, "", 100},      {62, 1, "", 100},
	        {64, 1, "", 100},      {65, 2, "too far", 10000}, {38, 0, "", 100},    {41, 1, "warning", 100},
	        {100, 2, "", 100},
	};
	for (const Step& step : steps) {
		// The clock moves on before the check, so a step's time counts towards its own message.
		// The second "too far" comes at 15900 ms, 10300 after the first at 5600. The last step at
		// 16200 is only 300 ms later and stays silent, though the state does change.
		clock.advance(step.later_ms);
		put_companion(step.distance);
		companion_leash_check(companion.get());
		EXPECT_EQ(leash_state, step.state) << step.distance << " tiles";
		// The two messages have timers of their own: the first "too far" shows 400 ms after the
		// first "warning".
		EXPECT_EQ(take_text(), step.text) << step.distance << " tiles";
	}
	companion_leash_check(nullptr);
	EXPECT_EQ(leash_state, 0) << "no companion";
}

TEST_F(Screen_points, LeashTransitionsRepaintTheWindow) {
	Ticks::Manual_clock clock(1000);
	put_companion(45);
	// The dirty area is emptied before each check, so its width afterwards comes from that check
	// alone.
	gwin().clear_dirty();
	companion_leash_check(companion.get());
	EXPECT_EQ(gwin().get_dirty().w, buffer().get_width());
	gwin().clear_dirty();
	put_companion(50);
	companion_leash_check(companion.get());
	EXPECT_EQ(gwin().get_dirty().w, 0) << "staying warned repaints nothing";
	// Passing the avatar itself brings the state back to 0, and leaving the warned state repaints
	// the whole width just as entering it does.
	companion_leash_check(avatar.get());
	EXPECT_EQ(leash_state, 0);
	EXPECT_EQ(gwin().get_dirty().w, buffer().get_width());
}

TEST_F(Screen_points, EdgeArrowPointsTheShortWayRoundTheSeam) {
	const int w = gwin().get_game_width();
	const int h = gwin().get_game_height();
	buffer().fill8(0);
	gwin().clear_painted();
	// From x 3060 to x 10: 22 tiles east across the seam, not 3050 west.
	paint_edge_arrow(3060, 500, 10, 500);
	const int east_frame = 24 + 2;
	// In a view 320 pixels wide the arrow's centre is at 160 + 144 = 304, 16 pixels in from the
	// right edge. The test shapes are drawn in colour 100 plus the frame number, so the pixel
	// tells which frame was used: 24 points north, 26 east.
	EXPECT_EQ(buffer().get_pixel8(w / 2 + (w / 2 - 16), h / 2), 100 + east_frame);
	EXPECT_EQ(buffer().get_pixel8(16, h / 2), 0) << "no arrow at the west edge";
	EXPECT_TRUE(gwin().was_painted());
	buffer().fill8(0);
	// From y 20 to y 3050 is 20 + 3072 - 3050 = 42 tiles north, against 3030 south.
	paint_edge_arrow(500, 20, 500, 3050);
	EXPECT_EQ(buffer().get_pixel8(w / 2, 16), 100 + 24) << "north across the seam";
	gwin().clear_painted();
	paint_edge_arrow(7, 7, 7, 7);
	EXPECT_FALSE(gwin().was_painted()) << "no arrow onto its own tile";
}

TEST_F(Screen_points, DirtyRectangleOfAnObjectAtTheBuffersEdge) {
	auto stone = world->place(ws::stone, avatar_x - 20, avatar_y - 12);
	const Game_window::Rect r = gwin().object_screen_rect(stone.get());
	ASSERT_GT(r.w, 0);
	gwin().clear_dirty();
	add_object_dirty(stone.get());
	const Game_window::Rect d = gwin().get_dirty();
	// The buffer's first column and row have the coordinates of minus its offsets, which need not
	// be zero. The dirty area is clipped there and not at 0.
	const int left = -buffer().get_offset_x();
	const int top = -buffer().get_offset_y();
	EXPECT_EQ(d.x, std::max(r.x - 5, left));
	EXPECT_EQ(d.y, std::max(r.y - 5, top));
	// The object's rectangle grows by 5 pixels on each side. To the right and below there is room,
	// so those margins are kept in full; only the left and top ones are cut.
	EXPECT_EQ(d.x + d.w, r.x + r.w + 5);
	EXPECT_LT(d.w, r.w + 10) << "only the clipped part joins";
}

TEST_F(Screen_points, GumpLookups) {
	Gump_handler& gumps = *gwin().get_gump_handler();
	EXPECT_EQ(top_container_gump(), nullptr);
	// The bag is readied on the avatar so that its gump counts as the avatar's. The chest below is
	// carried by nobody.
	auto pack = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	ASSERT_TRUE(avatar->add_readied(pack.get(), backpack_spot, true, true));
	auto chest = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	gumps.add_gump(std::make_unique<Kind_gump>(nullptr, true));  // the portraits
	gumps.add_gump(std::make_unique<Kind_gump>(avatar.get(), true)); // a persistent bar
	EXPECT_EQ(top_container_gump(), nullptr) << "only persistent gumps";
	EXPECT_TRUE(list_closable_gumps().empty());
	auto pack_gump = std::make_unique<Kind_gump>(pack.get(), false);
	// The plain pointer is taken before the gump is moved into the handler, since the unique_ptr
	// is empty afterwards. It serves to identify the gump in the comparisons.
	Gump* pack_ptr = pack_gump.get();
	gumps.add_gump(std::move(pack_gump));
	auto chest_gump = std::make_unique<Kind_gump>(chest.get(), false);
	Gump* chest_ptr = chest_gump.get();
	gumps.add_gump(std::move(chest_gump));
	gumps.add_gump(std::make_unique<Kind_gump>(nullptr, false, true));  // a HUD gump
	gumps.add_gump(std::make_unique<Kind_gump>(chest.get(), false, false, true)); // modal
	auto book = std::make_unique<Spellbook_gump>(nullptr);
	Spellbook_gump* book_ptr = book.get();
	gumps.add_gump(std::move(book));
	// The persistent bar also shows the avatar and was added earlier, but the lookup passes over
	// it and returns the gump of the pack that the avatar carries.
	EXPECT_EQ(find_owner_gump(avatar.get()), pack_ptr);
	EXPECT_EQ(find_owner_gump(companion.get()), nullptr);
	EXPECT_NE(top_container_gump(), chest_ptr) << "the modal one is on top";
	// The list keeps the order of adding. The persistent, HUD and modal gumps are left out, while
	// the spell book, which has no object, is in it.
	EXPECT_EQ(list_closable_gumps(), (std::vector<Gump*>{pack_ptr, chest_ptr, book_ptr}));
	EXPECT_EQ(focused_spellbook_gump(), book_ptr) << "an opened book takes the keyboard";
	gumps.set_focus_gump(nullptr);
	EXPECT_EQ(focused_spellbook_gump(), nullptr);
	gumps.set_focus_gump(book_ptr);
	EXPECT_EQ(focused_spellbook_gump(), book_ptr);
	gumps.set_focus_gump(chest_ptr);
	EXPECT_EQ(focused_spellbook_gump(), nullptr) << "the focus is no spell book";
	// The focus goes back to the book first, so the next null result can only come from the change
	// of the acting character, and the removal below finds the book in focus.
	gumps.set_focus_gump(book_ptr);
	gwin().set_camera_actor(companion.get());
	EXPECT_EQ(focused_spellbook_gump(), nullptr) << "a companion acts";
	gwin().set_camera_actor(avatar.get());
	gumps.remove_gump(book_ptr);
	EXPECT_EQ(gumps.get_focus_gump(), nullptr) << "a closed gump keeps no focus";
}

TEST_F(Screen_points, PresentingCountsFrames) {
	const int before = gwin().get_shown_frames();
	present_if_pending();
	// Nothing has been painted since the set-up, so the call shows no frame.
	EXPECT_EQ(gwin().get_shown_frames(), before);
	present_whole_window();
	EXPECT_EQ(gwin().get_shown_frames(), before + 1);
	// Showing the whole window also clears the painted mark; otherwise the next pending check
	// would show the same picture once more.
	EXPECT_FALSE(gwin().was_painted());
	gwin().set_painted();
	present_if_pending();
	EXPECT_EQ(gwin().get_shown_frames(), before + 2);
}

TEST(Printable_text, KeepsPrintableCharactersUpToTheMaximum) {
	struct Case {
		std::string start;
		std::string text;
		size_t maximum;
		std::string result;
	};
	const std::vector<Case> cases = {
	        {"", "Iolo", 16, "Iolo"},        {"", "a\tb\nc\x7f" "d", 16, "abcd"}, {"ab", "cdef", 4, "abcd"},
	        {"abcd", "e", 4, "abcd"},         {"", "", 4, ""},                     {"", "~ok~", 3, "~ok"},
	};
	for (const Case& c : cases) {
		std::string target = c.start;
		// The maximum is for the whole target and not for the added part: "ab" plus "cdef" with 4
		// stops at "abcd", and a target that is already full stays as it is.
		append_printable_text(target, c.text, c.maximum);
		EXPECT_EQ(target, c.result) << c.text;
	}
}

TEST(Hint_line, ClearingEmptiesItAndAsksForAPaint) {
	Hint_line& line = hint_line();
	queue_notice("Open", false, "");
	line.last_text = "Take";
	line.detail = "Space";
	line.follows_target = true;
	// Both flags start as false, so finding them true afterwards shows that the clearing set them.
	line.detail_changed = line.rebuild_target_line = false;
	clear_hint_line();
	EXPECT_TRUE(notice_queue().entries.empty());
	EXPECT_TRUE(notice_queue().dirty);
	EXPECT_TRUE(line.last_text.empty());
	EXPECT_TRUE(line.detail.empty());
	EXPECT_FALSE(line.follows_target);
	EXPECT_TRUE(line.detail_changed);
	EXPECT_TRUE(line.rebuild_target_line);
}

TEST_F(Screen_points, ShapePicturesOfShortcutIcons) {
	const auto icon = [](int file_code, int shape, int frame) {
		Shortcutbar_icon_info info;
		info.variants[0].present = true;
		info.variants[0].file_code = file_code;
		info.variants[0].shape = shape;
		info.variants[0].frame = frame;
		return info;
	};
	// Icons 1 to 4 have usable shapes, icon 5 has the shape -1, and there is no entry 6. Both of
	// the last two must give a picture without a painter.
	set_shortcutbar_tables({{1, icon(1, ws::stone, 0)}, {2, icon(2, 3, 1)}, {3, icon(3, 4, 0)}, {4, icon(9, 5, 2)},
	                        {5, icon(1, -1, 0)}},
	                       {});
	struct Case {
		int id;
		bool painter;
		int file;
		int shape;
	};
	const std::vector<Case> cases = {
	        {1, true, 0, ws::stone}, {2, true, 1, 3}, {3, true, 2, 4}, {4, true, 7, 5}, {5, false, 0, -1}, {6, false, 0, -1},
	};
	for (const Case& c : cases) {
		const Shape_picture picture = make_shape_picture_entry(c.id);
		// A painter that holds no function converts to false, which is how callers can tell that
		// there is nothing to draw.
		EXPECT_EQ(static_cast<bool>(picture.painter), c.painter) << c.id;
		if (c.painter) {
			EXPECT_EQ(picture.shape_file, c.file) << c.id;
			EXPECT_EQ(picture.shape, c.shape) << c.id;
		}
	}
	buffer().fill8(0);
	ASSERT_TRUE(make_shape_picture_entry(1).painter(60, 60)) << "the stone's frame exists";
	// The stone's box frame, 12 x 12 pixels, centred on (60, 60): columns
	// and rows 54 to 65.
	EXPECT_NE(buffer().get_pixel8(60, 60), 0);
	// The limits start outside the searched area, so the first inked pixel replaces them all. If
	// nothing is drawn they keep these values and the checks below fail.
	int inked_left = 1000;
	int inked_right = -1;
	int inked_top = 1000;
	int inked_bottom = -1;
	// The search reaches 14 pixels beyond the expected box on each side, so an icon drawn too
	// large or off centre is noticed.
	for (int y = 40; y < 80; ++y) {
		for (int x = 40; x < 80; ++x) {
			if (buffer().get_pixel8(x, y) != 0) {
				inked_left = std::min(inked_left, x);
				inked_right = std::max(inked_right, x);
				inked_top = std::min(inked_top, y);
				inked_bottom = std::max(inked_bottom, y);
			}
		}
	}
	EXPECT_EQ(inked_left, 54);
	EXPECT_EQ(inked_right, 65);
	EXPECT_EQ(inked_top, 54);
	EXPECT_EQ(inked_bottom, 65);
	clear_shortcutbar_tables();
}

} // namespace

TEST_F(Screen_points, SkillEntryPicturesFollowTheBarAndTheClassTable) {
	// The class table's first three skills are 12, 11 and 10.
	skill_icon_shapes()[1] = Skill_icon_shape{ws::person, 0};
	skill_icon_shapes()[2] = Skill_icon_shape{-1, 0};
	companion_class_options.icon_style = 1;
	const auto inked = [this] {
		int n = 0;
		for (int y = 0; y < 200; ++y) {
			for (int x = 0; x < 320; ++x) {
				// The comparison adds 1 for each pixel that isn't 0, the colour the buffer is
				// filled with before each drawing.
				n += buffer().get_pixel8(x, y) != 0;
			}
		}
		return n;
	};
	struct Case {
		const char* what;
		std::optional<std::vector<Skill_bar_entry>> bar;
		int entry;
		int style;
		bool drawn;
	};
	// The fields of an entry are, in order, whether it is a spell, its number, whether it is
	// hidden, and whether it is ready. A skill that isn't ready still gets its picture, while a
	// hidden one gets none.
	const std::vector<Case> cases = {
	        {"no bar", std::nullopt, 0, 1, false},
	        {"an entry past the bar", std::vector<Skill_bar_entry>{{false, 12, false, 1}}, 1, 1, false},
	        {"a negative entry", std::vector<Skill_bar_entry>{{false, 12, false, 1}}, -1, 1, false},
	        {"a hidden entry", std::vector<Skill_bar_entry>{{false, 12, true, 1}}, 0, 1, false},
	        {"the first skill", std::vector<Skill_bar_entry>{{false, 12, false, 1}}, 0, 1, true},
	        {"the third skill", std::vector<Skill_bar_entry>{{false, 10, false, 1}}, 0, 1, true},
	        {"a skill the table lacks", std::vector<Skill_bar_entry>{{false, 13, false, 1}}, 0, 1, false},
	        {"a style without a shape", std::vector<Skill_bar_entry>{{false, 12, false, 1}}, 0, 2, false},
	        {"a style not defined", std::vector<Skill_bar_entry>{{false, 12, false, 1}}, 0, 3, false},
	        {"a spell without its book's icons", std::vector<Skill_bar_entry>{{true, 3, false, 1}}, 0, 1, false},
	        {"a skill not ready", std::vector<Skill_bar_entry>{{false, 11, false, 0}}, 0, 1, true},
	};
	for (const Case& c : cases) {
		skill_bar_entries = c.bar;
		companion_class_options.icon_style = c.style;
		buffer().fill8(0);
		EXPECT_EQ(paint_skill_entry_picture(c.entry, 100, 100), c.drawn) << c.what;
		// The return value and the buffer have to agree: a refused entry must not leave a single
		// pixel behind.
		EXPECT_EQ(inked() != 0, c.drawn) << c.what;
	}

	// The icon is the frame of the skill's place in the overall order,
	// centred on the point: skill 10 is the third skill, frame 2.
	companion_class_options.icon_style = 1;
	skill_bar_entries = std::vector<Skill_bar_entry>{{false, 10, false, 1}};
	buffer().fill8(0);
	ASSERT_TRUE(paint_skill_entry_picture(0, 100, 100));
	// The picture is copied out, because the same buffer is then cleared and used to draw the
	// expected frame directly.
	std::vector<uint8_t> drawn(320 * 200);
	for (int y = 0; y < 200; ++y) {
		for (int x = 0; x < 320; ++x) {
			drawn[static_cast<size_t>(y * 320 + x)] = buffer().get_pixel8(x, y);
		}
	}
	buffer().fill8(0);
	const Shape_picture frame_two{ws::person, 2, 0, nullptr};
	const Shape_frame* expected = ShapeID(frame_two.shape, frame_two.frame, frame_two.shape_file).lookup_frame().frame;
	ASSERT_NE(expected, nullptr);
	// Half the frame's width is taken off the point to find its left edge, and adding xleft leads
	// to the hot spot that draw expects. With 23 pixels left and none right, that is 100 - 12 + 23
	// = 111, covering columns 88 to 111.
	expected->draw(&buffer(), 100 - (expected->get_xleft() + expected->get_xright() + 1) / 2 + expected->get_xleft(),
	               100 - (expected->get_yabove() + expected->get_ybelow() + 1) / 2 + expected->get_yabove());
	bool same = true;
	// The break leaves only the inner loop; the test of "same" in the outer one ends the search at
	// the first difference.
	for (int y = 0; y < 200 && same; ++y) {
		for (int x = 0; x < 320; ++x) {
			if (drawn[static_cast<size_t>(y * 320 + x)] != buffer().get_pixel8(x, y)) {
				same = false;
				break;
			}
		}
	}
	EXPECT_TRUE(same) << "frame 2 of the icon shape, centred on the point";

	// TearDown doesn't cover the skill bar, the icon shapes or the class options, so they are put
	// back here.
	skill_bar_entries.reset();
	skill_icon_shapes().clear();
	companion_class_options = Companion_class_options{};
}
