// The party portrait bar: the placements of every mode as a table over the
// buffer's margins, then the bar on Serpent Isle, whose paper doll gives
// every member a head: the open and hidden states, the mode cycle and its
// setting, stat bars, outlines, icons, the selection frame, clicks and
// drops.
#include "actors/actor.h"
#include "actors/party_roster.h"
#include "conf/config_store.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/paperdoll_gump.h"
#include "gumps/stats_gump.h"
#include "imagewin/image_buffer8.h"
#include "objs/ireg_game_object.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "support/gump_art.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
using Place = std::array<int, 2>;
// Says for each slot whether it has a face to show. Slot 0 is the avatar and slot n the nth party
// member, so clearing entry 2 takes away the second member's face.
constexpr std::array<bool, Face_stats::slot_count> all_faces{true, true, true, true, true, true, true, true};

// One row of the layout table. The party count leaves out the avatar, so a party of 3 fills slots
// 0 to 3. Places are relative to the game picture's left edge and go negative in a left margin.
struct Layout_case {
	const char* what;
	int mode;
	Face_stats::Geometry g;
	int party;
	std::array<bool, Face_stats::slot_count> faces;
	int bar_y;
	std::vector<std::pair<int, Place>> places; // slot, place; every other slot empty
};

// Faces are 40 wide. In mode 1 a party of 3 makes four faces, 160 pixels in all, so in a width of
// 320 the row starts at (320 - 160) / 2 = 80. Mode 2 starts with the avatar at 320 - 40 = 280 and
// steps down by 40 for each further face.
TEST(Face_stats_layout, EveryModePlacesThePortraitsAlongItsEdge) {
	// The buffer's size comes first, then the offset of the game picture in it, then the picture's
	// own size. In the top margin case below, a buffer 240 high with an offset of 20 gives a bar_y
	// of 240 - 20 = 220.
	const Face_stats::Geometry plain{320, 200, 0, 0, 320, 200};
	// A buffer wider than the game with its picture in the middle.
	const auto wide = [](int d) { return Face_stats::Geometry{320 + d, 200, d / 2, 0, 320, 200}; };
	std::array<bool, Face_stats::slot_count> no_second = all_faces;
	no_second[2] = false;
	// In mode 3 slots 0 to 3 go down the left and 4 to 6 down the right, 35 apart. The cases sit
	// on both sides of the two thresholds of D, the extra width: 161 and 162, 81 and 82. Between
	// them a face is centred in its margin: D = 100 gives a margin of 50, so the left face starts
	// at 50 / 2 - 20 = 5 in the buffer, or 5 - 50 = -45 from the picture. At 81 and below the
	// columns sit flush with the buffer's edges and may overlap the picture: with D = 60 the right
	// one starts at 320 + 30 - 40 = 310.
	const Layout_case cases[] = {
	    {"mode 0, a row from the left", 0, plain, 3, all_faces, 200, {{0, {0, 0}}, {1, {40, 0}}, {2, {80, 0}}, {3, {120, 0}}}},
	    {"mode 4 places as mode 0", 4, plain, 3, all_faces, 200, {{0, {0, 0}}, {1, {40, 0}}, {2, {80, 0}}, {3, {120, 0}}}},
	    {"mode 1 with n = 3 starts at (W - 160) / 2", 1, plain, 3, all_faces, 200,
	     {{0, {80, 0}}, {1, {120, 0}}, {2, {160, 0}}, {3, {200, 0}}}},
	    {"mode 2 grows leftwards from the right", 2, plain, 3, all_faces, 200,
	     {{0, {280, 0}}, {1, {240, 0}}, {2, {200, 0}}, {3, {160, 0}}}},
	    {"a member without a face keeps no place", 0, plain, 3, no_second, 200,
	     {{0, {0, 0}}, {1, {40, 0}}, {3, {80, 0}}}},
	    {"a top margin lifts the bar", 0, {320, 240, 0, 20, 320, 200}, 0, all_faces, 220, {{0, {0, 0}}}},
	    {"mode 3, D = 200: columns at 55 - OX and GW + 5", 3, wide(200), 6, all_faces, 30,
	     {{0, {-45, 35}}, {1, {-45, 70}}, {2, {-45, 105}}, {3, {-45, 140}},
	      {4, {325, 35}}, {5, {325, 70}}, {6, {325, 105}}}},
	    {"mode 3, D = 162 is above the upper threshold", 3, wide(162), 4, all_faces, 30,
	     {{0, {-45, 35}}, {1, {-45, 70}}, {2, {-45, 105}}, {3, {-45, 140}}, {4, {325, 35}}}},
	    {"mode 3, D = 161: a quarter of the margin", 3, wide(161), 4, all_faces, 30,
	     {{0, {20 - 80, 35}}, {1, {-60, 70}}, {2, {-60, 105}}, {3, {-60, 140}},
	      {4, {320 + 80 - 40 - 20, 35}}}},
	    {"mode 3, D = 100", 3, wide(100), 4, all_faces, 30,
	     {{0, {5 - 50, 35}}, {1, {-45, 70}}, {2, {-45, 105}}, {3, {-45, 140}}, {4, {320 + 50 - 25 - 20, 35}}}},
	    {"mode 3, D = 82 is above the lower threshold", 3, wide(82), 4, all_faces, 30,
	     {{0, {0 - 41, 35}}, {1, {-41, 70}}, {2, {-41, 105}}, {3, {-41, 140}}, {4, {320 + 41 - 20 - 20, 35}}}},
	    {"mode 3, D = 81: no margin to speak of", 3, wide(81), 4, all_faces, 30,
	     {{0, {-40, 35}}, {1, {-40, 70}}, {2, {-40, 105}}, {3, {-40, 140}}, {4, {320 + 40 - 40, 35}}}},
	    {"mode 3, D = 60", 3, wide(60), 4, all_faces, 30,
	     {{0, {-30, 35}}, {1, {-30, 70}}, {2, {-30, 105}}, {3, {-30, 140}}, {4, {310, 35}}}},
	    {"a party of 8: the last member has no slot", 0, plain, 8, all_faces, 200,
	     {{0, {0, 0}}, {1, {40, 0}}, {2, {80, 0}}, {3, {120, 0}}, {4, {160, 0}}, {5, {200, 0}}, {6, {240, 0}},
	      {7, {280, 0}}}},
	};
	for (const Layout_case& c : cases) {
		const Face_stats::Layout out = Face_stats::lay_out(c.mode, c.g, c.party, c.faces, c.party);
		EXPECT_EQ(out.bar_y, c.bar_y) << c.what;
		std::array<bool, Face_stats::slot_count> expected{};
		for (const auto& [slot, place] : c.places) {
			expected[static_cast<size_t>(slot)] = true;
			EXPECT_TRUE(out.placed[static_cast<size_t>(slot)]) << c.what << ", slot " << slot;
			EXPECT_EQ(out.place[static_cast<size_t>(slot)], place) << c.what << ", slot " << slot;
		}
		// Comparing the whole table also catches a slot that was placed though the case doesn't
		// list it, which the loop above can't see.
		EXPECT_EQ(out.placed, expected) << c.what;
	}
}

