// The controller's ring menu: the stick's selection and the ring's geometry
// as tables, the key string that spares redraws, the layer's pixels and
// placement, closing (what it prints and runs), and the window note.
#include "input/ring_menu.h"

#include "engine_data_paths.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/ring_entries.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/captured_output.h"
#include "support/controller_config.h"
#include "support/font_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// The stick pointing at an angle in degrees from up, clockwise, at a length.
struct Stick {
	// Screen axes as the gamepad reports them: x grows to the right and y downwards, so up is (0,
	// -1).
	double x;
	double y;
};
// Sine and cosine change places against the usual formula because the angle starts at up: 90
// degrees gives (1, 0), 180 gives (0, 1).
Stick stick_at(double degrees, double length = 1.0) {
	const double a = degrees * std::numbers::pi / 180;
	return {std::sin(a) * length, -std::cos(a) * length};
}

double degrees(double radians) {
	return radians * 180 / std::numbers::pi;
}

// Picture, action and corner text stay at their defaults; a test that needs them sets them on the
// result.
Controller_ring_entry make_entry(const std::string& label, int kind, bool enabled = true) {
	Controller_ring_entry e;
	e.label = label;
	e.kind = kind;
	e.enabled = enabled;
	return e;
}
} // namespace

TEST(Ring_geometry, EntryCentres) {
	struct Case {
		int n;
		std::vector<double> centres; // degrees
	};
	// Up to four entries fan out 60 degrees apart, evenly about up, so the first lies at -30 * (n
	// - 1): -90 for four. From five on they fill the circle from up in steps of 360 / n, and the
	// angles are not wrapped: the last of five is 288, not -72.
	const std::vector<Case> cases = {
	    {1, {0}},
	    {2, {-30, 30}},
	    {3, {-60, 0, 60}},
	    {4, {-90, -30, 30, 90}},
	    {5, {0, 72, 144, 216, 288}},
	    {8, {0, 45, 90, 135, 180, 225, 270, 315}},
	};
	for (const Case& c : cases) {
		for (int j = 0; j < c.n; ++j) {
			EXPECT_NEAR(degrees(ring_entry_angle(j, c.n)), c.centres[static_cast<size_t>(j)], 1e-9)
			    << c.n << " entries, entry " << j;
		}
	}
}

TEST(Ring_geometry, TheStickPicksTheNearestCentreWithinTheCatch) {
	struct Case {
		const char* what;
		int n;
		Stick stick;
		int selected;
	};
	// Three entries lie at -60, 0 and 60, so a stick at 120 is 60 off the nearest and selects
	// nothing; the 49 and 51 degree cases hold the catch between those two values. Eight lie 45
	// apart with the border at 22.5, which separates 20 from 25. For 350 degrees the distance must
	// be taken round the circle: 10 to the first entry, not 350. The dead zone ends at length 0.5,
	// which itself counts.
	const std::vector<Case> cases = {
	    {"three: 45 degrees right is 15 off the third", 3, stick_at(45), 2},
	    {"three: 120 degrees is beyond every catch", 3, stick_at(120), -1},
	    {"three: straight up", 3, stick_at(0), 1},
	    {"three: 49 degrees left of the first still catches", 3, stick_at(-60 - 49), 0},
	    {"three: 51 degrees left of the first does not", 3, stick_at(-60 - 51), -1},
	    {"inside the dead zone nothing", 3, stick_at(0, 0.49), -1},
	    {"at the dead zone's edge it counts", 3, stick_at(0, 0.5), 1},
	    {"no entries", 0, stick_at(0), -1},
	    {"two: up is an exact tie, the later wins", 2, {0, -1}, 1},
	    {"four: up is an exact tie, the later wins", 4, {0, -1}, 2},
	    {"eight: 20 degrees is the first", 8, stick_at(20), 0},
	    {"eight: 25 degrees is the second", 8, stick_at(25), 1},
	    {"eight: down", 8, stick_at(180), 4},
	    {"eight: 350 degrees wraps to the first", 8, stick_at(350), 0},
	    {"eight: 330 degrees is the last", 8, stick_at(330), 7},
	    {"twelve: 100 degrees", 12, stick_at(100), 3},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(ring_stick_selection(c.stick.x, c.stick.y, c.n), c.selected) << c.what;
	}
	// With more than four entries every direction beyond the dead zone
	// selects one.
	for (int n : {5, 8, 9}) {
		for (int deg = 0; deg < 360; deg += 7) {
			const Stick s = stick_at(deg + 0.5);
			EXPECT_GE(ring_stick_selection(s.x, s.y, n), 0) << n << " entries at " << deg;
		}
	}
}

