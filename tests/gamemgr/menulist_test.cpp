// The menu widgets: each entry's box from its frames or fonts, the hit edges,
// what each paints, and the menu loop driven by pushed events on the manual
// clock.
#include "gamemgr/menulist.h"

#include "app/pointer_cursor.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/scene_wait.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// The ASCII glyphs in one colour, so that the highlighted and the normal
// font tell apart by their pixels.
std::shared_ptr<Font> font_in(int colour) {
	std::vector<Glyph_spec> glyphs = ascii_glyphs();
	for (Glyph_spec& g : glyphs) {
		// A glyph with a negative colour keeps it; the others all take the wanted colour.
		if (g.colour >= 0) {
			g.colour = colour;
		}
	}
	auto font = std::make_shared<Font>();
	const Bytes bytes = font_shape(glyphs, 128);
	// The bytes are declared before the source, so they are destroyed after it and stay valid for
	// as long as the source can be read.
	std::unique_ptr<IDataSource> source = memory_source(bytes);
	font->read_from_source(*source, 0, 0);
	return font;
}

// A solid RLE frame of the colour with its origin at (xleft, yabove).
std::unique_ptr<Shape_frame> solid_frame(int w, int h, int xleft, int yabove, uint8_t colour) {
	// One byte per pixel, w * h of them, all the same, so a test can tell the frame on the screen
	// by a single colour.
	std::vector<uint8_t> pixels(static_cast<size_t>(w * h), colour);
	return std::make_unique<Shape_frame>(pixels.data(), w, h, xleft, yabove, true);
}

// Puts one key press in SDL's queue and no release. Tests push their whole sequence first and then
// call run, which reads it in order and does not return until something ends the menu. ASSERT_TRUE
// needs a void function and leaves this helper alone, not the test that called it.
void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE) {
	SDL_Event e{};
	e.type = SDL_EVENT_KEY_DOWN;
	e.key.key = key;
	e.key.mod = mod;
	e.key.down = true;
	ASSERT_TRUE(SDL_PushEvent(&e));
}

// The corners of an entry's box, both of them inside it for the mouse. The defaulted comparison
// lets EXPECT_EQ take whole boxes.
struct Box {
	int x1, y1, x2, y2;
	bool operator==(const Box&) const = default;
};
// GoogleTest finds this by the argument's type, so a failed comparison prints coordinates in place
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Box& b) {
	return out << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}
Box box_of(const MenuObject& m) {
	return {m.get_x1(), m.get_y1(), m.get_x2(), m.get_y2()};
}

// The two font colours have to differ from each other and from 0, because the pixel checks read 0
// as unpainted and tell the font of an entry by its colour.
constexpr int normal_colour = 5;
constexpr int hot_colour = 9;

