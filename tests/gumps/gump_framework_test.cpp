// The gump framework on the synthetic game: widgets and their coordinates,
// buttons, the gump handler's list, pauses, cascade and settings, and the
// render layers the open gumps are painted into.
#include "app/drag_state.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/checkmark_button.h"
#include "gumps/gump.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "gumps/gump_widget.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/text_button.h"
#include "gumps/touchui.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "objs/container_game_object.h"
#include "shapes/font.h"
#include "shapes/shape_library.h"
#include "support/font_fixtures.h"
#include "support/synthetic_game.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace sg = test_support::synthetic_gump;

namespace {
// Gives each test a freshly started synthetic game, shown at window scale 2. The short accessors
// go through that game, so they may be used between SetUp and TearDown but not after the game is
// reset.
class Gumps : public testing::Test {
protected:
	// Video is brought up once for the whole suite and balanced by the quit below, as SDL counts
	// the starts of a subsystem.
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		// Whatever the start left open, the tests begin with no gump.
		gumps().close_all_gumps(true);
	}
	void TearDown() override {
		// The gumps go before the containers they remember their place in.
		gumps().close_all_gumps(true);
		// Even a forced close leaves modal gumps open, so whatever remains is taken out by hand.
		// The returned owner is dropped at once, which destroys the gump, and the list shrinks
		// until it is empty.
		while (!gumps().get_open_gumps().empty()) {
			gumps().remove_gump(gumps().get_open_gumps().back().get());
		}
		// The containers are released while the game they were created in still exists.
		boxes.clear();
		game.reset();
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Image_window8& win() { return *gwin().get_win(); }
	Timer_queue& time() { return *gwin().get_tqueue(); }
	// The vector keeps the container alive until TearDown, so the raw pointer stays good through a
	// test, also when later calls make the vector grow.
	Container_game_object* box(int shape = 400) {
		boxes.push_back(Game_object::create<Container_game_object>(shape, 0, 0, 0));
		return boxes.back().get();
	}

	std::unique_ptr<Synthetic_game> game;
	std::vector<std::shared_ptr<Container_game_object>> boxes;
};

// A gump whose kind a test chooses; its destructor reports.
class Kind_gump : public Gump {
public:
	// When a flag is passed through deleted it must outlive the gump, because the destructor
	// writes to it.
	Kind_gump(int px, int py, int shape, bool persistent = false, bool modal = false, bool* deleted = nullptr)
	    : Gump(nullptr, px, py, shape), persistent(persistent), modal(modal), deleted(deleted) {}
	~Kind_gump() override {
		if (deleted) {
			*deleted = true;
		}
	}
	bool is_persistent() const override { return persistent; }
	bool is_modal() const override { return modal; }
	bool is_hud() const override { return hud; }
	bool is_draggable() const override { return draggable; }
	bool persistent;
	bool modal;
	// Not constructor arguments: tests set these two after construction, but before the gump is
	// painted.
	bool hud = false;
	bool draggable = true;
	bool* deleted;
};

// A widget of its own shape -1 whose rectangle the test gives.
class Box_widget : public Gump_widget {
public:
	Box_widget(Gump_Base* parent, int px, int py, int w, int h, int layer)
	    : Gump_widget(parent, -1, px, py, -1), w(w), h(h) {
		set_sort_layer(layer);
	}
	// Converts the widget's own origin to the screen and keeps the given size. A 10 x 10 box at
	// (20, 30) in a gump at (100, 50) gives (120, 80, 10, 10).
	Rect get_rect() const override {
		int sx = 0;
		int sy = 0;
		local_to_screen(sx, sy);
		return {sx, sy, w, h};
	}
	int w;
	int h;
};

// The container side of the layered loops, as a pane does it: from layer
// -2 upward while next stays within max.
Gump_widget* layered_find(std::vector<Gump_widget*>& children, int x, int y, const Gump_widget* exclude,
                          std::vector<int>* visited = nullptr) {
	// Passed on to the children together with next, which a child may change to steer the loop to
	// the following layer.
	int max = 2;
	for (int layer = -2;;) {
		int next = layer + 1;
		if (visited) {
			visited->push_back(layer);
		}
		for (Gump_widget* child : children) {
			if (Gump_widget* hit = child->find_widget_sorted(x, y, layer, next, max, exclude)) {
				return hit;
			}
		}
		// Tested after the children were asked, so the highest layer is still searched before the
		// loop gives up.
		if (next > max) {
			return nullptr;
		}
		layer = next;
	}
}

// Builds a font whose one glyph is 'a', so the expected text sizes can be worked out by hand. The
// bytes are static because the view points into them, and a later call overwrites them.
std::shared_ptr<Font> block_font(int glyph_width, int above, int below) {
	static std::vector<uint8_t> bytes;
	bytes = font_shape({{'a', glyph_width, above, below, 5}}, 128);
	auto font = std::make_shared<Font>();
	IBufferDataView source(bytes.data(), bytes.size());
	font->read_from_source(source, 0, 0);
	return font;
}

// Records which mouse button activated it and does nothing else, so a test can tell no activation
// from one or several. The final true passed to the base makes it self-managed: it handles the
// mouse itself instead of being found by its gump.
class Counting_button : public Gump_button {
public:
	Counting_button(Gump_Base* parent, int px, int py)
	    : Gump_button(parent, sg::check, px, py, shape_file_gumps, true) {}
	bool activate(int button) override {
		activations.push_back(button);
		return true;
	}
	std::vector<int> activations;
};
} // namespace

TEST_F(Gumps, CoordinatesThroughAWidgetChain) {
	Gump gump(nullptr, 100, 50, 5);
	Box_widget outer(&gump, 20, 30, 10, 10, 0);
	Box_widget inner(&outer, 10, 5, 4, 4, 0);
	struct Case {
		const Gump_widget* widget;
		int local_x, local_y, screen_x, screen_y;
	};
	// Offsets add up along the parents: the inner box's origin is 100 + 20 + 10 = 130 across and
	// 50 + 30 + 5 = 85 down. Negative local points are valid too, as (-3, 7) becomes (127, 92).
	for (const Case& c : {Case{&inner, 0, 0, 130, 85}, Case{&inner, -3, 7, 127, 92}, Case{&outer, 0, 0, 120, 80},
	                      Case{&outer, 5, 5, 125, 85}}) {
		int x = c.local_x;
		int y = c.local_y;
		c.widget->local_to_screen(x, y);
		EXPECT_EQ(x, c.screen_x);
		EXPECT_EQ(y, c.screen_y);
		// Works on the values just converted, so the two conversions must be exact inverses.
		c.widget->screen_to_local(x, y);
		EXPECT_EQ(x, c.local_x);
		EXPECT_EQ(y, c.local_y);
	}
	// Without a parent only the widget's own offset counts.
	Box_widget orphan(nullptr, 7, 9, 1, 1, 0);
	int x = 0;
	int y = 0;
	orphan.local_to_screen(x, y);
	EXPECT_EQ(x, 7);
	EXPECT_EQ(y, 9);
	// A widget of shape -1 without a rectangle of its own is never hit.
	Gump_widget plain(&gump, -1, 0, 0, -1);
	EXPECT_FALSE(plain.on_widget(100, 50));
	EXPECT_EQ(plain.get_rect().w, 0);
}

