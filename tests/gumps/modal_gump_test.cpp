// Dialogs without their loop: the drag policy and dragging, keyboard focus,
// the procedural background and its check mark, row layout and popups; the
// toggle, callback and enabled buttons that dialog rows are made of.
#include "conf/config_store.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/callback_buttons.h"
#include "gumps/checkmark_button.h"
#include "gumps/enabled_button.h"
#include "gumps/gump_handler.h"
#include "gumps/gump_toggle_button.h"
#include "gumps/modal_gump.h"
#include "gumps/text_button.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/game_object.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/shape_library.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/font_fixtures.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace test_support;
namespace sg = test_support::synthetic_gump;

namespace {
// Fixture for the tests below. A test gets its own started Black Gate game with a shown window,
// one registered font and no remembered drag policy, so neither the order of the tests nor a
// policy set by one of them can change the result of another.
class Dialogs : public testing::Test {
protected:
	// Video is raised once for the suite because SetUp opens a window for each test. SDL counts
	// these calls, so the quit below has to match this one.
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	// The game comes first, then the font the dialogs write with. The drag policy is held
	// statically by Modal_gump and outlives a dialog, so it is dropped here in case an earlier
	// test left one.
	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		register_ascii_font("SMALL_BLACK_FONT", fonts.str());
		Modal_gump::forget_drag_policy();
	}
	// Undoes SetUp, with the game going last so that the font is taken out of the registry while
	// the game still stands.
	void TearDown() override {
		Modal_gump::forget_drag_policy();
		Font_registry::remove_font("SMALL_BLACK_FONT");
		game.reset();
	}

	Game_window& gwin() { return game->window(); }
	std::shared_ptr<Font> font() { return Font_registry::get_font("SMALL_BLACK_FONT"); }

	// Declared before the game, so it is destroyed after it: the directory that the font was
	// registered from outlasts whatever the game still holds.
	Temp_dir fonts;
	std::unique_ptr<Synthetic_game> game;
};

// A dialog on shape 0 (60 x 40, origin at its top left) that counts its
// paints.
class Dialog : public Modal_gump {
public:
	Dialog(int px, int py) : Modal_gump(nullptr, px, py, 0, shape_file_gumps, nullptr) {}
	// Counts before handing on to the real painting, so a test can set the counter to 0, send a
	// key and see whether that key caused a repaint.
	void paint() override {
		++paints;
		Modal_gump::paint();
	}
	// Offers the widgets in the order they were added, not in screen order, so that sorting is
	// left to the dialog. The null at the end is there to show that sorted_focus_widgets() drops
	// such entries.
	void list_focus_widgets(std::vector<Gump_widget*>& out) override {
		for (const auto& w : get_elems()) {
			out.push_back(w.get());
		}
		out.push_back(nullptr);
	}
	// A callback that leaves the dialog open, as the counterpart of Modal_gump::close in the Enter
	// test.
	void accept() { ++accepted; }
	int paints = 0;
	int accepted = 0;
};
} // namespace

TEST_F(Dialogs, DragPoliciesAreReadAnyCaseAndWrittenBack) {
	ASSERT_NE(config, nullptr);
	struct Case {
		const char* value; // null: not set
		int policy;
		const char* written;
	};
	// Reading ignores case, and a word that is not known counts as offscreen, just as a missing
	// key does. Writing has one fixed spelling for each policy: "ALWAYS" comes back as "Always",
	// while never is stored in lower case.
	const Case cases[] = {{"never", Modal_gump::drag_never, "never"},
	                      {"NEVER", Modal_gump::drag_never, "never"},
	                      {"always", Modal_gump::drag_always, "Always"},
	                      {"ALWAYS", Modal_gump::drag_always, "Always"},
	                      {"Offscreen", Modal_gump::drag_offscreen, "Offscreen"},
	                      {"sometimes", Modal_gump::drag_offscreen, "Offscreen"},
	                      {nullptr, Modal_gump::drag_offscreen, "Offscreen"}};
	for (const Case& c : cases) {
		// Removed first, so that the null row really finds no key and not the "Offscreen" written
		// back by the row before it.
		config->remove_key("config/gameplay/modal_gump_dragging", false);
		if (c.value != nullptr) {
			config->set_string("config/gameplay/modal_gump_dragging", c.value, false);
		}
		// A policy once read is kept for later dialogs. Without this the second row onwards would
		// be checked against the value of the first.
		Modal_gump::forget_drag_policy();
		Dialog dialog(100, 60); // reads the setting
		EXPECT_EQ(Modal_gump::get_drag_policy(), c.policy) << (c.value ? c.value : "unset");
		std::string stored;
		config->get_string("config/gameplay/modal_gump_dragging", stored, "");
		EXPECT_EQ(stored, c.written);
	}
	// Setting the policy stores it at once; no dialog has to be built for the key to change.
	Modal_gump::set_drag_policy(Modal_gump::drag_never);
	std::string stored;
	config->get_string("config/gameplay/modal_gump_dragging", stored, "");
	EXPECT_EQ(stored, "never");
}

