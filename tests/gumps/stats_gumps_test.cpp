// The statistics gump with its pages of named attributes, and the party's
// combat statistics, on Serpent Isle: where the pages go, the levels, the
// temperature frames, the icon row, and the numbers or the hidden text
// painted where they belong (compared with the same texts painted alone).
#include "actors/actor.h"
#include "actors/party_roster.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/actor_buttons.h"
#include "gumps/container_gump.h"
#include "gumps/cstats_gump.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/stats_gump.h"
#include "imagewin/image_buffer8.h"
#include "objs/container_game_object.h"
#include "shapes/font.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "support/gump_art.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Set on the Avatar, it makes stats_hidden() true, and both gumps then paint their hidden text for
// any party member's numbers.
constexpr int si_stats_hidden_flag = 25;

TEST(Stats_gump_numbers, LevelsByExperienceAndFramesByTemperature) {
	// Level 2 begins at 100 experience, and each later level needs double: 200, 400, 800. The
	// pairs sit on both sides of the limits, and negative experience still gives level 1.
	const std::pair<int, int> levels[] = {{0, 1}, {99, 1}, {100, 2}, {199, 2}, {200, 3}, {399, 3}, {400, 4},
	                                      {800, 5}, {-10, 1}};
	for (const auto& [experience, level] : levels) {
		EXPECT_EQ(Stats_gump::level_for(experience), level) << experience;
	}
	struct Case {
		int temperature;
		int frames;
		int frame;
	};
	// The frame steps up at 15, 25, 40 and 50, from 1 to 5. It is held to the last frame the shape
	// has, so 63 gives 5 with six frames but 2 with three. With one frame or none the result is 0.
	const Case cases[] = {{0, 6, 1},  {14, 6, 1}, {15, 6, 2}, {24, 6, 2}, {25, 6, 3}, {39, 6, 3},
	                      {40, 6, 4}, {49, 6, 4}, {50, 6, 5}, {63, 6, 5}, {63, 3, 2}, {30, 1, 0}, {30, 0, 0}};
	for (const Case& c : cases) {
		EXPECT_EQ(Stats_gump::temperature_frame(c.temperature, c.frames), c.frame) << c.temperature << "/" << c.frames;
	}
}

// Every test gets its own Serpent Isle game. The painting tests read the game buffer back and
// compare it with the same text drawn alone in the same place.
class Stats_gumps : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		game = std::make_unique<Synthetic_game>(SERPENT_ISLE, Synthetic_view::shown);
		game->start();
		// Tests walk the list of open gumps or take its last entry, so it has to start empty.
		gumps().close_all_gumps(true);
	}
	// The Avatar and the handler are reached through the game, so both steps must come before it
	// is reset.
	void TearDown() override {
		avatar().clear_flag(si_stats_hidden_flag);
		gumps().close_all_gumps(true);
		game.reset();
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	Actor& member(int n) { return *gwin().npc_by_number(n); }
	Shape_library& library() { return *Shape_library::get_instance(); }

	// The gumps' pictures and their buttons' paint one dark pixel, so that
	// only the texts show.
	void blank_pictures() {
		const std::vector<Solid_frame> dot{{1, 1, 0, 0, 0}};
		for (const char* name : {"gumps/statsdisplay", "gumps/halo", "gumps/combatmode"}) {
			ASSERT_TRUE(set_solid_frames(shape_file_gumps, game_shape(name), dot)) << name;
		}
		// The combat statistics pictures are six shapes in a row, starting at the one named here.
		for (int n = 0; n < 6; ++n) {
			ASSERT_TRUE(set_solid_frames(shape_file_gumps, game_shape("gumps/cstats/1") + n, dot));
		}
		ASSERT_TRUE(set_solid_frames(shape_file_paperdolls, synthetic_paperdoll::head, dot));
	}

	// The pixels of a band of rows, as painted.
	std::vector<int> band(int x, int y, int w, int h) {
		std::vector<int> out;
		for (int row = y; row < y + h; ++row) {
			for (int col = x; col < x + w; ++col) {
				out.push_back(game_pixel(col, row));
			}
		}
		return out;
	}
	// The band of the line's top 8 rows (the rows lie 9 apart) with only the
	// text drawn at (x, y) in font 2.
	std::vector<int> text_alone(const std::string& text, int x, int y, int bx, int bw) {
		// This wipes whatever a gump has painted, so callers must copy their own band out before
		// asking for the text alone.
		clear_game_buffer(0);
		library().draw_font_text(2, text.c_str(), x, y);
		return band(bx, y, bw, 8);
	}
	// Numbers are aligned to the right: the text starts its own width left of `right`, so 250
	// begins further left than 3 and both end at the same place.
	std::vector<int> number_alone(int value, int right, int y, int bx, int bw) {
		const std::string text = std::to_string(value);
		return text_alone(text, right - library().font_text_width(2, text.c_str()), y, bx, bw);
	}

	std::unique_ptr<Synthetic_game> game;
};

