// The cheat screen's teleport, usecode, global-flag and NPC pages on the
// synthetic game, driven by pushed keys through the command loop. Lines of
// text are checked against the same text drawn alone, pixel by pixel.
#include "actors/actor.h"
#include "actors/schedule_entry.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "tests/tools/cheat_screen_support.h"
#include "conf/config_store.h"
#include "imagewin/image_window8.h"
#include "tools/shape_browser.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ts = test_support;
using namespace cheat_screen_test;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;

namespace {
std::string text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}
std::string key_of(int n) {
	return text(n).substr(0, 1);
}

class Cheat_pages : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
		grow();
		g.start();
		for (const auto& [first, last] : {std::pair{1264, 1340}, {1344, 1378}, {1456, 1459}, {1504, 1514}, {1520, 1647}}) {
			ts::set_engine_messages(first, last);
		}
		ts::register_ascii_font("SMALL_BLACK_FONT", fonts.str());
		buffer = std::make_unique<Image_buffer8>(screen_w, screen_h);
		scratch = std::make_unique<Image_buffer8>(screen_w, screen_h);
		screen.make_current();
		screen.font = Font_registry::get_font("SMALL_BLACK_FONT");
		screen.target = buffer.get();
		screen.width = screen_w;
		screen.height = screen_h;
		screen.build_text_tables();
		screen.build_key_tables();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		Font_registry::remove_font("SMALL_BLACK_FONT");
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
	}
	virtual void grow() {}

	Game_window& gwin() { return g.window(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	Actor& npc(int n) { return *gwin().npc_by_number(n); }
	Usecode_machine& uc() { return *gwin().get_usecode(); }
	Tile_pos base(int dx = 0, int dy = 0) {
		return Tile_pos(static_cast<int16_t>(g.numbers().base_x + dx), static_cast<int16_t>(g.numbers().base_y + dy),
		                0);
	}

	// The steps, then Escapes until the screen is left (a shown message
	// takes one of them).
	void run(const Command& menu, std::vector<Timed_step> steps) {
		const uint64_t end = steps.empty() ? 0 : steps.back().at;
		for (uint64_t i = 1; i <= 6; ++i) {
			steps.push_back(keys(end + 1500 * i, "\x1b"));
		}
		run_timed([this, menu] { screen.menu_loop(menu); }, std::move(steps));
	}
	static Timed_step keys(uint64_t at, const std::string& typed) {
		return {at, [typed] { push_keys(typed); }};
	}
	static Timed_step arrow(uint64_t at, SDL_Keycode key) {
		return {at, [key] {
			        push_key(key);
			        push_key(key, SDL_KMOD_NONE, false);
		        }};
	}
	// Text is drawn into the game window's paint buffer, as a run swaps the
	// screen's buffer in.
	void draw_into(Image_buffer8* into, const std::function<void()>& draw) {
		Image_buffer8* saved = gwin().swap_paint_buffer(into);
		screen.target = into;
		draw();
		gwin().set_paint_buffer(saved);
		screen.target = buffer.get();
	}
	// The command's paint, on a cleared buffer.
	void paint(const Command& menu) {
		buffer->fill8(0);
		draw_into(buffer.get(), [&] { menu->paint(); });
	}
	// Whether the row at y, in the cells of the text from x, shows the text
	// alone. The glyphs reach into the next line's rows where lines are 8
	// apart: only the rows from 1 to 6 below y are compared.
	bool shows(int x, int y, const std::string& line) {
		const int right = std::min(screen_w, x + 8 * static_cast<int>(line.size()) + 8);
		scratch->fill8(0);
		draw_into(scratch.get(), [&] { screen.draw_text(x, y, line.c_str()); });
		bool ink = false;
		for (int i = 0; i < screen_w * screen_h && !ink; ++i) {
			ink = scratch->get_pixels()[i] != 0;
		}
		if (!ink) {
			ADD_FAILURE() << "the text draws nothing: " << line;
			return false;
		}
		for (int yy = y + 1; yy < y + 8 && yy < screen_h; ++yy) {
			for (int xx = x; xx < right; ++xx) {
				if (buffer->get_pixels()[yy * buffer->get_line_width() + xx] !=
				    scratch->get_pixels()[yy * scratch->get_line_width() + xx]) {
					return false;
				}
			}
		}
		return true;
	}
	void move_avatar(int x, int y) { avatar().move(x, y, 0); }
	void take_off_map(Actor& actor) {
		actor.remove_self(&kept);
		ASSERT_EQ(actor.get_chunk(), nullptr);
	}
	static CheatScreen::MenuEntry* entry(const Command& menu, unsigned key) {
		for (CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
			if (e.first_key == key || e.second_key == key) {
				return &e;
			}
		}
		return nullptr;
	}

	ts::Synthetic_game g{DEV_GAME, 320, 200};
	ts::Temp_dir fonts;
	std::unique_ptr<Image_buffer8> buffer;
	std::unique_ptr<Image_buffer8> scratch;
	CheatScreen screen;
	Game_object_shared kept;
	Ticks::Manual_clock clock{20000};
};

// ---- Teleport ----

TEST_F(Cheat_pages, LatitudeAndLongitudeTeleportTheParty) {
	struct Case {
		int lat_text;
		const char* lat;
		int long_text;
		const char* lon;
		int x, y;
	};
	const Case cases[] = {
	    {1608, "0", 1611, "0", 933, 1134},   {1609, "0", 1612, "0", 933, 1134}, {1608, "113", 1611, "93", 3, 4},
	    {1609, "193", 1612, "213", 3063, 3064}, {1608, "5", 1612, "7", 1003, 1084},
	};
	for (const Case& c : cases) {
		const std::string typed = key_of(1603) + key_of(c.lat_text) + c.lat + "\n" + key_of(c.long_text) + c.lon + "\n";
		run(screen.TeleportMenu(), {keys(0, typed), keys(1500, "\x1b")});
		const Tile_pos at = avatar().get_tile_pos();
		EXPECT_EQ(at.x, c.x) << c.lat << " " << c.lon;
		EXPECT_EQ(at.y, c.y) << c.lat << " " << c.lon;
	}
}

TEST_F(Cheat_pages, TheNorthernLatitudeStopsAt113AsItIsAsked) {
	// 150 is refused once the first choice is taken; 100 then passes.
	const std::string start = key_of(1603) + key_of(1608) + "150\n";
	run(screen.TeleportMenu(),
	    {keys(0, start), keys(300, "z"), keys(600, "100\n" + key_of(1611) + "0\n"), keys(2000, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().y, 134);
	EXPECT_EQ(avatar().get_tile_pos().x, 933);
}

TEST_F(Cheat_pages, ATileTeleportAndTheEdgeOfTheMap) {
	run(screen.TeleportMenu(), {keys(0, key_of(1604) + "1000\n1200\n0\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, 1000);
	EXPECT_EQ(avatar().get_tile_pos().y, 1200);
	// 3072 passes the input but lies beyond the map: the Avatar stays.
	run(screen.TeleportMenu(), {keys(0, key_of(1604) + "3072\n3072\n0\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, 1000);
	EXPECT_EQ(avatar().get_tile_pos().y, 1200);
}

TEST_F(Cheat_pages, AnActorTeleportAndOneOutOfTheWorld) {
	const Tile_pos member = npc(2).get_tile_pos();
	move_avatar(1000, 1000);
	run(screen.TeleportMenu(), {keys(0, key_of(1605) + "2\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, member.x);
	EXPECT_EQ(avatar().get_tile_pos().y, member.y);
	take_off_map(npc(3));
	move_avatar(1000, 1000);
	run(screen.TeleportMenu(), {keys(0, key_of(1605) + "3\n"), keys(1500, "\x1b"), keys(1800, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, 1000) << "nothing moves";
}

TEST_F(Cheat_pages, TheInformationBlockAtTheCentreLines) {
	struct Case {
		int x, y;
		int latitude, lat_text, longitude, long_text;
	};
	const Case cases[] = {{924, 1125, 0, 1273, 0, 1276},
	                      {942, 1143, 0, 1273, 0, 1276},
	                      {923, 1124, 1, 1272, 1, 1275},
	                      {1003, 1000, 13, 1272, 7, 1276}};
	const Command menu = screen.TeleportMenu();
	for (const Case& c : cases) {
		move_avatar(c.x, c.y);
		paint(menu);
		const std::string line = text(1271) + std::to_string(c.latitude) + " " + text(c.lat_text) + " " +
		                         std::to_string(c.longitude) + " " + text(c.long_text);
		EXPECT_TRUE(shows(0, 63, line)) << line;
		char hex[64];
		std::snprintf(hex, sizeof hex, "(%04x, %04x, 00)", c.x, c.y);
		EXPECT_TRUE(shows(0, 72, text(1277) + hex)) << hex << " at " << avatar().get_tile_pos().x << "," << avatar().get_tile_pos().y;
	}
	EXPECT_TRUE(shows(0, 90, text(1617) + "0 " + text(1616) + " 2")) << "maps 0 and 1";
}

class Cheat_pages_gap : public Cheat_pages {
protected:
	// Maps 0, 1 and 3: number 2 is missing.
	void grow() override {
		std::filesystem::create_directories(Path_aliases::expand_path(mapped_file_path("<STATIC>/", 3)));
	}
};

TEST_F(Cheat_pages_gap, AMapInTheGapIsRefusedAndAnExistingOneTaken) {
	const Command menu = screen.TeleportMenu();
	ASSERT_NE(entry(menu, static_cast<unsigned char>(key_of(1606)[0])), nullptr);
	const Tile_pos was = avatar().get_tile_pos();
	run(menu, {keys(0, key_of(1606) + "2\n"), keys(300, "z"), keys(600, "4\n"), keys(900, "z"), keys(1200, "1\n"),
	           keys(2500, "\x1b")});
	EXPECT_EQ(gwin().get_map()->get_num(), 1);
	EXPECT_EQ(avatar().get_tile_pos().x, was.x);
	EXPECT_EQ(avatar().get_tile_pos().y, was.y);
	paint(menu);
	EXPECT_TRUE(shows(0, 90, text(1617) + "1 " + text(1616) + " 4"));
}

TEST_F(Cheat_pages, WithMapZeroAloneThereIsNoMapEntry) {
	for (int m = 1; m < 16; ++m) {
		for (const char* root : {"<STATIC>/", "<PATCH>/"}) {
			std::filesystem::remove_all(std::filesystem::path(Path_aliases::expand_path(mapped_file_path(root, m))).parent_path());
		}
	}
	const Command menu = screen.TeleportMenu();
	EXPECT_EQ(entry(menu, static_cast<unsigned char>(key_of(1606)[0])), nullptr);
	paint(menu);
	EXPECT_TRUE(shows(0, 90, text(1617) + "0 " + text(1616) + " 1"));
}

// ---- Usecode ----

TEST_F(Cheat_pages, TheFunctionOfTheChosenObjectIsPrefilledAndRuns) {
	const Command menu = screen.UsecodeMenu();
	CheatScreen::MenuEntry* run_entry = entry(menu, static_cast<unsigned char>(key_of(1645)[0]));
	ASSERT_NE(run_entry, nullptr);
	std::string prefilled;
	std::vector<Timed_step> steps = {keys(0, key_of(1645) + "1\n"),
	                                 {300, [&] { prefilled = run_entry->command->inputs[1]->buffer; }},
	                                 keys(400, "\x1b"), keys(900, "\x1b")};
	run(menu, steps);
	EXPECT_EQ(prefilled, "0x401") << "NPC 1's function 1025";

	// The bag's function sets flag 100; typed over the pre-filled number.
	ASSERT_FALSE(uc().global_flag(100));
	run(screen.UsecodeMenu(), {keys(0, key_of(1645) + "1\n\b\b\b\b\b22\n1\n"), keys(3000, "\x1b")});
	EXPECT_TRUE(uc().global_flag(100));
}

TEST_F(Cheat_pages, FunctionsAndEventsOutsideTheirRangesAreRefused) {
	uc().global_flags()[100] = 0;
	// 9 has no function; event 15 is beyond 14. Each refusal asks again.
	run(screen.UsecodeMenu(), {keys(0, key_of(1645) + "1\n\b\b\b\b\b9\n"), keys(300, "z"), keys(600, "22\n15\n"),
	                           keys(900, "z"), keys(1200, "\x1b"), keys(1500, "\x1b")});
	EXPECT_FALSE(uc().global_flag(100));
}

// ---- Global flags ----

class Cheat_pages_names : public Cheat_pages {
protected:
	void grow() override {
		g.world().folders().write_patch("global_flags.txt", "0:zero\n5:five\n9:nine\n40000:beyond\n");
	}
};

TEST_F(Cheat_pages_names, NamesComeFromThePatchFileAndStopAtTheLastFlag) {
	screen.load_global_flag_names();
	EXPECT_TRUE(screen.global_flag_names_loaded);
	ASSERT_GE(screen.global_flag_names.size(), 10u);
	EXPECT_LE(screen.global_flag_names.size(), Usecode_machine::most_flags);
	EXPECT_EQ(screen.global_flag_names[5], "five");
	EXPECT_EQ(screen.global_flag_names[7], "");

	const Command menu = screen.GlobalFlagMenu(5);
	menu->input_active = true;
	menu->update();
	paint(menu);
	for (const CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
		if (e.y == screen_h - 99) {
			EXPECT_EQ(e.shown_text(), text(1598) + "5 five");
		}
	}
	menu->user_data = uint32_t{7};
	menu->update();
	for (const CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
		if (e.y == screen_h - 99) {
			EXPECT_EQ(e.shown_text(), text(1598) + "7 " + text(1599));
		}
	}
}

TEST_F(Cheat_pages, TheUsecodeMenuOpensTheFlagsAndTogglingGrowsTheArray) {
	std::vector<uint8_t>& flags = uc().global_flags();
	flags.assign(2048, 0);
	flags[40] = 2;
	const std::string up = "";
	// To 5000 with Up, toggled; then to 40, toggled twice.
	run(screen.UsecodeMenu(), {keys(0, key_of(1647) + "0\n"), arrow(300, SDLK_UP), keys(500, "5000\n" + key_of(1596)),
	                           arrow(900, SDLK_UP), keys(1100, "40\n" + key_of(1596)), keys(1500, "\x1b\x1b")});
	EXPECT_TRUE(screen.global_flag_names_loaded);
	EXPECT_EQ(flags.size(), 6144u);
	EXPECT_EQ(flags[5000], 1);
	EXPECT_EQ(flags[40], 0) << "a 2 counts as set";
	EXPECT_EQ(flags[4999], 0);
}

TEST_F(Cheat_pages, ScrollFollowsAJumpAndStopsAtTheEnds) {
	const Command menu = screen.GlobalFlagMenu(0);
	// Left is off at flag 0: the screen says so, and z takes the notice away.
	run(menu, {arrow(0, SDLK_LEFT), keys(300, "z"), arrow(600, SDLK_UP), keys(800, "300\n"), arrow(1200, SDLK_RIGHT)});
	EXPECT_EQ(menu->get_user_data<uint32_t>(99), 301u);
	const Command last = screen.GlobalFlagMenu(32767);
	run(last, {arrow(0, SDLK_RIGHT)});
	EXPECT_EQ(last->get_user_data<uint32_t>(0), 32767u);
}

// ---- NPC menu ----

TEST_F(Cheat_pages, WithoutAnNpcOnlyTheChoosersAndStatsWork) {
	const Command menu = screen.NPCMenu(nullptr);
	menu->input_active = true;
	menu->update();
	for (const CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
		const bool chooser = e.first_key == Cheat_keys::up || e.first_key == Cheat_keys::left ||
		                     e.first_key == static_cast<unsigned char>(key_of(1525)[0]);
		if (!chooser) {
			EXPECT_TRUE(e.first_disabled) << e.label;
		}
	}
	paint(menu);
	EXPECT_TRUE(shows(0, 0, text(1532) + " -1 - " + text(1549)));
	// Right steps to NPC 1: every entry then works on it.
	run(menu, {arrow(0, SDLK_RIGHT), keys(300, key_of(1522) + "999999\n"), keys(800, key_of(1522) + "1000000\n"),
	           keys(1100, "z"), keys(1400, "\x1b"), keys(1700, "\x1b")});
	ASSERT_EQ(menu->get_user_actor(), &npc(1));
	EXPECT_EQ(npc(1).property_value(8), 999999);
}

TEST_F(Cheat_pages, TheNumberChooserAtItsEnds) {
	const int count = gwin().get_num_npcs();
	Actor& last = npc(count - 1);
	const Command menu = screen.NPCMenu(&last);
	run(menu, {arrow(0, SDLK_RIGHT), keys(400, "\x1b")});
	EXPECT_EQ(menu->get_user_actor(), &last) << "no NPC past the last";
	menu->input_active = true;
	menu->update();
	CheatScreen::MenuEntry* step = entry(menu, Cheat_keys::left);
	ASSERT_NE(step, nullptr);
	EXPECT_EQ(static_cast<CheatScreen::LeftRightIntegerCommand&>(*step->command).value, count - 1);
	EXPECT_FALSE(step->second_disabled);
}

TEST_F(Cheat_pages, NameExperienceTrainingAndStatsByTheirOwnLimits) {
	const Command menu = screen.NPCMenu(&npc(1));
	run(menu, {keys(0, key_of(1524) + "Tobias\n"), keys(1500, key_of(1526) + "12\n"),
	           keys(1800, key_of(1525) + key_of(1556) + "200\n" + key_of(1553) + "40\n" + key_of(1552) + "25\n"),
	           keys(2500, "\x1b\x1b")});
	EXPECT_EQ(npc(1).display_name(), "Tobias");
	EXPECT_EQ(npc(1).property_value(7), 12);
	EXPECT_EQ(npc(1).property_value(4), 30) << "combat keeps at most 30";
	EXPECT_EQ(npc(1).property_value(9), 31) << "food at most 31";
	EXPECT_EQ(npc(1).property_value(1), 25);
}

TEST_F(Cheat_pages, TheAvatarIsPolymorphedAndOthersOnlyChangeShape) {
	const int avatar_shape = avatar().get_shapenum();
	const int other = npc(2).get_shapenum() + 1;
	run(screen.NPCMenu(&avatar()), {keys(0, key_of(1521) + std::to_string(other) + "\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_shapenum(), other);
	EXPECT_EQ(avatar().get_saved_shape(), avatar_shape);
	run(screen.NPCMenu(&avatar()), {keys(0, key_of(1521) + std::to_string(avatar_shape) + "\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_shapenum(), avatar_shape);
	EXPECT_EQ(avatar().get_saved_shape(), -1) << "its own shape ends the polymorph";
	run(screen.NPCMenu(&npc(2)), {keys(0, key_of(1521) + std::to_string(other) + "\n"), keys(1500, "\x1b")});
	EXPECT_EQ(npc(2).get_shapenum(), other);
	EXPECT_EQ(npc(2).get_saved_shape(), -1);
}

TEST_F(Cheat_pages, GoingToTheNpcAndCallingItOver) {
	npc(2).move(base(30, 30).x, base(30, 30).y, 0);
	run(screen.NPCMenu(&npc(2)), {keys(0, key_of(1527)), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, base(30, 30).x);
	EXPECT_EQ(avatar().get_tile_pos().y, base(30, 30).y);
	take_off_map(npc(3));
	const Command menu = screen.NPCMenu(&npc(3));
	menu->input_active = true;
	menu->update();
	EXPECT_TRUE(entry(menu, static_cast<unsigned char>(key_of(1527)[0]))->first_disabled);
	EXPECT_FALSE(entry(menu, static_cast<unsigned char>(key_of(1522)[0]))->first_disabled);
}

TEST_F(Cheat_pages, TheInformationLinesPerActor) {
	struct Case {
		int npc;
		int experience;
		const char* reference;
		int level;
	};
	const Case cases[] = {{0, 99, "0xfe9c", 1}, {1, 100, "0xffff", 2}, {2, 6400, "0xfffe", 8}};
	for (const Case& c : cases) {
		Actor& a = npc(c.npc);
		a.set_property_value(8, c.experience);
		const Command menu = screen.NPCMenu(&a);
		paint(menu);
		EXPECT_TRUE(shows(0, 0, text(1532) + std::to_string(c.npc) + " - " + a.display_name())) << c.npc;
		EXPECT_TRUE(shows(0, 45, text(1522) + ": " + std::to_string(c.experience))) << c.npc;
		EXPECT_TRUE(shows(144, 45, text(1536) + std::to_string(c.level))) << c.npc;
		char function[16];
		std::snprintf(function, sizeof function, "0x%x", static_cast<unsigned>(a.get_usecode_id()));
		EXPECT_TRUE(shows(0, 63, text(1543) + c.reference + text(1544) + function)) << c.npc;
		char schedule[16];
		std::snprintf(schedule, sizeof schedule, "%2i - ", a.get_schedule_type());
		EXPECT_TRUE(shows(0, 36, text(1535) + schedule + text(1344 + a.get_schedule_type()))) << c.npc;
	}
	take_off_map(npc(3));
	paint(screen.NPCMenu(&npc(3)));
	EXPECT_TRUE(shows(0, 9, text(1550)));
}
} // namespace

// ---- Schedules ----

namespace {
std::vector<Schedule_entry> entries_of(const Actor& actor) {
	const std::vector<Schedule_entry>* list = actor.schedule_list();
	return list != nullptr ? *list : std::vector<Schedule_entry>{};
}
const Schedule_entry* period_entry(const Actor& actor, int period) {
	const std::vector<Schedule_entry>* list = actor.schedule_list();
	if (list == nullptr) {
		return nullptr;
	}
	for (const Schedule_entry& e : *list) {
		if (e.time == period) {
			return &e;
		}
	}
	return nullptr;
}

TEST_F(Cheat_pages, ThePeriodRowsSetActivityPlaceAndClear) {
	ts::set_engine_messages(601, 602);
	ts::set_engine_messages(1464, 1468);
	Actor& member = npc(1);
	const Command page = screen.BusinessMenu(&member);
	ASSERT_NE(page, nullptr);
	CheatScreen::MenuEntry* first = entry(page, 'A');
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->x, 8 * static_cast<int>(("12 " + text(601) + ":").size()) + 8);
	EXPECT_EQ(first->y, screen_h - 100);
	ASSERT_NE(entry(page, 'H'), nullptr);
	EXPECT_EQ(entry(page, 'H')->y, screen_h - 100 + 56);

	// Period 3's activity; period 5's place, appended with type 0 and the
	// lift left empty; period 6 cleared though it has no entry.
	member.remove_schedule_at(5);
	member.remove_schedule_at(6);
	const size_t before = entries_of(member).size();
	run(page, {keys(0, "d12\n"), keys(500, "n100\n200\n\n"), keys(1200, "7")});
	const Schedule_entry* third = period_entry(member, 3);
	ASSERT_NE(third, nullptr);
	EXPECT_EQ(third->type, 12);
	const Schedule_entry* fifth = period_entry(member, 5);
	ASSERT_NE(fifth, nullptr);
	EXPECT_EQ(fifth->type, 0);
	EXPECT_EQ(fifth->x, 100);
	EXPECT_EQ(fifth->y, 200);
	EXPECT_EQ(fifth->z, 0);
	EXPECT_EQ(period_entry(member, 6), nullptr);
	EXPECT_GE(entries_of(member).size(), before + 1);
	// Clearing period 3 takes its entry away.
	run(page, {keys(0, "4")});
	EXPECT_EQ(period_entry(member, 3), nullptr);

	// The page lists period 5's entry with its activity's name.
	paint(page);
	char line[80];
	std::snprintf(line, sizeof line, "%2i (%4i,%4i,%2i) - %s", 0, 100, 200, 0, text(1344).c_str());
	EXPECT_TRUE(shows(56, 36 + 8 * 5, line));
	EXPECT_TRUE(shows(0, 28, "Schedules:"));
}

TEST_F(Cheat_pages, TheAvatarAndMonstersGetOnlyTheSetNowRow) {
	ts::set_engine_messages(1464, 1468);
	const Command page = screen.BusinessMenu(&avatar());
	ASSERT_NE(page, nullptr);
	const auto& entries = static_cast<CheatScreen::Menu&>(*page).entries;
	ASSERT_EQ(std::distance(entries.begin(), entries.end()), 1);
	EXPECT_EQ(entries.front().y, screen_h - 100);
	EXPECT_EQ(screen.BusinessMenu(nullptr), nullptr);
	run(page, {keys(0, key_of(1467) + "15\n")});
	EXPECT_EQ(avatar().get_schedule_type(), 15);
	paint(page);
	EXPECT_FALSE(shows(0, 28, "Schedules:")) << "no schedule lines";
}

TEST_F(Cheat_pages, RevertReadsTheStaticSchedulesAndWithoutThemKeepsTheList) {
	ts::set_engine_messages(1464, 1468);
	Actor& member = npc(2);
	const std::vector<Schedule_entry> original = entries_of(member);
	ASSERT_FALSE(original.empty());
	const Command page = screen.BusinessMenu(&member);
	run(page, {keys(0, "a20\n"), keys(500, key_of(1468))});
	ASSERT_NE(period_entry(member, 0), nullptr);
	EXPECT_EQ(period_entry(member, 0)->type, 20) << "no static schedules: the list stays";

	std::filesystem::copy_file(Path_aliases::expand_path("<GAMEDAT>/schedule.dat"),
	                           Path_aliases::expand_path("<STATIC>/schedule.dat"));
	run(page, {keys(0, key_of(1468))});
	const std::vector<Schedule_entry> reverted = entries_of(member);
	ASSERT_EQ(reverted.size(), original.size());
	for (size_t i = 0; i < reverted.size(); ++i) {
		EXPECT_EQ(reverted[i].time, original[i].time);
		EXPECT_EQ(reverted[i].type, original[i].type);
	}
}
} // namespace

// ---- Shape browser ----

namespace {
TEST_F(Cheat_pages, TheBrowserKeysWrapAndItsFileIsWhatItemCreationTakes) {
	ts::set_engine_messages(1200, 1208);
	Shape_browser browser;
	ASSERT_GT(browser.file_count, 1);
	browser.recount();
	const int32_t shapes = browser.shape_count;
	ASSERT_GT(shapes, 21);
	struct Case {
		int32_t shape;
		unsigned key;
		bool shift;
		int32_t expected;
	};
	const Case cases[] = {{0, SDLK_S, true, shapes - 1}, {shapes - 1, SDLK_DOWN, false, 0}, {0, SDLK_UP, false, shapes - 1},
	                      {shapes - 5, SDLK_J, false, 15},  {3, SDLK_PAGEUP, false, shapes - 17}, {4, SDLK_J, true, shapes - 16}};
	for (const Case& c : cases) {
		browser.shape = c.shape;
		browser.frame = 1;
		browser.handle_key(c.key, c.shift);
		EXPECT_EQ(browser.shape, c.expected) << c.shape << " " << c.key;
		EXPECT_EQ(browser.frame, 0);
	}
	// The last frame wraps to 0.
	browser.shape = 0;
	browser.recount();
	if (browser.frame_count > 0) {
		browser.frame = browser.frame_count - 1;
		browser.handle_key(SDLK_F, false);
		EXPECT_EQ(browser.frame, 0);
	}
	// p drops the transformation; x after it shows 0, then 1.
	browser.xform = 4;
	browser.handle_key(SDLK_P, false);
	EXPECT_EQ(browser.palette, 1);
	EXPECT_EQ(browser.xform, -1);
	browser.handle_key(SDLK_X, false);
	browser.handle_key(SDLK_X, false);
	EXPECT_EQ(browser.xform, 1);

	int shape = -1;
	int frame = -1;
	browser.shape = 5;
	EXPECT_TRUE(browser.get_shape(shape, frame));
	EXPECT_EQ(shape, 5);
	browser.handle_key(SDLK_V, false);
	EXPECT_EQ(browser.file, 1);
	EXPECT_NE(browser.archive, nullptr);
	EXPECT_FALSE(browser.get_shape(shape, frame)) << "another file's shape is not an item";
	browser.file = browser.file_count - 1;
	browser.handle_key(SDLK_V, false);
	EXPECT_EQ(browser.file, 0) << "the last file wraps to the main one";
	EXPECT_EQ(browser.archive, nullptr);
}

TEST_F(Cheat_pages, TheFontsFileTakesThePatchTheSettingNames) {
	struct Case {
		const char* setting;
		const char* patch;
	};
	const Case cases[] = {{"SeRiF", "<PATCH>/fonts_serif.vga"},
	                      {"disabled", "<PATCH>/fonts.vga"},
	                      {"anything", "<PATCH>/fonts_original.vga"}};
	for (const Case& c : cases) {
		config->set_string_for_key("config/gameplay/fonts", c.setting, false);
		const std::vector<std::string> list = Shape_browser::source_list("<STATIC>/fonts.vga");
		ASSERT_EQ(list.size(), 2u);
		EXPECT_EQ(list[1], c.patch) << c.setting;
	}
	EXPECT_EQ(Shape_browser::source_list("<STATIC>/gumps.vga").back(), "<PATCH>/gumps.vga");
	EXPECT_EQ(Shape_browser::source_list("<STATIC>/shapes.vga").size(), 1u);
}

TEST_F(Cheat_pages, TheBrowserRunsOnPushedKeysAndGivesTheGroupsBack) {
	ts::set_engine_messages(1200, 1208);
	Image_window8& win = *gwin().get_win();
	win.set_visible_groups(0x0F3);
	Shape_browser browser;
	std::vector<Timed_step> steps = {arrow(0, SDLK_DOWN), arrow(100, SDLK_DOWN), arrow(200, SDLK_RIGHT),
	                                 {300, [&] { EXPECT_EQ(win.get_visible_groups(), 512u); }},
	                                 arrow(400, SDLK_ESCAPE)};
	run_timed([&] { browser.run(); }, steps);
	EXPECT_EQ(browser.shape, 2);
	EXPECT_EQ(win.get_visible_groups(), 0x0F3u);
	int shape = -1;
	int frame = -1;
	EXPECT_TRUE(browser.get_shape(shape, frame));
	EXPECT_EQ(shape, 2);
}
} // namespace