TEST_F(Dialogs, APressStartsADragAsThePolicySays) {
	struct Case {
		int policy;
		int x; // 300: partly off the 320-wide screen
		bool no_dragging;
		int button;
		bool drags;
	};
	// The offscreen policy lets a dialog be dragged only when part of it is off the screen: at x
	// 300 the 60-wide shape ends at 360, at x 100 it ends at 160. The last two rows show that the
	// no-dragging switch and a button other than the left one both overrule the always policy.
	const Case cases[] = {
	    {Modal_gump::drag_offscreen, 100, false, 1, false}, {Modal_gump::drag_offscreen, 300, false, 1, true},
	    {Modal_gump::drag_never, 300, false, 1, false},     {Modal_gump::drag_always, 100, false, 1, true},
	    {Modal_gump::drag_always, 100, true, 1, false},     {Modal_gump::drag_always, 100, false, 3, false},
	};
	for (const Case& c : cases) {
		Modal_gump::set_drag_policy(c.policy);
		Dialog dialog(c.x, 60);
		dialog.set_no_dragging(c.no_dragging);
		// mouse_down() answers whether a button was pressed, so it is false even when a drag
		// begins; is_dragging() is what tells the two outcomes apart.
		EXPECT_FALSE(dialog.mouse_down(c.x + 5, 70, c.button)) << "a drag is no button press";
		EXPECT_EQ(dialog.is_dragging(), c.drags) << c.policy << " " << c.x << " " << c.no_dragging;
		if (c.drags) {
			// The dialog moves by as much as the pointer does: pressed at c.x + 5 and dragged to
			// c.x + 15, it ends 10 to the right, keeping the grabbed point under the pointer.
			EXPECT_TRUE(dialog.mouse_drag(c.x + 15, 80));
			EXPECT_EQ(dialog.get_x(), c.x + 10);
			EXPECT_TRUE(dialog.mouse_up(c.x + 15, 80, 1));
			EXPECT_FALSE(dialog.is_dragging());
		} else {
			EXPECT_FALSE(dialog.mouse_drag(c.x + 15, 80));
			EXPECT_EQ(dialog.get_x(), c.x);
		}
	}
}

TEST_F(Dialogs, ADragOffTheScreenReturnsToTheLastGoodPlace) {
	Modal_gump::set_drag_policy(Modal_gump::drag_always);
	Dialog dialog(100, 60);
	// The press is 10 right of and 10 below the dialog's corner, so from here on the corner is the
	// pointer less 10 both ways: the pointer at (130, 80) puts it at (120, 70).
	dialog.mouse_down(110, 70, 1);
	ASSERT_TRUE(dialog.is_dragging());
	EXPECT_TRUE(dialog.mouse_drag(130, 80)); // wholly on screen: a good place
	EXPECT_EQ(dialog.get_x(), 120);
	EXPECT_TRUE(dialog.mouse_drag(310, 80)); // partly off: not a good place
	EXPECT_EQ(dialog.get_x(), 300);
	testing::internal::CaptureStdout();
	// The corner would be at x 790, beyond the 320-wide screen. The dialog goes back to (120, 70),
	// the last place where it was wholly visible, and not to x 300, where it was partly off.
	EXPECT_TRUE(dialog.mouse_drag(800, 80)); // wholly off
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(dialog.get_x(), 120);
	EXPECT_EQ(dialog.get_y(), 70);
	EXPECT_EQ(out, "modal gump dragged off screen returning to 120 70\n");
	EXPECT_TRUE(dialog.is_dragging()) << "the drag goes on";
	// The release off screen returns as well; one partly off stays.
	testing::internal::CaptureStdout();
	// The release is a move too: the corner would land at x 1990, so the same return applies
	// before the drag ends. The printed text is captured only to be dropped.
	EXPECT_TRUE(dialog.mouse_up(2000, 80, 1));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(dialog.get_x(), 120);
	EXPECT_FALSE(dialog.is_dragging());
}

TEST_F(Dialogs, FocusMovesInReadingOrder) {
	Dialog dialog(100, 60);
	// Rows y = 10, 10, 30, 30 and x = 50, 10, 10, 50, relative to the dialog.
	const std::pair<int, int> places[] = {{50, 10}, {10, 10}, {10, 30}, {50, 30}};
	std::vector<Gump_widget*> made;
	for (const auto& [x, y] : places) {
		made.push_back(dialog.add_elem(std::make_unique<Basic_button>(&dialog, x, y, 20, 10)));
	}
	// Sorted by y and then by x: (10,10), (50,10), (10,30), (50,30), which are the widgets made
	// second, first, third and fourth.
	const std::vector<Gump_widget*> sorted = dialog.sorted_focus_widgets();
	ASSERT_EQ(sorted.size(), 4u) << "the null entry is left out";
	EXPECT_EQ(sorted, (std::vector<Gump_widget*>{made[1], made[0], made[2], made[3]}));
	EXPECT_FALSE(dialog.key_down(SDLK_RETURN, 13)) << "no focus: not taken";
	EXPECT_TRUE(dialog.key_down(SDLK_UP, 0));
	EXPECT_EQ(dialog.get_focus_index(), 3) << "Up with no focus: the last";
	EXPECT_TRUE(dialog.key_down(SDLK_DOWN, 0));
	EXPECT_EQ(dialog.get_focus_index(), 0) << "Down on the last wraps";
	// An index of -1 means that nothing has the focus, which is the state a new dialog starts in.
	dialog.set_focus_index(-1);
	EXPECT_TRUE(dialog.key_down(SDLK_DOWN, 0));
	EXPECT_EQ(dialog.get_focus_index(), 0) << "Down with no focus: the first";
	EXPECT_FALSE(dialog.key_down(SDLK_PAGEDOWN, 0)) << "the page keys move nothing here";
	// An index past the end is held to the list.
	dialog.set_focus_index(9);
	// With four widgets an index of 9 counts as 3, the last, and Down from there wraps to 0.
	EXPECT_TRUE(dialog.key_down(SDLK_DOWN, 0));
	EXPECT_EQ(dialog.get_focus_index(), 0);
	// No focusable widgets: every key goes on to the next handler.
	Modal_gump bare(nullptr, 100, 60, 0, shape_file_gumps, nullptr);
	// A plain Modal_gump without elements has an empty focus list, so there is nothing for Down to
	// move to and the key is not taken.
	EXPECT_FALSE(bare.key_down(SDLK_DOWN, 0));
}