TEST_F(Gumps, GumpGeometryAndHitTests) {
	Gump gump(nullptr, 40, 30, 5);
	const Gump::Rect r = gump.get_shape_rect();
	EXPECT_EQ(r.x, 40);
	EXPECT_EQ(r.y, 30);
	EXPECT_EQ(r.w, sg::picture_width(5));
	EXPECT_EQ(r.h, sg::picture_height(5));
	EXPECT_TRUE(gump.has_point(40, 30));
	EXPECT_FALSE(gump.has_point(38, 30)) << "the pixel test allows one pixel";
	// A widget beyond the shape extends where the gump is hit.
	gump.add_elem(std::make_unique<Box_widget>(&gump, -20, 0, 10, 10, 0));
	// The box covers x 20 to 29 and y 30 to 39 on the screen, wholly left of the gump's picture,
	// which starts at x 40.
	EXPECT_TRUE(gump.has_point(25, 35));
	// A widget that is not a button hides a button under it from on_button.
	gump.add_elem(std::make_unique<Checkmark_button>(&gump, -20, 0));
	EXPECT_EQ(gump.on_button(20, 30), nullptr);
	auto* check = static_cast<Gump_button*>(gump.add_elem(std::make_unique<Checkmark_button>(&gump, 10, 10)));
	// Only drawn pixels count. The tick has one 6 pixels right of its origin, so (56, 40) hits,
	// while the origin itself at (50, 40) is transparent and misses.
	EXPECT_EQ(gump.on_button(10 + 40 + 6, 10 + 30), check) << "on the tick's pixel";
	EXPECT_EQ(gump.on_button(10 + 40, 10 + 30), nullptr) << "beside it";

	// Centred: shape -1 has no frame and sits in the middle.
	Gump none(nullptr, -1, shape_file_gumps);
	EXPECT_EQ(none.get_framenum(), -1);
	EXPECT_EQ(none.get_x(), 160);
	EXPECT_EQ(none.get_y(), 100);
	EXPECT_EQ(none.get_shape_rect().w, 0);
	Gump centred(nullptr, 0, shape_file_gumps);
	EXPECT_EQ(centred.get_x(), (320 - sg::picture_width(0)) / 2);
	EXPECT_EQ(centred.get_y(), (200 - sg::picture_height(0)) / 2);

	// set_pos to the same place leaves the dirty area alone.
	gwin().clear_dirty();
	// The dirty area was cleared just before, so an empty one afterwards shows that nothing was
	// marked. The real move that follows must mark the old and the new place together: from x 40,
	// the picture's width plus the 10 pixels moved.
	gump.set_pos(40, 30);
	EXPECT_EQ(gwin().get_dirty().w, 0);
	gump.set_pos(50, 30);
	EXPECT_EQ(gwin().get_dirty().x, 40);
	EXPECT_EQ(gwin().get_dirty().w, sg::picture_width(5) + 10);

	// Off screen: wholly, partly.
	Gump edge(nullptr, 300, 10, 0);
	// True asks whether some part is outside, false whether the whole gump is. The 60 pixel wide
	// picture at x 300 reaches past 320, so just the first holds until the gump is placed at 320.
	EXPECT_TRUE(edge.is_off_screen(true));
	EXPECT_FALSE(edge.is_off_screen(false));
	edge.place(320, 10);
	EXPECT_TRUE(edge.is_off_screen(false));
}

TEST_F(Gumps, AContainerReopensWhereItsGumpWas) {
	Container_game_object* bag = box();
	{
		// The inner block ends this gump's life before the container is asked for the remembered
		// place.
		Gump first(bag, 100, 60, 9);
		EXPECT_EQ(first.get_x(), 100);
	}
	ASSERT_TRUE(bag->has_gump_pos());
	// The centre, in window coordinates (scale 2).
	EXPECT_EQ(bag->get_gump_x(), 2 * (100 + sg::picture_width(9) / 2));
	EXPECT_EQ(bag->get_gump_y(), 2 * (60 + sg::picture_height(9) / 2));
	// The requested (0, 0) is overruled by the remembered centre. The picture is 68 wide, so the
	// centre is 100 + 34 = 134, kept as 268 window pixels, and half the width taken off again
	// gives 100.
	Gump second(bag, 0, 0, 9);
	EXPECT_EQ(second.get_x(), 100);
	EXPECT_EQ(second.get_y(), 60);
	// Another shape is centred on the same point.
	Gump other(bag, 0, 0, 0);
	// Here the remembered centre 134 less half of the 60 pixel picture gives 104.
	EXPECT_EQ(other.get_x(), 100 + sg::picture_width(9) / 2 - sg::picture_width(0) / 2);
	// Without a container nothing is remembered, and the copy takes the
	// widgets that can be copied.
	Gump plain(nullptr, 10, 10, 9);
	plain.add_elem(std::make_unique<Checkmark_button>(&plain, 3, 4));
	plain.add_elem(std::make_unique<Box_widget>(&plain, 0, 0, 1, 1, 0));
	// Of the two widgets the box cannot be copied and is left out. The copied check mark must have
	// the new gump as its parent, or it would take its position from the old one.
	Gump copy(nullptr, 30, 40, &plain);
	EXPECT_EQ(copy.get_shapenum(), 9);
	ASSERT_EQ(copy.get_elems().size(), 1u);
	EXPECT_EQ(copy.get_elems()[0]->get_parent(), &copy);
	EXPECT_TRUE(copy.get_elems()[0]->as_button()->is_checkmark());
}

TEST_F(Gumps, TextButtonSizesItselfToItsText) {
	Gump gump(nullptr, 0, 0, 5);
	const std::shared_ptr<Font> font = block_font(10, 6, 2); // "aaaa": 40 wide, 9 high
	ASSERT_EQ(font->text_width("aaaa"), 40);
	ASSERT_EQ(font->text_height(), 9);
	struct Case {
		int w, h;
		int width, height, text_x, text_y;
	};
	// The text needs 47 x 12, and a smaller request such as 43 or 44 is raised to that. Half of
	// any spare room, rounded down, goes before the text: a width of 100 leaves 53, so the text
	// starts at 26 + 2 = 28, and a height of 20 leaves 8, so it starts at 4.
	for (const Case& c : {Case{0, 0, 47, 12, 2, 0}, Case{100, 0, 100, 12, 28, 0}, Case{0, 20, 47, 20, 2, 4},
	                      Case{43, 12, 47, 12, 2, 0}, Case{44, 12, 47, 12, 2, 0}, Case{48, 30, 48, 30, 2, 9}}) {
		Text_button button(&gump, "aaaa", 0, 0, c.w, c.h, font);
		EXPECT_EQ(button.get_width(), c.width) << c.w << "x" << c.h;
		EXPECT_EQ(button.get_height(), c.height) << c.w << "x" << c.h;
		EXPECT_EQ(button.get_text_x(), c.text_x) << c.w << "x" << c.h;
		EXPECT_EQ(button.get_text_y(), c.text_y) << c.w << "x" << c.h;
	}
	// Where the text starts, pressed and not: (4, 2), then (5, 3).
	Text_button button(&gump, "aaaa", 0, 0, 0, 0, font);
	// The offset of the text within the inner rectangle stays the same; the rectangle itself moves
	// one pixel right and down when pressed. Passing a state to get_inner_rect overrides the
	// button's own, so false gives x 2 even while it is pressed.
	for (const bool pressed : {false, true}) {
		button.set_pushed(pressed);
		const Gump_widget::Rect inner = button.get_inner_rect();
		EXPECT_EQ(inner.x + button.get_text_x(), pressed ? 5 : 4);
		EXPECT_EQ(inner.y + button.get_text_y(), pressed ? 3 : 2);
		EXPECT_EQ(button.get_inner_rect(false).x, 2) << "the state given wins";
	}
}