TEST_F(Stats_gumps, ExtraPagesStackBehindByAttributeCount) {
	struct Case {
		int attributes;
		std::vector<std::pair<int, size_t>> pages; // page number, attributes on it, in opening order
	};
	// A page holds ten attributes and the highest page opens first. 25 attributes give page 3 with
	// the last 5, then pages 2 and 1 with 10 each. The counts must rise from case to case, as
	// attributes set earlier stay on the actor.
	const Case cases[] = {{0, {}}, {10, {{1, 10}}}, {11, {{2, 1}, {1, 10}}}, {25, {{3, 5}, {2, 10}, {1, 10}}}};
	for (const Case& c : cases) {
		gumps().close_all_gumps(true);
		// The cases grow one list: a name is never taken off again.
		Actor& a = member(1);
		for (int i = 0; i < c.attributes; ++i) {
			a.set_named_attribute("attr" + std::to_string(100 + i), i + 1);
		}
		// The extra pages are opened through the handler, while the main gump is only returned to
		// the caller. That is why the list searched below holds the pages without it.
		std::unique_ptr<Gump> main = Stats_gump::create(&a, 100, 80);
		ASSERT_NE(main, nullptr);
		EXPECT_EQ(dynamic_cast<Stats_extra_gump*>(main.get()), nullptr);
		std::vector<Stats_extra_gump*> pages;
		for (const Gump_handler::Node& node : gumps().get_open_gumps()) {
			if (auto* page = dynamic_cast<Stats_extra_gump*>(node.get())) {
				pages.push_back(page);
			}
		}
		ASSERT_EQ(pages.size(), c.pages.size()) << c.attributes;
		for (size_t i = 0; i < pages.size(); ++i) {
			const int d = c.pages[i].first;
			EXPECT_EQ(pages[i]->get_page_number(), d) << c.attributes;
			EXPECT_EQ(pages[i]->get_attributes().size(), c.pages[i].second) << c.attributes << ", page " << d;
			// Each page sits 5 pixels further up and left than the one before, so page 3 is at
			// (85, 65).
			EXPECT_EQ(pages[i]->get_x(), 100 - 5 * d);
			EXPECT_EQ(pages[i]->get_y(), 80 - 5 * d);
			EXPECT_EQ(pages[i]->get_shapefile(), shape_file_engine);
		}
	}
}

TEST_F(Stats_gumps, NoActorNoStatisticsButItsContainer) {
	// A container that is no actor: create() returns null for it, as it does for null, and the
	// handler then opens an ordinary container gump for the same shape.
	Game_object_shared bag = Game_object::create<Container_game_object>(world_shape::bag, 0, 0, 0);
	EXPECT_EQ(Stats_gump::create(bag.get(), 10, 10), nullptr);
	EXPECT_EQ(Stats_gump::create(nullptr, 10, 10), nullptr);
	gumps().add_object_gump(bag.get(), game_shape("gumps/statsdisplay"), false);
	ASSERT_FALSE(gumps().get_open_gumps().empty());
	EXPECT_NE(dynamic_cast<Container_gump*>(gumps().get_open_gumps().back().get()), nullptr)
	    << "the container rows apply";
	gumps().close_all_gumps(true);
	gumps().add_object_gump(&member(2), game_shape("gumps/statsdisplay"), false);
	auto* stats = dynamic_cast<Stats_gump*>(gumps().get_open_gumps().back().get());
	ASSERT_NE(stats, nullptr);
	EXPECT_EQ(stats->get_actor(), &member(2));
	// The statistics gump holds no objects, so nothing can be found in it or added to it.
	EXPECT_EQ(stats->find_object(stats->get_x() + 10, stats->get_y() + 10), nullptr);
	EXPECT_FALSE(stats->add(&member(1), 0, 0, 0, 0));
	gumps().close_all_gumps(true);
	// Let go only after the gump showing it has been closed, and while the game still stands.
	bag.reset();
}

