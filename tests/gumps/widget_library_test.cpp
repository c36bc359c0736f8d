// The widget library on the synthetic game: containers and their layered
// search, the scrolling pane, string lists, sliders, drop-downs, setting
// descriptions and settings rows.
#include "app/input_state.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/configsetting_widget.h"
#include "gumps/dropdown_widget.h"
#include "gumps/gump_button.h"
#include "gumps/iterable_gump_widget.h"
#include "gumps/scrollable_widget.h"
#include "gumps/setting_choices.h"
#include "gumps/slider_widget.h"
#include "gumps/stringlist_widget.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "support/font_fixtures.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace sg = test_support::synthetic_gump;

namespace {
class Widgets : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		// Takes over at the engine's present time, so there is no jump. From here on time passes
		// only through clock->advance(), which makes the repeat and delay checks exact to the
		// millisecond.
		clock = std::make_unique<Ticks::Manual_clock>(Ticks::now_ms());
		register_ascii_font("SMALL_BLACK_FONT", fonts.str());
		font = Font_registry::get_font("SMALL_BLACK_FONT");
		ASSERT_TRUE(font);
		// The modifier keys are kept in one shared state, and the slider test sets them.
		input_state().clear();
	}
	void TearDown() override {
		input_state().clear();
		// The fixture gives up its share of the font before the registry does, both while the game
		// still exists. The manual clock goes last, so the game shuts down on it.
		font.reset();
		Font_registry::remove_font("SMALL_BLACK_FONT");
		Message_table::clear();
		game.reset();
		clock.reset();
	}
	Game_window& gwin() { return game->window(); }

	Temp_dir fonts;
	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Ticks::Manual_clock> clock;
	std::shared_ptr<Font> font;
};

// A widget of shape -1 with the rectangle the test gives; it counts its
// paints and runs and may hold the mouse.
class Box : public Gump_widget {
public:
	Box(Gump_Base* parent, int px, int py, int w, int h, int layer = 0)
	    : Gump_widget(parent, -1, px, py, -1), w(w), h(h) {
		set_sort_layer(layer);
	}
	// The widget's own origin goes through local_to_screen(), so the rectangle follows when a
	// parent is moved or scrolled.
	Rect get_rect() const override {
		int sx = 0;
		int sy = 0;
		local_to_screen(sx, sy);
		return {sx, sy, w, h};
	}
	void paint() override { ++paints; }
	bool run() override {
		++runs;
		return run_answer;
	}
	Gump_widget* get_held_button() override { return holds ? this : nullptr; }
	Gump_widget* find_widget_sorted(int sx, int sy, int layer, int& next, int& max,
	                                const Gump_widget* exclude) override {
		// Noted before the ordinary search runs, so a pass that finds nothing is recorded too.
		asked.push_back(layer);
		return Gump_widget::find_widget_sorted(sx, sy, layer, next, max, exclude);
	}
	bool mouse_down(int, int, int) override { return takes_press; }
	int w;
	int h;
	int paints = 0;
	int runs = 0;
	bool run_answer = false;
	bool holds = false;
	bool takes_press = false;
	std::vector<int> asked;
};

// begin() and end() open the child list to the base class, which does the searching, running and
// layered painting through them. The group adds just its rectangle and a paint counter, so the
// tests see the base class at work.
class Box_group : public IterableGump_widget<Shared_widget_list> {
public:
	Box_group(Gump_Base* parent, int px, int py, int w, int h)
	    : IterableGump_widget<Shared_widget_list>(parent, -1, px, py, -1), w(w), h(h) {}
	iterator begin() override { return children.begin(); }
	iterator end() override { return children.end(); }
	Rect get_rect() const override {
		int sx = 0;
		int sy = 0;
		local_to_screen(sx, sy);
		return {sx, sy, w, h};
	}
	void paint() override { ++paints; }
	std::shared_ptr<Box> add(int px, int py, int bw, int bh, int layer = 0) {
		// The child's parent is this group, so px and py count from the group's corner. The list
		// and the caller share the child, which lets a test read its counters later.
		auto b = std::make_shared<Box>(this, px, py, bw, bh, layer);
		children.push_back(b);
		return b;
	}
	Shared_widget_list children;
	int w;
	int h;
	int paints = 0;
};

// Drives a search as the owner of a container would, one layer per pass from -2 up. A pass may
// change next and max through the references, to skip unused layers or ask for higher ones. If
// none does, the passes are -2, -1, 0, 1 and 2; then next is 3, above max, and the search ends
// without a hit.
Gump_widget* container_find(Gump_widget& w, int x, int y, const Gump_widget* exclude = nullptr) {
	int max = 2;
	for (int layer = -2;;) {
		int next = layer + 1;
		if (Gump_widget* hit = w.find_widget_sorted(x, y, layer, next, max, exclude)) {
			return hit;
		}
		if (max < next) {
			return nullptr;
		}
		layer = next;
	}
}

// The same walk as in container_find(), but with no early end: lower layers are painted first, so
// higher ones cover them.
void container_paint(Gump_widget& w) {
	int max = 2;
	for (int layer = -2;;) {
		int next = layer + 1;
		w.paint_sorted(layer, next, max);
		if (max < next) {
			return;
		}
		layer = next;
	}
}
} // namespace

TEST_F(Widgets, ContainersSearchPaintRunAndHoldThroughTheirChildren) {
	{
		// Without children the container still answers for its own area, 10 to 29 both ways, and
		// is painted once over all passes.
		Box_group empty(nullptr, 10, 10, 20, 20);
		EXPECT_EQ(container_find(empty, 15, 15), &empty) << "the container itself";
		EXPECT_EQ(container_find(empty, 50, 50), nullptr);
		EXPECT_FALSE(empty.run());
		container_paint(empty);
		EXPECT_EQ(empty.paints, 1);
	}
	// The first child covers 10 to 39 both ways, the second 20 to 49 and the third 60 to 69. So
	// (25, 25) lies in the first two, and (65, 65) in the third alone.
	Box_group group(nullptr, 0, 0, 100, 100);
	auto first = group.add(10, 10, 30, 30);
	auto second = group.add(20, 20, 30, 30);
	auto third = group.add(60, 60, 10, 10);
	// Overlapping children on one layer: the container gives the later one,
	// the plain list walk the earlier one.
	EXPECT_EQ(container_find(group, 25, 25), second.get());
	EXPECT_EQ(find_widget_in_list(25, 25, group.children, nullptr), first.get());
	EXPECT_EQ(find_widget_in_list(25, 25, group.children, first.get()), nullptr)
	    << "the walk ends at exclude, before the later ones";
	EXPECT_EQ(container_find(group, 25, 25, second.get()), first.get()) << "children after exclude are skipped";
	EXPECT_EQ(container_find(group, 65, 65, second.get()), &group) << "the third comes after exclude";
	EXPECT_EQ(container_find(group, 25, 25, &group), nullptr) << "the container as exclude gives none";

	// The group's answer is true when one child says so, yet each child must get its turn.
	first->run_answer = true;
	EXPECT_TRUE(group.run());
	EXPECT_EQ(first->runs, 1);
	EXPECT_EQ(second->runs, 1) << "a true answer does not stop the others";
	EXPECT_EQ(third->runs, 1);

	second->holds = true;
	EXPECT_EQ(group.get_held_button(), second.get());
	// -3 lies below -2, where the passes begin, so no pass reaches the group and its children are
	// cut off with it.
	group.set_sort_layer(-3);
	EXPECT_EQ(group.get_held_button(), nullptr) << "a hidden container holds nothing";
	container_paint(group);
	EXPECT_EQ(group.paints + first->paints + second->paints + third->paints, 0) << "nothing of it is painted";
	group.set_sort_layer(0);
	container_paint(group);
	EXPECT_EQ(group.paints, 1);
	EXPECT_EQ(first->paints, 1);
}