// Gives each test its own 320 by 200 game window, settings store, manual clock and pair of fonts.
// What the menus share through globals (the config pointer, the touch flag, SDL's queue, the
// remembered quit) is set or cleared around each test, so a new test that touches another global
// has to restore it as well.
class Menu_widgets : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	void SetUp() override {
		// The event queue belongs to the whole process; an event left in it would be the first
		// thing the next menu reads.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		saved_config = config;
		// The pointer is turned to the fixture's own store before the window is built, so that the
		// settings written here are the ones in force by then.
		config = &store;
		store.set_int("config/video/vsync", 0, false);
		// Keeps what the window prints while it is built out of the test's output. GoogleTest
		// allows one capture of stdout at a time, so this one has to end before a test starts its
		// own.
		testing::internal::CaptureStdout();
		gwin = std::make_unique<Game_window>(
		    std::make_unique<Image_window8>(320, 200, 320, 200, 1, false, Scalers::point, 2, Scalers::point));
		testing::internal::GetCapturedStdout();
		gwin->get_pal()->set_fades_enabled(false);
		clock.emplace(1000);
		// Messages 688 to 691 are the labels of the page controls, in slot order: 688 is "First"
		// and 691 is "Last".
		for (int k = 0; k < 4; ++k) {
			Message_table::set_message(static_cast<uint32_t>(688 + k), page_labels[k]);
		}
		pointer_touch_mode = 0;
	}
	void TearDown() override {
		// A quit a test asked for ends no later test's menus.
		reset_wait_with_input();
		pointer_touch_mode = 0;
		// The clock goes first and then the window, while config still points to the fixture's
		// store; the old pointer comes back when the window is gone. The store is a member and
		// outlives this function.
		clock.reset();
		gwin.reset();
		config = saved_config;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	Image_buffer8& screen() { return *gwin->get_win()->get_ibuf(); }
	// Rows are a line width apart, which need not equal the visible width. Nothing checks the
	// range, so x and y must lie on the screen.
	uint8_t pixel(int x, int y) { return screen().get_pixels()[y * screen().get_line_width() + x]; }
	// The colours inside the rectangle, and whether any pixel outside it
	// was painted.
	std::set<int> colours_in(int x1, int y1, int x2, int y2) {
		std::set<int> out;
		// Both corners count: a frame 10 wide and 6 high at (95, 50) is read with (95, 50) and
		// (104, 55).
		for (int y = y1; y <= y2; ++y) {
			for (int x = x1; x <= x2; ++x) {
				out.insert(pixel(x, y));
			}
		}
		return out;
	}
	// Painted means other than 0 here, so this works on a screen that was 0 before the paint, and
	// colour 0 drawn outside goes unnoticed.
	bool painted_outside(int x1, int y1, int x2, int y2) {
		for (int y = 0; y < 200; ++y) {
			for (int x = 0; x < 320; ++x) {
				if ((x < x1 || x > x2 || y < y1 || y > y2) && pixel(x, y) != 0) {
					return true;
				}
			}
		}
		return false;
	}
	// Where a game point shows in the window.
	void window_point(int gx, int gy, float& wx, float& wy) {
		int x = 0;
		int y = 0;
		gwin->get_win()->game_to_screen(gx, gy, false, x, y);
		// The half aims at the middle of the pixel, away from the edge where rounding on the way
		// back to game coordinates could pick its neighbour.
		wx = static_cast<float>(x) + 0.5f;
		wy = static_cast<float>(y) + 0.5f;
	}
	// Fills the part of the SDL_Event union that belongs to the type: motion for a move, button
	// for a press or release of the left button. The mouse id 1 makes it a real mouse, unlike
	// SDL_TOUCH_MOUSEID, and the test of the touch flag depends on that.
	void push_mouse(SDL_EventType type, int gx, int gy) {
		SDL_Event e{};
		e.type = type;
		float wx = 0;
		float wy = 0;
		window_point(gx, gy, wx, wy);
		if (type == SDL_EVENT_MOUSE_MOTION) {
			e.motion.x = wx;
			e.motion.y = wy;
			e.motion.which = 1;
		} else {
			e.button.button = SDL_BUTTON_LEFT;
			e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
			e.button.x = wx;
			e.button.y = wy;
			e.button.which = 1;
		}
		ASSERT_TRUE(SDL_PushEvent(&e));
	}
	// Three text entries on rows 20 apart; the second has the id 42.
	std::unique_ptr<Menu_list> three_entries() {
		auto menu = std::make_unique<Menu_list>();
		for (int k = 0; k < 3; ++k) {
			auto e = std::make_unique<MenuTextEntry>(hot, normal, std::string("Entry ") + char('A' + k), 160,
			                                         40 + 20 * k);
			// With an id on the middle entry alone, an answer of 42 shows that run gives the id
			// where there is one, while the others answer their index, 0 or 2. The id has to be
			// set before the move below empties e.
			if (k == 1) {
				e->set_id(42);
			}
			menu->add_entry(std::move(e));
		}
		return menu;
	}

	// Indexed by slot from left to right. They are string literals, so the pointers stay good
	// after the fixture is gone.
	const char* page_labels[4] = {"First", "Prev", "Next", "Last"};
	std::unique_ptr<Game_window> gwin;
	Config_store store;
	Config_store* saved_config = nullptr;
	std::optional<Ticks::Manual_clock> clock;
	std::shared_ptr<Font> normal = font_in(normal_colour);
	std::shared_ptr<Font> hot = font_in(hot_colour);
};

