// Data-driven container gumps on the synthetic game: snap zones and drops,
// the debug overlay and traces, keys and wheel steps, the buttons, texts,
// shapes and sliders that gump_info places, and the usecode they call
// (recorded, not run).
#include "app/drag_state.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/dynamic_container_gump.h"
#include "gumps/dynamic_widgets.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/font.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/archive_fixtures.h"
#include "support/captured_output.h"
#include "support/font_fixtures.h"
#include "support/synthetic_game.h"
#include "support/usecode_recorder.h"
#include "support/world_shapes.h"
#include "usecode/ucinternal.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;
namespace sg = test_support::synthetic_gump;

namespace {
// The gump picture: 60 x 46, origin at its top left, inside colour 10.
constexpr int gump_shape = 40;
// Gumps made by the helpers stand here. As the picture's origin is its top left, a gump's own
// point (x, y) appears at (100 + x, 50 + y).
constexpr int dynamic_gump_gump_x = 100;
constexpr int dynamic_gump_gump_y = 50;
// The object area is relative to the gump. Snap zones and object places are relative to this area
// in turn.
constexpr Gump::Rect area{10, 8, 40, 30};
// Drops and pixel checks use screen coordinates, so a point (3, 4) of the area is written area_x +
// 3, area_y + 4, which is (113, 62).
constexpr int area_x = dynamic_gump_gump_x + area.x;
constexpr int area_y = dynamic_gump_gump_y + area.y;
// The buffer is filled with this before each paint, so nothing of an earlier picture is left to
// compare.
constexpr uint8_t background = 250;
// Stones are 12 x 12 with their origin at the lower right pixel.
constexpr int dynamic_gump_stone_origin = 11;
// The slider parts: arrows 8 x 11 standing on their hot spot (bottom
// left), with a pressed frame; the knob 7 x 7 from its top left.
constexpr int dec_arrow = sg::slider_left;
constexpr int inc_arrow = sg::slider_right;
constexpr int knob_shape = sg::slider_diamond;
// The knob covers part of the track, so its travel is the track's length less these 7 pixels.
constexpr int knob_side = 7;
// This is the arrow's width, where a level slider's track begins. An upright slider uses the
// arrow's height of 11 instead.
constexpr int arrow_len = 8;
// A shape of the gumps file with two frames of different insides.
constexpr int two_frame_button = sg::yes_button;

// Each test gets a fresh game without open gumps or gump records, with a recorder in place of the
// window's usecode machine. Widgets therefore call into the recorder, and a test reads its calls
// or reacts to them through on_call. The helpers return raw pointers: boxes and stones are kept by
// the fixture, gumps by the handler or the test's unique_ptr.
class Dynamic_gumps : public testing::Test {
protected:
	// The video subsystem is started once for the whole suite, and each game made in SetUp finds
	// it running.
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		// Whatever the start of the game opened or loaded is dropped, so a test sees only the
		// gumps and records it makes itself.
		gumps().close_all_gumps(true);
		Gump_info::clear_tables();
		// The real machine has to be read before the recorder replaces it. TearDown puts it back,
		// and some tests call its intrinsics directly.
		saved_usecode = gwin().get_usecode();
		// The flag table has 2048 entries, which the button test relies on when it names flag
		// 100000 as one beyond the end.
		recorder.reset_global_flags(2048);
		gwin().set_usecode(&recorder);
	}
	// The order matters. Gumps go first, as they point at the boxes, then the recorder is taken
	// out of the window, the objects are released, and the game goes last because gwin() and
	// gumps() reach through it.
	void TearDown() override {
		gumps().close_all_gumps(true);
		gwin().set_usecode(saved_usecode);
		Gump_info::clear_tables();
		loose.clear();
		boxes.clear();
		game.reset();
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Image_buffer8& buffer() { return *current_paint_buffer(); }

	// The record of the gump shape: the object area and the debug flags.
	Gump_info& record(int flags = 0) {
		// A second call returns the same record with its zones and widgets still in it. Tests that
		// need a clean one call clear_tables first and then fetch the record again.
		Gump_info& info = Gump_info::get_or_create(gump_shape);
		info.has_area = true;
		info.object_area = {area.x, area.y, area.w, area.h};
		info.debug_flags = flags;
		return info;
	}
	// The zone's rectangle and its snap point are both in area coordinates. The defaults give a
	// zone of priority 0 without a type that snaps to the area's corner.
	static void zone(Gump_info& info, const char* id, int x, int y, int w, int h, int snap_x = 0, int snap_y = 0,
	                 int priority = 0, const char* type = "") {
		info.snap_zones.push_back(Snap_zone{id, x, y, w, h, snap_x, snap_y, priority, type});
	}
	// The vector shares ownership, so the raw pointer stays good until TearDown. It also lets
	// tests call shared_from_this on the box.
	Container_game_object* box() {
		boxes.push_back(Game_object::create<Container_game_object>(400, 0, 0, 0));
		return boxes.back().get();
	}
	// The stone stays in this vector after a gump has added it to a container, so a test can still
	// read its place.
	Game_object* stone() {
		loose.push_back(Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0));
		return loose.back().get();
	}
	// Such a gump is not known to the handler, so find_gump does not see it and it lives only as
	// long as the returned pointer. Without an object it gets a new box of its own.
	std::unique_ptr<Dynamic_container_gump> make_gump(Game_object* shown = nullptr, bool debug = false) {
		return std::make_unique<Dynamic_container_gump>(shown != nullptr ? shown : box(), dynamic_gump_gump_x, dynamic_gump_gump_y, gump_shape,
		                                                debug);
	}
	// The same, open in the handler, where usecode finds it.
	Dynamic_container_gump* open_gump(Game_object* shown = nullptr) {
		// The raw pointer is taken before the move, after which the handler owns the gump. It must
		// not be used once the gump has been closed and released.
		auto made = make_gump(shown);
		Dynamic_container_gump* gump = made.get();
		gumps().add_gump(std::move(made));
		return gump;
	}
	// Collects the widgets of one class in the order in which the gump holds them, so an index in
	// the result matches the order of the record's list. The pointers belong to the gump.
	template <class W>
	static std::vector<W*> widgets_of(const Gump& gump) {
		std::vector<W*> found;
		for (const auto& w : gump.get_elems()) {
			if (auto* as = dynamic_cast<W*>(w.get())) {
				found.push_back(as);
			}
		}
		return found;
	}
	void paint(Gump& gump) {
		buffer().fill8(background);
		gump.paint();
	}
	int pixel(int x, int y) { return buffer().get_pixel8(x, y); }
	// Copies the 320 x 200 picture row by row, so two paints can be compared as a whole with ==.
	std::vector<uint8_t> snapshot() {
		std::vector<uint8_t> all;
		for (int y = 0; y < 200; ++y) {
			for (int x = 0; x < 320; ++x) {
				all.push_back(static_cast<uint8_t>(pixel(x, y)));
			}
		}
		return all;
	}
	// Counts the calls of one function, for tests in which several functions are recorded.
	int calls_of(int function) const {
		int n = 0;
		for (const Usecode_recorder::Call& c : recorder.calls) {
			n += c.function == function ? 1 : 0;
		}
		return n;
	}

	std::unique_ptr<Synthetic_game> game;
	Usecode_recorder recorder;
	// While the recorder takes the calls of the widgets, this pointer still leads to the real
	// machine, whose gump intrinsics can be run on an open gump.
	Usecode_machine* saved_usecode = nullptr;
	std::vector<std::shared_ptr<Container_game_object>> boxes;
	std::vector<Game_object_shared> loose;
};

// A horizontal slider 0..100 step 10 whose track leaves the knob 90 pixels.
Dynamic_slider_info drag_slider(int usecode = 700) {
	Dynamic_slider_info s;
	s.field_id = 5;
	s.x = 2;
	s.y = 20;
	s.dec_shape = dec_arrow;
	s.inc_shape = inc_arrow;
	s.knob_shape = knob_shape;
	s.min = 0;
	s.max = 100;
	s.step = 10;
	s.value = 0;
	// The length includes the knob: 97 - 7 leaves 90 pixels of travel, so a step of 10 in 0..100
	// is 9 pixels. The pixel and value checks of the slider tests are built on this.
	s.length = 90 + knob_side;
	// With -1 the slider has no function, for tests in which only the values matter.
	s.usecode = usecode;
	// The value 1 lays the slider level, and 0 stands it upright.
	s.orientation = 1;
	return s;
}
} // namespace