TEST_F(Widgets, TheListWalkVisitsEveryLayerOnce) {
	Shared_widget_list list;
	EXPECT_EQ(find_widget_in_list(0, 0, list, nullptr), nullptr);
	auto probe = std::make_shared<Box>(nullptr, 100, 100, 5, 5, 0);
	// An empty pointer in the list has to be stepped over.
	list.push_back(nullptr);
	list.push_back(probe);
	EXPECT_EQ(find_widget_in_list(0, 0, list, nullptr), nullptr);
	// The passes skip the layers between -2 and the lowest one in use.
	EXPECT_EQ(probe->asked, (std::vector<int>{-2, 0, 1, 2}));
	// A pop-up on layer 2 is found after the ordinary widgets under it.
	auto popup = std::make_shared<Box>(nullptr, 100, 100, 5, 5, 2);
	// Put at the front, where list order alone would favour it. The probe is still found first,
	// because layer 0 is asked before layer 2.
	list.insert(list.begin(), popup);
	EXPECT_EQ(find_widget_in_list(101, 101, list, nullptr), probe.get());
	// The walk ends at the excluded probe, but the pop-up stands before it in the list and is
	// still reached.
	EXPECT_EQ(find_widget_in_list(101, 101, list, probe.get()), popup.get());
}

namespace {
// A scrolling widget at (40, 20) of a 100 x 60 inside.
std::unique_ptr<Scrollable_widget> scroller(int bar_mode, bool no_page_buttons, int border = 2) {
	// The inside of 60 and a border of 2 at top and bottom make the height of 64 that the tests
	// reckon with; a border other than 2 changes that sum.
	return std::make_unique<Scrollable_widget>(nullptr, 40, 20, 100, 60, border, bar_mode, no_page_buttons, 144);
}

// The child starts at (0, 0) and gets its place in the stack when the scroller runs, so call run()
// before reading positions or the scroll range.
std::shared_ptr<Box> add_child(Scrollable_widget& s, int h, int w = 50) {
	auto b = std::make_shared<Box>(s.get_pane(), 0, 0, w, h);
	s.get_pane()->children.push_back(b);
	return b;
}

// Gives -1 when there is no such frame. The layout test asserts a height above 0 first, so its
// sums do not rest on that -1.
int frame_height(int shape) {
	const Shape_frame* f = ShapeID(shape, 0, shape_file_engine).lookup_frame().frame;
	return f ? f->get_height() : -1;
}
} // namespace

TEST_F(Widgets, TheScrollColumnIsLaidOutFromItsShapes) {
	ASSERT_GT(frame_height(Scrollable_widget::line_up_shape), 0) << "the engine archive's scroll shapes";
	auto s = scroller(Scrollable_widget::bar_always, false);
	const int h_page = frame_height(Scrollable_widget::page_up_shape);
	const int h_line = frame_height(Scrollable_widget::line_up_shape);
	EXPECT_EQ(s->get_height(), 64);
	// From the top come the page button, the line button and then the bar. The two lower buttons
	// take their heights from the bottom, and the bar gets what is left of the 64.
	EXPECT_EQ(s->get_bar_y(), h_page + h_line);
	EXPECT_EQ(s->get_bar_height(), 64 - frame_height(Scrollable_widget::page_down_shape) -
	                                   frame_height(Scrollable_widget::line_down_shape) - s->get_bar_y());
	EXPECT_TRUE(s->bar_shown());
	auto bare = scroller(Scrollable_widget::bar_always, true);
	// Without page buttons their slots 0 and 3 stay in place but empty, so the line buttons keep
	// the indexes 1 and 2.
	EXPECT_EQ(bare->control(0), nullptr);
	EXPECT_EQ(bare->control(3), nullptr);
	EXPECT_EQ(bare->get_bar_y(), h_line);
	bare->page_down();
	bare->line_down();
	EXPECT_EQ(bare->get_scroll(), 0) << "nothing to scroll, and the empty slots are skipped";
}

TEST_F(Widgets, ChildrenStackAndTheBarFollowsTheContent) {
	auto s = scroller(Scrollable_widget::bar_when_needed, true);
	// Each child counts its height and a gap of 2, and the last gap is taken off again. With no
	// children just the -2 is left.
	EXPECT_EQ(s->content_height(), -2) << "an empty pane";
	auto a = add_child(*s, 10);
	auto b = add_child(*s, 20);
	auto c = add_child(*s, 30);
	s->run();
	// The border gives 2, then come 2 + 10 + 2 = 14 and 14 + 20 + 2 = 36. The content is 10 + 20 +
	// 30 and two gaps, 64.
	EXPECT_EQ(a->get_y(), 2);
	EXPECT_EQ(b->get_y(), 14);
	EXPECT_EQ(c->get_y(), 36);
	EXPECT_EQ(s->content_height(), 64);
	// 64 + 2 borders in a widget 64 high: 4 to scroll.
	EXPECT_EQ(s->get_max_scroll(), 4);
	EXPECT_TRUE(s->bar_shown());

	struct Case {
		int content; // child height
		bool shown;
		int max_scroll;
	};
	// Both sides of the limit: 60 and the borders of 4 fill the 64 exactly, while 61 is one pixel
	// too many, which brings the bar and a scroll range of 1.
	for (const Case& k : {Case{60, false, 0}, Case{61, true, 1}}) {
		auto one = scroller(Scrollable_widget::bar_when_needed, true);
		add_child(*one, k.content);
		one->run();
		EXPECT_EQ(one->bar_shown(), k.shown) << k.content;
		EXPECT_EQ(one->get_max_scroll(), k.max_scroll) << k.content;
		if (!k.shown) {
			// Without the bar the widget ends where the bar's column would begin.
			EXPECT_EQ(one->get_width(), one->get_bar_x());
			EXPECT_EQ(one->get_bar_width(), 0);
			EXPECT_FALSE(one->mouse_wheel_down(60, 40)) << "a wheel no child takes is not consumed";
			// Layer -3 takes the arrow out of painting and searching.
			EXPECT_EQ(one->control(1)->get_sort_layer(), -3);
		}
	}
	auto empty = scroller(Scrollable_widget::bar_always, true);
	EXPECT_TRUE(empty->bar_shown());
	// An empty pane would give -2 + 4 - 64 = -62, so the range has to be held at 0.
	EXPECT_EQ(empty->get_max_scroll(), 0);
}