TEST(Ring_geometry, TheHorizontalRadiusFollowsTheWidestBox) {
	struct Case {
		int widest;
		int radius;
	};
	// h = max(44, min(158 - W / 2, 2W / 3 + 8)).
	const std::vector<Case> cases = {{0, 44}, {30, 44}, {54, 44}, {70, 54}, {150, 83}, {200, 58}, {260, 44}};
	// The divisions drop fractions: W 70 gives 140 / 3 + 8 = 54. At W 150 the other bound wins,
	// 158 - 75 = 83, so a box at the side ends 158 pixels from the middle of the 320 wide layer.
	// Below W 54 and at 260 the floor of 44 holds.
	for (const Case& c : cases) {
		EXPECT_EQ(ring_horizontal_radius(c.widest), c.radius) << "W " << c.widest;
	}
}

TEST(Ring_geometry, TheKeyNamesWhatTheLayerShows) {
	std::vector<Controller_ring_entry> entries = {make_entry("Eat", 0), make_entry("Map", 2, false)};
	entries[1].corner_text = "3";
	// The selection comes first, then for each entry its label and its corner text followed by +
	// for enabled or - for dimmed. "Map" with corner 3, dimmed, gives "|Map|3-".
	EXPECT_EQ(ring_menu_key(-1, entries), "-1|Eat|+|Map|3-");
	EXPECT_EQ(ring_menu_key(1, entries), "1|Eat|+|Map|3-");
	EXPECT_EQ(ring_menu_key(0, {}), "0");
	// Pictures and actions are not part of it.
	entries[0].picture = [](Image_buffer8*, int, int) {};
	entries[0].action = [] {};
	// A ring in which only a picture or an action changes is therefore not drawn again.
	EXPECT_EQ(ring_menu_key(-1, entries), "-1|Eat|+|Map|3-");
}

namespace {
// The index a layer's untouched pixels hold; a pixel with this value was not painted.
constexpr uint8_t clear = 255;

// Holds a 320 x 200 world, a font of printable glyphs and a clock that stands still. The ring and
// the note keep their state in globals, which hold layer numbers of one window, so both are reset
// before each test.
class Ring_menu_test : public testing::Test {
protected:
	void SetUp() override {
		world = std::make_unique<Synthetic_world>(320, 200);
		register_ascii_font("MENU_FONT", fonts.str());
		clock = std::make_unique<Ticks::Manual_clock>(100000);
		ring_menu_state() = Ring_menu_state();
		window_note_state() = Window_note_state();
		// 256 colours of three bytes, all one grey except black and the three ring colours. Each
		// of those then stands at one known index, which the pixel checks compare with.
		std::vector<uint8_t> pal(768, 32);
		const auto set = [&pal](int index, int r, int g, int b) {
			pal[3 * index] = static_cast<uint8_t>(r);
			pal[3 * index + 1] = static_cast<uint8_t>(g);
			pal[3 * index + 2] = static_cast<uint8_t>(b);
		};
		set(0, 0, 0, 0);
		set(gold, 63, 50, 16);
		set(dark_gold, 30, 22, 12);
		set(dark_brown, 14, 10, 6);
		ASSERT_NE(gwin().get_pal(), nullptr);
		gwin().get_pal()->set_from_bytes(pal.data());
	}
	void TearDown() override {
		// The ring's state and the font go while the window still exists, and the clock goes last,
		// after the world that may read it.
		ring_menu_state() = Ring_menu_state();
		Font_registry::remove_font("MENU_FONT");
		world.reset();
		clock.reset();
	}
	Game_window& gwin() { return world->window(); }
	Image_window8& win() { return *gwin().get_win(); }
	// Valid only after update_ring_menu has made the layer; until then the layer number is -1.
	Image_buffer8* ring_buffer() { return win().get_layer_buffer(ring_menu_state().layer); }
	// Scales the direction to the axis range: straight up is 0 and -32767. The ring sees it at its
	// next update.
	void point(Virtual_pad& pad, double deg) {
		const Stick s = stick_at(deg);
		pad.axis(SDL_GAMEPAD_AXIS_LEFTX, static_cast<int>(std::lround(s.x * 32767)));
		pad.axis(SDL_GAMEPAD_AXIS_LEFTY, static_cast<int>(std::lround(s.y * 32767)));
	}
	void centre(Virtual_pad& pad) {
		pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
		pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
	}