TEST_F(Dynamic_gumps, OnlyAnAreaWithZonesOrWidgetsMakesAShapeDynamic) {
	EXPECT_FALSE(is_dynamic_gump_shape(gump_shape)) << "no record";
	Gump_info& info = record();
	EXPECT_FALSE(is_dynamic_gump_shape(gump_shape)) << "an area alone";
	info.dynamic_texts.push_back(Dynamic_text_info{1, 0, 0, 0, 0, 0});
	EXPECT_TRUE(is_dynamic_gump_shape(gump_shape));
	// The text stays in the record, so only the missing area can change the answer.
	info.has_area = false;
	EXPECT_FALSE(is_dynamic_gump_shape(gump_shape)) << "widgets without an area";
}

// A point is looked up in area coordinates. A zone holds its left and top edge but not its right
// and bottom one: x 10 with width 20 covers 10 to 29. Where zones overlap the higher priority
// wins, and equal ones share the overlap by a split through its middle.
TEST_F(Dynamic_gumps, SnapZonesOwnPointsByPriorityThenBySplittingTheOverlap) {
	struct Zone {
		const char* id;
		int x, y, w, h, priority;
	};
	struct Case {
		const char* what;
		std::vector<Zone> zones;
		int px, py;
		const char* owner; // null: none
	};
	// A wide overlap is split by x and a square one by y. For a at 0..29 and b at 10..39 the
	// overlap is 10..29, so the split is 10 + 20 / 2 = 20. With equal x there is no left or right
	// zone, and a, listed first, keeps both halves. In the first case of three, a yields (17, 10)
	// to c, and c is not held against the earlier b, which would win it.
	const Case cases[] = {
	    {"inside", {{"a", 10, 10, 20, 10, 0}}, 29, 19, "a"},
	    {"right edge", {{"a", 10, 10, 20, 10, 0}}, 30, 15, nullptr},
	    {"bottom edge", {{"a", 10, 10, 20, 10, 0}}, 15, 20, nullptr},
	    // Overlap 20 wide, 10 high: split at x = 20.
	    {"left of the split", {{"a", 0, 0, 30, 10, 0}, {"b", 10, 0, 30, 10, 0}}, 19, 5, "a"},
	    {"at the split", {{"a", 0, 0, 30, 10, 0}, {"b", 10, 0, 30, 10, 0}}, 20, 5, "b"},
	    {"left, listed the other way", {{"b", 10, 0, 30, 10, 0}, {"a", 0, 0, 30, 10, 0}}, 19, 5, "a"},
	    {"right, listed the other way", {{"b", 10, 0, 30, 10, 0}, {"a", 0, 0, 30, 10, 0}}, 25, 5, "b"},
	    {"equal x, left", {{"a", 0, 0, 20, 20, 0}, {"b", 0, 5, 20, 10, 0}}, 5, 8, "a"},
	    {"equal x, right", {{"a", 0, 0, 20, 20, 0}, {"b", 0, 5, 20, 10, 0}}, 15, 8, "a"},
	    // Overlap 10 x 10: split at y = 15.
	    {"above the split", {{"a", 0, 0, 10, 20, 0}, {"b", 0, 10, 10, 20, 0}}, 5, 12, "a"},
	    {"below the split", {{"a", 0, 0, 10, 20, 0}, {"b", 0, 10, 10, 20, 0}}, 5, 17, "b"},
	    {"priority, left part", {{"a", 0, 0, 30, 10, 1}, {"b", 10, 0, 30, 10, 2}}, 12, 5, "b"},
	    {"priority, right part", {{"a", 0, 0, 30, 10, 2}, {"b", 10, 0, 30, 10, 1}}, 28, 5, "a"},
	    // Three equal zones: a zone that won is compared only with those after it.
	    {"three in order", {{"a", 17, 8, 11, 10, 0}, {"b", 3, 8, 19, 5, 0}, {"c", 16, 9, 10, 6, 0}}, 17, 10, "c"},
	    {"three reordered", {{"a", 17, 8, 11, 10, 0}, {"c", 16, 9, 10, 6, 0}, {"b", 3, 8, 19, 5, 0}}, 17, 10, "b"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Without this the zones of earlier cases would stay in the record and take part in the
		// lookup.
		Gump_info::clear_tables();
		Gump_info& info = record();
		for (const Zone& z : c.zones) {
			// The snap point is left at 0, 0, as only the owner of the point is checked here.
			zone(info, z.id, z.x, z.y, z.w, z.h, 0, 0, z.priority);
		}
		const auto gump = make_gump();
		const Snap_zone* found = gump->find_snap_zone(c.px, c.py);
		if (c.owner == nullptr) {
			EXPECT_EQ(found, nullptr);
		} else {
			// A failed ASSERT leaves the test before the null pointer is read.
			ASSERT_NE(found, nullptr);
			EXPECT_EQ(found->id, c.owner);
		}
	}
	Gump_info::clear_tables();
	record().dynamic_texts.push_back(Dynamic_text_info{1, 0, 0, 0, 0, 0});
	EXPECT_EQ(make_gump()->find_snap_zone(0, 0), nullptr) << "no zones at all";
}

TEST_F(Dynamic_gumps, DropsNearAZoneLandOnItsSnapPointAndPlacelessDropsDoNotSnap) {
	Gump_info& info = record();
	zone(info, "pad", 0, 0, 30, 20, 20, 18, 0, "reagent");
	Container_game_object* shown = box();
	auto gump = make_gump(shown);
	Game_object* a = stone();
	// The drop is at (3, 4) of the area, inside the pad of 30 x 20, so the stone lands on the
	// pad's snap point (20, 18) and not where it was dropped.
	ASSERT_TRUE(gump->add(a, -1, -1, area_x + 3, area_y + 4));
	EXPECT_EQ(a->get_owner(), shown);
	EXPECT_EQ(a->get_gx(), 20);
	EXPECT_EQ(a->get_gy(), 18);
	// Outside every zone the point stands, held inside the area.
	Game_object* b = stone();
	ASSERT_TRUE(gump->add(b, -1, -1, area_x + 35, area_y + 25));
	// Here x 35 is past the pad's last column 29 and no snap happens. The place also lies inside
	// the 40 x 30 area, so nothing is clamped.
	EXPECT_EQ(b->get_gx(), 35);
	EXPECT_EQ(b->get_gy(), 25);
	// -1 everywhere leaves the object without a place; -2 keeps its place.
	Game_object* c = stone();
	ASSERT_TRUE(gump->add(c, -1, -1, -1, -1));
	// A stored place of 255 marks an object that has none yet.
	EXPECT_EQ(c->get_gx(), 255);
	Game_object* d = stone();
	d->set_gump_place(33, 22);
	// The x of the drop lies over the pad, yet the -2 for y is enough to keep the object from
	// snapping.
	ASSERT_TRUE(gump->add(d, -2, -2, area_x + 3, -2));
	EXPECT_EQ(d->get_gx(), 33);
	EXPECT_EQ(d->get_gy(), 22);
	// A snap point the object's frame cannot take is clamped by the
	// container's own rule.
	Gump_info::clear_tables();
	Gump_info& low = record();
	zone(low, "corner", 0, 0, 10, 10, 1, 1);
	auto clamped = make_gump(box());
	Game_object* e = stone();
	ASSERT_TRUE(clamped->add(e, -1, -1, area_x + 2, area_y + 2));
	// The snap point is (1, 1), but a stone reaches 11 pixels left of and above its origin. It
	// would stick out of the area, so it is moved to (11, 11).
	EXPECT_EQ(e->get_gx(), dynamic_gump_stone_origin);
	EXPECT_EQ(e->get_gy(), dynamic_gump_stone_origin);
}

// Bit 5 is set in the record, so traces are on and the empty output shows that the refusal comes
// before the first trace line.
TEST_F(Dynamic_gumps, ANullObjectIsRefusedWithoutTrace) {
	Gump_info& info = record(0x20);
	zone(info, "pad", 0, 0, 30, 20, 20, 18);
	auto gump = make_gump();
	// The capture starts after the gump is made, because its creation writes a trace line of its
	// own.
	const Captured_stderr err;
	EXPECT_FALSE(gump->add(nullptr, 1, 1, area_x + 2, area_y + 2));
	EXPECT_EQ(err.text(), "");
}

// The state comes from three sources: the record's flags, the constructor's argument and, for a
// copy, the gump it is made from. With a record of flags 0 and a false argument the overlay is
// off.
TEST_F(Dynamic_gumps, TheRecordSetsTheDebugStateNameAndKeyboard) {
	record(0);
	zone(Gump_info::get_or_create(gump_shape), "z", 0, 0, 5, 5);
	Gump_info::get_or_create(gump_shape).name = "Reagent tray";
	auto quiet = make_gump();
	EXPECT_FALSE(quiet->is_debug());
	EXPECT_EQ(quiet->get_flags(), 0);
	EXPECT_TRUE(quiet->get_handles_kbd());
	// The label is tested for null first, since comparing it as a string needs a real one.
	ASSERT_NE(quiet->get_item_label(0, 0), nullptr);
	EXPECT_STREQ(quiet->get_item_label(0, 0), "Reagent tray");
	// The argument of make_gump is still false, so only the record can switch the overlay on for
	// the next gump.
	Gump_info::get_or_create(gump_shape).debug_flags = 0x01;
	auto loud = make_gump();
	EXPECT_TRUE(loud->is_debug()) << "non-zero flags switch the overlay on";
	// clone_for hands over a raw pointer that the caller must own. The copy takes the new place
	// (5, 6) and the debug state of the original.
	std::unique_ptr<Gump> copy(loud->clone_for(box(), 5, 6));
	auto* dyn = dynamic_cast<Dynamic_container_gump*>(copy.get());
	ASSERT_NE(dyn, nullptr);
	EXPECT_TRUE(dyn->is_debug());
	EXPECT_EQ(dyn->get_x(), 5);
	// Without a record the flags stay all on and the argument decides.
	Gump_info::clear_tables();
	auto bare = make_gump(nullptr, false);
	// The value 0x3F has bits 0 to 5 set, the ones the overlay and trace tests use. Set flags
	// alone do not switch the overlay on when they come from no record.
	EXPECT_EQ(bare->get_flags(), 0x3F);
	EXPECT_FALSE(bare->is_debug());
	EXPECT_EQ(bare->get_item_label(0, 0), nullptr);
}

// Each block sets only the bits it is about and checks pixels that must be coloured as well as
// pixels that another bit would colour. The colours are palette indices, and the points are
// relative to the object area.
TEST_F(Dynamic_gumps, TheOverlayDrawsEachDebugBit) {
	const int X = area_x;
	const int Y = area_y;
	const int W = area.w;
	const int H = area.h;
	// The colour of the gump picture itself, which shows wherever the overlay has drawn nothing.
	const uint8_t inside = static_cast<uint8_t>(sg::inside_colour(gump_shape));
	{
		SCOPED_TRACE("bit 0: the outline");
		Gump_info::clear_tables();
		record(0x01);
		auto gump = make_gump();
		paint(*gump);
		EXPECT_EQ(pixel(X, Y), 15);
		// The outline lies on the area's last pixels, 39 and 29 from its corner, and not one
		// beyond them.
		EXPECT_EQ(pixel(X + W - 1, Y + H - 1), 15);
		EXPECT_EQ(pixel(X + W - 1, Y + 3), 15);
		EXPECT_EQ(pixel(X + 1, Y + 1), inside);
		EXPECT_EQ(pixel(X + 10, Y + 1), inside) << "no grid";
	}
	{
		SCOPED_TRACE("bit 1: the grid");
		Gump_info::clear_tables();
		record(0x02);
		auto gump = make_gump();
		paint(*gump);
		// Grid lines run every 10 pixels from the area's corner, starting at 10, so the edge at 0
		// is left free.
		EXPECT_EQ(pixel(X + 10, Y + 1), 15);
		EXPECT_EQ(pixel(X + 30, Y + H - 1), 15);
		EXPECT_EQ(pixel(X + 1, Y + 20), 15);
		EXPECT_EQ(pixel(X + 5, Y + 1), inside);
		EXPECT_EQ(pixel(X, Y), inside) << "no outline";
	}
	{
		SCOPED_TRACE("bit 2: the offset grid");
		Gump_info::clear_tables();
		record(0x04);
		auto gump = make_gump();
		paint(*gump);
		// The lines of this grid lie halfway between those of the other one, at 5, 15, 25 and so
		// on. Rows are drawn in 9 and columns in 2.
		EXPECT_EQ(pixel(X + 1, Y + 5), 9);
		EXPECT_EQ(pixel(X + 1, Y + 25), 9);
		EXPECT_EQ(pixel(X + 15, Y + 1), 2);
		EXPECT_EQ(pixel(X + 5, Y + 5), 2) << "the columns go over the rows";
		EXPECT_EQ(pixel(X + 10, Y + 10), inside);
	}
	{
		SCOPED_TRACE("bits 3 and 4: zones and their crosses");
		Gump_info::clear_tables();
		// Bit 3 draws the zone frames and bit 4 the crosses. The frame takes its colour from the
		// type: 8 for reagent, 13 for focus, 1 for candle and 11 for other types.
		Gump_info& info = record(0x18);
		zone(info, "r", 2, 2, 10, 8, 5, 4, 0, "reagent");
		zone(info, "f", 20, 2, 10, 8, 0, 4, 0, "focus");
		zone(info, "o", 20, 14, 10, 8, 3, 0, 0, "Candle");
		// The snap x of 45 is past the area's width of 40, for the check of a cross that must be
		// missing.
		zone(info, "c", 2, 14, 10, 8, 45, 3, 0, "candle");
		auto gump = make_gump();
		paint(*gump);
		EXPECT_EQ(pixel(X + 2, Y + 2), 8);
		// The zone starts at (2, 2) and is 10 x 8, so its frame ends at 2 + 9 and 2 + 7.
		EXPECT_EQ(pixel(X + 11, Y + 9), 8);
		EXPECT_EQ(pixel(X + 3, Y + 3), inside);
		EXPECT_EQ(pixel(X + 2, Y + 14), 1) << "candle";
		EXPECT_EQ(pixel(X + 20, Y + 14), 11) << "the type is matched exactly";
		// The cross of "r" at (5, 4): both arms.
		EXPECT_EQ(pixel(X + 4, Y + 4), 8);
		EXPECT_EQ(pixel(X + 6, Y + 4), 8);
		EXPECT_EQ(pixel(X + 5, Y + 3), 8);
		EXPECT_EQ(pixel(X + 5, Y + 5), 8);
		// With snap_x 0 only the upright arm.
		EXPECT_EQ(pixel(X + 0, Y + 3), 13);
		EXPECT_EQ(pixel(X + 0, Y + 5), 13);
		EXPECT_NE(pixel(X + 1, Y + 4), 13);
		// With snap_y 0 only the level arm.
		EXPECT_EQ(pixel(X + 4, Y + 0), 11);
		EXPECT_NE(pixel(X + 3, Y + 1), 11);
		// A snap point outside the area has no cross.
		EXPECT_NE(pixel(X + 45, Y + 3), 1);
	}
	{
		SCOPED_TRACE("flags 0: nothing");
		Gump_info::clear_tables();
		Gump_info& info = record(0);
		// The zone is there to be drawn, so a plain picture shows that the flags hold it back.
		zone(info, "r", 2, 2, 10, 8, 5, 4, 0, "reagent");
		auto gump = make_gump();
		paint(*gump);
		EXPECT_EQ(pixel(X, Y), inside);
		EXPECT_EQ(pixel(X + 2, Y + 2), inside);
	}
}

TEST_F(Dynamic_gumps, TracesAppearOnlyWithBitFive) {
	// The value 0x1F sets each drawing bit but not bit 5, so the drop and the paint below go
	// through the overlay without a word of trace.
	Gump_info& info = record(0x1F);
	zone(info, "a", 0, 0, 30, 10, 20, 5);
	zone(info, "b", 10, 0, 30, 10, 30, 5);
	{
		const Captured_stderr err;
		auto gump = make_gump();
		gump->add(stone(), -1, -1, area_x + 25, area_y + 5);
		paint(*gump);
		EXPECT_EQ(err.text(), "");
	}
	// With only bit 5 left, the trace lines do not depend on the drawing bits.
	info.debug_flags = 0x20;
	const Captured_stderr err;
	auto gump = make_gump();
	// The line says debug=1 although make_gump passes false, as the record's flags are not zero.
	EXPECT_NE(err.text().find("[DynamicGump] Created for shape 40, debug=1, debug_flags=0x20, "
	                          "object_area=(10,8,40,30), snap_zones=2"),
	          std::string::npos)
	    << err.text();
	Game_object* s = stone();
	ASSERT_TRUE(gump->add(s, -1, -1, area_x + 25, area_y + 5));
	// The zones cover 0..29 and 10..39, so their overlap splits at 20. The point 25 lies to its
	// right, in the half of b, whose snap x is 30.
	EXPECT_EQ(s->get_gx(), 30) << "right of the split: b";
	const std::string text = err.text();
	for (const char* line :
	     {"[DynamicGump::add] ========== ADD CALLED ==========", "Snap: Multiple zones (2) contain point (25,5)",
	      "  Vertical split at x=20, point on right, owner: 'b'", "Snap: Final owner is 'b'",
	      "[DynamicGump::add] SNAP ZONE FOUND: b (type=, priority=0)", "Snapping from (25,5) to (30,5)",
	      "[DynamicGump::add] Parent add returned: true", "[DynamicGump::add] ========== ADD END =========="}) {
		EXPECT_NE(text.find(line), std::string::npos) << line;
	}
	// Three traced paints after each drop.
	const auto paints = [&err]() {
		size_t n = 0;
		const std::string all = err.text();
		// The search goes on one character after each hit, so every marker is counted once.
		for (size_t at = all.find("PAINT #"); at != std::string::npos; at = all.find("PAINT #", at + 1)) {
			++n;
		}
		return n;
	};
	// Five paints follow one drop, two more than are traced, so the limit has to show.
	for (int i = 0; i < 5; ++i) {
		paint(*gump);
	}
	EXPECT_EQ(paints(), 3u);
	// A drop without a place starts the traced paints again too. One paint after it brings the
	// count from 3 to 4.
	gump->add(stone(), -1, -1, -1, -1);
	paint(*gump);
	EXPECT_EQ(paints(), 4u);
	EXPECT_NE(err.text().find("[DynamicGump::paint] ========== PAINT END =========="), std::string::npos);
}

// A gump offers a key or wheel step to its widgets in their order and stops at the first that
// takes it. The results tell whether one did, which lets the caller pass an unused event on.
TEST_F(Dynamic_gumps, KeysGoToTheWidgetsOnKeyDownOnlyAndWheelStepsInOrder) {
	Gump_info& info = record(0);
	Dynamic_slider_info first = drag_slider(-1);
	first.value = 50;
	Dynamic_slider_info second = first;
	// Only the id and the row differ, so it is the order in the list that decides which slider
	// answers.
	second.field_id = 6;
	second.y = 30;
	info.dynamic_sliders = {first, second};
	auto gump = make_gump();
	const std::vector<Dynamic_slider*> sliders = widgets_of<Dynamic_slider>(*gump);
	ASSERT_EQ(sliders.size(), 2u);
	SDL_Event up{};
	up.type = SDL_EVENT_KEY_UP;
	up.key.key = SDLK_RIGHT;
	up.key.scancode = SDL_SCANCODE_RIGHT;
	// The release carries the same key as the press tested below, so the event type alone makes it
	// go unused.
	EXPECT_FALSE(gump->handle_kbd_event(up));
	EXPECT_EQ(sliders[0]->get_value(), 50);
	SDL_Event down = up;
	down.type = SDL_EVENT_KEY_DOWN;
	EXPECT_TRUE(gump->handle_kbd_event(down));
	EXPECT_EQ(sliders[0]->get_value(), 60);
	EXPECT_EQ(sliders[1]->get_value(), 50) << "the first widget took it";
	down.key.key = SDLK_DOWN;
	down.key.scancode = SDL_SCANCODE_DOWN;
	EXPECT_FALSE(gump->handle_kbd_event(down)) << "not a key of a level slider";
	SDL_Event typed{};
	typed.type = SDL_EVENT_TEXT_INPUT;
	typed.text.text = "x";
	EXPECT_FALSE(gump->handle_kbd_event(typed));
	// The pointer at (0, 0) is over neither slider, so the wheel is not bound to the widget below
	// it. Down raises the value by a step and up lowers it.
	EXPECT_TRUE(gump->mouse_wheel_down(0, 0));
	EXPECT_EQ(sliders[0]->get_value(), 70);
	EXPECT_TRUE(gump->mouse_wheel_up(0, 0));
	EXPECT_EQ(sliders[0]->get_value(), 60);
	EXPECT_EQ(sliders[1]->get_value(), 50);
	// Without a widget that takes them, neither is handled.
	Gump_info::clear_tables();
	record().dynamic_texts.push_back(Dynamic_text_info{1, 0, 0, 0, 0, 0});
	auto plain = make_gump();
	EXPECT_FALSE(plain->mouse_wheel_down(0, 0));
	// The event is still a press of the down key, and a text does not take keys.
	EXPECT_FALSE(plain->handle_kbd_event(down));
}

// The order of the widgets is that of painting and of offering events, so it must come from the
// kinds and not from how the record was filled.
TEST_F(Dynamic_gumps, TheLayoutMakesButtonsTextsShapesAndSlidersInThatOrder) {
	Gump_info& info = record();
	// Listed out of kind order on purpose.
	info.dynamic_sliders.push_back(drag_slider());
	info.dynamic_shapes.push_back(Dynamic_shape_info{3, 1, 1, 5, 0, 1});
	info.dynamic_texts.push_back(Dynamic_text_info{2, 1, 1, 0, 7, -1});
	// The last four fields but one are the function, the kind and the flag: here -1 for no
	// function, 0 for a plain button and -1 for no flag.
	info.dynamic_buttons.push_back(Dynamic_button_info{two_frame_button, 4, 4, 0, 1, -1, -1, 0, -1, 0});
	auto gump = make_gump();
	// A widget of none of the four classes would leave no entry, so the list compared below holds
	// only the data-driven ones.
	std::vector<std::string> kinds;
	for (const auto& w : gump->get_elems()) {
		if (dynamic_cast<Dynamic_button*>(w.get())) {
			kinds.emplace_back("button");
		} else if (dynamic_cast<Dynamic_text_widget*>(w.get())) {
			kinds.emplace_back("text");
		} else if (dynamic_cast<Dynamic_shape_widget*>(w.get())) {
			kinds.emplace_back("shape");
		} else if (dynamic_cast<Dynamic_slider*>(w.get())) {
			kinds.emplace_back("slider");
		}
	}
	EXPECT_EQ(kinds, (std::vector<std::string>{"button", "text", "shape", "slider"}));
	const Dynamic_text_widget* text = widgets_of<Dynamic_text_widget>(*gump).front();
	EXPECT_EQ(text->get_halign(), 0) << "7 is no alignment";
	// The other text alignment in the record is -1, so values below the known ones fall back to 0
	// as well.
	EXPECT_EQ(text->get_valign(), 0);
	// A copy for another container carries copies of them.
	std::unique_ptr<Gump> copy(new Container_gump(box(), 0, 0, gump.get()));
	// The copy is made by the plain container gump's constructor, which carries the widgets over
	// although the copy is no dynamic gump.
	EXPECT_EQ(widgets_of<Dynamic_slider>(*copy).size(), 1u);
	EXPECT_EQ(widgets_of<Dynamic_button>(*copy).size(), 1u);
}

// A button answers only to the left mouse button and only while its flag is set. Kind 0 just calls
// its function, 2 flips a state, and 1 closes the gump unless it has a function, which then
// decides.
TEST_F(Dynamic_gumps, ButtonsFollowTheirFlagToggleCloseAndCallUsecodeOnTheContainer) {
	Gump_info& info = record();
	// plain with a function; toggle without one; close without one; close
	// with one; one tied to flag 7; one to a flag beyond the table.
	info.dynamic_buttons = {
	    Dynamic_button_info{two_frame_button, 0, 0, 0, 1, -1, 0x321, 0, -1, 0},
	    Dynamic_button_info{two_frame_button, 0, 20, 0, 1, -1, -1, 2, -1, 0},
	    Dynamic_button_info{two_frame_button, 30, 0, 0, 1, -1, -1, 1, -1, 0},
	    Dynamic_button_info{two_frame_button, 30, 20, 0, 1, -1, 0x322, 1, -1, 0},
	    Dynamic_button_info{two_frame_button, 0, 32, 0, 1, -1, 0x323, 0, 7, 0},
	    Dynamic_button_info{two_frame_button, 30, 32, 0, 1, -1, -1, 0, 100000, 0},
	};
	Container_game_object* shown = box();
	// The gump has to be open in the handler, because the close buttons are judged by whether
	// find_gump still finds it.
	Dynamic_container_gump* gump = open_gump(shown);
	const std::vector<Dynamic_button*> b = widgets_of<Dynamic_button>(*gump);
	// The indexes below follow the order of the record, so the count must be right before they are
	// used.
	ASSERT_EQ(b.size(), 6u);

	EXPECT_FALSE(b[0]->activate(3)) << "a right click does nothing";
	EXPECT_TRUE(recorder.calls.empty());
	EXPECT_TRUE(b[0]->activate(1));
	ASSERT_EQ(recorder.calls.size(), 1u);
	EXPECT_EQ(recorder.calls[0].function, 0x321);
	EXPECT_EQ(recorder.calls[0].item, shown);
	// The event number 1 is the one a double click passes too, as the handler's test shows.
	EXPECT_EQ(recorder.calls[0].event, 1);

	// The toggle flips and shows its pressed frame while on.
	const int inside_x = dynamic_gump_gump_x + 5;
	// The toggle is at (0, 20) of the gump, so five pixels in is (105, 75) on the screen.
	const int inside_y = dynamic_gump_gump_y + 20 + 5;
	paint(*gump);
	EXPECT_EQ(pixel(inside_x, inside_y), sg::inside_colour(two_frame_button));
	EXPECT_TRUE(b[1]->activate(1));
	EXPECT_TRUE(b[1]->is_toggled());
	// The state changes with the click, but the picture only with the next paint, so each flip is
	// painted before its pixel is read.
	paint(*gump);
	EXPECT_EQ(pixel(inside_x, inside_y), sg::pressed_colour(two_frame_button));
	EXPECT_TRUE(b[1]->activate(1));
	EXPECT_FALSE(b[1]->is_toggled());
	paint(*gump);
	EXPECT_EQ(pixel(inside_x, inside_y), sg::inside_colour(two_frame_button));

	// Flag 7 clear: neither drawn nor answering; set: both.
	EXPECT_FALSE(b[4]->is_enabled());
	// The point lies 5 pixels into the button at (0, 32). The gump's own colour there means that
	// the last paint left the button out.
	EXPECT_EQ(pixel(dynamic_gump_gump_x + 5, dynamic_gump_gump_y + 37), sg::inside_colour(gump_shape));
	EXPECT_FALSE(b[4]->activate(1));
	// The button reads its flag when it is used, so setting it needs no new gump.
	recorder.global_flags()[7] = 1;
	EXPECT_TRUE(b[4]->activate(1));
	EXPECT_EQ(calls_of(0x323), 1);
	paint(*gump);
	EXPECT_EQ(pixel(dynamic_gump_gump_x + 5, dynamic_gump_gump_y + 37), sg::inside_colour(two_frame_button));
	// A flag beyond the table counts as clear.
	EXPECT_FALSE(b[5]->is_enabled());
	// Flag 100000 is past the 2048 entries the recorder was given. The number must be checked
	// before the table is read.
	EXPECT_FALSE(b[5]->activate(1));
	EXPECT_EQ(pixel(dynamic_gump_gump_x + 35, dynamic_gump_gump_y + 37), sg::inside_colour(gump_shape));

	// A close button with a function runs it and the gump stays.
	EXPECT_TRUE(b[3]->activate(1));
	EXPECT_EQ(calls_of(0x322), 1);
	// The recorder does nothing with the call, so the gump is still open afterwards.
	EXPECT_EQ(gumps().find_gump(shown, gump_shape), gump);
	// Without one it closes the gump, which stays until the event is over.
	{
		// While the scope lasts the closed gump is kept, though find_gump no longer reports it, so
		// b[2] may still be read. After the scope neither gump nor any pointer in b may be used.
		const Gump_handler::Event_scope scope(gumps());
		EXPECT_TRUE(b[2]->activate(1));
		EXPECT_EQ(gumps().find_gump(shown, gump_shape), nullptr);
		EXPECT_EQ(b[2]->get_kind(), Dynamic_button::kind_close);
	}
	// Without a usecode machine a toggle still flips and a plain button
	// answers without a call.
	gwin().set_usecode(nullptr);
	auto other = make_gump();
	const std::vector<Dynamic_button*> ob = widgets_of<Dynamic_button>(*other);
	// The count is kept here because the buttons of the first gump have already made calls.
	const size_t before = recorder.calls.size();
	EXPECT_TRUE(ob[0]->activate(1));
	EXPECT_TRUE(ob[1]->activate(1));
	EXPECT_TRUE(ob[1]->is_toggled());
	// The recorder's flag 7 is still set, but with no machine in the window there is no table to
	// read it from.
	EXPECT_FALSE(ob[4]->is_enabled()) << "no flags without a machine";
	EXPECT_EQ(recorder.calls.size(), before);
	gwin().set_usecode(&recorder);
}

// The alignment checks compare whole pictures: a text placed by another edge must give the same
// pixels as one placed by its top left, when its point is moved by the text's size.
TEST_F(Dynamic_gumps, TextsAlignToTheirPointAndUsecodeFillsTheFirstOfAnId) {
	// Font 1: the printable ASCII font of the font fixtures.
	Shape_library& library = *Shape_library::get_instance();
	// The file holds the same font twice, so that number 1, its second entry, exists.
	const Bytes plain = font_shape(ascii_glyphs(), 128);
	game->world().folders().write_static("dynamic_fonts.vga", flex_file({plain, plain}));
	library.reload_fonts(File_spec("<STATIC>/dynamic_fonts.vga"), File_spec("<PATCH>/dynamic_fonts.vga"));
	const int font = 1;
	ASSERT_NE(library.font_by_number(font), nullptr);
	const std::shared_ptr<Font> face = library.font_by_number(font);
	const std::string line = "Ab";
	// The sizes come from the font itself, so the shifts below hold whatever the glyphs measure.
	const int width = face->text_width(line.c_str());
	const int height = face->text_height();
	// The picture of a text at (x, y) with the alignments.
	const auto drawn = [&](int x, int y, int h, int v) {
		// The record is cleared for each picture, or the text of the one before would be drawn as
		// well.
		Gump_info::clear_tables();
		record().dynamic_texts.push_back(Dynamic_text_info{1, x, y, font, h, v});
		auto gump = make_gump();
		widgets_of<Dynamic_text_widget>(*gump).front()->set_text(line);
		paint(*gump);
		return snapshot();
	};
	const std::vector<uint8_t> left = drawn(20, 20, 0, 0);
	EXPECT_EQ(drawn(20 + width, 20, 1, 0), left) << "right aligned: it ends at its x";
	EXPECT_EQ(drawn(20, 20 + height, 0, 1), left) << "bottom aligned";
	EXPECT_EQ(drawn(20, 20 + height / 2, 0, 2), left) << "middle";
	EXPECT_EQ(drawn(20 + width / 2, 20, 2, 0), drawn(20 + width / 2 - width / 2, 20, 0, 0)) << "centred";
	// A shift of one pixel must change the picture. If no text were drawn at all, the equal
	// pictures above would prove nothing, and this line would fail.
	EXPECT_NE(drawn(21, 20, 0, 0), left);

	// Two texts of one id: usecode changes the first; an empty text draws
	// nothing and a missing font nothing either.
	Gump_info::clear_tables();
	Gump_info& info = record();
	info.dynamic_texts = {Dynamic_text_info{4, 2, 2, font, 0, 0}, Dynamic_text_info{4, 2, 20, font, 0, 0},
	                      Dynamic_text_info{9, 2, 30, 999, 0, 0}};
	Container_game_object* shown = box();
	Dynamic_container_gump* gump = open_gump(shown);
	const std::vector<Dynamic_text_widget*> texts = widgets_of<Dynamic_text_widget>(*gump);
	// The picture with both texts still empty is the measure for the last check.
	paint(*gump);
	const std::vector<uint8_t> empty = snapshot();
	// The intrinsics are called on the real machine directly, while the recorder stays in the
	// window. The cast is checked, as the pointer has the base type.
	auto* machine = dynamic_cast<Usecode_internal*>(saved_usecode);
	ASSERT_NE(machine, nullptr);
	Usecode_internal& uc = *machine;
	const Uc_value obj(shown->shared_from_this());
	Uc_value args[] = {obj, Uc_value(4), Uc_value("Hello")};
	// The result 1 means that a text with this id was found. The first of the two with id 4 takes
	// the string and the other stays empty.
	EXPECT_EQ(uc.set_gump_text(args, 3).to_int(), 1);
	EXPECT_EQ(texts[0]->get_text(), "Hello");
	EXPECT_EQ(texts[1]->get_text(), "");
	Uc_value missing[] = {obj, Uc_value(9), Uc_value("x")};
	// Font 999 does not exist, yet the text is set and reported as set. The missing font shows
	// only in that nothing is painted.
	EXPECT_EQ(uc.set_gump_text(missing, 3).to_int(), 1);
	paint(*gump);
	// The second text of id 4 is empty as before, so after this only the text with the missing
	// font has a string.
	texts[0]->set_text("");
	paint(*gump);
	EXPECT_EQ(snapshot(), empty) << "no font, no text: nothing drawn";
}

TEST_F(Dynamic_gumps, ShapesShowWhatUsecodeSetsFromTheirFile) {
	Gump_info& info = record();
	// The last field chooses the file: 1 is the gumps file, and the 2 of the second entry falls to
	// the shapes file.
	info.dynamic_shapes = {Dynamic_shape_info{1, 2, 2, gump_shape + 1, 0, 1}, Dynamic_shape_info{2, 2, 2, 5, 0, 2},
	                       Dynamic_shape_info{3, 2, 2, 0, 0, 1}};
	auto gump = make_gump();
	const std::vector<Dynamic_shape_widget*> shapes = widgets_of<Dynamic_shape_widget>(*gump);
	ASSERT_EQ(shapes.size(), 3u);
	EXPECT_EQ(shapes[0]->get_content().get_shapefile(), shape_file_gumps);
	EXPECT_EQ(shapes[1]->get_content().get_shapefile(), shape_file_shapes) << "only 1 selects the gumps file";
	// Shape 0 draws nothing; the gumps picture draws its inside.
	Gump_info::clear_tables();
	record().dynamic_shapes = {Dynamic_shape_info{3, 2, 2, 0, 0, 1}};
	auto none = make_gump();
	paint(*none);
	const std::vector<uint8_t> plain = snapshot();
	widgets_of<Dynamic_shape_widget>(*none).front()->show_shape(gump_shape + 1, 0);
	// The widget draws what it was last given at the next paint, with no change to the record.
	paint(*none);
	// The widget is at (2, 2) of the gump, and five pixels further is well inside its picture.
	EXPECT_EQ(pixel(dynamic_gump_gump_x + 2 + 5, dynamic_gump_gump_y + 2 + 5), sg::inside_colour(gump_shape + 1));
	widgets_of<Dynamic_shape_widget>(*none).front()->show_shape(0, 0);
	paint(*none);
	// Going back to shape 0 must leave no trace of the picture shown between.
	EXPECT_EQ(snapshot(), plain);
}

// During a drag the knob follows the pointer freely, while the value is rounded down to the step
// grid. The function runs only when that value changes, and the release moves the knob to the
// place of the value.
TEST_F(Dynamic_gumps, SliderDragSnapsToTheStepGridOnRelease) {
	record().dynamic_sliders.push_back(drag_slider());
	Container_game_object* shown = box();
	auto gump = make_gump(shown);
	Dynamic_slider& s = *widgets_of<Dynamic_slider>(*gump).front();
	EXPECT_EQ(s.get_track_start(), arrow_len);
	EXPECT_EQ(s.get_travel(), 90);
	// The increment arrow follows the track: 8 for the first arrow, 90 of travel and 7 for the
	// knob make 105.
	EXPECT_EQ(s.get_inc_x(), arrow_len + 90 + knob_side);
	// The slider is at (2, 20) of the gump, and the mouse calls below take screen points.
	const int sx = dynamic_gump_gump_x + 2;
	const int sy = dynamic_gump_gump_y + 20;
	// Press on the knob (at 0), drag 47 pixels right.
	ASSERT_TRUE(s.mouse_down(sx + arrow_len + 3, sy + 3, 1));
	// The slider itself is held, not an arrow, and it is the one that gets the rest of the drag.
	EXPECT_EQ(s.get_held_button(), &s);
	EXPECT_TRUE(recorder.calls.empty()) << "a press on the knob changes nothing";
	EXPECT_TRUE(s.mouse_drag(sx + arrow_len + 3 + 47, sy + 3));
	// The press was 3 pixels into the knob, and that offset is not added to its place: only the 47
	// pixels of movement count.
	EXPECT_EQ(s.get_knob_pos(), 47);
	EXPECT_EQ(s.get_value(), 50) << "47 x 100 / 90 = 52, less 52 mod 10";
	ASSERT_EQ(recorder.calls.size(), 1u);
	EXPECT_EQ(recorder.calls[0].function, 700);
	EXPECT_EQ(recorder.calls[0].item, shown);
	EXPECT_TRUE(s.mouse_drag(sx + arrow_len + 3 + 48, sy + 3));
	// At 48 the sum is 48 x 100 / 90 = 53, less 3, which is 50 again.
	EXPECT_EQ(recorder.calls.size(), 1u) << "the same value calls nothing";
	EXPECT_TRUE(s.mouse_drag(sx + 500, sy + 3));
	EXPECT_EQ(s.get_knob_pos(), 90) << "held to the travel";
	EXPECT_EQ(s.get_value(), 100);
	// Back from the end: the drag moves by the mouse's steps.
	EXPECT_TRUE(s.mouse_drag(sx + 500 - 43, sy + 3));
	// The pointer was far beyond the end, but the knob counts back from 90 at once: 90 - 43 = 47.
	EXPECT_EQ(s.get_knob_pos(), 47);
	// The release point is far from the knob and is not taken as one more movement. The place
	// comes from the value: 50 x 90 / 100 = 45.
	EXPECT_TRUE(s.mouse_up(sx, sy, 1));
	EXPECT_EQ(s.get_knob_pos(), 45) << "the place of 50";
	EXPECT_EQ(s.get_held_button(), nullptr);
	// With nothing held, moves and releases are left for others to handle.
	EXPECT_FALSE(s.mouse_drag(sx + 10, sy));
	EXPECT_FALSE(s.mouse_up(sx, sy, 1));
	EXPECT_FALSE(s.mouse_down(sx + arrow_len + 3, sy + 3, 3)) << "only the left button";
}

TEST_F(Dynamic_gumps, SliderTrackClicksTakeBothEnds) {
	record().dynamic_sliders.push_back(drag_slider());
	auto gump = make_gump();
	Dynamic_slider& s = *widgets_of<Dynamic_slider>(*gump).front();
	const int sx = dynamic_gump_gump_x + 2;
	const int sy = dynamic_gump_gump_y + 20;
	// The last pixel that still counts as track, 105 from the slider's left. The range from 8 to
	// 105 includes both ends.
	const int end = arrow_len + 90 + knob_side;
	ASSERT_TRUE(s.mouse_down(sx + end, sy + 3, 1));
	EXPECT_EQ(s.get_knob_pos(), 90) << "beyond the travel: held to it";
	EXPECT_EQ(s.get_value(), 100);
	// A click on the track sets the value at once and calls the function once, with no drag
	// needed.
	EXPECT_EQ(recorder.calls.size(), 1u);
	EXPECT_FALSE(s.mouse_down(sx + end + 1, sy + 3, 1)) << "a pixel further";
	// The track is as high as the knob, so rows 0 to 6 count and row 7 does not.
	EXPECT_FALSE(s.mouse_down(sx + 50, sy + knob_side, 1)) << "below the track";
	ASSERT_TRUE(s.mouse_down(sx + arrow_len + 37, sy + 3, 1));
	EXPECT_EQ(s.get_knob_pos(), 37) << "off the grid until the value is set";
	// The sum is 37 x 100 / 90 = 41, less 41 mod 10. The click leaves the knob at 37 and does not
	// move it to the value's place.
	EXPECT_EQ(s.get_value(), 40);
	EXPECT_EQ(s.get_held_button(), nullptr);
	s.set_value(40);
	// Setting the value places the knob by it, even though the value was 40 already: 40 x 90 / 100
	// = 36.
	EXPECT_EQ(s.get_knob_pos(), 36);
	// The start of the track, where the knob is not, counts too.
	s.set_value(100);
	ASSERT_TRUE(s.mouse_down(sx + arrow_len, sy + 3, 1));
	// The knob was at the far end, so the press at the start hit the track and not the knob.
	EXPECT_EQ(s.get_value(), 0);
}

TEST_F(Dynamic_gumps, HoldingAnArrowStepsOnTheEngineClock) {
	// The clock stands still unless the test moves it, so each limit can be checked one tick
	// before and on it.
	Ticks::Manual_clock clock(10000);
	Dynamic_slider_info info = drag_slider();
	info.value = 80;
	record().dynamic_sliders.push_back(info);
	Dynamic_container_gump* gump = open_gump();
	Dynamic_slider& s = *widgets_of<Dynamic_slider>(*gump).front();
	// The increment arrow stands on its hot spot at the end of the track.
	const int ax = dynamic_gump_gump_x + 2 + s.get_inc_x() + 3;
	// The arrow stands on its hot spot at the bottom left, so its picture lies above the slider's
	// y and the point has to be subtracted.
	const int ay = dynamic_gump_gump_y + 20 - 4;
	ASSERT_TRUE(s.mouse_down(ax, ay, 1));
	EXPECT_EQ(s.get_held_arrow(), 1);
	// The first step comes with the press itself, 80 + 10, before the clock plays a part.
	EXPECT_EQ(s.get_value(), 90);
	EXPECT_EQ(recorder.calls.size(), 1u);
	paint(*gump);
	EXPECT_EQ(pixel(ax, ay), sg::pressed_colour(inc_arrow)) << "the held arrow shows its pressed frame";
	gwin().set_all_dirty();
	gump->update_gump();
	// The press sets no time. The first update after it does, at 10000 + 500.
	EXPECT_EQ(s.get_repeat_time(), 10500u) << "the first frame that sees the hold";
	clock.advance(499);
	gump->update_gump();
	EXPECT_EQ(s.get_value(), 90);
	// The clock now reads exactly 10500, and the limit itself counts as reached.
	clock.advance(1);
	gump->update_gump();
	EXPECT_EQ(s.get_value(), 100);
	EXPECT_EQ(recorder.calls.size(), 2u);
	// After the first wait of 500 the steps repeat every 50: nothing happens at 10549, and a step
	// is made at 10550.
	clock.advance(49);
	gump->update_gump();
	EXPECT_EQ(recorder.calls.size(), 2u);
	clock.advance(1);
	gump->update_gump();
	EXPECT_EQ(s.get_value(), 100) << "at the maximum";
	EXPECT_EQ(recorder.calls.size(), 3u) << "each step calls, also at the maximum";
	EXPECT_TRUE(s.mouse_up(ax, ay, 1));
	EXPECT_EQ(s.get_held_arrow(), 0);
	// A time of 0 means that no repeat is waiting, so the next hold starts with the long wait
	// again.
	EXPECT_EQ(s.get_repeat_time(), 0u);
	clock.advance(1000);
	gump->update_gump();
	EXPECT_EQ(recorder.calls.size(), 3u);
	paint(*gump);
	EXPECT_EQ(pixel(ax, ay), sg::inside_colour(inc_arrow));
	// The decrement arrow at the start.
	ASSERT_TRUE(s.mouse_down(dynamic_gump_gump_x + 2 + 3, ay, 1));
	// The value was 100, and this arrow also steps on the press.
	EXPECT_EQ(s.get_value(), 90);
	// The arrow is let go wherever the mouse is released, here far outside the gump.
	EXPECT_TRUE(s.mouse_up(0, 0, 1));
}

// Field ids are looked up together with the kind of widget, so a text and a slider may share one.
// The second slider has a length and a step that cannot be used as given, and both are replaced
// when the widget is made.
TEST_F(Dynamic_gumps, SliderValuesThroughUsecodeAndTheEdgesOfTheEntry) {
	Gump_info& info = record();
	info.dynamic_texts.push_back(Dynamic_text_info{5, 0, 0, 0, 0, 0});
	info.dynamic_sliders.push_back(drag_slider());
	Dynamic_slider_info vertical = drag_slider();
	vertical.field_id = 8;
	vertical.orientation = 0;
	vertical.length = -5;
	vertical.step = 0;
	info.dynamic_sliders.push_back(vertical);
	Container_game_object* shown = box();
	Dynamic_container_gump* gump = open_gump(shown);
	const std::vector<Dynamic_slider*> sliders = widgets_of<Dynamic_slider>(*gump);
	auto* machine = dynamic_cast<Usecode_internal*>(saved_usecode);
	ASSERT_NE(machine, nullptr);
	Usecode_internal& uc = *machine;
	const Uc_value obj(shown->shared_from_this());
	Uc_value set[] = {obj, Uc_value(5), Uc_value(1000)};
	// The value 1000 is held to the slider's maximum of 100, and the call still reports success.
	EXPECT_EQ(uc.set_slider_value(set, 3).to_int(), 1);
	EXPECT_EQ(sliders[0]->get_value(), 100);
	EXPECT_TRUE(recorder.calls.empty()) << "setting runs no usecode";
	Uc_value get[] = {obj, Uc_value(5)};
	EXPECT_EQ(uc.get_slider_value(get, 2).to_int(), 100);
	// Field 5 is also a text, which is no slider; 6 is nothing.
	Uc_value text_id[] = {obj, Uc_value(6)};
	// An unknown field gives 0, which a caller cannot tell from a slider that stands at 0.
	EXPECT_EQ(uc.get_slider_value(text_id, 2).to_int(), 0);

	Dynamic_slider& v = *sliders[1];
	EXPECT_EQ(v.get_track_length(), 60) << "a negative length";
	EXPECT_EQ(v.get_step(), 1) << "a step of 0";
	EXPECT_EQ(v.get_track_start(), 11) << "the arrow's height";
	EXPECT_FALSE(v.key_down(SDLK_LEFT, 0)) << "a key across the slider";
	// On an upright slider the down key raises the value and the up key lowers it, here by the
	// step of 1 that replaced 0.
	EXPECT_TRUE(v.key_down(SDLK_DOWN, 0));
	EXPECT_EQ(v.get_value(), 1);
	EXPECT_TRUE(v.key_down(SDLK_UP, 0));
	EXPECT_EQ(v.get_value(), 0);
	// Both sliders name function 700. The two calls are those of the accepted keys, since the key
	// across the slider and the intrinsic added none.
	EXPECT_EQ(calls_of(700), 2);
	// Its rectangle: the knob's width across, track and both arrows along.
	const Gump_widget::Rect r = v.get_rect();
	// An upright slider has its width from the knob and its height from the parts in a row, where
	// the arrows count with their height of 11.
	EXPECT_EQ(r.w, knob_side);
	EXPECT_EQ(r.h, 11 + 60 + 11);
	// A copy keeps the state.
	std::unique_ptr<Gump_widget> copy(v.clone(gump));
	auto* c = dynamic_cast<Dynamic_slider*>(copy.get());
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->get_track_length(), 60);
	EXPECT_TRUE(c->is_vertical());
	EXPECT_EQ(c->get_field_id(), 8);
}