// The full bar is 32 pixels and the width is value * 32 / maximum, rounded down: 15 of 30 gives
// 16, and 1 of 64 gives 0. Results are held within 0 to 32. A maximum of 0 must not be divided by:
// a positive value then fills the bar and 0 leaves it empty.
TEST(Face_stats_layout, StatBarWidths) {
	struct Case {
		int value;
		int maximum;
		int width;
	};
	const Case cases[] = {
	    {30, 30, 32}, {15, 30, 16}, {40, 30, 32}, {0, 30, 0}, {1, 64, 0}, {-5, 10, 0}, {1, 0, 32}, {0, 0, 0},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Stat_bar::fill_width(c.value, c.maximum), c.width) << c.value << " of " << c.maximum;
	}
}

// Runs each test in a fresh synthetic Serpent Isle game. The bar, its mode and its selection are
// statics of Face_stats that outlive the game object, so they are put back by hand around each
// test.
class Portraits : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	// The game has to be started before any helper below is used, as they all reach the actors and
	// gumps through its window.
	void SetUp() override {
		game = std::make_unique<Synthetic_game>(SERPENT_ISLE, Synthetic_view::shown);
		game->start();
		cheat.enabled = false;
		Face_stats::mode = 0;
		Face_stats::selected_index = -1;
		Face_stats::selection_picked = false;
	}
	// The order matters: the bar and the other gumps go while the game window still exists, then
	// the loose objects, and the game itself last. The gumps() helper goes through the game, so it
	// can't be called after the reset.
	void TearDown() override {
		Face_stats::remove_gump();
		gumps().close_all_gumps(true);
		loose.clear();
		game.reset();
		Face_stats::mode = 0;
		Face_stats::selected_index = -1;
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	Actor& member(int n) { return *gwin().npc_by_number(n); }
	// Needs a live bar: self is null before create_gump and after remove_gump or a forced close.
	Face_stats& bar() { return *Face_stats::self; }
	// Only for slots that have a portrait, since an empty slot gives null. Tests of an empty slot
	// call get_portrait directly instead.
	Portrait_button& portrait(int slot) { return *bar().get_portrait(slot); }
	// Counts nodes instead of stopping at the first, so that a gump entered twice in the handler's
	// list shows up as 2.
	int nodes_of(const Gump* gump) {
		int n = 0;
		for (const Gump_handler::Node& node : gumps().get_open_gumps()) {
			n += node.get() == gump ? 1 : 0;
		}
		return n;
	}
	// Returns the first open gump of type T, or null if there is none. Tests close the gumps
	// between two searches so that an earlier one isn't found again.
	template <typename T>
	T* open_gump() {
		for (const Gump_handler::Node& node : gumps().get_open_gumps()) {
			if (auto* g = dynamic_cast<T*>(node.get())) {
				return g;
			}
		}
		return nullptr;
	}
	// The screen point of the widget's hot spot.
	static std::array<int, 2> origin(const Gump_widget& w) {
		int x = 0;
		int y = 0;
		w.local_to_screen(x, y);
		return {x, y};
	}

	std::unique_ptr<Synthetic_game> game;
	// Keeps a shared reference to objects made by a test, so that a raw pointer to one stays valid
	// even when the bar refuses it.
	std::vector<Game_object_shared> loose;
};