TEST_F(Widgets, ScrollingClampsSnapsAndPages) {
	auto s = scroller(Scrollable_widget::bar_always, false);
	add_child(*s, 300);
	s->run();
	const int max = s->get_max_scroll();
	// The content and two borders less the visible height: 240.
	ASSERT_EQ(max, 300 + 4 - 64);
	s->scroll_to(-20, true);
	EXPECT_EQ(s->get_scroll(), 0);
	s->scroll_to(max + 50, true);
	EXPECT_EQ(s->get_scroll(), max);
	s->scroll_to(5, true);
	// Turning snapping on moves the present offset at once, not just at the next scroll.
	s->set_line_step(12, true);
	EXPECT_EQ(s->get_scroll(), 0) << "5 snaps down to the line";
	// scroll_to() itself does not snap: the offset is 5 again when line_down() starts.
	s->scroll_to(5, true);
	s->line_down();
	EXPECT_EQ(s->get_scroll(), 12) << "5 + 12 + 6 = 23 snaps to 12";
	// Two lines from 12 with the same half line added: 12 + 24 + 6 = 42, which snaps to 36.
	s->scroll_lines(2);
	EXPECT_EQ(s->get_scroll(), 36);
	// Snapping has to be off for an exact page: 36 + 64 = 100 is no multiple of 12 and would snap
	// to 96.
	s->set_line_step(12, false);
	s->scroll_pages(1);
	EXPECT_EQ(s->get_scroll(), 36 + 64);
	s->page_up();
	EXPECT_EQ(s->get_scroll(), 36);
}

TEST_F(Widgets, TheBarPagesAndTheThumbDrags) {
	auto s = scroller(Scrollable_widget::bar_always, false);
	add_child(*s, 300);
	s->run();
	// One pixel inside the bar's left edge and on its top row, turned into screen pixels because
	// the mouse calls take those.
	int sx = s->get_bar_x() + 1;
	int sy = s->get_bar_y();
	s->local_to_screen(sx, sy);
	const int th = s->get_thumb_height();
	const int bh = s->get_bar_height();
	// Below the thumb: a page down; the thumb moves, and above it a page up.
	EXPECT_TRUE(s->mouse_down(sx, sy + bh - 1, 1));
	EXPECT_EQ(s->get_scroll(), 64);
	EXPECT_FALSE(s->is_thumb_dragged());
	EXPECT_TRUE(s->mouse_down(sx, sy, 3)) << "any button acts on the bar";
	EXPECT_EQ(s->get_scroll(), 0);
	// On the thumb: a drag begins, nothing scrolls.
	EXPECT_TRUE(s->mouse_down(sx, sy + 1, 1));
	EXPECT_TRUE(s->is_thumb_dragged());
	EXPECT_EQ(s->get_scroll(), 0);
	// The thumb's top can move over the bar's height less its own, and that distance stands for
	// the whole scroll range.
	const int travel = bh - th;
	const int max = s->get_max_scroll();
	EXPECT_TRUE(s->mouse_drag(sx, sy + travel / 2));
	// The drag is turned into an offset in proportion. With a travel of 20 and a range of 240, for
	// example, 10 pixels give 10 * 240 / 20 = 120.
	EXPECT_EQ(s->get_scroll(), std::min(max, (travel / 2) * max / travel));
	// Far beside the bar the y of the press counts.
	EXPECT_TRUE(s->mouse_drag(sx + 30, sy + bh));
	EXPECT_EQ(s->get_scroll(), (th / 2) * max / travel);
	// The pointer is below the whole bar here, so the offset is held to the range's end.
	EXPECT_TRUE(s->mouse_drag(sx + 10, sy + bh));
	EXPECT_EQ(s->get_scroll(), max) << "within 20 pixels it follows the pointer again";
	EXPECT_FALSE(s->mouse_up(sx, sy, 1)) << "the release ending a drag is left for the others";
	EXPECT_FALSE(s->is_thumb_dragged());
	// The wheel scrolls a line where no child takes it.
	const int before = s->get_scroll();
	EXPECT_TRUE(s->mouse_wheel_up(sx, sy));
	// No line step was set, so this is the default of 12.
	EXPECT_EQ(s->get_scroll(), before - 12);
}

TEST_F(Widgets, ABarNoTallerThanItsThumbDragsNothing) {
	// An inside so low that the bar between the arrows is shorter than the
	// thumb.
	const int arrows =
	    frame_height(Scrollable_widget::line_up_shape) + frame_height(Scrollable_widget::line_down_shape);
	// With no page buttons, the inside is as high as the two arrows and the borders add 1 at each
	// end. That leaves the bar arrows + 2 - arrows = 2 pixels.
	auto s = std::make_unique<Scrollable_widget>(nullptr, 10, 10, 50, arrows + 2 - 2, 1, Scrollable_widget::bar_always,
	                                             true, 144);
	add_child(*s, 200);
	s->run();
	ASSERT_LE(s->get_bar_height(), s->get_thumb_height());
	int sx = s->get_bar_x();
	int sy = s->get_bar_y();
	s->local_to_screen(sx, sy);
	EXPECT_TRUE(s->mouse_down(sx + 1, sy, 1));
	ASSERT_TRUE(s->is_thumb_dragged());
	EXPECT_TRUE(s->mouse_drag(sx, sy + 40));
	// The thumb has no distance to move, and the drag would divide by that distance, so this case
	// needs its own answer: the offset stays where it is.
	EXPECT_EQ(s->get_scroll(), 0);
}

TEST_F(Widgets, ChildrenGetTheMouseBeforeTheBar) {
	auto s = scroller(Scrollable_widget::bar_always, true);
	auto a = add_child(*s, 30);
	// The second child makes the content taller than the view, so a press that wrongly reached the
	// bar could show as a scroll.
	add_child(*s, 300);
	s->run();
	a->takes_press = true;
	// Read after run(), which gave the child its place; before that the rectangle would be the
	// wrong one.
	const Gump_widget::Rect r = a->get_rect();
	EXPECT_TRUE(s->mouse_down(r.x + 1, r.y + 1, 1));
	EXPECT_EQ(s->get_scroll(), 0);
	a->takes_press = false;
	EXPECT_FALSE(s->mouse_down(r.x + 1, r.y + 1, 1)) << "neither child nor bar";
	EXPECT_FALSE(s->mouse_down(1000, 1000, 1));
	// A pressed line button holds the mouse.
	Gump_widget* down = s->control(2);
	const Gump_widget::Rect dr = down->get_rect();
	EXPECT_TRUE(s->mouse_down(dr.x + 2, dr.y + 2, 1));
	EXPECT_EQ(s->get_held_button(), down);
	// The press alone scrolls nothing. The line button acts on the release, and with it gives up
	// its hold on the mouse.
	EXPECT_TRUE(s->mouse_up(dr.x + 2, dr.y + 2, 1));
	EXPECT_EQ(s->get_scroll(), 12) << "the release over the line button scrolls a line";
	EXPECT_EQ(s->get_held_button(), nullptr);
}