TEST_F(Gumps, PressedBoxKeepsItsFrameAndMovesItsInside) {
	Gump gump(nullptr, 0, 0, 5);
	Basic_button button(&gump, 10, 10, 12, 8);
	Image_buffer8& buffer = *win().get_ibuf();
	std::vector<uint8_t> shots[2];
	// Index 0 of the pictures is the released button and 1 the pressed one. The buffer is filled
	// anew for each, so that no pixel of the first can pass for one of the second.
	for (const bool pressed : {false, true}) {
		buffer.clear_clip();
		buffer.fill8(255);
		button.set_pushed(pressed);
		button.paint();
		// Copies just the button's 12 x 8 rectangle at (10, 10), row by row, which is why the
		// lookup below uses y * 12 + x.
		for (int y = 10; y < 18; ++y) {
			for (int x = 10; x < 22; ++x) {
				shots[pressed].push_back(buffer.get_pixel8(x, y));
			}
		}
	}
	const auto at = [](const std::vector<uint8_t>& s, int x, int y) { return s[static_cast<size_t>(y * 12 + x)]; };
	for (int p = 0; p < 2; ++p) {
		EXPECT_EQ(at(shots[p], 5, 0), button.frame_colour) << "the top edge stays";
		EXPECT_EQ(at(shots[p], 0, 4), button.frame_colour) << "the left edge stays";
		EXPECT_EQ(at(shots[p], 11, 0), button.frame_corner_colour == 255 ? 255 : button.frame_corner_colour);
		EXPECT_EQ(at(shots[p], 5, 4), button.fill_colour);
	}
	EXPECT_EQ(at(shots[0], 1, 1), button.bevel_corner_colour);
	// The bevel's corner goes from (1, 1) to (2, 2) and the shadow's corner takes its old place,
	// while the frame pixels checked in the loop are the same in both states.
	EXPECT_EQ(at(shots[1], 1, 1), button.shadow_corner_colour);
	EXPECT_EQ(at(shots[1], 2, 2), button.bevel_corner_colour) << "the bevel moves one pixel";
	EXPECT_EQ(buffer.get_clip_w(), buffer.get_width()) << "the clip is restored";
}

TEST_F(Gumps, SelfManagedButtonFollowsTheMouse) {
	Gump gump(nullptr, 0, 0, 5);
	Counting_button button(&gump, 20, 20);
	// The check picture has a drawn pixel 6 to the right of its origin, so the pointer is really
	// over the button there.
	const int on_x = 20 + 6;
	const int on_y = 20;
	const int off_x = 0;
	const int off_y = 0;
	EXPECT_EQ(gump.on_button(on_x, on_y), nullptr) << "a self-managed button is not the gump's";
	EXPECT_EQ(button.on_button(on_x, on_y, 1), nullptr);

	// Pressed, dragged off and released off: not activated, but it held the
	// mouse.
	EXPECT_TRUE(button.mouse_down(on_x, on_y, 1));
	EXPECT_EQ(button.get_pushed(), 1);
	EXPECT_EQ(button.get_held_button(), &button);
	// Two states are kept apart: held lasts from the press to the release, and pushed follows
	// whether the pointer is over the button. A drag is taken as long as the button is held, even
	// when the pointer is elsewhere.
	EXPECT_TRUE(button.mouse_drag(off_x, off_y));
	EXPECT_EQ(button.get_pushed(), 0);
	EXPECT_EQ(button.get_held(), 1);
	EXPECT_TRUE(button.mouse_drag(on_x, on_y));
	EXPECT_EQ(button.get_pushed(), 1) << "pressed again when back over it";
	EXPECT_TRUE(button.mouse_drag(off_x, off_y));
	// The release is taken because the button held the mouse, though nothing is activated away
	// from it.
	EXPECT_TRUE(button.mouse_up(off_x, off_y, 1));
	EXPECT_TRUE(button.activations.empty());
	EXPECT_EQ(button.get_held(), 0);
	EXPECT_EQ(button.get_held_button(), nullptr);

	// Another mouse button's release answers whether it is the left one and
	// leaves the press.
	EXPECT_TRUE(button.mouse_down(on_x, on_y, 1));
	// The press must survive this release, since the left release after it is what records the
	// single activation.
	EXPECT_FALSE(button.mouse_up(on_x, on_y, 3));
	EXPECT_EQ(button.get_pushed(), 1);
	EXPECT_TRUE(button.mouse_up(on_x, on_y, 1));
	EXPECT_EQ(button.activations, std::vector<int>{1});
	EXPECT_FALSE(button.mouse_down(off_x, off_y, 1)) << "a miss is not taken";
	// A right press does not press a plain button.
	EXPECT_TRUE(button.mouse_down(on_x, on_y, 3));
	EXPECT_EQ(button.get_pushed(), 0);
	// The right press was taken but held nothing, so there is no drag to follow.
	EXPECT_FALSE(button.mouse_drag(on_x, on_y));
}