	static constexpr uint8_t gold = 40;
	static constexpr uint8_t dark_gold = 41;
	static constexpr uint8_t dark_brown = 42;
	Temp_dir fonts;
	std::unique_ptr<Synthetic_world> world;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace

TEST_F(Ring_menu_test, TheStickSelectsAndTheLayerRedrawsOnlyWhenItsKeyChanges) {
	Playing_pad pad;
	int corner = 0;
	// Reads corner by reference at each call, so the test can change what the next refresh returns
	// without opening the ring again.
	const auto entries = [&corner] {
		std::vector<Controller_ring_entry> list;
		for (const char* label : {"One", "Two", "Three"}) {
			list.push_back(make_entry(label, 0));
		}
		list[0].corner_text = corner > 0 ? std::to_string(corner) : "";
		return list;
	};
	// The list is what the ring opens with; the function is asked for a new one on updates.
	open_ring_menu("Title", entries(), entries);
	Ring_menu_state& ring = ring_menu_state();
	update_ring_menu(320, 200);
	ASSERT_GE(ring.layer, 0);
	EXPECT_EQ(win().get_layer(ring.layer)->name, "Radial menu");
	EXPECT_EQ(win().get_layer(ring.layer)->width, 320);
	EXPECT_EQ(win().get_layer(ring.layer)->height, 120);
	EXPECT_TRUE(win().is_layer_visible(ring.layer));
	EXPECT_EQ(ring.redraws, 1);
	EXPECT_EQ(ring.selected, -1);
	update_ring_menu(320, 200);
	EXPECT_EQ(ring.redraws, 1) << "nothing changed";

	// 50 degrees is 10 off the third entry's centre at 60. The selection goes from -1 to 2, which
	// changes the key and costs one redraw.
	point(pad.pad, 50);
	update_ring_menu(320, 200);
	EXPECT_EQ(ring.selected, 2);
	EXPECT_EQ(ring.redraws, 2);
	update_ring_menu(320, 200);
	EXPECT_EQ(ring.redraws, 2);
	// The stick stays where it is, so only the corner text can change the key here.
	corner = 3;
	update_ring_menu(320, 200);
	EXPECT_EQ(ring.entries[0].corner_text, "3") << "the refresh rebuilt the entries";
	EXPECT_EQ(ring.redraws, 3);
	centre(pad.pad);
	update_ring_menu(320, 200);
	EXPECT_EQ(ring.selected, -1) << "the selection is not sticky";

	// Placement: centred on the point, at the interface group's scale.
	const float s = win().layer_group_scale(8);
	// The width is cut to a whole number before it is halved, and the expected values must round
	// the same way. At scale 1 the layer would stand at 320 - 160 = 160 across and 200 - 60 = 140
	// down.
	EXPECT_EQ(ring.place_w, static_cast<int>(320 * s));
	EXPECT_EQ(ring.place_x, 320 - ring.place_w / 2);
	EXPECT_EQ(ring.place_y, 200 - static_cast<int>(120 * s) / 2);
	update_ring_menu(100, 90);
	EXPECT_EQ(ring.place_x, 100 - ring.place_w / 2);

	// Cancelling hides the layer but keeps its number in the state, which the last check relies
	// on.
	cancel_ring_menu();
	EXPECT_FALSE(ring_menu_open());
	EXPECT_FALSE(win().is_layer_visible(ring.layer));
}

TEST_F(Ring_menu_test, DiscsBoxesDimmingFramesAndCaption) {
	Playing_pad pad;
	std::vector<Controller_ring_entry> list = {make_entry("Disc", 0), make_entry("Framed", 1),
	                                            make_entry("Box", 2), make_entry("Dim", 0, false)};
	// Fills 40 x 40 pixels, more than an icon may cover, in an index the ring does not use, so
	// that the clipping shows.
	list[1].picture = [](Image_buffer8* b, int x, int y) { b->fill8_rect(7, 40, 40, x - 20, y - 20); };
	open_ring_menu("Title", list, {});
	// Four entries at -90, -30, 30 and 90 degrees; the box is the widest.
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	// Five pixels of margin on each side of the text. The radius comes from the box, so the
	// expected centres move with the font.
	const int widest = font->text_width("Box") + 10;
	const int h = ring_horizontal_radius(widest);
	// The centres lie on an ellipse round the layer's middle (160, 60), h wide and 44 high. Entry
	// 0 at -90 degrees lands at (160 - h, 60).
	const auto centre_of = [h](int j) {
		const double c = ring_entry_angle(j, 4);
		return std::pair<int, int>{160 + static_cast<int>(std::lround(std::sin(c) * h)),
		                           60 - static_cast<int>(std::lround(std::cos(c) * 44))};
	};
	point(pad.pad, -30);
	update_ring_menu(320, 200);
	ASSERT_EQ(ring_menu_state().selected, 1);
	// This reference is used again after the second update, which has to redraw into the same
	// layer.
	Image_buffer8& b = *ring_buffer();
	const auto [x0, y0] = centre_of(0);
	EXPECT_EQ(b.get_pixel8(x0, y0), dark_brown) << "an unselected disc's fill";
	// Going left from the centre: the ring at 13 pixels, the dark edge at 14, nothing from 15 on.
	EXPECT_EQ(b.get_pixel8(x0 - 13, y0), dark_brown) << "its ring, unselected in the fill colour";
	EXPECT_EQ(b.get_pixel8(x0 - 14, y0), 0) << "its dark edge";
	EXPECT_EQ(b.get_pixel8(x0 - 15, y0), clear) << "beyond the disc";
	const auto [x1, y1] = centre_of(1);
	EXPECT_EQ(b.get_pixel8(x1, y1), 7) << "the picture";
	// The 24 pixels run from -12 to 11 about the centre, so -12 is the last one painted on the
	// left.
	EXPECT_EQ(b.get_pixel8(x1 - 12, y1), 7) << "clipped to 24 x 24 ...";
	EXPECT_EQ(b.get_pixel8(x1 - 13, y1 + 2), clear) << "... so nothing outside it";
	// The frame runs from -14 to 13 on both axes, which leaves a pixel free between it and the
	// picture.
	EXPECT_EQ(b.get_pixel8(x1 - 14, y1 - 14), gold) << "the selected icon's square frame";
	EXPECT_EQ(b.get_pixel8(x1 + 13, y1 + 13), gold);
	const auto [x2, y2] = centre_of(2);
	const int bw = font->text_width("Box") + 10;
	const int bh = font->text_height() + 6;
	EXPECT_EQ(b.get_pixel8(x2 - bw / 2, y2 - bh / 2), 0) << "an unselected box's border";
	EXPECT_EQ(b.get_pixel8(x2 - bw / 2 + 1, y2 - bh / 2 + 1), dark_brown) << "its fill";
	const auto [x3, y3] = centre_of(3);
	const uint8_t dimmed = b.get_pixel8(x3, y3);
	// Only that the disc is painted at all; the dimmed colour itself is not fixed here.
	EXPECT_NE(dimmed, clear);
	// Caption: the selected icon's label, centred.
	const int caption_x = (320 - font->text_width("Framed")) / 2;
	const int caption_y = (120 - font->text_height()) / 2;
	bool drawn = false;
	for (int y = caption_y; y < caption_y + font->text_height(); ++y) {
		for (int x = caption_x; x < caption_x + font->text_width("Framed"); ++x) {
			// Index 0 is left out because the outline has it; only a pixel of the glyphs
			// themselves counts.
			drawn = drawn || (b.get_pixel8(x, y) != clear && b.get_pixel8(x, y) != 0);
		}
	}
	EXPECT_TRUE(drawn) << "the caption";

	// Selecting the box shows the title and frames the box in gold.
	point(pad.pad, 30);
	update_ring_menu(320, 200);
	ASSERT_EQ(ring_menu_state().selected, 2);
	EXPECT_EQ(b.get_pixel8(x2 - bw / 2, y2 - bh / 2), gold);
	EXPECT_EQ(b.get_pixel8(x2 - bw / 2 + 1, y2 - bh / 2 + 1), dark_gold);
	// A redraw has to clear the layer first, or the frame of the earlier selection would remain.
	EXPECT_EQ(b.get_pixel8(x1 - 14, y1 - 14), clear) << "the frame only while selected";
	EXPECT_EQ(b.get_pixel8(x0, y0), dark_brown);
	cancel_ring_menu();
}

TEST_F(Ring_menu_test, ClosingRunsTheSelectedEntryFromACopy) {
	Playing_pad pad;
	std::vector<std::string> ran;
	std::vector<Controller_ring_entry> list = {make_entry("Left", 0), make_entry("Up", 0), make_entry("Right", 0)};
	// This action must never run: the only time its entry is selected, the ring is cancelled
	// instead of closed.
	list[0].action = [&ran] { ran.push_back("left"); };
	// The action replaces the ring it was chosen from.
	list[1].action = [&ran] {
		// Opening a ring replaces the entries while one of their actions is still running. Closing
		// must therefore copy the entry and mark the ring closed before it calls the action, or
		// the new ring would be lost.
		open_ring_menu("Second", {make_entry("Other", 2)}, {});
		ran.push_back("up");
	};
	open_ring_menu("Ring", list, {});

	centre(pad.pad);
	update_ring_menu(320, 200);
	std::string out = printed_by([] { close_ring_menu(); });
	EXPECT_TRUE(out.empty()) << "nothing selected prints nothing";
	EXPECT_TRUE(ran.empty());
	EXPECT_FALSE(ring_menu_open());

	open_ring_menu("Ring", list, {});
	point(pad.pad, 0);
	update_ring_menu(320, 200);
	// The line names the ring's title and the entry's label, and is printed only for a selected
	// entry that has an action.
	out = printed_by([] { close_ring_menu(); });
	EXPECT_EQ(out, "Controller: Ring: Up\n");
	EXPECT_EQ(ran, std::vector<std::string>{"up"});
	EXPECT_TRUE(ring_menu_open()) << "the action opened the second ring";
	EXPECT_EQ(ring_menu_state().title, "Second");
	cancel_ring_menu();

	// A selection without action, and a cancel, run nothing.
	open_ring_menu("Ring", list, {});
	// The third entry, at 60 degrees, was given no action.
	point(pad.pad, 60);
	update_ring_menu(320, 200);
	ASSERT_EQ(ring_menu_state().selected, 2);
	out = printed_by([] { close_ring_menu(); });
	EXPECT_TRUE(out.empty());
	open_ring_menu("Ring", list, {});
	point(pad.pad, -60);
	update_ring_menu(320, 200);
	out = printed_by([] { cancel_ring_menu(); });
	EXPECT_TRUE(out.empty());
	// Still the single run from before: neither the entry without action nor the cancelled one
	// added to it.
	EXPECT_TRUE(ran.size() == 1);
	// Closing a closed ring does nothing.
	close_ring_menu();
	EXPECT_FALSE(ring_menu_open());
}

TEST_F(Ring_menu_test, WithoutTheFontNothingIsDrawn) {
	// SetUp registered the font, so it has to be taken out again before the ring opens.
	Font_registry::remove_font("MENU_FONT");
	open_ring_menu("Ring", {make_entry("A", 0)}, {});
	update_ring_menu(320, 200);
	// No layer is made at all, rather than an empty one.
	EXPECT_EQ(ring_menu_state().layer, -1);
	show_window_note("note", 100, 100);
	EXPECT_EQ(window_note_state().layer, -1);
	cancel_ring_menu();
}

TEST_F(Ring_menu_test, TheWindowNote) {
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	show_window_note("Page", 200, 150);
	Window_note_state& note = window_note_state();
	ASSERT_GE(note.layer, 0);
	const Render_layer* layer = win().get_layer(note.layer);
	EXPECT_EQ(layer->name, "Window note");
	EXPECT_EQ(layer->width, font->text_width("Page") + 8);
	EXPECT_EQ(layer->height, font->text_height() + 4);
	// The note is drawn at four fifths of the scale the ring has.
	const float s = 0.8F * win().layer_group_scale(8);
	EXPECT_EQ(note.w, static_cast<int>(static_cast<float>(layer->width) * s));
	// The point given is the middle of the note's upper edge: x is centred on it, y is taken as it
	// is.
	EXPECT_EQ(note.x, 200 - note.w / 2);
	EXPECT_EQ(note.y, 150);
	EXPECT_TRUE(win().is_layer_visible(note.layer));
	const int first = note.layer;
	show_window_note("Page", 200, 150);
	EXPECT_EQ(note.layer, first) << "the same text keeps its layer";
	show_window_note("Other page", 200, 150);
	EXPECT_EQ(win().get_layer(note.layer)->width, font->text_width("Other page") + 8) << "another text, a new layer";
	// An empty text hides the note and leaves its layer number in place.
	show_window_note("", 0, 0);
	EXPECT_FALSE(win().is_layer_visible(note.layer));
}

TEST_F(Ring_menu_test, OutlinedTextWordByWord) {
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	Image_buffer8 buffer(80, 20);
	buffer.fill8(clear);
	// Two spaces split the text into "a", an empty word and "b".
	draw_outlined_text(buffer, *font, "a  b", 2, 2);
	// The pen advances by a space and the word after each word, the empty
	// word between the two spaces included.
	const int space = font->text_width(" ");
	// With a space 4 wide and "a" 6 wide, b would start at 2 + 10 + 4 = 16.
	const int b_x = 2 + (space + font->text_width("a")) + (space + 0);
	Image_buffer8 plain(80, 20);
	plain.fill8(clear);
	{
		const Overlay_paint_target target(&plain);
		font->draw_text(&plain, "b", b_x, 2);
	}
	int glyph_pixels = 0;
	for (int y = 0; y < 20; ++y) {
		for (int x = 0; x < 80; ++x) {
			if (plain.get_pixel8(x, y) != clear) {
				++glyph_pixels;
				// Only the glyph's own pixels are compared, since round them the outlined text has
				// black where the plain one is untouched.
				EXPECT_EQ(buffer.get_pixel8(x, y), plain.get_pixel8(x, y)) << x << "," << y;
			}
		}
	}
	// Without this the loop would pass on a font that draws nothing.
	EXPECT_GT(glyph_pixels, 0);
	// The outline: black round the glyph, one pixel out.
	EXPECT_EQ(buffer.get_pixel8(b_x - 1, 2 + font->get_text_baseline() - 1), 0);
}

namespace {
std::string ring_menu_golden(const char* name) {
	return std::string(Engine_data::source_root) + "/tests/input/golden/" + name;
}
} // namespace

// The utilities ring over the development game, as the pad's north button
// opens it: nine discs round the view's centre, their icons dimmed where the
// party lacks the thing, the selected one gold with its label as caption.
TEST(Ring_menu_game, TheUtilitiesRingOverTheGame) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	{
		// The inner block destroys the game and its window before the video subsystem is shut down
		// below.
		Synthetic_game game(DEV_GAME, Synthetic_view::shown);
		game.add_text_fonts();
		game.add_ring_icons();
		game.start();
		const Ticks::Manual_clock clock(100000);
		// A layer number left by an earlier test would belong to a window that is gone.
		ring_menu_state() = Ring_menu_state();
		Playing_pad pad;
		Game_window& gwin = game.window();
		// The synthetic palette shows the glyphs' colours and the outline's
		// colour 0 in the background's grey.
		show_distinct_colours(gwin);
		// Printable glyphs for the labels, and the texts of the engine's
		// message lines.
		Temp_dir fonts;
		register_ascii_font("MENU_FONT", fonts.str());
		const std::vector<std::pair<int, const char*>> texts = {
		    {4032, "Eat"},   {4033, "Pocket watch"}, {4034, "Map"},         {4035, "Notebook"},
		    {4036, "Lockpicks"}, {4037, "Try keys"}, {4038, "Use the tool"}, {4039, "Party order"},
		    {4040, "Spellbook"}, {6180, "Utilities"}};
		for (const auto& [n, t] : texts) {
			Message_table::set_message(static_cast<uint32_t>(n), t);
		}
		// The texts must be in the table by now, because the title is read once, here. The same
		// function serves as the refresh, so the entries follow the party while the ring is open.
		open_ring_menu(Message_table::message_text(6180), Controller_utility_entries(), Controller_utility_entries);
		// Party order, the eighth of nine, at 280 degrees.
		const Stick s = stick_at(280);
		pad.pad.axis(SDL_GAMEPAD_AXIS_LEFTX, static_cast<int>(std::lround(s.x * 32767)));
		pad.pad.axis(SDL_GAMEPAD_AXIS_LEFTY, static_cast<int>(std::lround(s.y * 32767)));
		int cx = gwin.get_game_width() / 2;
		int cy = gwin.get_game_height() / 2;
		// The ring is placed in screen points, so the middle of the game's view is converted
		// first.
		gwin.get_win()->game_to_screen(cx, cy, false, cx, cy);
		update_ring_menu(cx, cy);
		EXPECT_EQ(ring_menu_state().selected, 7);
		// The caption, the party order entry's label, in the middle.
		const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
		const std::string caption = ring_menu_state().entries[7].label;
		ASSERT_FALSE(caption.empty());
		const Image_buffer8* layer = gwin.get_win()->get_layer_buffer(ring_menu_state().layer);
		const int left = (320 - font->text_width(caption.c_str())) / 2;
		const int top = (120 - font->text_height()) / 2;
		int painted = 0;
		// One pixel more on each side takes in the outline. The count only shows that a caption is
		// there; the picture below fixes its look.
		for (int y = top - 1; y <= top + font->text_height(); ++y) {
			for (int x = left - 1; x <= left + font->text_width(caption.c_str()); ++x) {
				painted += layer->get_pixel8(x, y) != 255 ? 1 : 0;
			}
		}
		EXPECT_GT(painted, 0) << caption << " " << font->text_width(caption.c_str());
		// The ring lies in a layer of its own, so the game is painted first and the composed frame
		// then joins the two.
		gwin.paint_all();
		expect_golden(composed_frame(*gwin.get_win()), ring_menu_golden("ring_utilities.png"));
		cancel_ring_menu();
		// Reset while the window still exists, so that no later test meets this window's layer
		// number.
		ring_menu_state() = Ring_menu_state();
		Font_registry::remove_font("MENU_FONT");
	}
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