TEST_F(Widgets, StringListsSizeThemselvesAndTakeClicks) {
	const std::vector<std::string> items{"one", "three", "seven"};
	int widest = 0;
	for (const std::string& t : items) {
		widest = std::max(widest, font->text_width(t.c_str()));
	}
	struct Hook : StringList_widget {
		using StringList_widget::StringList_widget;
		// Records what get_value() gives during the call and not the argument, which proves that
		// the value is stored before the hook runs.
		bool activate(int) override {
			seen.push_back(get_value());
			return true;
		}
		std::vector<int> seen;
	};
	Hook list(nullptr, items, 1, 10, 20, StringList_widget::Colours{}, 0, 0, nullptr);
	// A row is the font's height and 2 more. The list adds a border of 1 on each side, hence the
	// widest text + 2 and three rows + 2.
	const int lh = font->text_height() + 2;
	EXPECT_EQ(list.get_line_height(), lh);
	EXPECT_EQ(list.get_width(), widest + 2);
	EXPECT_EQ(list.get_height(), lh * 3 + 2);
	EXPECT_EQ(list.get_value(), 1);

	// The top border takes one pixel, so 20 + lh * 2 + 1 is the first pixel row of the third
	// entry, index 2.
	EXPECT_TRUE(list.mouse_down(12, 20 + lh * 2 + 1, 3)) << "a right click is taken";
	EXPECT_EQ(list.get_value(), 1);
	EXPECT_TRUE(list.seen.empty());
	EXPECT_TRUE(list.mouse_down(12, 20 + lh * 2 + 1, 1));
	EXPECT_EQ(list.get_value(), 2);
	EXPECT_EQ(list.seen, (std::vector<int>{2})) << "the hook sees the new index";
	// The last pixel row and column still count for the press, not for
	// on_widget; the bottom border is taken without a choice.
	EXPECT_TRUE(list.mouse_down(10 + list.get_width(), 20, 1));
	// y 20 is the top border itself, and it counts as the first row.
	EXPECT_EQ(list.get_value(), 0);
	EXPECT_FALSE(list.on_widget(10 + list.get_width(), 20));
	EXPECT_TRUE(list.mouse_down(10, 20 + list.get_height(), 1));
	EXPECT_EQ(list.get_value(), 0) << "below the last row: no index past the list";
	// The two calls are the choices of 2 and 0; the press on the bottom border added none.
	EXPECT_EQ(list.seen.size(), 2u);
	EXPECT_FALSE(list.mouse_down(9, 20, 1));
	list.set_value(-1);
	EXPECT_EQ(list.get_value(), -1);
	EXPECT_EQ(list.seen.size(), 2u) << "set_value calls no hook";

	// No entries but a given size: the press at 50 is inside the list and is taken, yet there is
	// no row to choose, so the value stays -1 and the hook is silent.
	Hook tall(nullptr, {}, -1, 0, 0, StringList_widget::Colours{}, 40, 100, nullptr);
	EXPECT_EQ(tall.get_width(), 40);
	EXPECT_TRUE(tall.mouse_down(5, 50, 1));
	EXPECT_EQ(tall.get_value(), -1);
	EXPECT_TRUE(tall.seen.empty());
	Hook none(nullptr, {}, -1, 0, 0, StringList_widget::Colours{}, 0, 0, nullptr);
	// With neither entries nor a given size the width is 0, without the 2 added for a text, while
	// the height keeps its two border rows.
	EXPECT_EQ(none.get_width(), 0);
	EXPECT_EQ(none.get_height(), 2);
}

namespace {
struct Value_log : Slider_widget::ICallback {
	void slider_value_changed(Slider_widget*, int v) override { values.push_back(v); }
	std::vector<int> values;
};

// The number prompt's slider parts of the synthetic gumps.
ShapeID part(int shape) {
	return ShapeID(shape, 0, shape_file_gumps);
}

std::unique_ptr<Slider_widget> slider(int min, int max, int step, int value, int travel, bool log = false,
                                      Value_log* cb = nullptr) {
	// The diamond's left edge can move only over what its own width leaves of the track. Adding
	// that width here makes get_travel() give the number the test asked for.
	auto s = std::make_unique<Slider_widget>(nullptr, 20, 30, part(sg::slider_left), part(sg::slider_right),
	                                         part(sg::slider_diamond), min, max, step, value,
	                                         travel + sg::picture_width(sg::slider_diamond), log);
	// Set after the slider is built, so the start value does not appear in the log. cb may be
	// null.
	s->set_callback(cb);
	return s;
}

// A left click at the slider's local point.
void click_at(Slider_widget& s, int lx, int ly) {
	// lx and ly are copies, which local_to_screen() changes in place. Press and release come as a
	// pair, so the slider is not left in a drag.
	s.local_to_screen(lx, ly);
	s.mouse_down(lx, ly, 1);
	s.mouse_up(lx, ly, 1);
}

// Does one half of a click, so a test can keep the arrow held in between. The event goes through
// the slider, as a real one would, and the cast holds only while the slider is the arrow's direct
// parent.
void press_arrow(SliderWidget_button* arrow, bool down) {
	const Gump_widget::Rect r = arrow->get_rect();
	auto* s = static_cast<Slider_widget*>(arrow->get_parent());
	if (down) {
		s->mouse_down(r.x + 1, r.y + 1, 1);
	} else {
		s->mouse_up(r.x + 1, r.y + 1, 1);
	}
}
} // namespace

TEST_F(Widgets, SliderClicksMapToValuesOnBothScales) {
	auto s = slider(0, 100, 5, 50, 50);
	ASSERT_EQ(s->get_travel(), 50);
	const int band = s->get_diamond_y() + 1;
	// 100 values over 50 pixels are 2 to a pixel, so pixel 37 means 74, which the step of 5 takes
	// down to 70.
	click_at(*s, s->get_diamond_x_min() + 37, band);
	EXPECT_EQ(s->get_value(), 70) << "q = 74, down to the step";
	EXPECT_EQ(s->get_diamond_x(), s->get_diamond_x_min() + 37) << "the diamond stays where clicked";
	// Setting the value again, with true, moves the diamond to the stop of the stored value: 70 /
	// 2 = 35, not the 37 that was clicked.
	s->set_slider_value(s->get_value(), true);
	EXPECT_EQ(s->get_diamond_x(), s->get_diamond_x_min() + 35);

	auto log = slider(0, 100, 5, 50, 50, true);
	log->set_slider_value(0, true);
	// On the log scale the lowest value stands one pixel left of the track's start, and
	// position_to_offset() turns that -1 back into 0. The highest value ends on the same stop on
	// both scales.
	EXPECT_EQ(log->get_diamond_x(), log->get_diamond_x_min() - 1);
	log->set_slider_value(100, true);
	EXPECT_EQ(log->get_diamond_x(), log->get_diamond_x_max());
	EXPECT_EQ(log->position_to_offset(-1, 50), 0);
	EXPECT_EQ(log->position_to_offset(50, 50), 50);
	EXPECT_EQ(s->position_to_offset(17, 50), 17) << "linear maps to itself";

	auto clamped = slider(10, 20, 1, 99, 50);
	EXPECT_EQ(clamped->get_value(), 20) << "the start value is held to the range";
	clamped->set_value(99);
	EXPECT_EQ(clamped->get_value(), 99) << "later values are not";
	auto flat = slider(7, 7, 1, 7, 50);
	// A range of one value has no width to divide by. Such a slider reads 0 and not its 7, and the
	// diamond stays at the left stop.
	EXPECT_EQ(flat->get_value(), 0);
	EXPECT_EQ(flat->get_diamond_x(), flat->get_diamond_x_min());
}