// The range from INT_MIN to INT_MAX is wider than an int can hold, so differences, products and
// steps must be computed in a wider type and then held to the limits.
TEST_F(Dynamic_gumps, SliderArithmeticHoldsForAnyRange) {
	Dynamic_slider_info wide = drag_slider(-1);
	wide.min = INT_MIN;
	wide.max = INT_MAX;
	wide.step = INT_MAX;
	wide.value = INT_MAX;
	wide.length = INT_MAX;
	record().dynamic_sliders.push_back(wide);
	auto gump = make_gump();
	Dynamic_slider& s = *widgets_of<Dynamic_slider>(*gump).front();
	EXPECT_EQ(s.get_value(), INT_MAX);
	EXPECT_EQ(s.get_knob_pos(), s.get_travel());
	// A step up from INT_MAX must stay there and not wrap round to a negative value.
	s.step_by(1);
	EXPECT_EQ(s.get_value(), INT_MAX);
	s.step_by(-1);
	// One step down is INT_MAX - INT_MAX. The next gives INT_MIN + 1, and the third would pass the
	// minimum and is held to INT_MIN.
	EXPECT_EQ(s.get_value(), 0);
	s.step_by(-1);
	s.step_by(-1);
	EXPECT_EQ(s.get_value(), INT_MIN);
	EXPECT_EQ(s.get_knob_pos(), 0);
	s.set_value(0);
	// Zero is about the middle of this range, so the knob must be strictly between the ends.
	EXPECT_GT(s.get_knob_pos(), 0);
	EXPECT_LT(s.get_knob_pos(), s.get_travel());
	const Gump_widget::Rect r = s.get_rect();
	// The length is INT_MAX already, and adding the arrows to it must not turn the width negative.
	EXPECT_GT(r.w, 0);
	paint(*gump);
	// An empty range: the knob stays and the track gives the minimum.
	Gump_info::clear_tables();
	Dynamic_slider_info flat = drag_slider(-1);
	flat.min = 5;
	flat.max = 5;
	record().dynamic_sliders.push_back(flat);
	auto other = make_gump();
	Dynamic_slider& f = *widgets_of<Dynamic_slider>(*other).front();
	// With minimum and maximum both 5 there is no range to divide by. The click still moves the
	// knob to 50 while the value stays.
	ASSERT_TRUE(f.mouse_down(dynamic_gump_gump_x + 2 + arrow_len + 50, dynamic_gump_gump_y + 20 + 3, 1));
	EXPECT_EQ(f.get_value(), 5);
	EXPECT_EQ(f.get_knob_pos(), 50);
	// Missing shapes fall back to their sizes.
	Gump_info::clear_tables();
	// None of the three shapes can be drawn: the arrows then count as 8 wide, and the knob as
	// having no width, which leaves the whole length of 97 as travel.
	Dynamic_slider_info bare = drag_slider(-1);
	bare.dec_shape = 900;
	bare.inc_shape = -3;
	bare.knob_shape = 901;
	record().dynamic_sliders.push_back(bare);
	auto third = make_gump();
	Dynamic_slider& b = *widgets_of<Dynamic_slider>(*third).front();
	EXPECT_EQ(b.get_track_start(), 8);
	EXPECT_EQ(b.get_travel(), bare.length) << "no knob frame";
	// That is 8 + 97 + 8 = 113.
	EXPECT_EQ(b.get_rect().w, 8 + bare.length + 8);
	EXPECT_EQ(b.get_rect().h, 16);
	// Painting has to skip the missing frames.
	paint(*third);
}