TEST_F(Gumps, LayeredSearchAndPaint) {
	Gump gump(nullptr, 0, 0, 5);
	Box_widget ordinary(&gump, 0, 0, 20, 20, 0);
	Box_widget popup(&gump, 10, 10, 20, 20, 2);
	Box_widget hidden(&gump, 0, 0, 40, 40, -3);
	std::vector<Gump_widget*> children{&popup, &hidden, &ordinary};
	struct Case {
		int x, y;
		const Gump_widget* exclude;
		const Gump_widget* found;
	};
	// At (15, 15) the two visible boxes overlap, and the ordinary one is found because layer 0 is
	// searched before layer 2, though the popup stands first in the list. Excluding it uncovers
	// the popup. At (35, 35) there is only the box of layer -3, which the search never reaches.
	for (const Case& c : {Case{15, 15, nullptr, &ordinary}, Case{25, 25, nullptr, &popup},
	                      Case{35, 35, nullptr, nullptr}, Case{15, 15, &ordinary, &popup},
	                      Case{5, 5, &ordinary, nullptr}}) {
		EXPECT_EQ(layered_find(children, c.x, c.y, c.exclude), c.found) << c.x << "," << c.y;
	}
	// The passes: from -2 to the first layer in use, then one by one up to
	// the highest; never -3.
	std::vector<int> visited;
	EXPECT_EQ(layered_find(children, 100, 100, nullptr, &visited), nullptr);
	// The point hits nothing, so the whole path is walked. After -2 the next layer would be -1,
	// but the children move it to 0; then 1 and 2 follow, and 3 is past the maximum.
	EXPECT_EQ(visited, (std::vector<int>{-2, 0, 1, 2}));
	// Asked directly for its own layer a hidden widget is still not found;
	// an excluded one leaves the counters alone.
	int next = -2;
	int max = 2;
	EXPECT_EQ(hidden.find_widget_sorted(5, 5, -3, next, max, nullptr), nullptr);
	// Deliberately odd values: if the excluded widget took part at all, one of the counters would
	// be likely to change.
	next = 7;
	max = 1;
	EXPECT_EQ(popup.find_widget_sorted(15, 15, 0, next, max, &popup), nullptr);
	EXPECT_EQ(next, 7);
	EXPECT_EQ(max, 1);

	// A layer-2 paint opens the clip and gives it back.
	struct Painting : Box_widget {
		using Box_widget::Box_widget;
		// Notes the width of the clip in force instead of drawing. A value still at -1 therefore
		// means that paint was not called.
		void paint() override {
			const Image_buffer8* b = current_paint_buffer();
			clip_w = b->get_clip_w();
		}
		int clip_w = -1;
	};
	Image_buffer8& buffer = *win().get_ibuf();
	// A clip far smaller than the buffer, so that a widget painted under it can be told from one
	// painted with the clip opened.
	buffer.set_clip(0, 0, 5, 5);
	Painting low(&gump, 0, 0, 1, 1, 0);
	Painting high(&gump, 0, 0, 1, 1, 2);
	next = 1;
	max = 2;
	low.paint_sorted(0, next, max);
	high.paint_sorted(0, next, max);
	EXPECT_EQ(low.clip_w, 5);
	EXPECT_EQ(high.clip_w, -1) << "not its layer";
	EXPECT_EQ(next, 1) << "layer 1 comes next";
	// Layer 2 paints over the whole buffer, so the popup is not cut off by the clip of what
	// contains it. The small clip must be back afterwards for whatever is painted next.
	high.paint_sorted(2, next, max);
	EXPECT_EQ(high.clip_w, buffer.get_width());
	EXPECT_EQ(buffer.get_clip_w(), 5);
	buffer.clear_clip();
}

TEST_F(Gumps, CascadeOfNineOpeningsAndTheFit) {
	// Shape 0 (60 x 40) fits at every step: eight diagonal places, then the
	// first again.
	std::vector<std::pair<int, int>> places;
	for (int i = 0; i < 9; ++i) {
		gumps().add_object_gump(box(), 0);
		const Gump* g = gumps().get_open_gumps().back().get();
		places.emplace_back(g->get_x(), g->get_y());
	}
	for (int i = 0; i < 9; ++i) {
		// The counter runs through eight places, each 32 right and 20 down from the last. Openings
		// 0 to 7 go from (32, 20) to (256, 160), and opening 8 has c = 0 and lands on (32, 20)
		// again.
		const int c = i % 8;
		EXPECT_EQ(places[static_cast<size_t>(i)], std::make_pair((c + 1) * 32, (c + 1) * 20)) << i;
	}
	// The counter tells the place of the next opening, counted from 0. The ninth gump took place
	// 0, so it stands at 1.
	EXPECT_EQ(gumps().get_cascade(), 1);
	gumps().close_all_gumps();
	// The bag's picture (68 wide) would stick out at the eighth place: it is
	// pulled in by half of its overhang and the cascade begins again.
	while (gumps().get_cascade() != 7) {
		// Openings go on until the counter is 7, so that the next gump is due at the eighth place,
		// (256, 160).
		gumps().add_object_gump(box(), 9);
	}
	gumps().add_object_gump(box(), 9);
	const Gump* pulled = gumps().get_open_gumps().back().get();
	EXPECT_EQ(pulled->get_x(), 256 - 4);
	EXPECT_EQ(pulled->get_y(), 160);
	EXPECT_EQ(gumps().get_cascade(), 1);
	gumps().add_object_gump(box(), 9);
	EXPECT_EQ(gumps().get_open_gumps().back()->get_x(), 64) << "the next one at the second place";
}

TEST_F(Gumps, OpeningAgainBringsToTheFront) {
	Container_game_object* a = box();
	Container_game_object* b = box();
	gumps().add_object_gump(a, 9);
	gumps().add_object_gump(b, 9);
	Gump* first = gumps().find_gump(a, 9);
	// The same container and shape give no new gump: the existing one moves to the end of the
	// list, which is the front on the screen.
	gumps().add_object_gump(a, 9);
	ASSERT_EQ(gumps().get_open_gumps().size(), 2u);
	EXPECT_EQ(gumps().get_open_gumps().back().get(), first);
	gumps().add_object_gump(a, 0);
	EXPECT_EQ(gumps().get_open_gumps().size(), 3u) << "another shape opens a second gump";
	// Neither of the container's gumps has this shape number, yet the search finds one, and it is
	// the shape 9 gump that stands earlier in the list.
	EXPECT_EQ(gumps().find_gump(a, -359), first);
	// An object that is no container opens nothing.
	auto stone = Game_object::create<Ireg_game_object>(400, 0, 0, 0);
	gumps().add_object_gump(stone.get(), 9);
	EXPECT_EQ(gumps().get_open_gumps().size(), 3u);
}

TEST_F(Gumps, PauseCountsFollowTheGumpsAndTheSetting) {
	// Compared as a difference, because the started game may already hold pauses of its own.
	const int base = time().get_pause_count();
	ASSERT_FALSE(gumps().gumps_dont_pause_game());
	auto a = std::make_unique<Kind_gump>(10, 10, 0);
	Gump* first = a.get();
	gumps().add_gump(std::move(a));
	gumps().add_gump(std::make_unique<Kind_gump>(20, 20, 0));
	gumps().add_gump(std::make_unique<Kind_gump>(0, 0, 1, true)); // persistent
	// Three gumps are open but the persistent one neither pauses the game nor counts as open.
	EXPECT_EQ(time().get_pause_count(), base + 2);
	EXPECT_EQ(gumps().get_open_count(), 2);
	gumps().set_gumps_dont_pause_game(true);
	EXPECT_EQ(time().get_pause_count(), base);
	gumps().set_gumps_dont_pause_game(true);
	EXPECT_EQ(time().get_pause_count(), base) << "no change, nothing done";
	gumps().add_gump(std::make_unique<Kind_gump>(30, 30, 0));
	EXPECT_EQ(time().get_pause_count(), base) << "a gump opened meanwhile lets time run";
	gumps().set_gumps_dont_pause_game(false);
	// The two gumps whose pauses were released and the one opened meanwhile each pause now: 2 + 1
	// = 3. Missing one would leave the count wrong when that gump closes.
	EXPECT_EQ(time().get_pause_count(), base + 3) << "once per ordinary gump";
	gumps().close_gump(first);
	EXPECT_EQ(time().get_pause_count(), base + 2);
	EXPECT_EQ(gumps().get_open_count(), 2);
	// A removed gump is the caller's again and resumes its pause.
	Gump* top = gumps().get_open_gumps().back().get();
	// Holding the owner keeps the gump alive, so the second call is given a valid pointer that is
	// merely no longer in the list.
	std::unique_ptr<Gump> taken = gumps().remove_gump(top);
	EXPECT_EQ(taken.get(), top);
	EXPECT_EQ(gumps().remove_gump(top), nullptr) << "not in the list: nothing";
	gumps().close_all_gumps(true);
	EXPECT_EQ(time().get_pause_count(), base);
	EXPECT_EQ(gumps().get_open_count(), 0);
}