TEST_F(Menu_widgets, each_kind_of_entry_has_its_box) {
	const int fh = normal->text_height();
	// Frames of different extents: the larger of each size counts.
	auto wide = solid_frame(21, 5, 3, 1, 7);
	auto tall = solid_frame(9, 14, 2, 4, 8);
	const MenuEntry picture(wide.get(), tall.get(), 100, 50);
	// Width 21 comes from one frame and height 14 from the other: x1 is 100 - 10 = 90, x2 is 90 +
	// 21 = 111 and y2 is 50 + 14 = 64. The origins of the frames play no part.
	EXPECT_EQ(box_of(picture), (Box{100 - 21 / 2, 50, 100 - 21 / 2 + 21, 50 + 14}));
	// An odd width halves toward zero on the left of a negative anchor too.
	const MenuEntry left_of_zero(wide.get(), nullptr, -5, 0);
	// A null second frame is allowed and adds nothing to the size: the width is still 21, so the
	// left edge is -15.
	EXPECT_EQ(left_of_zero.get_x1(), -5 - 10);

	const int w = normal->text_width("Settings");
	const MenuTextEntry text(hot, normal, "Settings", 160, 30);
	// For a text 50 wide, x1 is 160 - 25 + 1 = 136 and x2 is 136 + 50 + 1 = 187.
	EXPECT_EQ(box_of(text), (Box{160 - w / 2 + 1, 30, 160 - w / 2 + 1 + w + 1, 30 + fh + 1}));
	EXPECT_EQ(text.get_height(), fh + 1);

	// Game entries: the widest line, a row per line, the icon to the left.
	const int g = std::max(normal->text_width("Black Gate"), normal->text_width("Forge"));
	const MenuGameEntry two_lines(hot, normal, "Black Gate\nForge", nullptr, 90, 15);
	EXPECT_EQ(box_of(two_lines), (Box{90 - g / 2 + 1, 15, 90 - g / 2 + 1 + g + 1, 15 + 2 * (fh + 1)}));
	EXPECT_EQ(two_lines.get_text_left(), 90 - g / 2 + 1);
	auto icon = solid_frame(30, 40, 0, 0, 3);
	const MenuGameEntry with_icon(hot, normal, "Black Gate\nForge", icon.get(), 90, 15);
	// The text stays where it was without an icon. The box starts an icon's width of 30 and a gap
	// of 3 left of it: 90 - g / 2 + 1 - 33 is the same as 90 - g / 2 - 29 - 3. The height of 40
	// holds as long as the two text rows, 2 * (fh + 1), are no taller.
	EXPECT_EQ(box_of(with_icon), (Box{90 - g / 2 - 29 - 3, 15, 90 - g / 2 + 1 + g + 1, 15 + 40}));
	EXPECT_EQ(with_icon.get_text_left(), two_lines.get_text_left());
	auto flat_icon = solid_frame(30, 6, 0, 0, 3);
	const MenuGameEntry short_icon(hot, normal, "Black Gate\nForge", flat_icon.get(), 90, 15);
	EXPECT_EQ(short_icon.get_y2(), 15 + 2 * (fh + 1)) << "a short icon keeps the text's height";

	// A choice's label ends at x; its choices reach 32 beyond the widest.
	const int lw = normal->text_width("Speed");
	MenuTextChoice choice(hot, normal, "Speed", 150, 70);
	EXPECT_EQ(box_of(choice), (Box{150 - lw, 70, 150, 70 + fh}));
	EXPECT_EQ(choice.add_choice("Slow"), 150 + normal->text_width("Slow") + 32);
	EXPECT_EQ(choice.add_choice("No"), 150 + normal->text_width("Slow") + 32) << "the widest stays";
	// Adding choices picks none of them; -1 stands for no choice yet.
	EXPECT_EQ(choice.get_choice(), -1);
}