TEST_F(Portraits, TheAvatarAndThreeMembersInTheBottomRow) {
	Face_stats::create_gump();
	ASSERT_NE(Face_stats::self, nullptr);
	EXPECT_TRUE(Face_stats::is_shown());
	EXPECT_EQ(bar().get_party_count(), 3);
	for (int slot = 0; slot < Face_stats::slot_count; ++slot) {
		EXPECT_EQ(bar().get_portrait(slot) != nullptr, slot <= 3) << slot;
	}
	EXPECT_EQ(portrait(0).get_actor(), &avatar());
	EXPECT_EQ(bar().get_npc_number(2), 2);
	// The bar lies at the bottom edge; the second face's hot spot is 40 on.
	EXPECT_EQ(bar().get_y(), 200);
	// A face's hot spot lies 14 right of its place and 20 above the bar's line, so slot 1 at place
	// 40 gives 54, 180. The health bar's is 10 left of and 10 below that.
	EXPECT_EQ(origin(portrait(1)), (std::array<int, 2>{40 + 14, 200 - 20}));
	EXPECT_EQ(origin(*portrait(1).get_health_bar()), (std::array<int, 2>{44, 190}));
	EXPECT_TRUE(bar().is_persistent());
	EXPECT_EQ(gumps().get_open_count(), 0) << "the bar is not counted among the open gumps";
	gumps().close_all_gumps(false);
	EXPECT_TRUE(Face_stats::is_shown()) << "closing all gumps leaves the bar";
	gumps().close_all_gumps(true);
	EXPECT_EQ(Face_stats::self, nullptr) << "a forced close deletes it";
}

// Hiding takes the bar out of the handler's list but keeps the object, so show can put the same
// one back. Once the bar has been removed, show does not make a new one; that takes create_gump.
TEST_F(Portraits, HidingKeepsTheBarAndShowingTwiceAddsOneNode) {
	Face_stats::create_gump();
	Face_stats* made = Face_stats::self;
	Face_stats::create_gump();
	EXPECT_EQ(Face_stats::self, made) << "one bar at most";
	Face_stats::show();
	EXPECT_EQ(nodes_of(made), 1) << "showing an open bar does nothing";
	Face_stats::hide();
	EXPECT_FALSE(Face_stats::is_shown());
	EXPECT_EQ(Face_stats::self, made);
	Face_stats::show();
	Face_stats::show();
	EXPECT_EQ(nodes_of(made), 1);
	Face_stats::hide();
	Face_stats::remove_gump();
	EXPECT_EQ(Face_stats::self, nullptr) << "a hidden bar is removed too";
	Face_stats::show();
	EXPECT_FALSE(Face_stats::is_shown());
}