TEST_F(Gumps, CloseAllKeepsModalAndUnlessForcedPersistent) {
	struct Case {
		bool force;
		size_t left;
	};
	// Each round opens an ordinary, a persistent, a modal and a keyboard gump. An unforced close
	// leaves the persistent and the modal one, a forced close just the modal one.
	for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
		gumps().add_gump(std::make_unique<Kind_gump>(10, 10, 0));
		gumps().add_gump(std::make_unique<Kind_gump>(0, 0, 1, true));
		gumps().add_gump(std::make_unique<Kind_gump>(0, 0, 3, false, true));
		auto kbd = std::make_unique<Kind_gump>(10, 10, 0);
		kbd->set_handles_kbd(true);
		Gump* k = kbd.get();
		gumps().add_gump(std::move(kbd));
		EXPECT_EQ(gumps().get_kbd_gump(), k);
		gumps().close_all_gumps(c.force);
		EXPECT_EQ(gumps().get_open_gumps().size(), c.left) << c.force;
		// The keyboard gump was among those closed, so the handler must forget it or keys would go
		// to a gump that is gone.
		EXPECT_EQ(gumps().get_kbd_gump(), nullptr);
		EXPECT_EQ(gumps().get_open_count(), 0);
		for (const auto& node : gumps().get_open_gumps()) {
			EXPECT_TRUE(node->is_modal() || (!c.force && node->is_persistent()));
		}
		// The leftovers are removed by hand, as the modal one resists even a forced close.
		// Otherwise the second round would count them.
		while (!gumps().get_open_gumps().empty()) {
			gumps().remove_gump(gumps().get_open_gumps().back().get());
		}
	}
}

TEST_F(Gumps, SettingsAreReadExactlyAndWrittenBack) {
	struct Case {
		const char* right_click; // null: not set
		const char* dont_pause;
		bool closes;
		bool runs;
		const char* right_click_back;
		const char* dont_pause_back;
	};
	// The two settings are read differently. Right click closes gumps unless the text is exactly
	// "no", and odd texts such as "No" or "off" are left as they stand. Time runs on for exactly
	// "yes" alone, and odd texts such as "Yes" or "1" are replaced by "no". A missing key gets its
	// default written.
	for (const Case& c : {Case{nullptr, nullptr, true, false, "yes", "no"}, Case{"no", "yes", false, true, "no", "yes"},
	                      Case{"No", "Yes", true, false, "No", "no"}, Case{"off", "1", true, false, "off", "no"},
	                      Case{"yes", "no", true, false, "yes", "no"}}) {
		Config_store& store = game->configuration();
		store.remove_key("config/gameplay/right_click_closes_gumps", false);
		store.remove_key("config/gameplay/gumps_dont_pause_game", false);
		if (c.right_click) {
			store.set_string("config/gameplay/right_click_closes_gumps", c.right_click, false);
		}
		if (c.dont_pause) {
			store.set_string("config/gameplay/gumps_dont_pause_game", c.dont_pause, false);
		}
		// Constructing a handler is what reads the settings and writes them back, so each case
		// makes a new one instead of asking the game's own.
		const Gump_handler handler;
		EXPECT_EQ(handler.right_click_closes_gumps(), c.closes) << (c.right_click ? c.right_click : "(none)");
		EXPECT_EQ(handler.gumps_dont_pause_game(), c.runs) << (c.dont_pause ? c.dont_pause : "(none)");
		std::string text;
		store.get_string("config/gameplay/right_click_closes_gumps", text, "?");
		EXPECT_EQ(text, c.right_click_back);
		store.get_string("config/gameplay/gumps_dont_pause_game", text, "?");
		EXPECT_EQ(text, c.dont_pause_back);
		// A second store reads the file from disk, so the check cannot be satisfied by the value
		// held in memory.
		Config_store written;
		written.read_file(game->config_path());
		written.get_string("config/gameplay/gumps_dont_pause_game", text, "?");
		EXPECT_EQ(text, c.dont_pause_back) << "the file is written back";
	}
}

TEST_F(Gumps, TheTopmostOfTwoOverlappingGumpsIsFound) {
	auto low = std::make_unique<Kind_gump>(50, 50, 0);
	auto high = std::make_unique<Kind_gump>(80, 60, 4);
	Gump* l = low.get();
	Gump* h = high.get();
	gumps().add_gump(std::move(low));
	gumps().add_gump(std::move(high));
	gwin().paint_all();
	// Both gumps cover (85, 65) and the one added later wins. At (55, 55) there is only the lower
	// one, as the other begins at x 80.
	EXPECT_EQ(gumps().find_gump_at(85, 65, false), h);
	EXPECT_EQ(gumps().find_gump_at(55, 55, false), l);
	EXPECT_EQ(gumps().find_gump_at(10, 10, false), nullptr);
	// Persistent gumps count only when asked.
	auto bar = std::make_unique<Kind_gump>(0, 0, 1, true);
	Gump* b = bar.get();
	gumps().add_gump(std::move(bar));
	gwin().paint_all();
	EXPECT_EQ(gumps().find_gump_at(2, 2, false), nullptr);
	EXPECT_EQ(gumps().find_gump_at(2, 2, true), b);
	// The layer: its origin 4 pixels out, its place on screen at scale 2.
	const Gump::Layer_slot& slot = l->layer_slot(0);
	// The layer has a margin of 4 pixels on each side: from 50 - 4 = 46, with a width of 60 + 8 =
	// 68. At scale 2 that is shown from 92 and 136 wide.
	ASSERT_GE(slot.layer, 0);
	EXPECT_EQ(slot.origin_x, 46);
	EXPECT_EQ(slot.width, sg::picture_width(0) + 8);
	SDL_FRect dest;
	ASSERT_TRUE(win().get_layer_dest_rect(slot.layer, dest, 0));
	EXPECT_EQ(static_cast<int>(dest.x), 2 * 46);
	EXPECT_EQ(static_cast<int>(dest.w), 2 * (sg::picture_width(0) + 8));
	// Ordinary gumps are stacked from one base value, plus their place in the list, so the later
	// gump lies above the earlier.
	EXPECT_EQ(win().get_layer(slot.layer)->z_order, 0x40000);
	EXPECT_EQ(win().get_layer(h->layer_slot(0).layer)->z_order, 0x40001);
}

