// The Friend Mode status panel and the chat input line: which lines show by
// role and hold, how the width splits them, where the box sits, and the
// chat layer's text, size and redraws.
#include "input/coop_panel.h"

#include "app/main_loop.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "support/font_fixtures.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Fixture over process-wide state: the chat input, the coop flags, the friend session, the main
// loop's modal mark and the message table all outlive a test. make_world therefore puts the first
// four back to idle and writes the messages anew, and TearDown clears the same four again for
// whatever runs next.
class Coop_panel : public testing::Test {
protected:
	void SetUp() override { make_world(320, 200); }
	// Called again by a test that wants another view size. The old world goes first, because
	// assigning straight from make_unique would build the new one while the old still stood.
	void make_world(int w, int h) {
		world.reset();
		world = std::make_unique<Synthetic_world>(w, h);
		register_ascii_font("MENU_FONT", fonts.str());
		chat_input() = Chat_input();
		coop_flags() = Coop_flags();
		friend_session().set_role(0);
		friend_session().set_connected(false);
		main_loop_state().in_modal_pass = false;
		for (int b = 5760; b <= 5780; b += 4) {
			Message_table::set_message(static_cast<uint32_t>(b), "line " + std::to_string(b));
			Message_table::set_message(static_cast<uint32_t>(b + 1), "first of " + std::to_string(b));
			Message_table::set_message(static_cast<uint32_t>(b + 2), "second of " + std::to_string(b));
		}
		Message_table::set_message(5378, "Say: %1");
	}
	void TearDown() override {
		friend_session().set_role(0);
		friend_session().set_connected(false);
		main_loop_state().in_modal_pass = false;
		chat_input() = Chat_input();
		Font_registry::remove_font("MENU_FONT");
		world.reset();
	}
	Game_window& gwin() { return world->window(); }
	Image_window8& win() { return *gwin().get_win(); }
	std::shared_ptr<Font> font() { return Font_registry::get_font("MENU_FONT"); }

	Temp_dir fonts;
	std::unique_ptr<Synthetic_world> world;
};
} // namespace

TEST_F(Coop_panel, TheLinesByRoleAndState) {
	// One row per situation. The state function sets only the condition under test, and the loop
	// supplies the role (0 none, 1 host, 2 guest) and the connection.
	struct Case {
		const char* what;
		int role;
		bool connected;
		std::function<void(Game_window&)> state;
		bool shown;
	};
	const auto none = [](Game_window&) {};
	const std::vector<Case> cases = {
	    {"no session", 0, true, [](Game_window&) { coop_flags().player_state = true; }, false},
	    {"a host waits for its players", 1, true, [](Game_window&) { coop_flags().player_state = true; }, true},
	    {"not without a connection", 1, false, [](Game_window&) { coop_flags().player_state = true; }, false},
	    {"a host's usecode hold is its own", 1, true, [](Game_window& g) { g.set_usecode_hold(true); }, false},
	    {"a guest's usecode hold, even unconnected", 2, false, [](Game_window& g) { g.set_usecode_hold(true); },
	     true},
	    {"a guest's party hold needs the connection", 2, false,
	     [](Game_window&) { coop_flags().party_hold = true; }, false},
	    {"a guest with nothing to wait for", 2, true, none, false},
	};
	for (const Case& c : cases) {
		// Without this reset a row would inherit the one before: the guest's usecode hold shows
		// the panel even unconnected, so it would also show it in the party hold row, which
		// expects nothing.
		coop_flags() = Coop_flags();
		gwin().set_usecode_hold(false);
		friend_session().set_role(c.role);
		friend_session().set_connected(c.connected);
		c.state(gwin());
		paint_coop_status_panel();
		// status_panel_top doubles as the sign that a panel was drawn: it is -1 when the last
		// paint drew none.
		EXPECT_EQ(status_panel_top >= 0, c.shown) << c.what;
	}
	gwin().set_usecode_hold(false);
}

TEST_F(Coop_panel, TheFirstConditionThatHoldsChoosesTheText) {
	friend_session().set_role(2);
	friend_session().set_connected(true);
	// Three conditions hold at once, the session hold being set last. The box must be sized for
	// message 5768 alone, so the order of the checks counts, not the order of setting.
	coop_flags().host_busy = true;
	coop_flags().party_hold = true;
	gwin().set_session_hold(true);
	// A colour the panel does not use, so that untouched pixels differ from the frame (15) and the
	// inside (0).
	win().get_ib8()->fill8(7);
	paint_coop_status_panel();
	ASSERT_GE(status_panel_top, 0);
	const int line_h = font()->text_height() + 2;
	// One line is the font's height plus 2. The box adds 6 to the lines' height and 16 to the
	// text's width, and ends 8 pixels above the view's bottom.
	const int box_h = line_h + 6;
	const int box_w = font()->text_width("line 5768") + 16;
	EXPECT_EQ(status_panel_top, 200 - box_h - 8) << "above the view's bottom";
	Image_buffer8* ib = win().get_ib8();
	const int box_x = (320 - box_w) / 2;
	// Opposite corners of the frame, then the inside, then the untouched neighbours on both sides:
	// together they fix the box's place and its exact width.
	EXPECT_EQ(ib->get_pixel8(box_x, status_panel_top), 15);
	EXPECT_EQ(ib->get_pixel8(box_x + box_w - 1, status_panel_top + box_h - 1), 15);
	EXPECT_EQ(ib->get_pixel8(box_x + 1, status_panel_top + 1), 0);
	EXPECT_EQ(ib->get_pixel8(box_x - 1, status_panel_top), 7);
	EXPECT_EQ(ib->get_pixel8(box_x + box_w, status_panel_top), 7) << "the session hold's text sets the width";
	gwin().set_session_hold(false);
}