TEST_F(Menu_widgets, both_edges_of_a_box_are_inside) {
	const MenuTextEntry text(hot, normal, "Quit", 160, 30);
	const Box b = box_of(text);
	struct Case {
		int x, y;
		bool inside;
	};
	// Each outside case moves one coordinate a single step off a corner and leaves the other in
	// range, so each of the four edges is tried by itself.
	for (const Case& c : {Case{b.x1, b.y1, true}, Case{b.x2, b.y2, true}, Case{b.x1 - 1, b.y1, false},
	                      Case{b.x2 + 1, b.y2, false}, Case{b.x1, b.y1 - 1, false}, Case{b.x2, b.y2 + 1, false}}) {
		EXPECT_EQ(text.is_mouse_over(c.x, c.y), c.inside) << c.x << "," << c.y;
	}
}

TEST_F(Menu_widgets, entries_paint_in_their_box_in_the_font_of_their_state) {
	struct Case {
		const char* what;
		bool selected;
		bool enabled;
		int colour;
	};
	// The highlighted font needs an entry that is both selected and enabled; a disabled one keeps
	// the normal font even when selected.
	for (const Case& c : {Case{"plain", false, true, normal_colour}, Case{"selected", true, true, hot_colour},
	                      Case{"selected but disabled", true, false, normal_colour}}) {
		SCOPED_TRACE(c.what);
		screen().fill8(0);
		MenuTextEntry entry(hot, normal, "Credits", 160, 30);
		entry.set_selected(c.selected);
		entry.set_enabled(c.enabled);
		entry.paint(gwin.get());
		const Box b = box_of(entry);
		EXPECT_EQ(colours_in(b.x1, b.y1, b.x2, b.y2), (std::set<int>{0, c.colour}));
		EXPECT_FALSE(painted_outside(b.x1, b.y1, b.x2, b.y2));
		EXPECT_FALSE(entry.is_dirty());
		// A clean entry does not paint again.
		screen().fill8(0);
		// Filling the screen does not mark the entry as dirty, so the skipped paint shows as an
		// area that stays 0.
		entry.paint(gwin.get());
		EXPECT_EQ(colours_in(b.x1, b.y1, b.x2, b.y2), std::set<int>{0});
	}
}

TEST_F(Menu_widgets, a_game_entry_paints_its_icon_left_of_its_lines) {
	auto icon = solid_frame(12, 16, 0, 0, 3);
	MenuGameEntry entry(hot, normal, "Serpent\nIsle", icon.get(), 160, 20);
	entry.paint(gwin.get());
	// The icon is 12 wide with a gap of 3 before the text, so it covers the columns left to left +
	// 11 and, being 16 high, the rows 20 to 35.
	const int left = entry.get_text_left() - 12 - 3;
	EXPECT_EQ(colours_in(left, 20, left + 11, 35), std::set<int>{3});
	EXPECT_EQ(pixel(left - 1, 20), 0);
	// Both lines are there in the normal font, the second below the first.
	const int fh = normal->text_height();
	// Each line takes fh + 1 rows. With a text height of 8 the first line has rows 20 to 27, row
	// 28 is the gap, and the second has rows 29 to 36.
	EXPECT_EQ(colours_in(entry.get_text_left(), 20, entry.get_x2(), 20 + fh - 1), (std::set<int>{0, normal_colour}));
	EXPECT_EQ(colours_in(entry.get_text_left(), 21 + fh, entry.get_x2(), 20 + 2 * fh),
	          (std::set<int>{0, normal_colour}));
}

TEST_F(Menu_widgets, a_picture_entry_paints_the_frame_of_its_state) {
	auto on = solid_frame(10, 6, 0, 0, 7);
	auto off = solid_frame(10, 6, 0, 0, 8);
	MenuEntry entry(on.get(), off.get(), 100, 50);
	// No setter was called before this paint, so a new entry has to start out dirty. The first
	// frame given is for the selected state and the second for the other.
	entry.paint(gwin.get());
	EXPECT_EQ(colours_in(95, 50, 104, 55), std::set<int>{8});
	// The change of state has to make the entry paint again; otherwise the 8 of the first paint
	// would remain.
	entry.set_selected(true);
	entry.paint(gwin.get());
	EXPECT_EQ(colours_in(95, 50, 104, 55), std::set<int>{7});
	// A frame without pixels is not drawn; its box still counts.
	Shape_frame empty;
	MenuEntry blank(&empty, &empty, 10, 10);
	screen().fill8(0);
	blank.paint(gwin.get());
	// These corners make an empty rectangle, so the whole screen counts as outside and has to be
	// 0.
	EXPECT_FALSE(painted_outside(0, 0, -1, -1));
}