TEST_F(Dialogs, EnterOnAClosingButtonDoesNotRepaint) {
	Dialog dialog(100, 60);
	using Closing = CallbackButtonBase<Modal_gump, Text_button>;
	using Accepting = CallbackButtonBase<Dialog, Text_button>;
	// The two button types differ in the class their callback belongs to: accept is a member of
	// Dialog, close one of Modal_gump. Apply lies at y 5 and OK at y 25, so the first Down reaches
	// Apply and the second OK.
	dialog.add_elem(std::make_unique<Accepting>(&dialog, &Dialog::accept, nullptr, &dialog, "Apply", 5, 5));
	dialog.add_elem(std::make_unique<Closing>(&dialog, &Modal_gump::close, nullptr, &dialog, "OK", 5, 25));
	dialog.key_down(SDLK_DOWN, 0);
	// Cleared after the Down key, so that a repaint made for the focus move is not counted as one
	// made by Enter.
	dialog.paints = 0;
	EXPECT_TRUE(dialog.key_down(SDLK_RETURN, 13));
	EXPECT_EQ(dialog.accepted, 1);
	EXPECT_EQ(dialog.paints, 1) << "repainted after an action that leaves it open";
	dialog.key_down(SDLK_DOWN, 0);
	dialog.paints = 0;
	EXPECT_TRUE(dialog.key_down(SDLK_KP_ENTER, 13));
	EXPECT_TRUE(dialog.is_done()) << "close, dispatched on the dialog";
	// Once the callback has closed the dialog, the key handler must not paint it again; the keypad
	// Enter works the focused button as Return does.
	EXPECT_EQ(dialog.paints, 0);
}

TEST_F(Dialogs, LeftAndRightStepAFocusedToggle) {
	// Keeps the indices reported through on_toggle, so the test sees the steps taken and not just
	// where the toggle ends.
	struct Toggle : Gump_ToggleTextButton {
		using Gump_ToggleTextButton::Gump_ToggleTextButton;
		void on_toggle(int index) override { seen.push_back(index); }
		std::vector<int> seen;
	};
	Dialog dialog(100, 60);
	// The dialog owns the toggle; the raw pointer is good for as long as the dialog lives.
	auto* toggle = static_cast<Toggle*>(dialog.add_elem(
	    std::make_unique<Toggle>(&dialog, std::vector<std::string>{"a", "b", "c"}, 0, 5, 5, 0, 0)));
	// Left and Right act on the focused widget, so the toggle needs the focus first. From index 0
	// of three, Left wraps to 2, and Right then wraps back to 0.
	dialog.key_down(SDLK_DOWN, 0);
	EXPECT_TRUE(dialog.key_down(SDLK_LEFT, 0));
	EXPECT_EQ(toggle->get_value(), 2) << "Left steps back as a right click does";
	EXPECT_TRUE(dialog.key_down(SDLK_RIGHT, 0));
	EXPECT_EQ(toggle->seen, (std::vector<int>{2, 0}));
}