TEST_F(Dynamic_gumps, TheHandlerOpensTheDataDrivenGumpCentredAndRunsItsUsecode) {
	Gump_info& info = record();
	info.dynamic_texts.push_back(Dynamic_text_info{1, 4, 4, 0, 0, 0});
	Container_game_object* shown = box();
	recorder.on_call = [this](const Usecode_recorder::Call& call) {
		// The gump is open when its usecode runs.
		auto* gump = dynamic_cast<Dynamic_container_gump*>(gumps().find_gump(call.item, gump_shape));
		// An ASSERT in a lambda leaves only the lambda, so the checks after add_object_gump still
		// run when it fails.
		ASSERT_NE(gump, nullptr);
		widgets_of<Dynamic_text_widget>(*gump).front()->set_text("filled");
	};
	// The handler opens the gump and runs its usecode before it returns, so the text is already
	// filled on the next line.
	gumps().add_object_gump(shown, gump_shape);
	auto* gump = dynamic_cast<Dynamic_container_gump*>(gumps().find_gump(shown, gump_shape));
	ASSERT_NE(gump, nullptr);
	ASSERT_EQ(recorder.calls.size(), 1u);
	// The function called has the number of the gump's shape.
	EXPECT_EQ(recorder.calls[0].function, gump_shape);
	EXPECT_EQ(recorder.calls[0].item, shown);
	EXPECT_EQ(recorder.calls[0].event, 1);
	EXPECT_EQ(widgets_of<Dynamic_text_widget>(*gump).front()->get_text(), "filled");
	EXPECT_EQ(gumps().get_kbd_gump(), gump);
	const Gump::Rect r = gump->get_shape_rect();
	// Halving odd sizes may lose a pixel on either side, hence the tolerance of 1.
	EXPECT_LE(std::abs(r.x + r.w / 2 - gwin().get_game_width() / 2), 1);
	EXPECT_LE(std::abs(r.y + r.h / 2 - gwin().get_game_height() / 2), 1);
	// Usecode that closes the gump at once leaves nothing behind.
	recorder.on_call = [this](const Usecode_recorder::Call& call) {
		gumps().close_gump(gumps().find_gump(call.item, gump_shape));
	};
	Container_game_object* second = box();
	// The gump is closed from inside the call that opens it, so the handler must not use it after
	// its usecode has run.
	gumps().add_object_gump(second, gump_shape);
	EXPECT_EQ(gumps().find_gump(second, gump_shape), nullptr);
	// Other shapes stay plain container gumps.
	recorder.on_call = nullptr;
	Container_game_object* third = box();
	// The next shape has no record, which makes it an ordinary container gump.
	gumps().add_object_gump(third, gump_shape + 1);
	Gump* plain = gumps().find_gump(third, gump_shape + 1);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(dynamic_cast<Dynamic_container_gump*>(plain), nullptr);
	// The two calls are those of the first and second box. The plain gump ran no function.
	EXPECT_EQ(recorder.calls.size(), 2u);
}