TEST_F(Gumps, HudLayersKeepToTheNearerSide) {
	struct Case {
		int x;
		int anchor;
		int dest_x; // window pixels; the window is 640 wide, scale 2
	};
	const int w = sg::picture_width(0);
	// The layer is 60 + 8 = 68 wide, 136 in the window. Centred it starts at (640 - 136) / 2 =
	// 252. For x 250 it starts at 246, which is 74 from the right edge of the game, so it is shown
	// at 640 - 148 = 492. An anchor of -1 leaves the side to the position, 0 pins it left and 2
	// pins it right.
	for (const Case& c : {
	         Case{(320 - w) / 2, -1, (640 - 2 * (w + 8)) / 2},  // in the middle: centred
	         Case{(320 - w) / 2 + 4, -1, (640 - 2 * (w + 8)) / 2}, // within 8: still centred
	         Case{250, -1, 640 - 2 * (320 - 246)},              // nearer the right: its distance, scaled
	         Case{10, -1, 2 * 6},                              // nearer the left
	         Case{10, 2, 640 - 2 * (w + 8)},                    // pinned right
	         Case{250, 0, 0},                                  // pinned left
	     }) {
		struct Hud : Kind_gump {
			Hud(int x, int a) : Kind_gump(x, 80, 0), anchor(a) { hud = true; }
			int get_layer_anchor_x(int) const override { return anchor; }
			int anchor;
		};
		auto gump = std::make_unique<Hud>(c.x, c.anchor);
		Gump* g = gump.get();
		gumps().add_gump(std::move(gump));
		gumps().paint(false);
		SDL_FRect dest;
		ASSERT_TRUE(win().get_layer_dest_rect(g->layer_slot(0).layer, dest, 0));
		EXPECT_EQ(static_cast<int>(dest.x), c.dest_x) << c.x << " anchor " << c.anchor;
		EXPECT_EQ(win().get_layer(g->layer_slot(0).layer)->group, 4);
		gumps().close_gump(g);
	}
}

TEST_F(Gumps, ModalDialogsThatCannotMoveStayInTheWindow) {
	struct Case {
		int shape;
		int x;
		bool draggable;
		int dest_x;
	};
	// With its margin, the gump at -30 would be shown from 2 * -34 = -68. One that cannot be
	// dragged is moved to 0, since the player could not pull it back, while a draggable one stays.
	// At x 300 the 136 pixel layer would run past the edge, so it is moved back to 640 - 136 =
	// 504.
	for (const Case& c : {Case{0, -30, false, 0}, Case{0, -30, true, 2 * (-30 - 4)}, Case{0, 300, false, 640 - 136}}) {
		auto gump = std::make_unique<Kind_gump>(c.x, 50, c.shape, false, true);
		gump->draggable = c.draggable;
		Gump* g = gump.get();
		gumps().add_gump(std::move(gump));
		gumps().paint(true);
		SDL_FRect dest;
		ASSERT_TRUE(win().get_layer_dest_rect(g->layer_slot(0).layer, dest, 0));
		EXPECT_EQ(static_cast<int>(dest.x), c.dest_x) << c.x << " " << c.draggable;
		// The mask drops the low bits, which hold the place in the stack, and leaves the base
		// value, higher than that of ordinary gumps.
		EXPECT_EQ(win().get_layer(g->layer_slot(0).layer)->z_order & 0xf0000, 0x60000);
		gumps().remove_gump(g);
	}
}

TEST_F(Gumps, TranslatePointThroughAGroupAtScaleTwo) {
	// The window at scale 1; the gumps' group shows at twice that.
	gwin().resize_window(320, 200, false, 320, 200, 1, Scalers::point, 2, Scalers::point);
	win().set_group_view(3, 160, 100, Scalers::point, 2, Scalers::point, false);
	// If the group were not doubled, the later sums would describe another picture, so the test
	// stops here.
	ASSERT_FLOAT_EQ(win().layer_group_scale(3), 2.0f);
	auto gump = std::make_unique<Kind_gump>(100, 80, 0);
	Gump* g = gump.get();
	gumps().add_gump(std::move(gump));
	gumps().paint(false);
	// The layer, 68 x 48 from (96, 76), is shown twice as large, centred on
	// where its centre (130, 100) is in the window.
	const Gump::Layer_slot& slot = g->layer_slot(0);
	EXPECT_EQ(slot.origin_x, 96);
	EXPECT_EQ(slot.origin_y, 76);
	SDL_FRect dest;
	ASSERT_TRUE(win().get_layer_dest_rect(slot.layer, dest, 0));
	EXPECT_EQ(static_cast<int>(dest.w), 136);
	EXPECT_EQ(static_cast<int>(dest.h), 96);
	int cx = 0;
	int cy = 0;
	// Half of the 136 x 96 picture is (68, 48), so the corner plus that must be the window point
	// of the gump's unscaled centre.
	win().game_to_screen(130, 100, false, cx, cy);
	EXPECT_EQ(static_cast<int>(dest.x) + 68, cx);
	EXPECT_EQ(static_cast<int>(dest.y) + 48, cy);
	// Every game point maps to the layer pixel under its window point, half
	// its distance from the layer's corner; points off the layer are not
	// the gump's.
	int outside_own_rect = 0;
	// Samples every third point over an area larger than the layer, so that points on it and
	// points off it are both met.
	for (int y = 40; y < 160; y += 3) {
		for (int x = 40; x < 240; x += 3) {
			int wx = 0;
			int wy = 0;
			win().game_to_screen(x, y, false, wx, wy);
			const bool on_layer = wx >= dest.x && wy >= dest.y && wx < dest.x + dest.w && wy < dest.y + dest.h;
			int gx = 0;
			int gy = 0;
			// The result tells whether the point is on the gump's layer at all. Off it the gump
			// must not be found, even if the point is inside its unscaled rectangle.
			ASSERT_EQ(gumps().translate_point(g, x, y, gx, gy), on_layer) << x << "," << y;
			if (!on_layer) {
				EXPECT_NE(gumps().find_gump_at(x, y, false), g) << x << "," << y;
				continue;
			}
			// Two window pixels make one layer pixel: 20 or 21 pixels right of the picture's left
			// edge both give 96 + 10 = 106.
			EXPECT_EQ(gx, 96 + (wx - static_cast<int>(dest.x)) / 2) << x << "," << y;
			EXPECT_EQ(gy, 76 + (wy - static_cast<int>(dest.y)) / 2) << x << "," << y;
			const bool shown = g->has_point(gx, gy);
			EXPECT_EQ(gumps().find_gump_at(x, y, false) == g, shown) << x << "," << y;
			// Counts hits that the unscaled rectangle would have missed. If there were none, the
			// test would not show that clicks follow the enlarged picture.
			outside_own_rect += shown && !g->get_shape_rect().has_point(x, y);
		}
	}
	EXPECT_GT(outside_own_rect, 0) << "hit where it is shown, beyond its own rectangle";
	int gx = 0;
	int gy = 0;
	// Without a gump there is no layer to map through, so the point comes back as it was.
	EXPECT_TRUE(gumps().translate_point(nullptr, 5, 6, gx, gy));
	EXPECT_EQ(gx, 5);
}