TEST_F(Dialogs, TheProceduralBackgroundPlacesOneCheckMark) {
	// The engine archive of the synthetic game has no corner decoration, so
	// the placement area is (r.x - 29, B - 44) to B - 4; the 7 x 5 tick has
	// its origin at its top left.
	ASSERT_EQ(ShapeID(Modal_gump::corner_shape_number, 0, shape_file_engine).lookup_frame().frame, nullptr);
	// The bottom B is 10 + 50 = 60. The area runs from -9 to 20 across and from 16 to 56 down, and
	// the tick is centred in it: (-9 + 20 - 7) / 2 = 2 and (16 + 56 - 5) / 2 = 33, with the half
	// dropped.
	const Gump::Rect r{20, 10, 100, 50};
	const int expected_x = (20 - 29 + 20 - sg::check_width) / 2;      // 2
	const int expected_y = (60 - 44 + 60 - 4 - sg::check_height) / 2; // 33
	// Collects the check marks among the dialog's elements, whoever added them. The pointers stay
	// owned by the dialog and are only looked at.
	const auto checks = [](const Modal_gump& d) {
		std::vector<const Checkmark_button*> found;
		for (const auto& w : d.get_elems()) {
			if (auto* c = dynamic_cast<const Checkmark_button*>(w.get())) {
				found.push_back(c);
			}
		}
		return found;
	};
	{
		Dialog dialog(100, 60);
		dialog.set_procedural_background(r, -1, false);
		ASSERT_EQ(checks(dialog).size(), 1u) << "one is made";
		EXPECT_EQ(checks(dialog)[0]->get_x(), expected_x);
		EXPECT_EQ(checks(dialog)[0]->get_y(), expected_y);
		const Gump::Rect bg = dialog.get_background_rect();
		EXPECT_EQ(bg.x, 18);
		EXPECT_EQ(bg.w, 104) << "grown by 2 on every side";
		dialog.set_procedural_background(Gump::Rect{40, 10, 100, 50}, -1, false);
		ASSERT_EQ(checks(dialog).size(), 1u) << "later calls move that one";
		// Moving the box 20 to the right moves the tick by the same 20, from 2 to 22.
		EXPECT_EQ(checks(dialog)[0]->get_x(), (40 - 29 + 40 - sg::check_width) / 2);
		// With -1 as the second argument the corner has no palette transform; a value from 0 up,
		// such as 3, is merged into one.
		EXPECT_EQ(dialog.get_corner_shape().get_palette_transform(), 0);
		dialog.set_procedural_background(r, 3, false);
		EXPECT_EQ(dialog.get_corner_shape().get_palette_transform(), 3 | 0x9FE0);
	}
	{
		Dialog dialog(100, 60);
		// Here the dialog already has a check mark when its background is first set, so the count
		// must stay at one and its place at (5, 5) until the second call.
		dialog.add_elem(std::make_unique<Checkmark_button>(&dialog, 5, 5));
		dialog.box_fill_colour = 7;
		dialog.set_procedural_background(r, -1, false);
		ASSERT_EQ(checks(dialog).size(), 1u);
		EXPECT_EQ(checks(dialog)[0]->get_x(), 5) << "the first call leaves a check mark it finds";
		EXPECT_EQ(dialog.box_fill_colour, Modal_gump::default_fill_colour) << "the colours come back";
		dialog.set_procedural_background(r, -1, false);
		EXPECT_EQ(checks(dialog)[0]->get_x(), expected_x) << "a second call, even alike, moves it";
		EXPECT_EQ(checks(dialog)[0]->get_y(), expected_y);
	}
}

TEST_F(Dialogs, TheBackgroundBoxIsTheDialogsShape) {
	Dialog dialog(100, 60);
	dialog.set_procedural_background(Gump::Rect{0, 0, 80, 30}, -1, false);
	// The box is (0, 0, 80, 30) grown by 2 on each side, thus (-2, -2, 84, 34), and moved by the
	// dialog's place (100, 60). It replaces the 60 x 40 shape as the dialog's outline.
	const Gump::Rect r = dialog.get_shape_rect();
	EXPECT_EQ(r.x, 98);
	EXPECT_EQ(r.y, 58);
	EXPECT_EQ(r.w, 84);
	EXPECT_EQ(r.h, 34);
	// The box paints its border and bevel into the buffer.
	Image_buffer8& buffer = *gwin().get_win()->get_ib8();
	// Filled with one value first, so that the pixels read below are known to come from this
	// paint.
	buffer.fill8(255);
	dialog.paint();
	// The box covers x 98 to 181 and y 58 to 91. The border is its outermost pixel line, the bevel
	// the next one in, and x 170 lies past the shape, which ends at 159.
	EXPECT_EQ(buffer.get_pixel8(98, 58), Modal_gump::default_border_colour);
	EXPECT_EQ(buffer.get_pixel8(99 + 40, 59), Modal_gump::default_light_colour) << "top edge";
	EXPECT_EQ(buffer.get_pixel8(99, 70), Modal_gump::default_dark_colour) << "left edge";
	EXPECT_EQ(buffer.get_pixel8(170, 75), Modal_gump::default_fill_colour) << "beside the dialog's shape";
}

TEST_F(Dialogs, WidgetsAreSpreadAcrossTheBox) {
	Dialog dialog(100, 60);
	// A box 200 wide (196 usable) for three buttons of 40 with a gap of 8:
	// gap = (196 - 120) / 3 = 25.
	dialog.set_procedural_background(Gump::Rect{12, 10, 196, 40}, -1, false);
	// The box begins 2 left of the rectangle given, at x 10, and is 196 + 4 = 200 wide.
	const int rx = dialog.get_background_rect().x;
	std::vector<Gump_widget*> row;
	for (int i = 0; i < 3; ++i) {
		row.push_back(dialog.add_elem(std::make_unique<Basic_button>(&dialog, 0, 30, 40, 12)));
	}
	dialog.distribute_widgets(std::span<Gump_widget* const>(row), 8);
	// Half a gap goes before the first button: 2 for the border and 25 / 2 = 12 make 14. The
	// others follow at steps of 40 + 25 = 65, giving 79 and 144.
	EXPECT_EQ(row[0]->get_x(), rx + 14);
	EXPECT_EQ(row[1]->get_x(), rx + 79);
	EXPECT_EQ(row[2]->get_x(), rx + 144);
	EXPECT_EQ(row[1]->get_y(), 30) << "each keeps its y";
	// Too narrow a box grows to fit.
	dialog.distribute_widgets(std::span<Gump_widget* const>(row), 40);
	// A gap of 40 needs 3 * 40 for the buttons and 3 * 40 for the gaps, 240 in all, more than the
	// 196 usable. The box widens to that plus 4 for its edges.
	EXPECT_EQ(dialog.get_background_rect().w, 3 * 40 + 3 * 40 + 4);
	// No background: nothing moves.
	Dialog plain(100, 60);
	auto* lone = plain.add_elem(std::make_unique<Basic_button>(&plain, 3, 3, 40, 12));
	Gump_widget* one[] = {lone};
	plain.distribute_widgets(std::span<Gump_widget* const>(one), 8);
	EXPECT_EQ(lone->get_x(), 3);
}