TEST_F(Stats_gumps, TheRowsShowTheNumbersOrTheHiddenText) {
	Message_table::set_message(Stats_gump::hidden_message, "??");
	blank_pictures();
	ASSERT_NE(library().font_by_number(2), nullptr);
	Actor& a = member(1);
	// A different value for each property, so that a row showing the wrong one cannot pass.
	for (int p = 0; p < 9; ++p) {
		a.set_property_value(p, 10 + p);
	}
	a.set_property_value(Actor::exp, 250);
	Stats_gump gump(&a, 20, 10);
	const int x = gump.get_x();
	const int y = gump.get_y();
	// In row order, with property p worth 10 + p: properties 0, 1, 2, 4, 6, 3 and 5, then the
	// experience, the level and property 7. The level is not set anywhere; 250 experience gives 3.
	const int values[] = {10, 11, 12, 14, 16, 13, 15, 250, 3, 17};
	for (size_t i = 0; i < Stats_gump::rows; ++i) {
		const int ry = y + Stats_gump::row_y[i];
		// Painted anew for each row, because number_alone clears the buffer for its own drawing.
		clear_game_buffer(0);
		gump.paint();
		const std::vector<int> painted = band(x + 60, ry, 64, 8);
		EXPECT_EQ(painted, number_alone(values[i], x + Stats_gump::number_right, ry, x + 60, 64)) << "row " << i;
	}
	avatar().set_flag(si_stats_hidden_flag);
	ASSERT_TRUE(gwin().stats_hidden());
	for (size_t i = 0; i < Stats_gump::rows; ++i) {
		const int ry = y + Stats_gump::row_y[i];
		clear_game_buffer(0);
		gump.paint();
		const std::vector<int> painted = band(x + 60, ry, 64, 8);
		// The hidden text starts at a fixed x + 96 and is not aligned to the right like the
		// numbers, so text_alone is used directly.
		EXPECT_EQ(painted, text_alone("??", x + 96, ry, x + 60, 64)) << "row " << i;
	}
}

TEST_F(Stats_gumps, StatusIconsInARowFromTheLeft) {
	const int icons = game_shape("gumps/statatts");
	// Each icon's hot spot at its bottom-left corner.
	ASSERT_TRUE(set_solid_frames(shape_file_gumps, icons,
	                             {{3, 4, 0, 3, 200}, {3, 4, 0, 3, 201}, {3, 4, 0, 3, 202}, {5, 4, 0, 3, 203}}));
	Actor& a = member(1);
	a.set_property_value(Actor::food_level, 5);
	a.set_flag(1);
	// Flag 1 brings in frame 0 and a food level of 5 brings in frame 3; the two between are left
	// out and take no room in the row.
	EXPECT_EQ(Stats_gump::status_frames(a), (std::vector<int>{0, 3}));
	Stats_gump gump(&a, 20, 10);
	clear_game_buffer(0);
	gump.paint();
	const int x = gump.get_x() + 29;
	// The bottom row of the icons. The first covers x to x + 2 and rows y - 3 to y, then two
	// pixels stay free, so the next begins at x + 3 + 2 = x + 5.
	const int y = gump.get_y() + 130;
	EXPECT_EQ(game_pixel(x, y), 200) << "asleep first, at X + 29";
	EXPECT_EQ(game_pixel(x + 2, y - 3), 200);
	EXPECT_EQ(game_pixel(x + 5, y), 203) << "hungry right after it, two pixels on";
	EXPECT_NE(game_pixel(x + 3, y), 200);
}