TEST_F(Portraits, CycleModeAndTheSetting) {
	// With no bar, the cycle shows it in the mode it has.
	Face_stats::cycle_mode();
	ASSERT_TRUE(Face_stats::is_shown());
	EXPECT_EQ(Face_stats::mode, 0);
	for (const int expected : {1, 2, 3, 4}) {
		Face_stats::cycle_mode();
		EXPECT_EQ(Face_stats::mode, expected);
		EXPECT_TRUE(Face_stats::is_shown()) << expected;
	}
	Face_stats::cycle_mode();
	EXPECT_EQ(Face_stats::mode, 0);
	EXPECT_EQ(Face_stats::self, nullptr) << "after mode 4 the bar closes";
	Face_stats::save_config();
	int stored = 0;
	// The default of 99 is no valid result here, so a setting that was never written can't pass
	// for the -1 that stands for a closed bar.
	game->configuration().get_int(Face_stats::config_key, stored, 99);
	EXPECT_EQ(stored, -1);

	struct Case {
		int value;
		bool shown;
		int mode;
	};
	// A value past the last mode wraps round the five modes: 7 gives 7 - 5 = 2. Saving afterwards
	// then writes the wrapped 2, not the 7. A value of -1 leaves no bar shown, so its mode isn't
	// checked.
	const Case cases[] = {{7, true, 2}, {3, true, 3}, {0, true, 0}, {-1, false, 0}};
	for (const Case& c : cases) {
		game->configuration().set_int(Face_stats::config_key, c.value, false);
		Face_stats::load_config();
		EXPECT_EQ(Face_stats::is_shown(), c.shown) << c.value;
		if (c.shown) {
			EXPECT_EQ(Face_stats::mode, c.mode) << c.value;
			Face_stats::save_config();
			game->configuration().get_int(Face_stats::config_key, stored, 99);
			EXPECT_EQ(stored, c.mode);
		}
	}
}

// With a party of three all four faces fit in the left column, which leaves the right layer in
// existence but with an empty rectangle. The single row of the other mode reports -1 as its
// horizontal anchor.
TEST_F(Portraits, ModeThreeHasTwoLayersAnchoredToTheSides) {
	Face_stats::mode = 3;
	Face_stats::create_gump();
	ASSERT_NE(Face_stats::self, nullptr);
	EXPECT_EQ(bar().get_layer_count(), 2);
	EXPECT_EQ(bar().get_layer_anchor_x(0), 0);
	EXPECT_EQ(bar().get_layer_anchor_x(1), 2);
	EXPECT_EQ(bar().get_layer_anchor_y(0), 1);
	const Gump::Rect left = bar().get_layer_rect(0);
	EXPECT_GE(left.h, 140) << "a short column is reported 140 high";
	EXPECT_GT(left.w, 0);
	const Gump::Rect right = bar().get_layer_rect(1);
	EXPECT_EQ(right.w, 0) << "the right column of a party of three is empty";
	EXPECT_EQ(right.h, 0);
	// The bar is removed first because create_gump leaves an existing bar as it is, and the new
	// mode would not be laid out.
	Face_stats::remove_gump();
	Face_stats::mode = 1;
	Face_stats::create_gump();
	EXPECT_EQ(bar().get_layer_count(), 1);
	EXPECT_EQ(bar().get_layer_anchor_x(0), -1);
}

TEST_F(Portraits, StatBarsAndTheirRedraw) {
	// Strength is the maximum for health and magic the maximum for mana. So 15 of 30 fills 16
	// pixels for the avatar, and 10 of 10 fills all 32 for the first member.
	avatar().set_property_value(Actor::strength, 30);
	avatar().set_property_value(Actor::health, 15);
	avatar().set_property_value(Actor::magic, 0);
	member(1).set_property_value(Actor::magic, 10);
	member(1).set_property_value(Actor::mana, 10);
	Face_stats::create_gump();
	EXPECT_EQ(portrait(0).get_mana_bar(), nullptr) << "no magic, no mana bar";
	ASSERT_NE(portrait(1).get_mana_bar(), nullptr);
	// Paints one stat bar on a cleared buffer and counts the pixels of its fill colour in the row
	// below its top. It looks at 40 pixels, more than the full 32, so a fill that runs too far is
	// counted as well.
	const auto fill_in_row = [&](const Stat_bar& stat, uint8_t colour) {
		clear_game_buffer(0);
		const_cast<Stat_bar&>(stat).paint();
		const auto [x, y] = origin(stat);
		int n = 0;
		for (int dx = 0; dx < 40; ++dx) {
			n += game_pixel(x + dx, y + 1) == colour ? 1 : 0;
		}
		return n;
	};
	EXPECT_EQ(fill_in_row(*portrait(0).get_health_bar(), 22), 16);
	EXPECT_EQ(fill_in_row(*portrait(1).get_mana_bar(), 79), 32);
	avatar().set_property_value(Actor::health, 40);
	bar().update_gump();
	EXPECT_EQ(fill_in_row(*portrait(0).get_health_bar(), 22), 32) << "above the maximum: the whole bar";
	avatar().set_property_value(Actor::health, 0);
	bar().update_gump();
	EXPECT_EQ(fill_in_row(*portrait(0).get_health_bar(), 22), 0) << "health 0: only the background";
	// Magic gained: the bar is rebuilt with a mana bar.
	avatar().set_property_value(Actor::magic, 5);
	// A mana bar is made or left out when the portraits are built, so a change of magic from or to
	// 0 needs this call. The portrait is fetched anew afterwards.
	Face_stats::rebuild_portraits();
	EXPECT_NE(portrait(0).get_mana_bar(), nullptr);
}