TEST_F(Dialogs, APopupGoesAfterItsTime) {
	// Stands in for the real time and has to exist before the popup is set, since the popup's end
	// is reckoned from the time then: 5000 + 5000 = 10000.
	Ticks::Manual_clock clock(5000);
	Dialog dialog(100, 60);
	testing::internal::CaptureStdout();
	dialog.set_popup_message("Saved", 5000);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Adding popup message to gump: Saved\n");
	// At 9999 the popup is still up and run() asks for nothing; one tick later it is cleared and
	// run() asks for a repaint, once.
	clock.advance(4999);
	EXPECT_FALSE(dialog.run());
	EXPECT_EQ(dialog.get_popup_message(), "Saved");
	clock.advance(1);
	testing::internal::CaptureStdout();
	EXPECT_TRUE(dialog.run()) << "a repaint";
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "need to clear popup message\n");
	EXPECT_TRUE(dialog.get_popup_message().empty());
	EXPECT_FALSE(dialog.run());
}

TEST_F(Dialogs, APopupShowsAboveItsBoxOrOverItsTopWhenThereIsNoRoom) {
	// Shape 0 is 60 x 40 with its origin at its top left; the popup's box is
	// the font's height + 8 tall, above the box or from the buffer's top.
	const int th = font()->text_height();
	struct Case {
		int y;
		int band_top;
	};
	// At y 60 there is room above, so the band starts at 60 less the popup's height. At y 5 there
	// is not, and the band starts at 0, over the dialog's own top.
	for (const Case c : {Case{60, 60 - th - 8}, Case{0, 0}, Case{5, 0}}) {
		SCOPED_TRACE("a dialog at y " + std::to_string(c.y));
		Image_buffer8& buffer = *gwin().get_win()->get_ib8();
		Dialog dialog(100, c.y);
		buffer.fill8(255);
		dialog.paint();
		// The same band is read from a paint without the popup. Where the popup covers the dialog,
		// this tells its letters from the pixels of the shape beneath.
		std::vector<uint8_t> without;
		for (int y = c.band_top; y < c.band_top + th + 8; ++y) {
			for (int x = 100; x < 160; ++x) {
				without.push_back(buffer.get_pixel8(x, y));
			}
		}
		testing::internal::CaptureStdout();
		dialog.set_popup_message("Not saved", 5000);
		testing::internal::GetCapturedStdout();
		buffer.fill8(255);
		dialog.paint();
		// The letters: neither the popup's fill nor what lay there before.
		int letters = 0;
		// Walks the saved pixels in the order they were stored, so both loops have to keep the
		// same bounds and nesting as the ones above.
		size_t i = 0;
		for (int y = c.band_top; y < c.band_top + th + 8; ++y) {
			for (int x = 100; x < 160; ++x, ++i) {
				const uint8_t p = buffer.get_pixel8(x, y);
				letters += p != dialog.box_fill_colour && p != without[i] ? 1 : 0;
			}
		}
		// Only a floor: the message must leave clearly more than a few stray pixels, whatever the
		// exact look of the font.
		EXPECT_GT(letters, 20);
	}
}

TEST_F(Dialogs, PaddedAndWidenedForText) {
	Dialog dialog(100, 60);
	const int wide = font()->text_width("a longer line");
	// The padding is a fixed 12 beyond the text's own width.
	EXPECT_EQ(dialog.padded_text_width("a longer line"), wide + 12);
	dialog.set_procedural_background(Gump::Rect{0, 0, 10, 20}, -1, false);
	// The text is split at the line breaks and the widest line decides. The box grows from 14 to
	// hold that line and its padding, with less than 4 to spare.
	dialog.widen_for_text("short\na longer line\nmid");
	EXPECT_GE(dialog.get_background_rect().w, wide + 12);
	EXPECT_LT(dialog.get_background_rect().w, wide + 12 + 4);
}

namespace {
// A text toggle that records the index of each reported step; set_value() must add nothing to it.
struct Text_toggle : Gump_ToggleTextButton {
	using Gump_ToggleTextButton::Gump_ToggleTextButton;
	void on_toggle(int index) override { seen.push_back(index); }
	std::vector<int> seen;
};
// The same for a toggle that shows shape frames; what it reports is the state, not the frame
// number.
struct Shape_toggle : Gump_ToggleButton {
	using Gump_ToggleButton::Gump_ToggleButton;
	void on_toggle(int state) override { seen.push_back(state); }
	std::vector<int> seen;
};
} // namespace