TEST_F(Coop_panel, AWideFirstLineGivesWayToTheTwoShortOnes) {
	friend_session().set_role(1);
	friend_session().set_connected(true);
	coop_flags().player_state = true;
	const std::string wide(75, 'a');
	// 75 letters of 4 pixels make 300. That is less than the view's 320 and still too wide for the
	// panel, so the limit lies below the view's own width.
	ASSERT_EQ(font()->text_width(wide.c_str()), 300);
	Message_table::set_message(5760, wide);
	paint_coop_status_panel();
	const int line_h = font()->text_height() + 2;
	EXPECT_EQ(status_panel_top, 200 - (2 * line_h + 6) - 8) << "two lines";
	// With the second half blank only one text is left, and the box must shrink to one line
	// instead of keeping an empty row.
	Message_table::set_message(5762, "");
	paint_coop_status_panel();
	EXPECT_EQ(status_panel_top, 200 - (line_h + 6) - 8) << "the second alone";
}

TEST_F(Coop_panel, ThePanelRisesOverTheChatLineAndSkipsNestedPasses) {
	friend_session().set_role(1);
	friend_session().set_connected(true);
	coop_flags().player_state = true;
	chat_input().open = true;
	paint_coop_status_panel();
	const int box_h = font()->text_height() + 2 + 6;
	// The chat line is the font's height plus 8 and keeps 8 pixels below it. The panel then stands
	// 4 pixels above the chat line, not 8 above the view's bottom.
	EXPECT_EQ(bottom_text_line_y(), 200 - (font()->text_height() + 8) - 8);
	EXPECT_EQ(status_panel_top, bottom_text_line_y() - box_h - 4);
	// The conditions still hold here. A nested pass must nevertheless reset the top to -1, not
	// leave the place of the earlier paint.
	main_loop_state().in_modal_pass = true;
	paint_coop_status_panel();
	EXPECT_EQ(status_panel_top, -1);
}

TEST_F(Coop_panel, TheChatLineShowsTheEndOfTheInput) {
	update_chat_line();
	EXPECT_EQ(chat_line_state().layer, -1) << "nothing while chat input is closed";
	chat_input().open = true;
	chat_input().text = "hello";
	update_chat_line();
	// A reference, so the checks further down see each later update without fetching the state
	// again.
	const Chat_line_state& chat = chat_line_state();
	ASSERT_GE(chat.layer, 0);
	EXPECT_EQ(chat.text, "Say: hello_");
	const Render_layer* layer = win().get_layer(chat.layer);
	EXPECT_EQ(layer->name, "Chat line");
	// The view's 320 less 8 on either side, which is why the layer is expected at x 8 below.
	EXPECT_EQ(layer->width, 304);
	EXPECT_EQ(layer->height, font()->text_height() + 8);
	EXPECT_EQ(layer->buffer->get_pixel8(0, 0), 15);
	EXPECT_EQ(layer->buffer->get_pixel8(1, 1), 0);
	EXPECT_NE(layer->buffer->get_pixel8(5, 4), 0) << "the text at (5, 4)";
	SDL_FRect rect{};
	ASSERT_TRUE(win().get_layer_dest_rect(chat.layer, rect, 0));
	int x0 = 0;
	int y0 = 0;
	// The layer's rectangle is in screen pixels, so the expected corner is converted from game
	// coordinates before comparing.
	win().game_to_screen(8, bottom_text_line_y(), false, x0, y0);
	EXPECT_EQ(rect.x, static_cast<float>(x0));
	EXPECT_EQ(rect.y, static_cast<float>(y0));

	// Too long for the line: letters are dropped from the front of the input, while the prompt and
	// the end with its cursor stay in sight.
	chat_input().text = std::string(100, 'b') + "END";
	update_chat_line();
	EXPECT_EQ(chat.text.substr(chat.text.size() - 4), "END_");
	EXPECT_LT(font()->text_width(chat.text.c_str()), 304 - 9);
	EXPECT_EQ(chat.text.substr(0, 5), "Say: ");
	// The cut applies to the shown text only, so a shorter input appears whole again.
	chat_input().text = "fits again";
	update_chat_line();
	EXPECT_EQ(chat.text, "Say: fits again_");

	const int redraws = chat.redraws;
	for (int i = 0; i < 4; ++i) {
		update_chat_line();
	}
	EXPECT_EQ(chat.redraws, redraws) << "idle passes only place the layer";
	chat_input().open = false;
	update_chat_line();
	EXPECT_GE(chat.layer, 0) << "hidden, not destroyed";
	EXPECT_FALSE(win().is_layer_visible(chat.layer));
}

TEST_F(Coop_panel, ANarrowViewStillGetsTheLeastChatLine) {
	// Margins of 8 would leave 84 of the 100 pixels. The least width of 120 wins, even though it
	// exceeds the view.
	make_world(100, 80);
	chat_input().open = true;
	update_chat_line();
	ASSERT_GE(chat_line_state().layer, 0);
	EXPECT_EQ(win().get_layer(chat_line_state().layer)->width, 120);
}