// Flags are added from the lowest priority up and the earlier ones stay set, so each new colour
// shows that its flag wins over all those before it.
TEST_F(Portraits, OutlineByPriorityAndTheIconsInTheirPlaces) {
	Face_stats::create_gump();
	Actor& a = member(2);
	Portrait_button& p = portrait(2);
	EXPECT_EQ(p.outline_colour(), -1);
	a.set_flag(Actor::poisoned);
	bar().update_gump();
	EXPECT_EQ(p.outline_colour(), 1) << "poisoned only";
	a.set_flag(Actor::cursed);
	bar().update_gump();
	EXPECT_EQ(p.outline_colour(), 3) << "cursed before poisoned";
	a.set_flag(Actor::protection);
	bar().update_gump();
	EXPECT_EQ(p.outline_colour(), 2);
	a.set_flag(7);
	bar().update_gump();
	EXPECT_EQ(p.outline_colour(), 6) << "paralysed";
	a.set_flag(2);
	bar().update_gump();
	EXPECT_EQ(p.outline_colour(), 4) << "charmed";
	// Poisoned is left set on purpose: it is the second icon expected below.
	for (const int flag : {Actor::cursed, Actor::protection, 7, 2}) {
		a.clear_flag(flag);
	}

	// The icons in order asleep, poisoned, ... each 6 pixels on.
	ASSERT_TRUE(set_solid_frames(shape_file_engine, Portrait_button::status_icons_shape,
	                             {{2, 2, 0, 0, 200}, {2, 2, 0, 0, 201}, {2, 2, 0, 0, 202}, {2, 2, 0, 0, 203},
	                              {2, 2, 0, 0, 204}, {2, 2, 0, 0, 205}, {2, 2, 0, 0, 206}, {2, 2, 0, 0, 207}}));
	// Frame n is now painted in colour 200 + n, so a pixel tells which icon was drawn. Flag 1 is
	// asleep, frame 0, and a food level of 20 is enough to keep the hungry icon away.
	a.set_flag(1);
	a.set_property_value(Actor::food_level, 20);
	bar().update_gump();
	clear_game_buffer(0);
	p.paint();
	const auto [fx, fy] = origin(p);
	EXPECT_EQ(game_pixel(fx - 8, fy + 11), 200) << "asleep first";
	EXPECT_EQ(game_pixel(fx - 2, fy + 11), 201) << "poisoned next";
	std::array<int, 8> frames{};
	EXPECT_EQ(p.status_icons(frames), 2);

	a.set_property_value(Actor::food_level, 5);
	bar().update_gump();
	EXPECT_EQ(p.status_icons(frames), 3);
	EXPECT_EQ(frames[2], 3) << "hungry";
	cheat.enabled = true;
	cheat.feeding_mode = 2;
	// The cheat takes effect without an update_gump, as status_icons looks at it on each call.
	EXPECT_EQ(p.status_icons(frames), 2) << "no hunger while feeding is off by cheat";
	cheat.enabled = false;
	// SetUp doesn't reset the feeding mode, so it is put back here for the tests that follow.
	cheat.feeding_mode = 0;
}