TEST_F(Dialogs, TogglesStepThroughTheirChoices) {
	Dialog dialog(100, 60);
	Text_toggle on_off(&dialog, std::vector<std::string>{"Off", "On"}, 1, 0, 0, 0, 0);
	EXPECT_EQ(on_off.get_text(), "On");
	// The toggle shows "On" but is measured against a button reading "Off": its width covers the
	// longest choice, so it does not change size when stepped.
	Text_button off(&dialog, "Off", 0, 0);
	EXPECT_EQ(on_off.get_width(), off.get_width()) << "as wide as the wider choice";
	EXPECT_TRUE(on_off.activate(1));
	EXPECT_EQ(on_off.get_text(), "Off");
	EXPECT_TRUE(on_off.activate(1));
	EXPECT_EQ(on_off.get_text(), "On");
	EXPECT_EQ(on_off.seen, (std::vector<int>{0, 1}));

	struct Case {
		int choices;
		int index;
		int button;
		int after; // -9: not activated
	};
	// Button 1 steps forward and button 3 back, both wrapping. From -1, no choice, forward gives
	// 0, while back in a list of three gives (-1 - 1 + 3) % 3 = 1. The middle button does nothing,
	// nor does a toggle with no choices. An index of -7 is first held to -1, so forward gives 0.
	const Case cases[] = {{3, 0, 3, 2}, {3, 2, 1, 0}, {3, -1, 1, 0}, {3, -1, 3, 1},
	                      {1, -1, 3, 0}, {3, 1, 2, -9}, {0, -1, 1, -9}, {3, -7, 1, 0}};
	for (const Case& c : cases) {
		std::vector<std::string> choices;
		for (int i = 0; i < c.choices; ++i) {
			choices.push_back(std::string(1, static_cast<char>('a' + i)));
		}
		Text_toggle t(&dialog, std::move(choices), c.index, 0, 0, 0, 0);
		EXPECT_GE(t.get_value(), -1) << "an index below -1 reads as -1";
		const bool acted = t.activate(c.button);
		EXPECT_EQ(acted, c.after != -9) << c.choices << " " << c.index << " " << c.button;
		if (acted) {
			EXPECT_EQ(t.get_value(), c.after) << c.choices << " " << c.index << " " << c.button;
			// One activation makes one report, carrying the index already shown.
			EXPECT_EQ(t.seen, std::vector<int>{c.after});
		}
	}
	EXPECT_FALSE(on_off.push(2)) << "the middle button presses nothing";
	EXPECT_TRUE(on_off.push(3));
	on_off.unpush(3);
	EXPECT_FALSE(on_off.is_pushed());

	Text_toggle three(&dialog, std::vector<std::string>{"x", "y", "z"}, 0, 0, 0, 0, 0);
	three.set_value(2);
	EXPECT_EQ(three.get_text(), "z");
	EXPECT_EQ(three.get_value(), 2);
	EXPECT_TRUE(three.seen.empty()) << "set_value reports nothing";
	// With -1 no choice is selected and the text is empty.
	three.set_value(-1);
	EXPECT_EQ(three.get_text(), "");

	// Three states, beginning at state 2. A state takes two frames, the pressed look aside, so
	// state 2 shows frame 4; forward wraps to state 0 and frame 0.
	Shape_toggle shape(&dialog, sg::check, 0, 0, 3, 2);
	EXPECT_EQ(shape.get_framenum(), 4);
	EXPECT_TRUE(shape.activate(1));
	EXPECT_EQ(shape.get_framenum(), 0);
	// Setting the frame sets the state behind it without a report: from frame 4, state 2, the step
	// back gives state 1 and frame 2.
	shape.set_frame(4);
	EXPECT_TRUE(shape.activate(3));
	EXPECT_EQ(shape.get_framenum(), 2);
	EXPECT_EQ(shape.seen, (std::vector<int>{0, 1}));
	EXPECT_FALSE(shape.activate(2));
	EXPECT_TRUE(shape.push(3));
	EXPECT_TRUE(shape.is_pushed());
	Shape_toggle stateless(&dialog, sg::check, 0, 0, 0);
	EXPECT_FALSE(stateless.activate(1)) << "no states, nothing to step";
}

// The index lives in a signed byte: every list the toggle keeps can be
// stepped through both ways with the text and the value agreeing, and a
// list longer than the byte holds keeps its first 128 choices.
TEST_F(Dialogs, ATextToggleShowsTheChoiceItsValueNames) {
	Dialog dialog(100, 60);
	// The counts lie on both sides of the limit: 128 choices use the indices 0 to 127, the largest
	// a signed byte holds, while 129 and 300 are cut to that.
	for (const int count : {1, 2, 127, 128, 129, 300}) {
		SCOPED_TRACE(count);
		std::vector<std::string> choices;
		for (int i = 0; i < count; ++i) {
			choices.push_back("c" + std::to_string(i));
		}
		Text_toggle t(&dialog, std::move(choices), 0, 0, 0, 0, 0);
		const int kept = std::min(count, 128);
		EXPECT_EQ(t.get_choices().size(), static_cast<size_t>(kept));
		for (const int button : {1, 3}) {
			// Two steps more than there are choices, so that the wrap is crossed in both
			// directions. With 128 choices the step on from 127 must give 0 and not a negative
			// index.
			for (int step = 0; step < kept + 2; ++step) {
				ASSERT_TRUE(t.activate(button));
				const int value = t.get_value();
				ASSERT_GE(value, 0) << "step " << step << ", button " << button;
				ASSERT_LT(value, kept);
				ASSERT_EQ(t.get_text(), "c" + std::to_string(value)) << "step " << step << ", button " << button;
				ASSERT_EQ(t.seen.back(), value);
			}
		}
	}
}