TEST_F(Widgets, SliderArrowsRepeatOnTheEngineClock) {
	Value_log log;
	auto s = slider(0, 1000, 1, 500, 50, false, &log);
	press_arrow(s->get_right_arrow(), true);
	EXPECT_EQ(s->get_held_button(), s->get_right_arrow());
	// The first run() with the arrow held only starts the timing. The first step comes 500 ms
	// later, the next ones 50 ms apart.
	EXPECT_FALSE(s->run()) << "first seen held";
	clock->advance(499);
	EXPECT_FALSE(s->run());
	clock->advance(1);
	EXPECT_TRUE(s->run());
	EXPECT_EQ(s->get_value(), 501);
	clock->advance(49);
	EXPECT_FALSE(s->run());
	clock->advance(1);
	EXPECT_TRUE(s->run());
	// 500 ms hold ten repeats, but this call makes just one step, from 502 to 503. A long frame
	// therefore cannot make the value leap.
	clock->advance(500);
	EXPECT_TRUE(s->run());
	EXPECT_EQ(s->get_value(), 503) << "at most one step a call, however far behind";
	press_arrow(s->get_right_arrow(), false);
	EXPECT_EQ(s->get_value(), 504) << "and one more on the release over the arrow";
	EXPECT_FALSE(s->run());
	// Zero means that no repeat is running, so the next press waits its full 500 ms again.
	EXPECT_EQ(s->get_repeat_time(), 0u);
	press_arrow(s->get_left_arrow(), true);
	// A short click without a run() in between makes exactly one step, the one on the release.
	press_arrow(s->get_left_arrow(), false);
	EXPECT_EQ(s->get_value(), 503);
	EXPECT_EQ(log.values.back(), 503);
}

TEST_F(Widgets, SliderWheelKeysAndButtons) {
	auto s = slider(0, 100, 2, 50, 50);
	EXPECT_TRUE(s->mouse_wheel_down(0, 0));
	// Wheel down raises the value by one step of 2.
	EXPECT_EQ(s->get_value(), 52);
	input_state().modifiers = SDL_KMOD_LALT;
	EXPECT_TRUE(s->mouse_wheel_up(0, 0));
	// Ten steps of 2 are 20, so 52 becomes 32.
	EXPECT_EQ(s->get_value(), 32) << "Alt: ten steps";
	input_state().modifiers = 0;
	struct Key {
		SDL_Keycode key;
		int value;
	};
	// Each case starts from the value the last one left: 32 + 2, back by 2, a page of ten steps up
	// to 52 and back to 32. The other two keys are taken but change nothing.
	for (const Key& k : {Key{SDLK_RIGHT, 34}, Key{SDLK_LEFT, 32}, Key{SDLK_PAGEDOWN, 52}, Key{SDLK_PAGEUP, 32},
	                     Key{SDLK_A, 32}, Key{SDLK_RETURN, 32}}) {
		EXPECT_TRUE(s->key_down(k.key, 0)) << k.key;
		EXPECT_EQ(s->get_value(), k.value) << k.key;
	}
	// 99 is off the step of 2 and is kept as given. A page more would be 119, which is held to
	// 100.
	s->set_slider_value(99, true);
	EXPECT_TRUE(s->key_down(SDLK_PAGEDOWN, 0));
	EXPECT_EQ(s->get_value(), 100) << "held to the maximum";
	const Gump_widget::Rect r = s->get_right_arrow()->get_rect();
	EXPECT_FALSE(s->mouse_down(r.x + 1, r.y + 1, 3)) << "the right button, even over an arrow";
}

TEST_F(Widgets, SliderDragsStopAtTheTrackEnds) {
	Value_log log;
	auto s = slider(0, 100, 1, 0, 50, false, &log);
	int dx = s->get_diamond_x();
	int dy = s->get_diamond_y() + 1;
	s->local_to_screen(dx, dy);
	// Pressed one pixel inside the diamond, which begins a drag instead of a click on the track.
	EXPECT_TRUE(s->mouse_down(dx + 1, dy, 1));
	ASSERT_TRUE(s->is_dragging());
	EXPECT_EQ(s->get_held_button(), s.get());
	EXPECT_TRUE(s->mouse_drag(dx + 1 + 200, dy));
	EXPECT_EQ(s->get_diamond_x(), s->get_diamond_x_max());
	EXPECT_EQ(s->get_value(), 100);
	// Back, but still right of the right arrow: the diamond stays.
	int right = s->get_right_x();
	int unused = 0;
	s->local_to_screen(right, unused);
	EXPECT_TRUE(s->mouse_drag(right + 5, dy));
	EXPECT_EQ(s->get_diamond_x(), s->get_diamond_x_max());
	EXPECT_TRUE(s->mouse_drag(right - 10, dy));
	EXPECT_EQ(s->get_diamond_x(), s->get_diamond_x_max() - 10) << "it moves as soon as the pointer is left of it";
	// Far left of the track the diamond stops at its first place. The slider holds the mouse, so
	// the moves and the release count wherever the pointer is.
	EXPECT_TRUE(s->mouse_drag(dx - 300, dy));
	EXPECT_EQ(s->get_diamond_x(), s->get_diamond_x_min());
	EXPECT_EQ(s->get_value(), 0);
	EXPECT_TRUE(s->mouse_up(dx - 300, dy, 1));
	EXPECT_FALSE(s->is_dragging());
	EXPECT_EQ(log.values.back(), 0);
}

TEST_F(Widgets, ExtremeSliderRangesNeitherOverflowNorDivideByZero) {
	struct Case {
		int min;
		int max;
		int step;
		int value;
		int travel;
	};
	// INT_MIN to INT_MAX spans 4294967295, more than an int holds, and ten steps of INT_MAX
	// overflow as well. The others give a step of 0 or below, a range the wrong way round, a
	// negative travel and no travel at all. Each must end as an ordered range with a step of at
	// least 1 and a travel of at least 0.
	for (const Case& c :
	     {Case{INT_MIN, INT_MAX, 1, 0, 50}, Case{INT_MIN, INT_MAX, INT_MAX, INT_MAX, 50}, Case{0, INT_MAX, 0, 5, 50},
	      Case{100, -100, -3, 0, 50}, Case{0, 100, 1, 50, -7}, Case{INT_MIN, INT_MIN + 1, 1, INT_MIN, 0}}) {
		auto s = slider(c.min, c.max, c.step, c.value, c.travel);
		const std::string what = std::to_string(c.min) + " .. " + std::to_string(c.max);
		EXPECT_GE(s->get_max(), s->get_min()) << what;
		EXPECT_GE(s->get_step(), 1) << what;
		EXPECT_GE(s->get_travel(), 0) << what;
		// Up, down, wheel and click each reckon a new value, so each gets its chance to leave the
		// range.
		s->key_down(SDLK_PAGEDOWN, 0);
		s->key_down(SDLK_PAGEUP, 0);
		s->mouse_wheel_down(0, 0);
		click_at(*s, s->get_diamond_x_max(), s->get_diamond_y() + 1);
		if (s->get_min() == s->get_max()) {
			// As with the flat slider in the click test, 0 is allowed here even when it lies
			// outside the range.
			EXPECT_TRUE(s->get_value() == 0 || s->get_value() == s->get_min()) << "a range of one value";
		} else {
			EXPECT_GE(s->get_value(), s->get_min()) << what;
			EXPECT_LE(s->get_value(), s->get_max()) << what;
		}
		EXPECT_GE(s->get_diamond_x(), s->get_diamond_x_min() - 1) << what;
		EXPECT_LE(s->get_diamond_x(), s->get_diamond_x_max()) << what;
		if (s->get_travel() == 0) {
			EXPECT_EQ(s->get_diamond_x(), s->get_diamond_x_min()) << "no room: the diamond keeps its stop";
		}
	}
}