TEST_F(Menu_widgets, a_choice_paints_its_label_and_the_current_choice) {
	MenuTextChoice choice(hot, normal, "Speed", 150, 70);
	choice.add_choice("Slow");
	choice.add_choice("Fast");
	choice.paint(gwin.get());
	// No choice yet: the label alone, left of x.
	EXPECT_FALSE(painted_outside(choice.get_x1(), 70, 149, 70 + normal->text_height()));
	// A fill other than 0 makes the clearing visible: a pixel of the choice's area that was not
	// cleared would put 44 into the set below.
	screen().fill8(44);
	choice.set_choice(1);
	choice.set_selected(true);
	choice.paint(gwin.get());
	// The area starts at 150 + 32 = 182 and is as wide as the widest choice, whichever is current,
	// so a shorter choice leaves nothing of a longer one behind. The choice itself keeps the
	// normal font while its label is highlighted.
	const int widest = std::max(normal->text_width("Slow"), normal->text_width("Fast"));
	// The choice's area is cleared to 0 before the choice is drawn.
	EXPECT_EQ(colours_in(182, 70, 182 + widest - 1, 70 + normal->text_height() - 1),
	          (std::set<int>{0, normal_colour}));
	// The selected label in the highlighted font.
	const std::set<int> label = colours_in(choice.get_x1(), 70, 149, 70 + normal->text_height() - 1);
	EXPECT_TRUE(label.count(hot_colour) == 1 && label.count(normal_colour) == 0);
}

TEST_F(Menu_widgets, choices_wrap_with_left_and_right_and_never_activate) {
	MenuTextChoice choice(hot, normal, "Speed", 150, 70);
	SDL_Event right{};
	right.type = SDL_EVENT_KEY_DOWN;
	right.key.key = SDLK_RIGHT;
	SDL_Event left = right;
	left.key.key = SDLK_LEFT;
	SDL_Event release{};
	release.type = SDL_EVENT_MOUSE_BUTTON_UP;
	// Without choices, Right gives 0 and painting shows nothing there.
	EXPECT_FALSE(choice.handle_event(right));
	EXPECT_EQ(choice.get_choice(), 0);
	// The index is 0 with no choice behind it, and painting has to cope with that.
	choice.paint(gwin.get());
	for (const char* c : {"a", "b", "c"}) {
		choice.add_choice(c);
	}
	choice.set_choice(-1);
	EXPECT_FALSE(choice.handle_event(left));
	EXPECT_EQ(choice.get_choice(), 2) << "left from none is the last";
	EXPECT_FALSE(choice.handle_event(right));
	EXPECT_EQ(choice.get_choice(), 0) << "right from the last is the first";
	EXPECT_FALSE(choice.handle_event(left));
	EXPECT_EQ(choice.get_choice(), 2) << "left from the first is the last";
	EXPECT_FALSE(choice.handle_event(release));
	// A mouse release steps forward like Right, here from 2 to 0. This one carries the point (0,
	// 0), outside the box, so the entry itself does not look at where the release was.
	EXPECT_EQ(choice.get_choice(), 0);
	EXPECT_TRUE(choice.is_dirty());
}

TEST_F(Menu_widgets, selection_by_index_and_by_point) {
	auto menu = three_entries();
	EXPECT_FALSE(menu->has_selected());
	menu->set_selection(2);
	EXPECT_TRUE(menu->get_entry(2)->is_selected());
	menu->set_selection(0);
	EXPECT_FALSE(menu->get_entry(2)->is_selected());
	EXPECT_TRUE(menu->get_entry(2)->is_dirty());
	const MenuObject* second = menu->get_entry(1);
	menu->set_selection_at(second->get_x1(), second->get_y2());
	EXPECT_EQ(menu->get_selection(), 1);
	EXPECT_FALSE(menu->get_entry(0)->is_selected());
	// Over nothing: no selection, the index remembered.
	menu->set_selection_at(0, 0);
	EXPECT_FALSE(menu->has_selected());
	EXPECT_FALSE(menu->get_entry(1)->is_selected());
	// The kept index is where Up or Down picks up again when nothing is selected.
	EXPECT_EQ(menu->get_selection(), 1);
}