TEST_F(Gumps, AGumpClosedByItsOwnButtonIsDeletedAfterTheEvent) {
	bool deleted = false;
	auto gump = std::make_unique<Kind_gump>(40, 40, 9, false, false, &deleted);
	Gump* g = gump.get();
	auto* check = static_cast<Gump_button*>(g->add_elem(std::make_unique<Checkmark_button>(g, 8, 30)));
	gumps().add_gump(std::move(gump));
	// A right click does nothing.
	EXPECT_FALSE(check->activate(3));
	EXPECT_EQ(gumps().get_open_gumps().size(), 1u);
	{
		// While the scope lives, a closed gump leaves the list but is kept in memory. The check
		// mark belongs to the gump it closes, so an immediate delete would destroy the button in
		// the middle of its own activate.
		const Gump_handler::Event_scope scope(gumps());
		EXPECT_TRUE(check->push(1));
		check->unpush(1);
		EXPECT_TRUE(check->activate(1));
		EXPECT_TRUE(gumps().get_open_gumps().empty()) << "unlinked at once";
		EXPECT_FALSE(deleted) << "kept while its own code runs";
		EXPECT_FALSE(check->is_pushed()) << "the button is still there to ask";
	}
	EXPECT_TRUE(deleted);
	// Outside an event a close deletes at once.
	deleted = false;
	auto other = std::make_unique<Kind_gump>(40, 40, 9, false, false, &deleted);
	Gump* o = other.get();
	gumps().add_gump(std::move(other));
	// No scope is open here, so the gump is gone when the call returns and o must not be used
	// again.
	o->close();
	EXPECT_TRUE(deleted);
}

TEST_F(Gumps, DoubleClicksWheelStepsAndKeysReachTheGump) {
	struct Listening : Kind_gump {
		using Kind_gump::Kind_gump;
		// The comma counts the step and answers true, so the handler sees the wheel as taken.
		bool mouse_wheel_up(int, int) override { return ++ups, true; }
		bool mouse_wheel_down(int, int) override { return ++downs, true; }
		bool handle_kbd_event(const SDL_Event& e) override { return e.type == SDL_EVENT_KEY_DOWN; }
		void update_gump() override { ++updates; }
		int ups = 0;
		int downs = 0;
		int updates = 0;
	};
	auto gump = std::make_unique<Listening>(40, 40, 0);
	Listening* g = gump.get();
	g->set_handles_kbd(true);
	gumps().add_gump(std::move(gump));
	gwin().paint_all();
	EXPECT_TRUE(gumps().mouse_wheel(1.0f, 45, 45));
	// A movement of -2 makes one step down, not two, and the movement of 0 after it is taken
	// without a step. The counters below stay at 1 each.
	EXPECT_TRUE(gumps().mouse_wheel(-2.0f, 45, 45));
	EXPECT_TRUE(gumps().mouse_wheel(0.0f, 45, 45));
	EXPECT_FALSE(gumps().mouse_wheel(1.0f, 5, 5));
	EXPECT_EQ(g->ups, 1);
	EXPECT_EQ(g->downs, 1);
	SDL_Event key{};
	// Keys need no position: they go to the gump that asked for the keyboard, and its answer is
	// passed back, so the release is refused.
	key.type = SDL_EVENT_KEY_DOWN;
	EXPECT_TRUE(gumps().forward_event(key));
	key.type = SDL_EVENT_KEY_UP;
	EXPECT_FALSE(gumps().forward_event(key));
	gumps().update_gumps();
	EXPECT_EQ(g->updates, 1);
	Game_object* obj = nullptr;
	// The double click is taken because a gump lies under it, and obj stays null because it hit no
	// object.
	EXPECT_TRUE(gumps().double_clicked(45, 45, obj));
	EXPECT_EQ(obj, nullptr);
	EXPECT_FALSE(gumps().double_clicked(5, 5, obj));
}

namespace {
// A front end that only counts.
struct Counting_touch : TouchUI {
	// Counted so that the test sees a single call when its one open gump is closed; the overrides
	// without a body have no part in it.
	void gumps_closed() override { ++closed; }
	void gump_opened() override { ++opened; }
	void modal_ended() override {}
	void prompt_for_name(const char*) override {}
	void show_game_controls() override {}
	void hide_game_controls() override {}
	void show_button_controls() override {}
	void hide_button_controls() override {}
	int closed = 0;
	int opened = 0;
};
} // namespace

TEST_F(Gumps, TouchInterfaceHearsOfGumpsAndCarriesText) {
	EXPECT_EQ(touchui, nullptr) << "no front end is installed";
	// Opened and closed first with no front end installed, which the handler must bear, since the
	// pointer is null in an ordinary desktop run.
	gumps().add_object_gump(box(), 0);
	gumps().close_all_gumps();
	Counting_touch touch;
	EXPECT_NE(TouchUI::get_event_type(), static_cast<uint32_t>(-1));
	// The pointer is global and the object local, so it has to be null again before the test
	// returns. The checks between are EXPECTs, which do not leave the function early.
	touchui = &touch;
	gumps().add_object_gump(box(), 0);
	EXPECT_EQ(touch.opened, 1);
	gumps().close_gump(gumps().get_open_gumps().back().get());
	EXPECT_EQ(touch.closed, 1);
	touchui = nullptr;

	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	TouchUI::push_text(nullptr);
	SDL_Event e;
	EXPECT_FALSE(SDL_PollEvent(&e)) << "a null text pushes nothing";
	// The text travels in a user event with code 1. Whoever receives the event owns the string in
	// data1 and has to release it with SDL_free, as the test does at its end.
	TouchUI::push_text("typed");
	ASSERT_TRUE(SDL_PollEvent(&e));
	EXPECT_EQ(e.type, TouchUI::get_event_type());
	EXPECT_EQ(e.user.code, 1);
	ASSERT_NE(e.user.data1, nullptr);
	EXPECT_STREQ(static_cast<const char*>(e.user.data1), "typed");
	EXPECT_EQ(e.user.data2, nullptr);
	SDL_free(e.user.data1);
}

TEST_F(Gumps, TextInputAreaGoesToSdlInWindowPixels) {
	SDL_Window* window = win().get_window();
	ASSERT_NE(window, nullptr);
	EXPECT_TRUE(start_text_input(window));
	struct Case {
		int x1, y1, x2, y2;
	};
	// The second corner left of and above the first gives SDL a negative
	// size unchanged.
	for (const Case& c : {Case{10, 20, 60, 30}, Case{60, 30, 10, 20}}) {
		ASSERT_TRUE(set_text_input_area(window, c.x1, c.y1, c.x2, c.y2));
		int wx1 = 0;
		int wy1 = 0;
		int wx2 = 0;
		int wy2 = 0;
		// The expected area is worked out in two steps: game pixels to screen pixels, then through
		// SDL's renderer to window coordinates.
		win().game_to_screen(c.x1, c.y1, false, wx1, wy1);
		win().game_to_screen(c.x2, c.y2, false, wx2, wy2);
		float fx1 = 0;
		float fy1 = 0;
		float fx2 = 0;
		float fy2 = 0;
		SDL_RenderCoordinatesToWindow(win().get_renderer(), static_cast<float>(wx1), static_cast<float>(wy1), &fx1,
		                              &fy1);
		SDL_RenderCoordinatesToWindow(win().get_renderer(), static_cast<float>(wx2), static_cast<float>(wy2), &fx2,
		                              &fy2);
		SDL_Rect area{};
		int cursor = -1;
		ASSERT_TRUE(SDL_GetTextInputArea(window, &area, &cursor));
		EXPECT_EQ(area.x, static_cast<int>(fx1));
		EXPECT_EQ(area.y, static_cast<int>(fy1));
		// The size is the difference of the unrounded corners, cut to an integer afterwards.
		// Subtracting corners that are already cut could differ by one pixel.
		EXPECT_EQ(area.w, static_cast<int>(fx2 - fx1));
		EXPECT_EQ(area.h, static_cast<int>(fy2 - fy1));
		EXPECT_EQ(area.w < 0, c.x2 < c.x1);
		EXPECT_EQ(cursor, 0);
	}
	SDL_StopTextInput(window);
}