namespace {
struct Chooser : DropDown_widget {
	using DropDown_widget::DropDown_widget;
	// Notes the stored value together with the button at the time of the call, so a test can tell
	// a mouse choice, 1, from one by keyboard, 0.
	bool activate(int button) override {
		accepted.push_back({get_value(), button});
		return true;
	}
	std::vector<std::pair<int, int>> accepted;
};

std::vector<std::string> numbered(int n) {
	std::vector<std::string> v;
	for (int i = 0; i < n; ++i) {
		v.push_back("entry " + std::to_string(i));
	}
	return v;
}

void click(Gump_widget& w, int sx, int sy) {
	w.mouse_down(sx, sy, 1);
	w.mouse_up(sx, sy, 1);
}

void click_face(DropDown_widget& d) {
	// The face's rectangle is read anew for each click, and 2 pixels inside its corner is surely
	// on it.
	const Gump_widget::Rect r = d.get_face()->get_rect();
	click(d, r.x + 2, r.y + 2);
}
} // namespace

TEST_F(Widgets, ADropDownOpensItsListUnderTheFaceAndClosesAfterAChoice) {
	Chooser d(nullptr, {"alpha", "beta", "gamma"}, 0, 20, 30, 60);
	EXPECT_EQ(d.get_face()->get_text(), "alpha");
	EXPECT_EQ(d.get_popup()->get_sort_layer(), -3);
	click_face(d);
	ASSERT_TRUE(d.is_popup_open());
	EXPECT_EQ(d.get_popup()->get_sort_layer(), 2);
	// While open, the drop-down holds the mouse itself, so it also hears of presses beside the
	// list and can close on them.
	EXPECT_EQ(d.get_held_button(), &d);
	StringList_widget* list = d.get_popup_list();
	EXPECT_EQ(list->get_y(), d.get_face()->get_rect().h);
	const Gump_widget::Rect lr = list->get_rect();
	// Two whole rows below the list's top, and 2 pixels more to be clear of the border: entry 2.
	click(d, lr.x + 2, lr.y + list->get_line_height() * 2 + 2);
	EXPECT_EQ(d.get_face()->get_text(), "gamma") << "the face at once";
	EXPECT_EQ(d.accepted, (std::vector<std::pair<int, int>>{{2, 1}})) << "the owner at once";
	// This run starts the delay after the choice. The list stays open 99 ms later and closes at
	// 100.
	EXPECT_TRUE(d.run());
	EXPECT_TRUE(d.is_popup_open()) << "the choice stays seen";
	clock->advance(99);
	d.run();
	EXPECT_TRUE(d.is_popup_open());
	clock->advance(1);
	d.run();
	EXPECT_FALSE(d.is_popup_open());
	// A second choice within the delay closes at the next run.
	click_face(d);
	click(d, lr.x + 2, lr.y + 2);
	click(d, lr.x + 2, lr.y + list->get_line_height() + 2);
	d.run();
	EXPECT_FALSE(d.is_popup_open());
	EXPECT_EQ(d.get_value(), 1);
	// A press beside both closes the list and is not taken.
	click_face(d);
	EXPECT_FALSE(d.mouse_down(300, 5, 1));
	EXPECT_FALSE(d.is_popup_open());
	// Closed, the list no longer counts: the height is the face's, but at least 11.
	EXPECT_EQ(d.get_rect().h, std::max(11, d.get_face()->get_rect().h));
}

TEST_F(Widgets, DropDownKeysWhileOpen) {
	Chooser d(nullptr, {"a", "b", "c"}, 0, 20, 30, 60);
	EXPECT_FALSE(d.key_down(SDLK_DOWN, 0)) << "closed: keys are not taken";
	click_face(d);
	// Puts the list in the state without a choice, where moving up by one would give -2.
	d.get_popup_list()->set_value(-1);
	EXPECT_TRUE(d.key_down(SDLK_UP, 0));
	EXPECT_EQ(d.get_popup_list()->get_value(), 0) << "from none Up goes to the first";
	// From 0 the four presses give 1, 2, 2 and 2.
	for (int i = 0; i < 4; ++i) {
		EXPECT_TRUE(d.key_down(SDLK_DOWN, 0));
	}
	EXPECT_EQ(d.get_popup_list()->get_value(), 2) << "and stays on the last";
	EXPECT_EQ(d.get_value(), 2) << "Down stores the index at once";
	EXPECT_EQ(d.get_face()->get_text(), "a") << "the face waits for the choice";
	// The list moves to 1 while the drop-down's own value stays 2. Return then takes the list's 1,
	// which is why the face shows "b" and not "c".
	EXPECT_TRUE(d.key_down(SDLK_UP, 0));
	EXPECT_EQ(d.get_value(), 2) << "Up does not";
	EXPECT_TRUE(d.key_down(SDLK_X, 0)) << "every key is taken while open";
	EXPECT_TRUE(d.key_down(SDLK_RETURN, 0));
	EXPECT_EQ(d.get_face()->get_text(), "b");
	EXPECT_EQ(d.accepted.back(), (std::pair<int, int>{1, 0})) << "button 0: the keyboard";
	// Return left the list open, so Escape is still taken, and it closes the list without the
	// delay.
	EXPECT_TRUE(d.key_down(SDLK_ESCAPE, 0));
	EXPECT_FALSE(d.is_popup_open());
}

TEST_F(Widgets, DropDownsKeepInsideTheGameArea) {
	const int gw = gwin().get_game_width();
	const int gh = gwin().get_game_height();
	{
		// The face sits 15 pixels above the bottom edge, too low for four entries to open beneath
		// it.
		Chooser bottom(nullptr, numbered(4), 0, 20, gh - 15, 60);
		click_face(bottom);
		const Gump_widget::Rect r = bottom.get_popup()->get_rect();
		EXPECT_EQ(r.y + r.h, gh) << "opened upwards to the bottom edge";
	}
	{
		// Just 20 pixels are left to the right edge for a list that is wider than that.
		Chooser right(nullptr, numbered(4), 0, gw - 20, 20, 60);
		click_face(right);
		const Gump_widget::Rect r = right.get_popup()->get_rect();
		EXPECT_EQ(r.x + r.w, gw) << "shifted left by the overflow";
	}
	Chooser tall(nullptr, numbered(40), 3, 20, 40, 60);
	auto* pane = dynamic_cast<Scrollable_widget*>(tall.get_popup());
	ASSERT_NE(pane, nullptr) << "a list taller than the game area scrolls";
	EXPECT_EQ(pane->get_height(), gh);
	// One scroll step is one entry, and snapping keeps the top entry whole.
	EXPECT_EQ(pane->get_line_step(), tall.get_popup_list()->get_line_height());
	EXPECT_TRUE(pane->is_snapping());
	// The scrolling pane sets its own layer state when it runs, so the hidden layer has to hold
	// after a run as well as before it.
	tall.run();
	EXPECT_EQ(pane->get_sort_layer(), -3) << "closed, it stays hidden through its own runs";
	click_face(tall);
	tall.run();
	EXPECT_EQ(pane->get_sort_layer(), 2) << "and above its neighbours while open";
	EXPECT_EQ(pane->get_rect().y, 0) << "moved up to the top edge";
	EXPECT_TRUE(tall.mouse_wheel_down(30, 30));
	// Entry 3 is in view without scrolling, so the wheel starts from 0 and one notch gives one
	// row.
	EXPECT_EQ(pane->get_scroll(), tall.get_popup_list()->get_line_height());
}