namespace {
// An owner that records the calls of its buttons.
struct Owner : Dialog {
	Owner() : Dialog(100, 60) {}
	void clicked() { calls.push_back("click"); }
	void clicked_with(Gump_widget* b, int mouse) {
		calls.push_back("button " + std::to_string(mouse));
		last_button = b;
	}
	void picked(Game_object* obj) {
		calls.push_back("object");
		last_object = obj;
	}
	void chose(int i) { calls.push_back("index " + std::to_string(i)); }
	void chose_button(Gump_widget* b) {
		calls.push_back("toggle");
		last_button = b;
	}
	// Repaints go into the same list as the callbacks, which shows whether the owner was painted
	// before or after it was told of a change.
	void paint() override {
		calls.push_back("paint");
		Dialog::paint();
	}
	std::vector<std::string> calls;
	Gump_widget* last_button = nullptr;
	Game_object* last_object = nullptr;
};
} // namespace

TEST_F(Dialogs, CallbackButtonsCallTheirOwners) {
	Owner owner;
	using Plain = CallbackButtonBase<Owner, Text_button>;
	// With only the plain callback a button answers the left mouse button alone, and activate()
	// returns false for the others.
	Plain click_only(&owner, &Owner::clicked, nullptr, &owner, "a", 0, 0);
	EXPECT_FALSE(click_only.activate(3));
	EXPECT_TRUE(click_only.activate(1));
	// With only the callback that takes the mouse button, left and right both reach it, along with
	// the widget itself.
	Plain button_only(&owner, nullptr, &Owner::clicked_with, &owner, "b", 0, 0);
	EXPECT_TRUE(button_only.activate(1));
	EXPECT_TRUE(button_only.activate(3));
	EXPECT_EQ(owner.last_button, &button_only);
	// With both callbacks, the left button goes to the plain one and the others to the one that is
	// told the mouse button.
	Plain both(&owner, &Owner::clicked, &Owner::clicked_with, &owner, "c", 0, 0);
	EXPECT_TRUE(both.activate(1));
	EXPECT_TRUE(both.activate(2));
	Plain neither(&owner, nullptr, nullptr, &owner, "d", 0, 0);
	EXPECT_FALSE(neither.activate(1));
	// The refused activations, button 3 on the first and button 1 on the last, have left no entry.
	EXPECT_EQ(owner.calls, (std::vector<std::string>{"click", "button 1", "button 3", "click", "button 2"}));

	owner.calls.clear();
	auto stone = Game_object::create<Ireg_game_object>(400, 0, 0, 0);
	// The value in the tuple is kept by the button and handed to the callback on a click. Here it
	// is a raw pointer, so the object must outlive the button.
	CallbackButtonBase<Owner, Text_button, Game_object*> item(&owner, &Owner::picked, std::tuple{stone.get()}, &owner,
	                                                          "e", 0, 0);
	EXPECT_FALSE(item.activate(3));
	EXPECT_TRUE(item.activate(1));
	EXPECT_EQ(owner.last_object, stone.get());
	EXPECT_EQ(owner.calls, std::vector<std::string>{"object"});

	owner.calls.clear();
	CallbackToggleTextButton<Owner> toggle(&owner, &Owner::chose, &Owner::chose_button, &owner,
	                                       std::vector<std::string>{"Off", "On"}, 0, 0, 0, 0, 0);
	EXPECT_TRUE(toggle.activate(1));
	// The new index is reported first, then the toggle itself, and only then does the owner paint,
	// so the paint can already show what the callbacks changed.
	EXPECT_EQ(owner.calls, (std::vector<std::string>{"index 1", "toggle", "paint"}));
	EXPECT_EQ(owner.last_button, &toggle);

	owner.calls.clear();
	// Starts at 1, enabled, so a right click steps it to 0. Only the first and last entries of the
	// list are checked below.
	CallbackEnabledButton<Owner> enabled(&owner, &Owner::chose, &owner, 1, 0, 0, 0, 0);
	EXPECT_EQ(enabled.get_text(), Enabled_button::state_text(1));
	EXPECT_TRUE(enabled.activate(3));
	EXPECT_EQ(enabled.get_text(), Enabled_button::state_text(0));
	EXPECT_EQ(enabled.get_value(), 0);
	ASSERT_GE(owner.calls.size(), 2u);
	EXPECT_EQ(owner.calls.front(), "index 0");
	EXPECT_EQ(owner.calls.back(), "paint") << "the owner repaints after the report";
	EXPECT_FALSE(enabled.push(2)) << "the middle button does not press it";
	EXPECT_FALSE(enabled.activate(2));
	// The text checks above would prove nothing if both states read the same.
	EXPECT_NE(std::string(Enabled_button::state_text(0)), Enabled_button::state_text(1));
}