TEST_F(Menu_widgets, run_answers_keys_by_the_rules) {
	struct Case {
		const char* what;
		std::vector<std::pair<SDL_Keycode, SDL_Keymod>> keys;
		std::optional<int> cancel;
		std::optional<int> selected;
		int want;
	};
	const SDL_Keymod none = SDL_KMOD_NONE;
	// Return answers the id or else the index: from entry 0, Down reaches entry 1 and gives 42,
	// while Up wraps to entry 2 and gives 2. Quitting gives -1 even where the cancel value is -4.
	// Each case has to end in a key that makes run return.
	const std::vector<Case> cases = {
	    {"Down with no selection takes the remembered index", {{SDLK_DOWN, none}, {SDLK_RETURN, none}}, {}, {}, 0},
	    {"Up with no selection too", {{SDLK_UP, none}, {SDLK_RETURN, none}}, {}, {}, 0},
	    {"Down moves and answers the id", {{SDLK_DOWN, none}, {SDLK_KP_ENTER, none}}, {}, 0, 42},
	    {"Up from the first wraps to the last", {{SDLK_UP, none}, {SDLK_RETURN, none}}, {}, 0, 2},
	    {"Down from the last wraps to the first", {{SDLK_DOWN, none}, {SDLK_RETURN, none}}, {}, 2, 0},
	    {"Escape without a cancel value goes on", {{SDLK_ESCAPE, none}, {SDLK_RETURN, none}}, {}, 2, 2},
	    {"Escape answers the cancel value", {{SDLK_ESCAPE, none}}, -4, 0, -4},
	    {"Q alone goes on", {{SDLK_Q, none}, {SDLK_RETURN, none}}, {}, 0, 0},
	    {"Alt+Q quits", {{SDLK_Q, SDL_KMOD_LALT}}, -4, 0, -1},
	    {"GUI+X quits", {{SDLK_X, SDL_KMOD_RGUI}}, {}, 0, -1},
	    {"other keys go to the selected entry", {{SDLK_A, none}, {SDLK_SPACE, none}, {SDLK_RETURN, none}}, {}, 1, 42},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto menu = three_entries();
		if (c.cancel) {
			menu->set_cancel_value(*c.cancel);
		}
		if (c.selected) {
			menu->set_selection(*c.selected);
		}
		for (const auto& [key, mod] : c.keys) {
			push_key(key, mod);
		}
		EXPECT_EQ(menu->run(gwin.get()), c.want);
		// Keys that run did not read would otherwise be answered by the next case's menu.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
}

TEST_F(Menu_widgets, run_keeps_a_single_entry_and_skips_disabled_ones) {
	Menu_list one;
	one.add_entry(std::make_unique<MenuTextEntry>(hot, normal, "Only", 160, 40));
	one.set_selection(0);
	// With one entry, Down and Up both lead back to it, and it has to stay selected for Return to
	// answer.
	push_key(SDLK_DOWN);
	push_key(SDLK_UP);
	push_key(SDLK_RETURN);
	EXPECT_EQ(one.run(gwin.get()), 0);
	EXPECT_TRUE(one.get_entry(0)->is_selected());

	auto menu = three_entries();
	// get_entry gives the base type; the cast holds because three_entries makes text entries and
	// nothing else.
	static_cast<MenuTextEntry*>(menu->get_entry(1))->set_enabled(false);
	menu->set_selection(1);
	push_key(SDLK_RETURN); // nothing
	push_key(SDLK_DOWN);
	push_key(SDLK_RETURN);
	// An answer of 42 would mean that the disabled entry had taken the first Return.
	EXPECT_EQ(menu->run(gwin.get()), 2);
}

TEST_F(Menu_widgets, a_choice_never_ends_the_loop) {
	Menu_list menu;
	// The list owns the entry from here on; the pointer it hands back keeps the entry's own type
	// and is good while the menu lives.
	auto* choice = menu.add_entry(std::make_unique<MenuTextChoice>(hot, normal, "Speed", 150, 70));
	choice->add_choice("Slow");
	choice->add_choice("Fast");
	menu.set_selection(0);
	menu.set_cancel_value(-9);
	push_key(SDLK_RETURN);
	push_key(SDLK_RIGHT);
	push_key(SDLK_RIGHT);
	push_key(SDLK_LEFT);
	push_key(SDLK_ESCAPE);
	EXPECT_EQ(menu.run(gwin.get()), -9);
	// From -1 the two Rights give 0 and 1, and Left goes back to 0. Had Return stepped too, the
	// result would be 1.
	EXPECT_EQ(choice->get_choice(), 0);
}

TEST_F(Menu_widgets, a_release_activates_only_the_selected_entry_under_it) {
	auto menu = three_entries();
	menu->set_selection(0);
	const MenuObject* second = menu->get_entry(1);
	const int mx = (second->get_x1() + second->get_x2()) / 2;
	const int my = (second->get_y1() + second->get_y2()) / 2;
	// Released over the second entry while the first is selected: nothing.
	push_mouse(SDL_EVENT_MOUSE_BUTTON_UP, mx, my);
	// Motion moves the selection there; then the release activates it.
	push_mouse(SDL_EVENT_MOUSE_MOTION, mx, my);
	push_mouse(SDL_EVENT_MOUSE_BUTTON_UP, mx, my);
	// Had the first release activated the selected entry, the answer would be 0.
	EXPECT_EQ(menu->run(gwin.get()), 42);

	// A press while the pointer is hidden selects under it.
	auto again = three_entries();
	again->set_selection(0);
	const MenuObject* third = again->get_entry(2);
	const int tx = (third->get_x1() + third->get_x2()) / 2;
	const int ty = (third->get_y1() + third->get_y2()) / 2;
	push_mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, tx, ty);
	push_mouse(SDL_EVENT_MOUSE_BUTTON_UP, tx, ty);
	EXPECT_EQ(again->run(gwin.get()), 2);
}

