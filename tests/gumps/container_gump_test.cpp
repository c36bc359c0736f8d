// Container gumps on the synthetic game: the layout table, the places that
// painting gives the contents, drops with their room rule, sorting into
// piles, the icon buttons and what the window knows of shown objects.
#include "actors/actor.h"
#include "app/targeting_settings.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/checkmark_button.h"
#include "gumps/container_gump.h"
#include "gumps/gump.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/shape_records.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "tools/cheat.h"

#include <climits>
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// Stones are 12 x 12 with their origin at the lower right pixel (xleft and
// yabove 11); coins 8 x 8 (7); slabs 36 x 36 (35).
constexpr int stone_side = 12;
constexpr int stone_origin = 11;

class Container_gumps : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		gumps().close_all_gumps(true);
		smart_placement = true;
		container_sort_enabled = true;
		controller_drives_pointer = false;
	}
	void TearDown() override {
		gumps().close_all_gumps(true);
		loose.clear();
		boxes.clear();
		smart_placement = true;
		container_sort_enabled = true;
		controller_drives_pointer = false;
		cheat.hack_mover = false;
		cheat.map_edit_mode = false;
		game.reset();
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Shape_library& library() { return *Shape_library::get_instance(); }

	// A container of a shape without a volume holds anything.
	Container_game_object* box(int shape = 400) {
		boxes.push_back(Game_object::create<Container_game_object>(shape, 0, 0, 0));
		return boxes.back().get();
	}
	Game_object* item(int shape, int frame = 0) {
		loose.push_back(Game_object::create<Ireg_game_object>(shape, frame, 0, 0, 0));
		return loose.back().get();
	}
	// An object put straight into the container at a place of its own.
	Game_object* put(Container_game_object* into, int shape, int gx = 255, int gy = 255, int frame = 0) {
		Game_object* obj = item(shape, frame);
		EXPECT_TRUE(into->add(obj, true));
		obj->set_gump_place(gx, gy);
		return obj;
	}
	// A gump without a picture of its own whose object area is at
	// (10, 20) + (x, y): only the area counts.
	std::unique_ptr<Gump> area_gump(Game_object* shown, int w, int h, int x = 0, int y = 0) {
		auto gump = std::make_unique<Gump>(shown, 10, 20, -1);
		gump->set_object_area(Gump::Rect{x, y, w, h});
		return gump;
	}
	void paint(Gump& gump) {
		gump.paint();
	}

	std::unique_ptr<Synthetic_game> game;
	std::vector<std::shared_ptr<Container_game_object>> boxes;
	std::vector<Game_object_shared> loose;
};

std::pair<int, int> place_of(const Game_object* obj) {
	return {obj->get_gx(), obj->get_gy()};
}

// The icon buttons of a gump, in list order.
std::vector<const Gump_widget*> icon_buttons(const Gump& gump) {
	std::vector<const Gump_widget*> found;
	for (const auto& widget : gump.get_elems()) {
		if (is_sort_button(widget.get()) || is_take_all_button(widget.get())) {
			found.push_back(widget.get());
		}
	}
	return found;
}

const Gump_widget* checkmark_of(const Gump& gump) {
	for (const auto& widget : gump.get_elems()) {
		if (dynamic_cast<const Checkmark_button*>(widget.get()) != nullptr) {
			return widget.get();
		}
	}
	return nullptr;
}
} // namespace