TEST_F(Dialogs, ASelfManagedButtonIsSkippedByItsGumpAndTakesItsOwnClicks) {
	Owner owner;
	using Managed = SelfManaged<CallbackButtonBase<Owner, Text_button>>;
	auto* managed = static_cast<Managed*>(
	    owner.add_elem(std::make_unique<Managed>(&owner, &Owner::clicked, nullptr, &owner, "m", 5, 5)));
	ASSERT_TRUE(managed->is_self_managed());
	const Gump_widget::Rect r = managed->get_rect();
	// The owner's search passes over the button although the point lies on it, so clicks have to
	// be given to the widget directly, as the next lines do.
	EXPECT_EQ(owner.on_button(r.x + 2, r.y + 2), nullptr);
	EXPECT_TRUE(managed->mouse_down(r.x + 2, r.y + 2, 1));
	EXPECT_TRUE(managed->mouse_up(r.x + 2, r.y + 2, 1));
	EXPECT_EQ(owner.calls, std::vector<std::string>{"click"});
}

TEST_F(Dialogs, ADialogButtonPressesAndActivatesOverItself) {
	Owner owner;
	using Plain = CallbackButtonBase<Owner, Text_button>;
	auto* b = owner.add_elem(std::make_unique<Plain>(&owner, &Owner::clicked, nullptr, &owner, "go", 5, 5));
	const Gump_widget::Rect r = b->get_rect();
	EXPECT_TRUE(owner.mouse_down(r.x + 1, r.y + 1, 1));
	// The owner remembers the button pressed until the release. Dragging only changes its look,
	// and where the pointer is let go decides whether it is activated.
	EXPECT_EQ(owner.get_pushed_button(), b->as_button());
	EXPECT_TRUE(owner.mouse_drag(r.x + 200, r.y + 1));
	EXPECT_FALSE(b->as_button()->is_pushed()) << "looks pressed only under the pointer";
	EXPECT_TRUE(owner.mouse_drag(r.x + 1, r.y + 1));
	EXPECT_TRUE(b->as_button()->is_pushed());
	EXPECT_TRUE(owner.mouse_up(r.x + 200, r.y + 1, 1));
	EXPECT_TRUE(owner.calls.empty()) << "released off it: not activated";
	EXPECT_TRUE(owner.mouse_down(r.x + 1, r.y + 1, 1));
	EXPECT_TRUE(owner.mouse_up(r.x + 1, r.y + 1, 1));
	EXPECT_EQ(owner.calls, std::vector<std::string>{"click"});
	EXPECT_EQ(owner.get_pushed_button(), nullptr);
}

TEST_F(Dialogs, ANumberEndsJustLeftOfItsRightEdge) {
	Gump_handler& handler = *gwin().get_gump_handler();
	Image_buffer8& buffer = *gwin().get_win()->get_ib8();
	// 255 marks a pixel that was not drawn on, which is what column_drawn tests for.
	buffer.fill8(255);
	std::shared_ptr<Font> slot = font();
	handler.paint_num(42, 100, 20, slot);
	const auto column_drawn = [&buffer](int x) {
		for (int y = 10; y < 40; ++y) {
			if (buffer.get_pixel8(x, y) != 255) {
				return true;
			}
		}
		return false;
	};
	// The x given is the edge just past the number: drawn at 100, "42" fills the columns from 100
	// less its width up to 99, and the columns on either side stay empty.
	EXPECT_TRUE(column_drawn(99)) << "the last column of the 2";
	EXPECT_FALSE(column_drawn(100));
	EXPECT_TRUE(column_drawn(100 - font()->text_width("42")));
	EXPECT_FALSE(column_drawn(100 - font()->text_width("42") - 1));
	// An empty slot takes font 2 of the shape library.
	std::shared_ptr<Font> empty;
	// The font is taken by reference: a null pointer passed in comes back holding the font used.
	handler.paint_num(7, 50, 20, empty);
	EXPECT_EQ(empty, Shape_library::get_instance()->font_by_number(2));
}

TEST_F(Dialogs, TheYesnoTextGoesWhereTheGumpInfoOfItsBoxSays) {
	// Built before the table has an entry from this test, so it shows the area the box uses by
	// default.
	const Yesno_gump plain("Ask");
	EXPECT_EQ(plain.get_object_area().x, 6);
	EXPECT_EQ(plain.get_object_area().y, 5);
	EXPECT_EQ(plain.get_object_area().w, 116);
	EXPECT_EQ(plain.get_object_area().h, 32);
	Gump_info& info = Gump_info::get_or_create(game_shape("gumps/yesnobox"));
	info.has_area = true;
	info.object_area = {10, 8, 100, 20};
	// A check mark of the data is no reason to add one to the box.
	info.has_checkmark = true;
	const Yesno_gump moved("Ask");
	// The table is shared by the whole program, so it is emptied before the checks, and info must
	// not be used after this. The area is still right below because the gump took it when it was
	// built.
	Gump_info::clear_tables();
	EXPECT_EQ(moved.get_object_area().x, 10);
	EXPECT_EQ(moved.get_object_area().y, 8);
	EXPECT_EQ(moved.get_object_area().w, 100);
	EXPECT_EQ(moved.get_object_area().h, 20);
	for (const auto& widget : moved.get_elems()) {
		EXPECT_EQ(dynamic_cast<const Checkmark_button*>(widget.get()), nullptr);
	}
}