TEST_F(Widgets, DropDownFacesCutTheirTexts) {
	DropDown_widget::Button face(nullptr, 0, 0, 40, nullptr);
	face.set_text("a very long entry that cannot fit");
	const std::string shown = face.get_text();
	ASSERT_FALSE(shown.empty());
	// Of the face's 40 pixels 9 are not for text, and the text must be narrower than the other 31.
	// The face of width 9 below has 0 left, so not even one letter fits.
	EXPECT_LT(font->text_width(shown.c_str()), 40 - 9);
	// One letter more than shown must be too wide; this catches a cut that is shorter than needed.
	const std::string longer = std::string("a very long entry that cannot fit").substr(0, shown.size() + 1);
	EXPECT_GE(font->text_width(longer.c_str()), 40 - 9) << "the longest beginning that fits";
	face.set_text("");
	EXPECT_EQ(face.get_text(), shown) << "an empty text leaves the face";
	DropDown_widget::Button narrow(nullptr, 0, 0, 9, nullptr);
	narrow.set_text("x");
	EXPECT_EQ(narrow.get_text(), "") << "not a character fits";
}

TEST_F(Widgets, ChoicesAreFoundDedupedAndSorted) {
	Driver_config_setting s;
	// A search text may match a choice's value, the second text, or its alternative, the third.
	s.choices = {{"General MIDI", "gm", "gm"}, {"Device", "Speakers", "0"}, {"Empty", "", ""}, {"B", "b", ""}};
	struct Case {
		std::string text;
		bool nocase;
		int index;
	};
	// "0" finds entry 1 by its alternative and "speakers" by its value. The empty text finds entry
	// 2 and not 3, whose alternative is empty too, because the first match wins.
	for (const Case& c : {Case{"GM", true, 0}, Case{"GM", false, -1}, Case{"gm", false, 0}, Case{"0", true, 1},
	                      Case{"speakers", true, 1}, Case{"", true, 2}, Case{"", false, 2}, Case{"b", true, 3},
	                      Case{"nothing", true, -1}}) {
		EXPECT_EQ(s.find_choice(c.text, c.nocase), c.index) << '"' << c.text << '"' << c.nocase;
	}
	Driver_config_setting alt_empty;
	alt_empty.choices = {{"x", "x", ""}};
	EXPECT_EQ(alt_empty.find_choice("", true), -1) << "an empty alternative is never matched ignoring case";
	EXPECT_EQ(alt_empty.find_choice("", false), 0);
	EXPECT_EQ(Driver_config_setting{}.find_choice("", true), -1);

	Temp_dir dir;
	std::filesystem::create_directories(dir.path() / "one");
	std::filesystem::create_directories(dir.path() / "two");
	// A.sf2 and a.sf2 in one folder need a file system that tells capitals from small letters.
	for (const char* name : {"one/A.sf2", "one/a.sf2", "two/A.sf2", "two/c.sf2"}) {
		std::ofstream(dir.path() / name) << "x";
	}
	Driver_config_setting fonts_setting;
	append_file_choices(fonts_setting, (dir.path() / "one" / "*.sf2").string(), true);
	append_file_choices(fonts_setting, (dir.path() / "two" / "*.sf2").string(), true);
	// This folder does not exist, and it has to add nothing and raise no error.
	append_file_choices(fonts_setting, (dir.path() / "none" / "*.sf2").string(), true);
	std::vector<std::string> labels;
	for (const Setting_choice& c : fonts_setting.choices) {
		labels.push_back(c.label);
		EXPECT_EQ(c.value, c.label);
		EXPECT_EQ(c.alt_value, c.label);
	}
	// The order in which a folder lists its files is not fixed, so the labels are sorted before
	// they are compared. A.sf2 from the second folder was already there and is left out.
	std::sort(labels.begin(), labels.end());
	EXPECT_EQ(labels, (std::vector<std::string>{"A.sf2", "a.sf2", "c.sf2"})) << "exact: case makes two";

	Driver_config_setting sorted;
	sorted.choices = {{"beta", "", ""}, {"Alpha", "", ""}, {"alpha2", "", ""}};
	sort_setting_choices(sorted);
	EXPECT_EQ(sorted.choices[0].label, "Alpha");
	EXPECT_EQ(sorted.choices[1].label, "alpha2");
	EXPECT_EQ(sorted.choices[2].label, "beta");
	Driver_config_setting ten;
	ten.config_key = "config/audio/midi/fluidsynth_soundfont";
	// Entry 0 uses the key itself and entry n adds the number n - 1, so ten extra entries need
	// just the digits 0 to 9.
	EXPECT_EQ(ten.entry_key(0), ten.config_key);
	EXPECT_EQ(ten.entry_key(10), ten.config_key + "9");
}

namespace {
void set_row_messages() {
	// 504 and 505 name the default and the empty choice. The warnings are put together around the
	// setting's label: 506, label, 507 for equal values and 508, label, 509 for a missing one.
	Message_table::set_message(504, "Default");
	Message_table::set_message(505, "None");
	Message_table::set_message(506, "The setting");
	Message_table::set_message(507, "holds the same value in two entries.");
	Message_table::set_message(508, "The setting");
	Message_table::set_message(509, "needs a value.");
}

// One main entry and ten extra ones make 11. The default is not among the two choices, so the row
// has to add it itself.
Driver_config_setting sound_fonts() {
	Driver_config_setting s;
	s.label = "Soundfont";
	s.config_key = "config/audio/midi/fluidsynth_soundfont";
	s.extra_entries = 10;
	s.required = true;
	s.unique = true;
	s.kind = Setting_kind::drop_down;
	s.choices = {{"one.sf2", "one.sf2", "one.sf2"}, {"two.sf2", "two.sf2", "two.sf2"}};
	s.default_value = "default.sf2";
	return s;
}

std::string stored(const std::string& key) {
	std::string v;
	config->get_string(key, v, "<none>");
	return v;
}
} // namespace