TEST_F(Container_gumps, EveryLayoutRowAndTheDefault) {
	Gump_info::clear_tables();
	struct Row {
		const char* shape;
		Gump::Rect area;
		int check_x;
		int check_y;
	};
	const Row rows[] = {
	    {"gumps/box", {46, 28, 74, 32}, 24, 44},       {"gumps/crate", {50, 20, 80, 24}, 24, 52},
	    {"gumps/barrel", {32, 32, 40, 40}, 28, 112},   {"gumps/bag", {48, 20, 66, 44}, 24, 54},
	    {"gumps/backpack", {36, 36, 85, 40}, 24, 50},  {"gumps/basket", {42, 32, 70, 26}, 24, 44},
	    {"gumps/chest", {40, 18, 60, 37}, 24, 34},     {"gumps/shipshold", {38, 10, 82, 80}, 24, 80},
	    {"gumps/drawer", {36, 12, 70, 26}, 24, 34},    {"gumps/body", {36, 46, 84, 40}, 24, 58},
	};
	const auto check = [](const Container_gump& gump, const Gump::Rect& area, int cx, int cy,
	                      const std::string& what) {
		SCOPED_TRACE(what);
		const Gump::Rect& got = gump.get_object_area();
		EXPECT_EQ(got.x, area.x);
		EXPECT_EQ(got.y, area.y);
		EXPECT_EQ(got.w, area.w);
		EXPECT_EQ(got.h, area.h);
		const Gump_widget* mark = checkmark_of(gump);
		ASSERT_NE(mark, nullptr);
		EXPECT_EQ(mark->get_x(), cx);
		EXPECT_EQ(mark->get_y(), cy);
	};
	for (const Row& row : rows) {
		const Container_gump gump(nullptr, 0, 0, game_shape(row.shape));
		check(gump, row.area, row.check_x, row.check_y, row.shape);
	}
	// A shape of no row gets the default.
	const Container_gump other(nullptr, 0, 0, 77);
	check(other, {52, 22, 60, 40}, 24, 52, "a shape of no row");
}

TEST_F(Container_gumps, TheTreeRowIsSerpentIslesOnly) {
	gumps().close_all_gumps(true);
	game.reset();
	game = std::make_unique<Synthetic_game>(SERPENT_ISLE, Synthetic_view::shown);
	game->start();
	Gump_info::clear_tables();
	const int tree = game_shape("gumps/tree");
	ASSERT_EQ(tree, 64);
	const Container_gump gump(nullptr, 0, 0, tree);
	const Gump::Rect& got = gump.get_object_area();
	EXPECT_EQ((std::vector<int>{got.x, got.y, got.w, got.h}), (std::vector<int>{62, 22, 36, 44}));
	const Gump_widget* mark = checkmark_of(gump);
	ASSERT_NE(mark, nullptr);
	EXPECT_EQ(mark->get_x(), 25);
	EXPECT_EQ(mark->get_y(), 88);
}

TEST_F(Container_gumps, GumpInfoOverridesTheRowAndAreasStayWithinWhatPlacesHold) {
	const int shape = game_shape("gumps/bag");
	Gump_info& info = Gump_info::get_or_create(shape);
	info.has_area = true;
	info.object_area = {5, 6, 300, 400};
	info.has_checkmark = true;
	info.checkmark_x = 3;
	info.checkmark_y = 4;
	Container_gump gump(nullptr, 0, 0, shape);
	Gump_info::clear_tables();
	EXPECT_EQ(gump.get_object_area().x, 5);
	EXPECT_EQ(gump.get_object_area().y, 6);
	EXPECT_EQ(gump.get_object_area().w, 255);
	EXPECT_EQ(gump.get_object_area().h, 255);
	ASSERT_NE(checkmark_of(gump), nullptr);
	EXPECT_EQ(checkmark_of(gump)->get_x(), 3);
	// A second call keeps the one check mark where it is.
	gump.set_object_area(Gump::Rect{0, 0, 10, 10}, 50, 50, true);
	int marks = 0;
	for (const auto& widget : gump.get_elems()) {
		marks += dynamic_cast<const Checkmark_button*>(widget.get()) != nullptr ? 1 : 0;
	}
	EXPECT_EQ(marks, 1);
	EXPECT_EQ(checkmark_of(gump)->get_x(), 3);

	// In the largest area an unplaced object still gets a place, and the
	// scan ends.
	Container_game_object* chest = box();
	Game_object* stone = put(chest, ws::stone);
	auto wide = area_gump(chest, 255, 255);
	wide->set_object_area(Gump::Rect{0, 0, 1000, 1000}, 0, 0, false);
	EXPECT_EQ(wide->get_object_area().w, 255);
	paint(*wide);
	EXPECT_EQ(place_of(stone), std::make_pair(stone_origin, stone_origin));

	// A corner far outside any picture is held near it, so the screen
	// places of what the gump shows stay sums that fit.
	for (const int far : {INT_MAX, INT_MIN}) {
		wide->set_object_area(Gump::Rect{far, far, 10, 10}, 0, 0, false);
		EXPECT_EQ(wide->get_object_area().x, far > 0 ? 65536 : -65536);
		EXPECT_EQ(wide->get_object_area().y, far > 0 ? 65536 : -65536);
		int sx = 0;
		int sy = 0;
		wide->object_screen_pos(stone, sx, sy);
		EXPECT_EQ(sx, wide->get_x() + wide->get_object_area().x + stone->get_gx());
		EXPECT_EQ(wide->find_object(0, 0), nullptr);
	}
}