TEST_F(Menu_widgets, a_quit_or_the_window_closed_quits_this_menu_and_every_later_one) {
	for (const SDL_EventType type : {SDL_EVENT_QUIT, SDL_EVENT_WINDOW_CLOSE_REQUESTED}) {
		SCOPED_TRACE(type == SDL_EVENT_QUIT ? "quit" : "window closed");
		// The quit is remembered outside the menus, so without this the second round would answer
		// -1 before its own event had been seen.
		reset_wait_with_input();
		auto menu = three_entries();
		menu->set_selection(0);
		// A cancel value unlike -1 tells a quit from a cancelled menu.
		menu->set_cancel_value(-4);
		SDL_Event event{};
		event.type = type;
		ASSERT_TRUE(SDL_PushEvent(&event));
		// Should the event go unseen, this key gives the entry instead.
		push_key(SDLK_RETURN);
		EXPECT_EQ(menu->run(gwin.get()), -1);
		// A menu after it (a page back, say) is no way out of the end.
		auto again = three_entries();
		again->set_selection(0);
		push_key(SDLK_RETURN);
		// No new quit event was pushed for this menu; the -1 comes from the remembered one, which
		// outranks the waiting Return.
		EXPECT_EQ(again->run(gwin.get()), -1);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
}

TEST_F(Menu_widgets, ctrl_alt_s_writes_a_screenshot_and_goes_on) {
	Temp_dir saves;
	Path_aliases::set_alias("<SAVEGAME>", saves.str());
	auto menu = three_entries();
	menu->set_selection(0);
	testing::internal::CaptureStdout();
	push_key(SDLK_S, static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_LALT));
	push_key(SDLK_RETURN);
	const int answer = menu->run(gwin.get());
	const std::string out = testing::internal::GetCapturedStdout();
	// The alias is shared by the whole process and names a temporary directory, so it must not
	// outlast this test.
	Path_aliases::remove_alias("<SAVEGAME>");
	EXPECT_EQ(answer, 0);
	EXPECT_TRUE(std::filesystem::exists(saves.path() / "orvan000.png")) << out;
	EXPECT_NE(out.find("Screenshot saved in "), std::string::npos) << out;
}