// Drag_state presses in its constructor, then gets the moves and the drop. Here the gump goes away
// in the middle of that, so the later steps must find out that it is gone before they use the
// widget.
TEST_F(Dynamic_gumps, AGumpClosedByItsSlidersUsecodeLeavesThePressWithNothingToTouch) {
	// The slider's function closes the gump, as a mod's usecode may.
	record().dynamic_sliders.push_back(drag_slider());
	Container_game_object* shown = box();
	Dynamic_container_gump* gump = open_gump(shown);
	recorder.on_call = [this](const Usecode_recorder::Call& call) {
		gumps().close_gump(gumps().find_gump(call.item, gump_shape));
	};
	const int sx = dynamic_gump_gump_x + 2;
	const int sy = dynamic_gump_gump_y + 20;
	// A press on the track: the value changes and the function runs.
	{
		// The knob covers only the first 7 pixels of the track, so 40 hits the bare track and sets
		// 40 x 100 / 90 = 44, less 4.
		Drag_state drag(sx + arrow_len + 40, sy + 3);
		EXPECT_EQ(recorder.calls.size(), 1u);
		EXPECT_EQ(gumps().find_gump(shown, gump_shape), nullptr);
		// The drag still reports the move as handled, although there is no widget left to move.
		EXPECT_TRUE(drag.moved(sx + arrow_len + 60, sy + 3));
		EXPECT_TRUE(drag.drop(sx + arrow_len + 60, sy + 3, true));
	}
	EXPECT_EQ(recorder.calls.size(), 1u) << "nothing ran on the closed gump's slider";
	// A knob drag whose step closes the gump: the rest of the drag and the
	// release find no widget.
	recorder.calls.clear();
	// The first gump is gone, so a new one is opened for the same box, and the old pointer is
	// replaced.
	recorder.on_call = nullptr;
	gump = open_gump(shown);
	recorder.on_call = [this](const Usecode_recorder::Call& call) {
		gumps().close_gump(gumps().find_gump(call.item, gump_shape));
	};
	{
		Drag_state drag(sx + arrow_len + 3, sy + 3);
		EXPECT_TRUE(recorder.calls.empty()) << "a press on the knob runs nothing";
		// The move of 27 pixels gives 27 x 100 / 90 = 30, a new value. The function therefore runs
		// within this very move and closes the gump.
		EXPECT_TRUE(drag.moved(sx + arrow_len + 30, sy + 3));
		EXPECT_EQ(recorder.calls.size(), 1u);
		EXPECT_EQ(gumps().find_gump(shown, gump_shape), nullptr);
		EXPECT_TRUE(drag.moved(sx + arrow_len + 50, sy + 3));
		EXPECT_TRUE(drag.drop(sx + arrow_len + 50, sy + 3, true));
	}
	EXPECT_EQ(recorder.calls.size(), 1u);
	(void)gump;
}