TEST_F(Widgets, ASettingsRowOffersEveryEntryAndWritesThemBack) {
	set_row_messages();
	config->set_string_for_key("config/audio/midi/fluidsynth_soundfont", "ONE.SF2", false);
	// The key ending in 2 belongs to entry 3, since entry 1 has the key ending in 0. The value
	// names no choice.
	config->set_string_for_key("config/audio/midi/fluidsynth_soundfont2", "lost.sf2", false);
	ConfigSetting_widget row(nullptr, 5, 5, 100, sound_fonts(), font, 2);
	ASSERT_EQ(row.entry_count(), 11);
	const Driver_config_setting& s = row.get_setting();
	ASSERT_EQ(s.choices.size(), 4u) << "the default and the empty choice were added";
	EXPECT_EQ(s.choices[2].label, "default.sf2");
	EXPECT_EQ(s.choices[3].label, "None");
	EXPECT_EQ(row.get_none_index(), 3);
	// One past the last of the four choices, so this index exists only in the drop-down of an
	// entry with an unmatched value.
	EXPECT_EQ(row.get_unmatched_index(), 4);
	EXPECT_EQ(row.value_widget(0)->get_value(), 0) << "ONE.SF2 matches one.sf2 ignoring case";
	EXPECT_EQ(row.value_widget(1)->get_value(), 3) << "no value: the empty choice";
	EXPECT_EQ(row.value_widget(3)->get_value(), 4) << "the unmatched value as its own label";
	auto* third = static_cast<DropDown_widget*>(row.value_widget(3));
	EXPECT_EQ(third->get_items().back(), "lost.sf2");
	EXPECT_EQ(static_cast<DropDown_widget*>(row.value_widget(4))->get_items().size(), 4u)
	    << "only that entry has the extra label";
	for (int e = 1; e < 11; ++e) {
		EXPECT_GT(row.value_widget(e)->get_y(), row.value_widget(e - 1)->get_y());
	}
	EXPECT_EQ(row.value_widget(1)->get_y(), row.value_widget(0)->get_rect().h + 2);
	EXPECT_EQ(row.entry_label(0), "Soundfont:");
	EXPECT_EQ(row.entry_label(1), "Soundfont 0:");
	EXPECT_EQ(row.entry_label(10), "Soundfont 9:");
	EXPECT_EQ(row.check_conflicts(), "");

	// Entries 5 and 7 now both hold two.sf2. Their keys end in 4 and 6, which the stored values
	// below are read from.
	row.value_widget(5)->set_value(1);
	row.value_widget(7)->set_value(1);
	EXPECT_EQ(row.check_conflicts(), "The setting Soundfont holds the same value in two entries.");
	// Index 3 is the empty choice. Empty entries may repeat, otherwise the row would have been in
	// conflict from the start.
	row.value_widget(7)->set_value(3);
	row.write_setting(true);
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont"), "one.sf2") << "written as the choice's value";
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont2"), "lost.sf2") << "kept as it was";
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont4"), "two.sf2");
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont6"), "") << "the empty choice writes an empty text";
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont9"), "");
	// A second store that reads the file proves the write; asking the first one would only show
	// what is in memory.
	Config_store reread;
	reread.read_file(game->config_path());
	std::string on_disk;
	reread.get_string("config/audio/midi/fluidsynth_soundfont4", on_disk, "");
	EXPECT_EQ(on_disk, "two.sf2") << "the file was written";

	// This makes entry 3 equal to entry 0, and it is written all the same: write_setting() does
	// not look for conflicts, so a caller has to ask check_conflicts() first.
	third->set_value(0);
	row.write_setting(false);
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont2"), "one.sf2") << "a listed label replaces it";
	const int before = row.value_widget(1)->get_x();
	row.shift_children(20);
	EXPECT_EQ(row.value_widget(1)->get_x(), before + 20);
}

TEST_F(Widgets, RowsWarnAndSkipWhatNamesNoChoice) {
	set_row_messages();
	Driver_config_setting s = sound_fonts();
	s.unique = false;
	ConfigSetting_widget row(nullptr, 0, 0, 100, s, font, 2);
	// With each entry on the empty choice, a required setting has no value at all. One filled
	// entry is enough to end the warning.
	for (int e = 0; e < row.entry_count(); ++e) {
		row.value_widget(e)->set_value(row.get_none_index());
	}
	EXPECT_EQ(row.check_conflicts(), "The setting Soundfont needs a value.");
	row.value_widget(0)->set_value(0);
	row.value_widget(1)->set_value(0);
	EXPECT_EQ(row.check_conflicts(), "") << "not unique: two alike are fine";
	// Indexes past the list, or above 127 read back negative.
	config->set_string_for_key("config/audio/midi/fluidsynth_soundfont3", "kept", false);
	// Entries 4 and 5 have the keys ending in 3 and 4. 200 is above the 127 that a value can hold
	// and 60 is past the list, so neither names a choice: the old text is kept and the other key
	// is not created.
	row.value_widget(4)->set_value(200);
	row.value_widget(5)->set_value(60);
	EXPECT_EQ(row.check_conflicts(), "");
	row.write_setting(false);
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont3"), "kept");
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont4"), "<none>");
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont5"), "") << "their neighbour is written";
	EXPECT_EQ(stored("config/audio/midi/fluidsynth_soundfont"), "one.sf2");

	// A required single entry with a default has no empty choice; an empty
	// default is the empty choice itself.
	Driver_config_setting single = sound_fonts();
	// A negative count is taken as no extra entries, which leaves the main one.
	single.extra_entries = -4;
	ConfigSetting_widget one(nullptr, 0, 0, 100, single, font, 2);
	EXPECT_EQ(one.entry_count(), 1);
	EXPECT_EQ(one.get_none_index(), -1);
	// Nothing is stored for this entry, so it starts on the default, and that meets the need for a
	// value.
	EXPECT_EQ(one.check_conflicts(), "");
	Driver_config_setting empty_default = sound_fonts();
	empty_default.default_value = "";
	ConfigSetting_widget blank(nullptr, 0, 0, 100, empty_default, font, 2);
	// The two listed files and one added choice. It is both default and empty choice, so it takes
	// the label "Default" and no "None" follows.
	ASSERT_EQ(blank.get_setting().choices.size(), 3u);
	EXPECT_EQ(blank.get_setting().choices[2].label, "Default");
	EXPECT_EQ(blank.get_none_index(), 2);

	// Kinds without a widget are left out of checking and writing.
	Driver_config_setting odd = sound_fonts();
	// 7 is meant to be no kind the row knows, so the entry gets no widget.
	odd.kind = static_cast<Setting_kind>(7);
	odd.config_key = "config/test/odd";
	ConfigSetting_widget none(nullptr, 0, 0, 100, odd, font, 2);
	EXPECT_EQ(none.value_widget(0), nullptr);
	// An entry without a widget gives no value, so a required setting still warns. Writing must
	// skip it and not follow the null pointer.
	EXPECT_EQ(none.check_conflicts(), "The setting Soundfont needs a value.");
	none.write_setting(false);
	EXPECT_EQ(stored("config/test/odd"), "<none>");
	for (const Setting_kind kind : {Setting_kind::string_list, Setting_kind::toggle_button}) {
		Driver_config_setting k = sound_fonts();
		k.kind = kind;
		k.extra_entries = 1;
		k.config_key = "config/test/kinds";
		ConfigSetting_widget r(nullptr, 0, 0, 100, k, font, 2);
		ASSERT_NE(r.value_widget(0), nullptr);
		// Index 2 is the default, added behind the two listed choices. It goes to the main entry
		// alone; the extra entry starts on the empty choice.
		EXPECT_EQ(r.value_widget(0)->get_value(), 2) << "nothing stored: the default";
		EXPECT_EQ(r.value_widget(1)->get_value(), r.get_none_index());
	}
}