TEST_F(Menu_widgets, a_finger_sets_the_touch_flag_and_mouse_motion_clears_it) {
	auto menu = three_entries();
	menu->set_selection(0);
	menu->set_cancel_value(-4);
	SDL_Event finger{};
	finger.type = SDL_EVENT_FINGER_DOWN;
	finger.tfinger.fingerID = 0;
	ASSERT_TRUE(SDL_PushEvent(&finger)); // finger 0 is no finger
	push_key(SDLK_ESCAPE);
	// Cleared once here and read after the second run below, so it tells of painting in either of
	// the two.
	gwin->clear_painted();
	EXPECT_EQ(menu->run(gwin.get()), -4);
	EXPECT_EQ(pointer_touch_mode, 0);

	finger.tfinger.fingerID = 3;
	ASSERT_TRUE(SDL_PushEvent(&finger));
	push_key(SDLK_ESCAPE);
	EXPECT_EQ(menu->run(gwin.get()), -4);
	EXPECT_NE(pointer_touch_mode, 0);
	EXPECT_TRUE(gwin->was_painted());

	// Motion of the touch mouse keeps it; a real mouse clears it.
	SDL_Event touch_motion{};
	touch_motion.type = SDL_EVENT_MOUSE_MOTION;
	// SDL gives this id to the mouse events it makes out of touches, so such a motion says nothing
	// about a real mouse.
	touch_motion.motion.which = SDL_TOUCH_MOUSEID;
	ASSERT_TRUE(SDL_PushEvent(&touch_motion));
	push_key(SDLK_ESCAPE);
	EXPECT_EQ(menu->run(gwin.get()), -4);
	EXPECT_NE(pointer_touch_mode, 0);
	// The point (5, 5) is over no entry, so the selection is lost, yet Escape still answers the
	// cancel value.
	push_mouse(SDL_EVENT_MOUSE_MOTION, 5, 5);
	push_key(SDLK_ESCAPE);
	EXPECT_EQ(menu->run(gwin.get()), -4);
	EXPECT_EQ(pointer_touch_mode, 0);
}

TEST_F(Menu_widgets, page_controls_leave_out_what_leads_nowhere_and_keep_their_slots) {
	struct Case {
		const char* what;
		int start;
		int count;
		// The ids in slot order: -8 first, -7 previous, -6 next, -5 last. First is left out where
		// previous already leads to the same page (start 4), and last where next does (start 12,
		// whose next page is 16).
		std::vector<int> ids;
	};
	// Pages of 4 over 17 entries: starts 0, 4, 8, 12, 16.
	const std::vector<Case> cases = {
	    {"first page", 0, 17, {-6, -5}},
	    {"second page", 4, 17, {-7, -6, -5}},
	    {"a middle page", 8, 17, {-8, -7, -6, -5}},
	    {"the page before the last", 12, 17, {-8, -7, -6}},
	    {"the last page", 16, 17, {-8, -7}},
	    {"one page only", 0, 3, {}},
	};
	int widest = 0;
	for (const char* label : page_labels) {
		widest = std::max(widest, normal->text_width(label));
	}
	const int slot = widest + 16;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Menu_list menu;
		menu.add_page_controls(hot, normal, c.start, 4, c.count, 160, 150);
		// This has to stop the test on a mismatch, because the loop below uses the same index into
		// the expected ids.
		ASSERT_EQ(menu.get_count(), static_cast<int>(c.ids.size()));
		for (int i = 0; i < menu.get_count(); ++i) {
			const auto* entry = static_cast<const MenuTextEntry*>(menu.get_entry(i));
			ASSERT_TRUE(entry->get_has_id());
			EXPECT_EQ(entry->get_id(), c.ids[static_cast<size_t>(i)]);
			const int k = entry->get_id() + 8;
			// With a slot of 40 the four places are 100, 140, 180 and 220, centred on 160. The
			// place follows from the id and not from the index in the list, so a control does not
			// shift when its neighbours are left out.
			EXPECT_EQ(entry->get_x(), 160 - (3 * slot) / 2 + k * slot) << "slot " << k;
			EXPECT_EQ(entry->get_text(), page_labels[k]);
			EXPECT_EQ(entry->get_y(), 150);
		}
	}
}
} // namespace