TEST_F(Dynamic_gumps, AKnobDragOnAScaledLayerMovesByTheGumpsOwnPixelsToTheRelease) {
	// The window at scale 1; the gumps' group shows at twice that, so a
	// game pixel of pointer travel is half a pixel of the gump.
	gwin().resize_window(320, 200, false, 320, 200, 1, Scalers::point, 2, Scalers::point);
	Image_window8& win = *gwin().get_win();
	// A view of 160 x 100 in a window of 320 x 200 gives the factor 2 that the next line checks.
	win.set_group_view(3, 160, 100, Scalers::point, 2, Scalers::point, false);
	ASSERT_FLOAT_EQ(win.layer_group_scale(3), 2.0f);
	record().dynamic_sliders.push_back(drag_slider());
	Container_game_object* shown = box();
	Dynamic_container_gump* gump = open_gump(shown);
	// The gump gets its layer by being painted, and the slot read below has to be valid for the
	// conversions.
	gwin().paint_all();
	const Gump::Layer_slot& slot = gump->layer_slot(0);
	ASSERT_GE(slot.layer, 0);
	// The game point shown over a pixel of the gump.
	const auto over = [&](int gx, int gy, int& x, int& y) {
		int wx = 0;
		int wy = 0;
		// The way goes from the gump's pixel to its layer, from there to the window and then to a
		// game point, which is what Drag_state takes.
		ASSERT_TRUE(win.layer_to_screen(slot.layer, gx - slot.origin_x, gy - slot.origin_y, wx, wy));
		win.screen_to_game(wx, wy, false, x, y);
		int back_x = 0;
		int back_y = 0;
		// The point is sent back through the handler, so an inexact conversion shows here and not
		// as a wrong knob place later. These ASSERTs leave only the lambda.
		ASSERT_TRUE(gumps().translate_point(gump, x, y, back_x, back_y));
		ASSERT_EQ(back_x, gx);
		ASSERT_EQ(back_y, gy);
	};
	Dynamic_slider& s = *widgets_of<Dynamic_slider>(*gump).front();
	const int sx = dynamic_gump_gump_x + 2;
	const int sy = dynamic_gump_gump_y + 20;
	int press_x = 0;
	int press_y = 0;
	// All three points are computed before the press, so they do not depend on what the drag
	// changes.
	over(sx + arrow_len + 3, sy + 3, press_x, press_y);
	int drag_x = 0;
	int drag_y = 0;
	over(sx + arrow_len + 3 + 47, sy + 3, drag_x, drag_y);
	int end_x = 0;
	int end_y = 0;
	over(sx + arrow_len + 3 + 20, sy + 3, end_x, end_y);
	{
		Drag_state drag(press_x, press_y);
		ASSERT_EQ(s.get_held_button(), &s) << "the press takes the knob";
		EXPECT_TRUE(drag.moved(drag_x, drag_y));
		// A paint in the middle of the drag must not disturb the conversion of the moves that
		// follow.
		gwin().paint_all();
		// The pointer went about 94 game pixels, and the knob 47 of the gump's own.
		EXPECT_EQ(s.get_knob_pos(), 47);
		EXPECT_EQ(s.get_value(), 50);
		EXPECT_TRUE(drag.moved(end_x, end_y));
		// The second move goes back by 27 from 47. The knob place is counted in whole gump pixels,
		// and nothing is lost on the way back.
		EXPECT_EQ(s.get_knob_pos(), 20);
		EXPECT_TRUE(drag.drop(end_x, end_y, true));
	}
	EXPECT_EQ(s.get_value(), 20) << "20 x 100 / 90 = 22, less 22 mod 10";
	EXPECT_EQ(s.get_knob_pos(), 18) << "the place of 20";
	EXPECT_EQ(s.get_held_button(), nullptr);
}