TEST_F(Stats_gumps, CombatStatisticsColumnsByPartySize) {
	const int first = game_shape("gumps/cstats/1");
	// Four members are the Avatar and three companions. The picture follows the count: the first
	// shape of the series is for one member, so four use first + 3.
	CombatStats_gump full(10, 10);
	EXPECT_EQ(full.get_member_count(), 4);
	EXPECT_EQ(full.get_shapenum(), first + 3);
	std::vector<int> faces;
	std::vector<std::pair<int, int>> halos;
	std::vector<std::pair<int, int>> modes;
	for (const auto& widget : full.get_elems()) {
		if (dynamic_cast<Face_button*>(widget.get()) != nullptr) {
			faces.push_back(widget->get_x());
			EXPECT_EQ(widget->get_y(), 15);
		} else if (dynamic_cast<Halo_button*>(widget.get()) != nullptr) {
			halos.emplace_back(widget->get_x(), widget->get_y());
		} else if (dynamic_cast<Combat_mode_button*>(widget.get()) != nullptr) {
			modes.emplace_back(widget->get_x(), widget->get_y());
		}
	}
	// The columns lie 29 pixels apart, in the order of the members. For the halos and combat modes
	// only the first column is checked.
	EXPECT_EQ(faces, (std::vector<int>{97, 126, 155, 184}));
	EXPECT_EQ(halos.front(), (std::pair<int, int>{110, 87}));
	EXPECT_EQ(modes.front(), (std::pair<int, int>{111, 73}));
	EXPECT_EQ(full.get_member(0), &avatar());
	EXPECT_FALSE(full.add(&member(1), 0, 0, 0, 0));

	// The Avatar alone: the first shape of the series.
	Party_roster& roster = gwin().get_party_roster();
	// The first member is taken off until none is left. The assertion also ends the loop if a
	// removal fails, as the count would then never reach 0.
	while (roster.get_count() > 0) {
		ASSERT_TRUE(roster.remove_member(roster.get_member(0)));
	}
	CombatStats_gump alone(10, 10);
	// The roster is empty now, yet the count is 1: the gump adds the Avatar to the roster's
	// members itself.
	EXPECT_EQ(alone.get_member_count(), 1);
	EXPECT_EQ(alone.get_shapenum(), first);

	// The handler opens it for the shapes of the series, with no object.
	gumps().add_object_gump(nullptr, first + 2, false);
	ASSERT_FALSE(gumps().get_open_gumps().empty());
	EXPECT_NE(dynamic_cast<CombatStats_gump*>(gumps().get_open_gumps().back().get()), nullptr);
}

TEST_F(Stats_gumps, CombatStatisticsNumbersOrTheHiddenText) {
	Message_table::set_message(CombatStats_gump::hidden_message, "?");
	blank_pictures();
	member(2).set_property_value(Actor::combat, 21);
	member(2).set_property_value(Actor::health, 17);
	avatar().set_property_value(Actor::magic, 8);
	avatar().set_property_value(Actor::mana, 6);
	CombatStats_gump gump(10, 10);
	const int x = gump.get_x();
	const int y = gump.get_y();
	// Member 2 is the third column.
	const int cx = x + 110 + 29 * 2;
	struct Place {
		int right;
		int y;
		int value;
	};
	// Combat and health are read in member 2's column, magic and mana in the Avatar's. All four
	// values differ, so a swapped place shows.
	const Place places[] = {{cx, y + 29, 21}, {cx, y + 42, 17}, {x + 110, y + 93, 8}, {x + 110, y + 106, 6}};
	for (const Place& p : places) {
		clear_game_buffer(0);
		gump.paint();
		// The band starts 24 pixels left of the number's end and is 26 wide, so it also takes in
		// two columns from `right` on, where a number drawn too far right would leave ink.
		EXPECT_EQ(band(p.right - 24, p.y, 26, 8), number_alone(p.value, p.right, p.y, p.right - 24, 26))
		    << p.value;
	}
	// The flag goes on the Avatar, but member 2's numbers must be hidden as well. TearDown clears
	// it again.
	avatar().set_flag(si_stats_hidden_flag);
	for (const Place& p : places) {
		clear_game_buffer(0);
		gump.paint();
		EXPECT_EQ(band(p.right - 24, p.y, 26, 8), text_alone("?", p.right - 19, p.y, p.right - 24, 26))
		    << "hidden, 19 pixels left of the number's end";
	}
}
} // namespace