TEST_F(Portraits, TheSelectionFrameAroundAPortrait) {
	Face_stats::create_gump();
	const Screen_palette& pal = *gwin().get_pal();
	const int amber = pal.closest_colour(63, 50, 16, 224);
	const int green = pal.closest_colour(20, 60, 20, 224);
	const Gump_widget::Rect r = portrait(2).get_rect();
	struct Case {
		int index;
		bool picked;
		int colour; // -1: none
	};
	// The index counts members from 0 without the avatar, so index 1 frames slot 2. Index 6 means
	// slot 7, which is empty in a party of three, and index 7 lies past the last slot; neither
	// draws a frame.
	const Case cases[] = {{1, false, amber}, {1, true, green}, {7, false, -1}, {-1, false, -1}, {6, false, -1}};
	for (const Case& c : cases) {
		Face_stats::set_selection(c.index, c.picked);
		clear_game_buffer(0);
		bar().paint();
		const bool framed = c.colour >= 0;
		// The three points lie on the inner ring at the top left and on the outer ring at the
		// bottom and right. The rectangle ends at r.y + r.h - 1, so r.y + r.h + 1 is the second
		// pixel outside it.
		EXPECT_EQ(game_pixel(r.x - 1, r.y - 1) == c.colour, framed) << c.index;
		EXPECT_EQ(game_pixel(r.x - 2, r.y + r.h + 1) == c.colour, framed) << c.index;
		EXPECT_EQ(game_pixel(r.x + r.w + 1, r.y + 4) == c.colour, framed) << c.index;
		if (framed) {
			EXPECT_NE(game_pixel(r.x - 3, r.y - 3), c.colour) << "two pixels thick";
		}
	}
}

TEST_F(Portraits, ClicksNameDoubleClicksOpenAndDropsGive) {
	Face_stats::create_gump();
	Portrait_button& p = portrait(1);
	EXPECT_FALSE(p.activate(3));
	EXPECT_TRUE(p.activate(1));
	const auto [fx, fy] = origin(p);
	EXPECT_EQ(bar().on_button(fx, fy), &p);
	const auto [hx, hy] = origin(*p.get_health_bar());
	EXPECT_EQ(bar().on_button(hx + 2, hy + 1), &p) << "a hit on its stat bar gives the portrait";
	EXPECT_EQ(bar().find_actor(hx + 2, hy + 1), &member(1));
	EXPECT_EQ(gumps().portrait_actor_at(fx, fy), &member(1));

	// The handler's double click: on the health bar the statistics open.
	Game_object* found = nullptr;
	EXPECT_TRUE(gumps().double_clicked(hx + 2, hy + 1, found));
	Stats_gump* stats = open_gump<Stats_gump>();
	ASSERT_NE(stats, nullptr);
	EXPECT_EQ(stats->get_actor(), &member(1));
	// Without force this closes the statistics but leaves the bar, which is persistent, so the
	// same portrait can be clicked again.
	gumps().close_all_gumps(false);
	// On the face the inventory opens.
	EXPECT_TRUE(gumps().double_clicked(fx, fy, found));
	ASSERT_NE(open_gump<Paperdoll_gump>(), nullptr);
	EXPECT_EQ(open_gump<Paperdoll_gump>()->get_container(), &member(1));
	gumps().close_all_gumps(false);

	// The refused drops come first, while the stone has no owner; the last one, on the first
	// member's face, hands it to that member.
	loose.push_back(Game_object::create<Ireg_game_object>(world_shape::stone, 0, 0, 0, 0));
	Game_object* stone = loose.back().get();
	EXPECT_FALSE(bar().add(stone, -1, -1, -1, -1)) << "no place: refused";
	EXPECT_FALSE(bar().add(stone, 300, 20, 300, 20)) << "no portrait there";
	EXPECT_TRUE(bar().add(stone, fx, fy, fx, fy));
	EXPECT_EQ(stone->get_owner(), &member(1));
}

TEST_F(Portraits, ARosterEntryThatNamesNoActorGetsNoPortrait) {
	// The roster is stored before the bar is made, as the portraits are built from it. Slot 2
	// keeps the number 999 but has no portrait, so slot 3 moves up from place 120 to 80.
	gwin().get_party_roster().store_saved_members({1, 999, 3});
	Face_stats::create_gump();
	ASSERT_NE(Face_stats::self, nullptr);
	EXPECT_EQ(bar().get_npc_number(2), 999);
	EXPECT_EQ(bar().get_portrait(2), nullptr);
	ASSERT_NE(bar().get_portrait(3), nullptr);
	EXPECT_EQ(origin(portrait(3)), (std::array<int, 2>{80 + 14, 180})) << "the next member takes its place";
}
} // namespace