TEST_F(Gumps, AGumpGoesWithItsContainer) {
	// Kept out of the fixture's list, so the reset below drops the last reference and really
	// destroys the container.
	auto chest = Game_object::create<Container_game_object>(400, 0, 0, 0);
	gumps().add_object_gump(chest.get(), 9);
	ASSERT_NE(gumps().find_gump(chest.get(), 9), nullptr);
	// Read while the gump is open. Destroying the container must also give back the pause of its
	// gump, or the game would stay stopped with nothing on the screen to close.
	const int paused = time().get_pause_count();
	chest.reset();
	EXPECT_TRUE(gumps().get_open_gumps().empty()) << "no gump outlives the object it shows";
	EXPECT_EQ(time().get_pause_count(), paused - 1);
}

TEST_F(Gumps, InFriendModeGumpsNeverPauseTheGame) {
	struct Session_off {
		// The session is global, so its role is put back by a destructor, which also runs when a
		// check ends the test early.
		~Session_off() { friend_session().set_role(0); }
	} session_off;
	const int base = time().get_pause_count();
	for (const int role : {1, 2}) {
		friend_session().set_role(role);
		auto a = std::make_unique<Kind_gump>(10, 10, 0);
		Gump* first = a.get();
		gumps().add_gump(std::move(a));
		gumps().add_gump(std::make_unique<Kind_gump>(20, 20, 0));
		EXPECT_EQ(time().get_pause_count(), base) << "the others play on";
		EXPECT_EQ(gumps().get_open_count(), 2);
		// Switching the setting either way pauses nothing while the session
		// runs.
		gumps().set_gumps_dont_pause_game(true);
		// Turning the setting off would normally pause once for each ordinary gump. During a
		// session it must not, though two are open.
		gumps().set_gumps_dont_pause_game(false);
		EXPECT_EQ(time().get_pause_count(), base) << role;
		gumps().close_gump(first);
		EXPECT_EQ(time().get_pause_count(), base);
		// The session ends with a gump open: the next switch of the setting
		// pauses for it, once.
		friend_session().set_role(0);
		// One gump was opened during the session and holds no pause. Turning the setting on must
		// therefore resume nothing, and turning it off adds a single pause: base + 1.
		gumps().set_gumps_dont_pause_game(true);
		gumps().set_gumps_dont_pause_game(false);
		EXPECT_EQ(time().get_pause_count(), base + 1) << role;
		gumps().close_all_gumps(true);
		EXPECT_EQ(time().get_pause_count(), base);
	}
}

TEST_F(Gumps, TheShortcutBarShowsWithItsOwnColours) {
	Shape_library& shapes = *Shape_library::get_instance();
	const std::vector<uint32_t> saved = shapes.get_shortcutbar_palette();
	struct Restore {
		Shape_library& shapes;
		std::vector<uint32_t> colours;
		// The colours belong to the shared shape library, so they are put back however the test
		// ends.
		~Restore() { shapes.set_shortcutbar_palette(colours); }
	} restore{shapes, saved};
	// The bar's picture is the engine's; the test gives it a frame to show.
	struct Bar : ShortcutBar_gump {
		Bar() {
			set_file(shape_file_gumps);
			set_shape(0);
		}
	};
	auto bar = std::make_unique<Bar>();
	Gump* b = bar.get();
	gumps().add_gump(std::move(bar));
	auto other = std::make_unique<Kind_gump>(100, 100, 4);
	Gump* o = other.get();
	gumps().add_gump(std::move(other));
	EXPECT_EQ(gumps().get_open_count(), 1) << "the bar is persistent";

	shapes.set_shortcutbar_palette({});
	gumps().paint(false);
	ASSERT_GE(b->layer_slot(0).layer, 0);
	EXPECT_TRUE(win().get_layer(b->layer_slot(0).layer)->palette.empty()) << "none loaded: the window's palette";
	EXPECT_EQ(win().get_layer(b->layer_slot(0).layer)->group, 4) << "a layer of the HUD";

	std::vector<uint32_t> colours(256);
	for (size_t i = 0; i < colours.size(); ++i) {
		// The top byte is full opacity and the rest differs by entry: 16 gives 0xFF102030. A
		// shifted or reordered table would not compare equal.
		colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u);
	}
	shapes.set_shortcutbar_palette(colours);
	// The layer takes its colours when the gumps are painted, so each change of the palette is
	// followed by a paint before it is checked.
	gumps().paint(false);
	EXPECT_EQ(win().get_layer(b->layer_slot(0).layer)->palette, colours);
	EXPECT_TRUE(win().get_layer(o->layer_slot(0).layer)->palette.empty()) << "other gumps keep the window's";
	// A short list is no palette to show with.
	shapes.set_shortcutbar_palette({1, 2, 3});
	gumps().paint(false);
	EXPECT_TRUE(win().get_layer(b->layer_slot(0).layer)->palette.empty());
}

TEST_F(Gumps, ACheckMarkClickOnTheDraggedGumpEndsTheDragAndFreesTheGumpAfter) {
	bool deleted = false;
	auto gump = std::make_unique<Kind_gump>(40, 40, 9, false, false, &deleted);
	Gump* g = gump.get();
	auto* check = static_cast<Gump_button*>(g->add_elem(std::make_unique<Checkmark_button>(g, 8, 30)));
	gumps().add_gump(std::move(gump));
	// The press on the check mark made the gump the one being dragged, as
	// the drag code does for a press on a gump.
	Drag_state dragging;
	Drag_state* drag = &dragging;
	drag->set_gump(g);
	// Makes the local drag state the one the game window asks, which is how dragged_gump finds the
	// gump.
	Drag_state::set_active(drag);
	ASSERT_EQ(gwin().dragged_gump(), g);
	{
		const Gump_handler::Event_scope scope(gumps());
		ASSERT_TRUE(check->push(1));
		// The release: unpushed, then activated over the button.
		check->unpush(1);
		// Closing the gump has to end the drag as well. Otherwise the drag state would still point
		// at the gump when it is destroyed at the end of the scope.
		EXPECT_TRUE(check->activate(1));
		EXPECT_EQ(gwin().dragged_gump(), nullptr) << "the drag ended with the gump";
		EXPECT_EQ(Drag_state::active(), nullptr);
		EXPECT_FALSE(deleted);
		// What the drag code reads after the release is still there.
		EXPECT_FALSE(check->is_pushed());
		// The point is inside the gump at (40, 40), which still exists in memory here but must no
		// longer be hit.
		EXPECT_EQ(gumps().find_gump_at(50, 50, false), nullptr);
	}
	EXPECT_TRUE(deleted);
	// The drag state object itself outlives the drag, and its gump pointer has been cleared rather
	// than left pointing at freed memory.
	EXPECT_EQ(drag->get_gump(), nullptr);
	// free_drag with no drag under way does nothing.
	gwin().free_drag();
	EXPECT_EQ(Drag_state::active(), nullptr);
}