TEST_F(Container_gumps, PaintingPlacesObjectsWithoutOverlapThenWhereTheyOverlapLeast) {
	struct Case {
		const char* what;
		int area_w;
		int area_h;
		int count;
		std::vector<std::pair<int, int>> places;
	};
	const Case cases[] = {
	    // Equal frames fill a row left to right, then the next row.
	    {"rows", 60, 30, 6, {{11, 11}, {23, 11}, {35, 11}, {47, 11}, {59, 11}, {11, 23}}},
	    // No room left: the first of the least overlapping places, 2-pixel
	    // steps (x 18 overlaps the second stone by 6 columns).
	    {"least overlap", 30, 12, 3, {{11, 11}, {23, 11}, {29, 11}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Container_game_object* chest = box();
		std::vector<Game_object*> stones;
		for (int i = 0; i < c.count; ++i) {
			stones.push_back(put(chest, ws::stone));
		}
		auto gump = area_gump(chest, c.area_w, c.area_h);
		paint(*gump);
		for (size_t i = 0; i < stones.size(); ++i) {
			EXPECT_EQ(place_of(stones[i]), c.places[i]) << "stone " << i;
		}
		// Places are given once: a second paint keeps them.
		paint(*gump);
		EXPECT_EQ(place_of(stones.back()), c.places.back());
	}

	// A frame larger than the area goes by the cascade, clamped at the
	// area's far corner; so does everything with smart placement off.
	Container_game_object* chest = box();
	Game_object* slab = put(chest, ws::slab);
	auto small = area_gump(chest, 30, 30);
	paint(*small);
	EXPECT_EQ(place_of(slab), std::make_pair(30, 30));

	smart_placement = false;
	Container_game_object* crate = box();
	std::vector<Game_object*> stones;
	for (int i = 0; i < 4; ++i) {
		stones.push_back(put(crate, ws::stone));
	}
	auto cascade = area_gump(crate, 30, 20);
	paint(*cascade);
	// Corners at (1, 1), then 11 on; past the width the row goes down 8,
	// and past the height it starts again 2 lower at each round.
	EXPECT_EQ(place_of(stones[0]), std::make_pair(12, 12));
	EXPECT_EQ(place_of(stones[1]), std::make_pair(23, 12));
	EXPECT_EQ(place_of(stones[2]), std::make_pair(30, 12));
	EXPECT_EQ(place_of(stones[3]), std::make_pair(12, 20));
}

TEST_F(Container_gumps, ObjectsSharingOnePlaceAreLaidOutAfreshAndALoneOneStays) {
	Container_game_object* chest = box();
	Game_object* a = put(chest, ws::stone, 40, 20);
	Game_object* b = put(chest, ws::stone, 40, 20);
	auto gump = area_gump(chest, 60, 30);
	paint(*gump);
	EXPECT_EQ(place_of(a), std::make_pair(stone_origin, stone_origin));
	EXPECT_EQ(place_of(b), std::make_pair(stone_origin + stone_side, stone_origin));

	Container_game_object* single = box();
	Game_object* lone = put(single, ws::stone, 40, 20);
	auto one = area_gump(single, 60, 30);
	paint(*one);
	EXPECT_EQ(place_of(lone), std::make_pair(40, 20));
	// (255, 255) is never a place, whatever the area.
	lone->set_gump_place(255, 255);
	one->set_object_area(Gump::Rect{0, 0, 255, 255});
	paint(*one);
	EXPECT_EQ(place_of(lone), std::make_pair(stone_origin, stone_origin));
}

TEST_F(Container_gumps, DropsAreKeptInsideTheAreaOrLeftForTheNextPaint) {
	Container_game_object* chest = box();
	auto gump = area_gump(chest, 60, 30, 4, 6);
	// The area's top left is at (14, 26) on screen.
	struct Case {
		const char* what;
		int mx, my, sx, sy;
		std::pair<int, int> place;
	};
	const Case cases[] = {
	    {"inside", 40, 40, 14 + 30, 26 + 20, {30, 20}},
	    {"left and above", 0, 0, 0, 0, {stone_origin, stone_origin}},
	    {"right and below", 300, 190, 300, 190, {60, 30}},
	    {"just fits", 0, 0, 14 + 60, 26 + stone_origin, {60, stone_origin}},
	    {"all -1", -1, -1, -1, -1, {255, 255}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Game_object* stone = item(ws::stone);
		ASSERT_TRUE(gump->add(stone, c.mx, c.my, c.sx, c.sy, false, false));
		EXPECT_EQ(stone->get_owner(), chest);
		EXPECT_EQ(place_of(stone), c.place);
	}
	// Any -2 keeps the place the object had.
	Game_object* kept = item(ws::stone);
	kept->set_gump_place(17, 19);
	ASSERT_TRUE(gump->add(kept, -2, 50, 50, 50, false, false));
	EXPECT_EQ(place_of(kept), std::make_pair(17, 19));
	// No container: nothing is taken.
	Gump bare(nullptr, 0, 0, -1);
	EXPECT_FALSE(bare.add(item(ws::stone), 1, 1, 1, 1, false, false));
}

TEST_F(Container_gumps, TheRoomRuleAndItsThreeExceptions) {
	// The bag holds a volume of 10; stones take 1 each.
	Container_game_object* bag = box(ws::bag);
	for (int i = 0; i < 10; ++i) {
		put(bag, ws::stone);
	}
	auto gump = area_gump(bag, 60, 30);
	Game_object* stone = item(ws::stone);
	EXPECT_FALSE(gump->add(stone, -1, -1, -1, -1, false, false));
	EXPECT_EQ(stone->get_owner(), nullptr);
	struct Case {
		const char* what;
		bool dont_check;
		bool hack_mover;
		bool map_edit;
	};
	for (const Case& c : {Case{"dont_check", true, false, false}, Case{"hack mover", false, true, false},
	                      Case{"map editing", false, false, true}}) {
		SCOPED_TRACE(c.what);
		cheat.hack_mover = c.hack_mover;
		cheat.map_edit_mode = c.map_edit;
		Game_object* more = item(ws::stone);
		EXPECT_TRUE(gump->add(more, -1, -1, -1, -1, c.dont_check, false));
		EXPECT_EQ(more->get_owner(), bag);
		cheat.hack_mover = false;
		cheat.map_edit_mode = false;
	}
}

TEST_F(Container_gumps, ADropOntoABagInsideGoesIntoTheBag) {
	Container_game_object* chest = box();
	Container_game_object* inner = box(ws::bag);
	ASSERT_TRUE(chest->add(inner, true));
	inner->set_gump_place(20, 20);
	auto gump = area_gump(chest, 60, 30);
	int bx = 0;
	int by = 0;
	gump->object_screen_pos(inner, bx, by);
	EXPECT_EQ(bx, 10 + 20);
	EXPECT_EQ(by, 20 + 20);
	EXPECT_EQ(gump->find_object(bx - 2, by - 2), inner);
	EXPECT_EQ(gump->find_object(bx + 1, by), nullptr) << "right of the frame";
	Game_object* stone = item(ws::stone);
	ASSERT_TRUE(gump->add(stone, bx - 2, by - 2, bx, by, false, false));
	EXPECT_EQ(stone->get_owner(), inner);
	// The topmost of two overlapping objects is the later one.
	Game_object* over = put(chest, ws::stone, 22, 22);
	EXPECT_EQ(gump->find_object(bx, by), over);
	// Taken out, an object leaves the container.
	gump->remove_object(over);
	EXPECT_EQ(over->get_owner(), nullptr);
	EXPECT_EQ(gump->find_object(bx, by), inner);
}

TEST_F(Container_gumps, SortingMakesPilesOfWeaponsArmourAmmunitionThenTheRest) {
	const int weapon = ws::pillar; // 20 x 20
	const int armour = ws::tall;   // 16 x 16
	const int ammo = ws::block;    // 12 x 12
	add_weapon_record(library(), weapon, Weapon_fields{.damage = 3, .ammo = -1, .projectile = -1});
	add_armor_record(library(), armour, 2);
	add_ammo_record(library(), ammo, {{2, ammo & 0xff}, {3, ammo >> 8}});
	Container_game_object* chest = box();
	std::vector<Game_object*> stones;
	stones.push_back(put(chest, ws::stone, 50, 50));
	Game_object* inner_bag = put(chest, ws::bag, 40, 40);
	Game_object* arrows = put(chest, ammo, 30, 30);
	for (int i = 0; i < 4; ++i) {
		stones.push_back(put(chest, ws::stone, 12 + i, 12));
	}
	Game_object* plate = put(chest, armour, 20, 20);
	Game_object* sword = put(chest, weapon, 10, 10);
	auto gump = area_gump(chest, 200, 60);
	ASSERT_TRUE(gump->sort_objects());
	// Piles are laid out by the same scan: the weapon first at the left.
	const auto left_of = [](const Game_object* obj) {
		const Shape_frame* frame = obj->lookup_frame().frame;
		return obj->get_gx() - frame->get_xleft();
	};
	EXPECT_EQ(left_of(sword), 0);
	EXPECT_EQ(left_of(plate), 20);
	EXPECT_EQ(left_of(arrows), 36);
	EXPECT_EQ(left_of(inner_bag), 48);
	// Five stones: a pile four deep, 2 pixels apart, the fifth on the
	// fourth, in their order in the container.
	const int pile = 60;
	const int steps[] = {0, 2, 4, 6, 6};
	for (size_t k = 0; k < stones.size(); ++k) {
		EXPECT_EQ(left_of(stones[k]), pile + steps[k]) << k;
		EXPECT_EQ(stones[k]->get_gy(), stone_origin + steps[k]) << k;
	}
	// An actor's belongings are not sorted.
	Actor* avatar = gwin().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	Gump own(avatar, 0, 0, -1);
	EXPECT_FALSE(own.sort_objects());
	Gump nothing(nullptr, 0, 0, -1);
	EXPECT_FALSE(nothing.sort_objects());
}

TEST_F(Container_gumps, IconButtonsWhereTheyApplyBesideOrBelowTheCheckMark) {
	const int bag_gump = game_shape("gumps/bag");
	Actor* avatar = gwin().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	Container_game_object* ground = box(ws::bag);
	Container_game_object* carried = box(ws::bag);
	ASSERT_TRUE(avatar->add(carried, true));
	struct Case {
		const char* what;
		Game_object* shown;
		bool sort_on;
		bool sort;
		bool take_all;
	};
	const Case cases[] = {
	    {"on the ground", ground, true, true, true},
	    {"carried", carried, true, true, false},
	    {"an actor", avatar, true, false, false},
	    {"sort key off", ground, false, false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		container_sort_enabled = c.sort_on;
		const Container_gump gump(c.shown, 0, 0, bag_gump);
		const std::vector<const Gump_widget*> buttons = icon_buttons(gump);
		ASSERT_EQ(buttons.size(), (c.sort ? 1U : 0U) + (c.take_all ? 1U : 0U));
		EXPECT_EQ(c.sort && !buttons.empty() && is_sort_button(buttons.front()), c.sort);
		// The synthetic bag picture is short: the row goes beside the
		// check mark (24, 54; 7 x 5), 6 pixels right, centred on it.
		if (!buttons.empty()) {
			EXPECT_EQ(buttons.front()->get_x(), 24 + 6 + 6);
			EXPECT_EQ(buttons.front()->get_y(), 54 + (4 - 15) / 2);
		}
		if (buttons.size() == 2) {
			EXPECT_EQ(buttons[1]->get_x(), buttons[0]->get_x() + Container_gump::icon_button_step);
		}
	}
	container_sort_enabled = true;
	// High on a tall enough picture, the row goes below the check mark.
	Gump_info& info = Gump_info::get_or_create(bag_gump);
	info.has_checkmark = true;
	info.checkmark_x = 24;
	info.checkmark_y = 0;
	const Container_gump high(ground, 0, 0, bag_gump);
	Gump_info::clear_tables();
	const std::vector<const Gump_widget*> below = icon_buttons(high);
	ASSERT_EQ(below.size(), 2U);
	EXPECT_EQ(below[0]->get_x(), 24 - 4);
	EXPECT_EQ(below[0]->get_y(), 0 + 4 + 7);
	// A copy for another container keeps them.
	std::unique_ptr<Gump> copy(const_cast<Container_gump&>(high).clone_for(ground, 5, 5));
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(icon_buttons(*copy).size(), 2U);
	avatar->remove(carried);
}

TEST_F(Container_gumps, TheIconsHideAndTakeNoClicksUnderTheController) {
	Container_game_object* ground = box(ws::bag);
	Container_gump gump(ground, 100, 60, game_shape("gumps/bag"));
	const std::vector<const Gump_widget*> buttons = icon_buttons(gump);
	ASSERT_EQ(buttons.size(), 2U);
	const int sx = 100 + buttons[0]->get_x() + 8;
	const int sy = 60 + buttons[0]->get_y() + 8;
	EXPECT_EQ(gump.on_button(sx, sy), buttons[0]);

	Image_buffer8* buffer = current_paint_buffer();
	ASSERT_NE(buffer, nullptr);
	buffer->fill8(250);
	controller_drives_pointer = true;
	EXPECT_EQ(gump.on_button(sx, sy), nullptr);
	gump.paint();
	for (int dy = 0; dy < 16; ++dy) {
		for (int dx = 0; dx < 16; ++dx) {
			ASSERT_EQ(buffer->get_pixel8(sx - 8 + dx, sy - 8 + dy), 250) << dx << "," << dy;
		}
	}
	controller_drives_pointer = false;
	gump.paint();
	// Without the controller the button and its picture are there.
	bool drawn = false;
	for (int dy = 0; dy < 16 && !drawn; ++dy) {
		for (int dx = 0; dx < 16; ++dx) {
			drawn = drawn || buffer->get_pixel8(sx - 8 + dx, sy - 8 + dy) != 250;
		}
	}
	EXPECT_TRUE(drawn);
}

TEST_F(Container_gumps, TakeAllMovesTheContentsToTheAvatar) {
	Actor* avatar = gwin().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	Container_game_object* ground = box(ws::bag);
	Game_object* a = put(ground, ws::stone);
	Game_object* b = put(ground, ws::coins);
	// On the ground beside the Avatar, within its reach.
	const Tile_pos at = avatar->get_tile_pos();
	ground->move(at.x + 1, at.y, at.z);
	Container_gump gump(ground, 100, 60, game_shape("gumps/bag"));
	Gump_button* take = nullptr;
	for (const auto& widget : gump.get_elems()) {
		if (is_take_all_button(widget.get())) {
			take = widget->as_button();
		}
	}
	ASSERT_NE(take, nullptr);
	EXPECT_FALSE(take->activate(3)) << "the left button only";
	EXPECT_EQ(a->get_owner(), ground);
	EXPECT_TRUE(take->activate(1));
	EXPECT_EQ(a->get_owner(), ground) << "taking what is not the party's asks first";
	EXPECT_TRUE(take->activate(1));
	const Game_object* top_a = a->get_top_owner();
	const Game_object* top_b = b->get_top_owner();
	EXPECT_EQ(top_a, avatar);
	EXPECT_EQ(top_b, avatar);
	EXPECT_EQ(ground->get_first_content(), nullptr);
	for (Game_object* obj : {a, b}) {
		obj->get_owner()->remove(obj);
	}
}

TEST_F(Container_gumps, TheWindowFindsAShownObjectInItsGumpAndPlacesSurviveReopening) {
	Container_game_object* chest = box();
	Game_object* a = put(chest, ws::stone);
	Game_object* b = put(chest, ws::coins);
	const int shape = game_shape("gumps/chest");
	EXPECT_EQ(gwin().object_screen_rect(a).w, 0) << "no gump shows it";
	gumps().add_object_gump(chest, shape);
	Gump* open = gumps().find_gump(chest, shape);
	ASSERT_NE(open, nullptr);
	EXPECT_NE(dynamic_cast<Container_gump*>(open), nullptr);
	open->paint();
	const auto first_a = place_of(a);
	const auto first_b = place_of(b);
	EXPECT_NE(first_a, std::make_pair(255, 255));
	const Gump::Rect in_gump = open->get_object_rect(a);
	const Game_window::Rect on_screen = gwin().object_screen_rect(a);
	EXPECT_EQ(on_screen.x, in_gump.x);
	EXPECT_EQ(on_screen.y, in_gump.y);
	EXPECT_EQ(on_screen.w, stone_side);
	EXPECT_EQ(on_screen.h, stone_side);
	// The gump's rectangle holds its objects.
	const Gump::Rect all = open->get_rect();
	EXPECT_LE(all.x, in_gump.x);
	EXPECT_GE(all.x + all.w, in_gump.x + in_gump.w);

	gumps().close_gump(open);
	gumps().add_object_gump(chest, shape);
	Gump* again = gumps().find_gump(chest, shape);
	ASSERT_NE(again, nullptr);
	again->paint();
	EXPECT_EQ(place_of(a), first_a);
	EXPECT_EQ(place_of(b), first_b);
}

TEST_F(Container_gumps, AGumpsLayerIsSizedOnceItsNewContentsHavePlaces) {
	// A stone put in with its place bytes still holding tile numbers from
	// the map: the frame painted on opening already has the stone inside
	// the area and a layer around the gump alone, not stretched to where
	// the stale bytes pointed.
	Container_game_object* chest = box();
	Game_object* stone = put(chest, ws::stone, 163, 196);
	const int shape = game_shape("gumps/chest");
	gumps().add_object_gump(chest, shape);
	Gump* open = gumps().find_gump(chest, shape);
	ASSERT_NE(open, nullptr);
	ASSERT_TRUE(open->uses_ui_layer());
	const Gump::Rect area = open->get_object_area();
	const Gump::Rect in_gump = open->get_object_rect(stone);
	EXPECT_GE(in_gump.x, open->get_x() + area.x);
	EXPECT_LE(in_gump.x + in_gump.w, open->get_x() + area.x + area.w);
	EXPECT_GE(in_gump.y, open->get_y() + area.y);
	EXPECT_LE(in_gump.y + in_gump.h, open->get_y() + area.y + area.h);
	const Gump::Rect shape_rect = open->get_shape_rect();
	const Gump::Layer_slot& slot = open->layer_slot(0);
	ASSERT_GE(slot.layer, 0);
	EXPECT_EQ(slot.origin_x, shape_rect.x - 4);
	EXPECT_EQ(slot.origin_y, shape_rect.y - 4);
	EXPECT_EQ(slot.width, shape_rect.w + 8);
	EXPECT_EQ(slot.height, shape_rect.h + 8);
}

TEST_F(Container_gumps, SelectedObjectsAreOutlinedAndFramelessOnesLeftAlone) {
	Container_game_object* chest = box();
	Game_object* stone = put(chest, ws::stone, 30, 20);
	// Frame 5 of a shape of one frame: nothing to show.
	Game_object* ghost = put(chest, ws::stone, 40, 25, 5);
	ASSERT_EQ(ghost->lookup_frame().frame, nullptr);
	auto gump = area_gump(chest, 60, 30);
	Image_buffer8* buffer = current_paint_buffer();
	ASSERT_NE(buffer, nullptr);
	const uint8_t outline = library().get_special_pixel(5);
	const Gump::Rect r = gump->get_object_rect(stone);
	const auto outlined = [&] {
		int count = 0;
		for (int y = r.y; y < r.y + r.h; ++y) {
			for (int x = r.x; x < r.x + r.w; ++x) {
				count += buffer->get_pixel8(x, y) == outline ? 1 : 0;
			}
		}
		return count;
	};
	buffer->fill8(250);
	gump->paint();
	ASSERT_EQ(outlined(), 0);
	cheat.selected.push_back(stone->shared_from_this());
	buffer->fill8(250);
	gump->paint();
	cheat.selected.clear();
	EXPECT_GT(outlined(), 0);
	// The frameless object kept its place through the paints and a sort,
	// and is never found.
	EXPECT_TRUE(gump->sort_objects());
	EXPECT_EQ(place_of(ghost), std::make_pair(40, 25));
	EXPECT_EQ(gump->find_object(10 + 40, 20 + 25), nullptr);
	EXPECT_EQ(gump->get_object_rect(ghost).w, 0);
}
