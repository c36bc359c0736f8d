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
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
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
// A menu text starts with the key that picks its entry, so the tests take keys from the messages
// instead of spelling them out.
std::string key_of(int n) {
	return text(n).substr(0, 1);
}

// Runs pages on a started synthetic game and looks at the results in two ways: in the game's own
// state after a run, or in the pixels of a page painted into a private buffer. Derived fixtures
// change the game's files through grow().
class Cheat_pages : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
		// The files have to be changed before the game starts, since start-up reads them.
		grow();
		g.start();
		// Inclusive ranges of message numbers. The first pair spells out its type so that the bare
		// braces after it can take the same one.
		for (const auto& [first, last] : {std::pair{1264, 1340}, {1344, 1378}, {1456, 1459}, {1504, 1514}, {1520, 1647}}) {
			ts::set_engine_messages(first, last);
		}
		ts::register_ascii_font("SMALL_BLACK_FONT", fonts.str());
		buffer = std::make_unique<Image_buffer8>(screen_w, screen_h);
		scratch = std::make_unique<Image_buffer8>(screen_w, screen_h);
		screen.make_current();
		// The font can be looked up here because it was registered above; TearDown removes it
		// again so that it does not stay behind in the shared registry.
		screen.font = Font_registry::get_font("SMALL_BLACK_FONT");
		screen.target = buffer.get();
		screen.width = screen_w;
		screen.height = screen_h;
		screen.build_text_tables();
		screen.build_key_tables();
		// Events left in SDL's queue would reach the loop as if a test had pushed them.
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
		// The last step's time counts as the end, so steps must be listed in time order. With the
		// last one at 1500, the six Escapes come at 3000, 4500 and so on up to 10500, far enough
		// apart for a message to run out between them.
		const uint64_t end = steps.empty() ? 0 : steps.back().at;
		for (uint64_t i = 1; i <= 6; ++i) {
			steps.push_back(keys(end + 1500 * i, "\x1b"));
		}
		run_timed([this, menu] { screen.menu_loop(menu); }, std::move(steps));
	}
	static Timed_step keys(uint64_t at, const std::string& typed) {
		return {at, [typed] { push_keys(typed); }};
	}
	// Press and release are both pushed, so the key does not count as held down after the step.
	static Timed_step arrow(uint64_t at, SDL_Keycode key) {
		return {at, [key] {
			        push_key(key);
			        push_key(key, SDL_KMOD_NONE, false);
		        }};
	}
	// Text is drawn into the game window's paint buffer, as a run swaps the
	// screen's buffer in.
	void draw_into(Image_buffer8* into, const std::function<void()>& draw) {
		// Both drawing paths have to point at the same buffer while the callback runs: the game
		// window's, which text goes to, and the screen's target. Afterwards the window gets its
		// old buffer back and the screen its usual one.
		Image_buffer8* saved = gwin().swap_paint_buffer(into);
		screen.target = into;
		draw();
		gwin().set_paint_buffer(saved);
		screen.target = buffer.get();
	}
	// The command's paint, on a cleared buffer.
	void paint(const Command& menu) {
		// Pixels of an earlier paint would otherwise remain and could pass for text of this one.
		buffer->fill8(0);
		draw_into(buffer.get(), [&] { menu->paint(); });
	}
	// Whether the row at y, in the cells of the text from x, shows the text
	// alone. The glyphs reach into the next line's rows where lines are 8
	// apart: only the rows from 1 to 6 below y are compared.
	bool shows(int x, int y, const std::string& line) {
		// One cell more than the text is compared, so a longer text that merely begins with this
		// line does not match. Five characters at x 0 are compared up to x 47.
		const int right = std::min(screen_w, x + 8 * static_cast<int>(line.size()) + 8);
		scratch->fill8(0);
		draw_into(scratch.get(), [&] { screen.draw_text(x, y, line.c_str()); });
		// A text without ink would match any blank area. That is reported as a failure of its own,
		// so an empty message cannot make a check pass.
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
		// Having no chunk is the sign of being off the map. As in any helper, a failed ASSERT
		// leaves this function but not the test that called it.
		ASSERT_EQ(actor.get_chunk(), nullptr);
	}
	// Finds the first entry with the key in either place, disabled or not, and answers null if
	// there is none. The command passed in has to be a menu, because the cast is not checked.
	static CheatScreen::MenuEntry* entry(const Command& menu, unsigned key) {
		for (CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
			if (e.first_key == key || e.second_key == key) {
				return &e;
			}
		}
		return nullptr;
	}

	// Members are destroyed in reverse order, so the game declared first outlives the screen and
	// the buffers used with it.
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
	// A degree is ten tiles from the centre at 933, 1134. Text 1608 counts up the map and 1609
	// down it, 1611 to the left and 1612 to the right. So 5 and 7 in the last case give y = 1134 -
	// 50 = 1084 and x = 933 + 70 = 1003.
	const Case cases[] = {
	    {1608, "0", 1611, "0", 933, 1134},   {1609, "0", 1612, "0", 933, 1134}, {1608, "113", 1611, "93", 3, 4},
	    {1609, "193", 1612, "213", 3063, 3064}, {1608, "5", 1612, "7", 1003, 1084},
	};
	for (const Case& c : cases) {
		// The first key opens the command, then a side and a number are typed for latitude and
		// again for longitude. The sides are answered by a key alone, the numbers by Enter.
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
	// 1134 - 10 * 100 = 134. At 150 the row would be -366, above the top of the map.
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
	// The Avatar is put somewhere else first, so that arriving at the member's tile can only be
	// the teleport's doing.
	move_avatar(1000, 1000);
	run(screen.TeleportMenu(), {keys(0, key_of(1605) + "2\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, member.x);
	EXPECT_EQ(avatar().get_tile_pos().y, member.y);
	take_off_map(npc(3));
	move_avatar(1000, 1000);
	// The refusal leaves a message on the screen, which is why there is one Escape more than
	// above.
	run(screen.TeleportMenu(), {keys(0, key_of(1605) + "3\n"), keys(1500, "\x1b"), keys(1800, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, 1000) << "nothing moves";
}

TEST_F(Cheat_pages, TheInformationBlockAtTheCentreLines) {
	struct Case {
		int x, y;
		int latitude, lat_text, longitude, long_text;
	};
	// Degrees are whole tens of tiles, with the rest dropped. Nine tiles short of the centre, at
	// 924, is still 0 and carries the text of the far side (1276); ten tiles, at 923, is 1 with
	// text 1275. In the last case 1134 - 1000 = 134 gives 13 and 1003 - 933 = 70 gives 7.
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
		// The tile is shown as four hex digits per coordinate, then the lift: 924 appears as 039c.
		std::snprintf(hex, sizeof hex, "(%04x, %04x, 00)", c.x, c.y);
		EXPECT_TRUE(shows(0, 72, text(1277) + hex)) << hex << " at " << avatar().get_tile_pos().x << "," << avatar().get_tile_pos().y;
	}
	EXPECT_TRUE(shows(0, 90, text(1617) + "0 " + text(1616) + " 2")) << "maps 0 and 1";
}

class Cheat_pages_gap : public Cheat_pages {
protected:
	// Maps 0, 1 and 3: number 2 is missing.
	void grow() override {
		// Done before the game starts, so the extra map is there when the game looks for its maps.
		std::filesystem::create_directories(Path_aliases::expand_path(mapped_file_path("<STATIC>/", 3)));
	}
};

TEST_F(Cheat_pages_gap, AMapInTheGapIsRefusedAndAnExistingOneTaken) {
	const Command menu = screen.TeleportMenu();
	ASSERT_NE(entry(menu, static_cast<unsigned char>(key_of(1606)[0])), nullptr);
	const Tile_pos was = avatar().get_tile_pos();
	// 2 falls in the gap and 4 is past the last map, so both are refused and z clears each
	// message. 1 exists and is taken by the same input, without choosing the entry again.
	run(menu, {keys(0, key_of(1606) + "2\n"), keys(300, "z"), keys(600, "4\n"), keys(900, "z"), keys(1200, "1\n"),
	           keys(2500, "\x1b")});
	EXPECT_EQ(gwin().get_map()->get_num(), 1);
	EXPECT_EQ(avatar().get_tile_pos().x, was.x);
	EXPECT_EQ(avatar().get_tile_pos().y, was.y);
	paint(menu);
	// The number shown is one more than the highest map, 3 + 1 = 4, although three maps exist.
	EXPECT_TRUE(shows(0, 90, text(1617) + "1 " + text(1616) + " 4"));
}

TEST_F(Cheat_pages, WithMapZeroAloneThereIsNoMapEntry) {
	// The folders go after the game has started and before the menu is built, so the menu has to
	// look for maps itself and not rely on what start-up found.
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
	// The look at 300 falls while the second input is being asked, when its buffer holds the
	// suggested number and nothing has been typed over it. 0x401 is 1025.
	std::vector<Timed_step> steps = {keys(0, key_of(1645) + "1\n"),
	                                 {300, [&] { prefilled = run_entry->command->inputs[1]->buffer; }},
	                                 keys(400, "\x1b"), keys(900, "\x1b")};
	run(menu, steps);
	EXPECT_EQ(prefilled, "0x401") << "NPC 1's function 1025";

	// The bag's function sets flag 100; typed over the pre-filled number.
	ASSERT_FALSE(uc().global_flag(100));
	// Five backspaces erase the five characters of "0x401"; then function 22 is typed and event 1.
	run(screen.UsecodeMenu(), {keys(0, key_of(1645) + "1\n\b\b\b\b\b22\n1\n"), keys(3000, "\x1b")});
	EXPECT_TRUE(uc().global_flag(100));
}

TEST_F(Cheat_pages, FunctionsAndEventsOutsideTheirRangesAreRefused) {
	// The flag is cleared so that finding it still clear at the end shows that function 22 never
	// ran, even though its number was accepted.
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
		// One line holds a number and a name. Number 7 is left out to show a flag without a name,
		// and 40000 lies past the last flag, so it must not stretch the list of names.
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
	// No loop is running, so the asking state is set by hand; without it update would leave the
	// entries' texts empty.
	menu->input_active = true;
	menu->update();
	paint(menu);
	for (const CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
		if (e.y == screen_h - 99) {
			EXPECT_EQ(e.shown_text(), text(1598) + "5 five");
		}
	}
	// The page keeps its flag number in user_data as a uint32_t. Changing it and updating again is
	// enough to move the page to another flag.
	menu->user_data = uint32_t{7};
	menu->update();
	for (const CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
		if (e.y == screen_h - 99) {
			EXPECT_EQ(e.shown_text(), text(1598) + "7 " + text(1599));
		}
	}
}

TEST_F(Cheat_pages, TheUsecodeMenuOpensTheFlagsAndTogglingGrowsTheArray) {
	// A reference to the machine's own vector, so it still shows the contents after toggling has
	// made the vector grow.
	std::vector<uint8_t>& flags = uc().global_flags();
	// A known size to start from, too small for index 5000.
	flags.assign(2048, 0);
	flags[40] = 2;
	const std::string up = "";
	// To 5000 with Up, toggled; then to 40, toggled twice.
	run(screen.UsecodeMenu(), {keys(0, key_of(1647) + "0\n"), arrow(300, SDLK_UP), keys(500, "5000\n" + key_of(1596)),
	                           arrow(900, SDLK_UP), keys(1100, "40\n" + key_of(1596)), keys(1500, "\x1b\x1b")});
	EXPECT_TRUE(screen.global_flag_names_loaded);
	// 6144 is three times 2048, the smallest multiple of it that has room for index 5000. The new
	// flags in between start at 0.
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
	// 32767 is the last flag, so Right has nowhere to go and the number has to stay.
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
		// The number input, the stepping entry and the stats page do not need an NPC. They are
		// told apart by their first key, and whatever else the menu holds must be off.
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
	// NPC numbers start at 0, so the last one is the count less one.
	Actor& last = npc(count - 1);
	const Command menu = screen.NPCMenu(&last);
	run(menu, {arrow(0, SDLK_RIGHT), keys(400, "\x1b")});
	EXPECT_EQ(menu->get_user_actor(), &last) << "no NPC past the last";
	menu->input_active = true;
	menu->update();
	CheatScreen::MenuEntry* step = entry(menu, Cheat_keys::left);
	ASSERT_NE(step, nullptr);
	EXPECT_EQ(static_cast<CheatScreen::LeftRightIntegerCommand&>(*step->command).value, count - 1);
	// The Right key is not turned off at the last NPC, so staying on it in the run above has to
	// come from the command itself.
	EXPECT_FALSE(step->second_disabled);
}

TEST_F(Cheat_pages, NameExperienceTrainingAndStatsByTheirOwnLimits) {
	const Command menu = screen.NPCMenu(&npc(1));
	// The stats page is opened from the NPC menu in the same run, so it must work on the same
	// actor. Its inputs accept 200 and 40, and the stored values are then cut to the property's
	// own limit, while 25 fits and is kept.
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
	// One past the member's own shape number, so that both the Avatar and the member have a real
	// change to make.
	const int other = npc(2).get_shapenum() + 1;
	run(screen.NPCMenu(&avatar()), {keys(0, key_of(1521) + std::to_string(other) + "\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_shapenum(), other);
	// The Avatar's own shape is remembered while it wears another one. For other NPCs nothing is
	// remembered and the saved shape stays at -1.
	EXPECT_EQ(avatar().get_saved_shape(), avatar_shape);
	run(screen.NPCMenu(&avatar()), {keys(0, key_of(1521) + std::to_string(avatar_shape) + "\n"), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_shapenum(), avatar_shape);
	EXPECT_EQ(avatar().get_saved_shape(), -1) << "its own shape ends the polymorph";
	run(screen.NPCMenu(&npc(2)), {keys(0, key_of(1521) + std::to_string(other) + "\n"), keys(1500, "\x1b")});
	EXPECT_EQ(npc(2).get_shapenum(), other);
	EXPECT_EQ(npc(2).get_saved_shape(), -1);
}

TEST_F(Cheat_pages, GoingToTheNpcAndCallingItOver) {
	// Moved away from its starting place, so that the Avatar has a distance to cover and the match
	// means something.
	npc(2).move(base(30, 30).x, base(30, 30).y, 0);
	run(screen.NPCMenu(&npc(2)), {keys(0, key_of(1527)), keys(1500, "\x1b")});
	EXPECT_EQ(avatar().get_tile_pos().x, base(30, 30).x);
	EXPECT_EQ(avatar().get_tile_pos().y, base(30, 30).y);
	// An NPC off the map has no place to go to, so that entry is off, while experience can still
	// be set.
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
	// The reference is a negative number shown in its low 16 bits: -356 for the Avatar gives
	// 0xfe9c, and NPC 1 and 2 are -1 and -2. The levels fit one more for each doubling of
	// experience from 100 on: 6400 is 100 doubled six times, hence 2 + 6 = 8, and 99 is still
	// level 1.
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
		// The activity's name is found by adding its number to 1344, the first message of that
		// range.
		EXPECT_TRUE(shows(0, 36, text(1535) + schedule + text(1344 + a.get_schedule_type()))) << c.npc;
	}
	take_off_map(npc(3));
	paint(screen.NPCMenu(&npc(3)));
	EXPECT_TRUE(shows(0, 9, text(1550)));
}
} // namespace

// ---- Schedules ----

namespace {
// Returns a copy, empty when the actor has no list, so a list taken before a run can be compared
// with the one after it.
std::vector<Schedule_entry> entries_of(const Actor& actor) {
	const std::vector<Schedule_entry>* list = actor.schedule_list();
	return list != nullptr ? *list : std::vector<Schedule_entry>{};
}
// Points into the actor's own list, so the result must be looked up again once a run may have
// changed that list.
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
	// The period labels and the page's own texts come from these ranges, so they have to be set
	// before the page is built.
	ts::set_engine_messages(601, 602);
	ts::set_engine_messages(1464, 1468);
	Actor& member = npc(1);
	const Command page = screen.BusinessMenu(&member);
	ASSERT_NE(page, nullptr);
	CheatScreen::MenuEntry* first = entry(page, 'A');
	ASSERT_NE(first, nullptr);
	// The keys stand to the right of the longest period label, measured in cells of 8 pixels, with
	// one empty cell between.
	EXPECT_EQ(first->x, 8 * static_cast<int>(("12 " + text(601) + ":").size()) + 8);
	EXPECT_EQ(first->y, screen_h - 100);
	ASSERT_NE(entry(page, 'H'), nullptr);
	// H is the eighth row, seven rows of 8 pixels below A.
	EXPECT_EQ(entry(page, 'H')->y, screen_h - 100 + 56);

	// Period 3's activity; period 5's place, appended with type 0 and the
	// lift left empty; period 6 cleared though it has no entry.
	member.remove_schedule_at(5);
	member.remove_schedule_at(6);
	const size_t before = entries_of(member).size();
	// Three runs of keys cover the periods from 0 on: letters from a for the activity, from i for
	// the place, digits from 1 for clearing. So d is period 3, n is period 5 and 7 is period 6.
	// The empty third answer to n leaves the lift at 0.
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
	// Period 5 is certain to be new, but period 3 may have had an entry already, so the list grows
	// by at least one.
	EXPECT_GE(entries_of(member).size(), before + 1);
	// Clearing period 3 takes its entry away.
	run(page, {keys(0, "4")});
	EXPECT_EQ(period_entry(member, 3), nullptr);

	// The page lists period 5's entry with its activity's name.
	paint(page);
	char line[80];
	std::snprintf(line, sizeof line, "%2i (%4i,%4i,%2i) - %s", 0, 100, 200, 0, text(1344).c_str());
	// The lines of the list are 8 pixels apart from y 36 on, so period 5 is at 76.
	EXPECT_TRUE(shows(56, 36 + 8 * 5, line));
	EXPECT_TRUE(shows(0, 28, "Schedules:"));
}

TEST_F(Cheat_pages, TheAvatarAndMonstersGetOnlyTheSetNowRow) {
	ts::set_engine_messages(1464, 1468);
	const Command page = screen.BusinessMenu(&avatar());
	ASSERT_NE(page, nullptr);
	const auto& entries = static_cast<CheatScreen::Menu&>(*page).entries;
	// The Avatar's page has no rows for periods, just the one entry that sets the current
	// activity, and it takes the place of the first row.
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
	// A copy from before the edit, for comparing with the list after the revert.
	const std::vector<Schedule_entry> original = entries_of(member);
	ASSERT_FALSE(original.empty());
	const Command page = screen.BusinessMenu(&member);
	// The activity of period 0 is set to 20 first, so that a revert, if one took place, would be
	// visible.
	run(page, {keys(0, "a20\n"), keys(500, key_of(1468))});
	ASSERT_NE(period_entry(member, 0), nullptr);
	EXPECT_EQ(period_entry(member, 0)->type, 20) << "no static schedules: the list stays";

	// Running copy_file without options fails if the target exists, so this also confirms that no
	// static schedules were there for the first revert.
	std::filesystem::copy_file(Path_aliases::expand_path("<GAMEDAT>/schedule.dat"),
	                           Path_aliases::expand_path("<STATIC>/schedule.dat"));
	run(page, {keys(0, key_of(1468))});
	const std::vector<Schedule_entry> reverted = entries_of(member);
	ASSERT_EQ(reverted.size(), original.size());
	// The entries are compared by position, so their order has to come back as well as their
	// contents.
	for (size_t i = 0; i < reverted.size(); ++i) {
		EXPECT_EQ(reverted[i].time, original[i].time);
		EXPECT_EQ(reverted[i].type, original[i].type);
	}
}
} // namespace

// ---- NPC flags and advanced flags ----

namespace {
class Cheat_flag_pages : public Cheat_pages {
protected:
	void SetUp() override {
		Cheat_pages::SetUp();
		// One message for each of the flags 0 to 63: flag 5 is named by 1392 + 5 = 1397.
		ts::set_engine_messages(1392, 1455);
	}
	// The row labelled by message text n: keyed rows show the text less its
	// key, the whole rows all of it.
	static CheatScreen::MenuEntry* row(const Command& menu, int n) {
		const std::string whole = text(n);
		for (CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
			// Arrow keys are left out because their codes are no characters that could stand at
			// the front of a text.
			if (e.label == whole || (e.first_key != 0 && !Cheat_keys::is_arrow(e.first_key) &&
			                         std::string(1, static_cast<char>(e.first_key)) + e.label == whole)) {
				return &e;
			}
		}
		return nullptr;
	}
	static CheatScreen::MenuEntry* at(const Command& menu, int x, int y) {
		for (CheatScreen::MenuEntry& e : static_cast<CheatScreen::Menu&>(*menu).entries) {
			if (e.x == x && e.y == y) {
				return &e;
			}
		}
		ADD_FAILURE() << "no entry at " << x << ", " << y;
		return nullptr;
	}
	// As the page's paint decides: text, or a usable key.
	static bool drawn(const CheatScreen::MenuEntry& e) { return e.text_only || e.first_usable() || e.second_usable(); }
	// Puts the page into the state in which it waits for a key, as the loop would, so that update
	// writes the texts and turns rows on or off for the actor as it is now.
	static void refresh(const Command& menu) {
		menu->input_active = true;
		menu->update();
	}
	// Every flag of the actor, object and type, as one text.
	static std::string flags_of(const Actor& actor) {
		std::string out;
		for (int f = 0; f < 64; ++f) {
			out += actor.get_flag(f) ? '1' : '0';
		}
		for (int f = 0; f < 16; ++f) {
			out += actor.get_type_flag(f) ? '1' : '0';
		}
		return out;
	}
};

TEST_F(Cheat_flag_pages, TheColumnsShowTheAvatarsRowsOrTheOthers) {
	struct Row {
		int text;
		int x;
		int above; // y is the screen's height less this
		bool for_avatar;
		bool for_others;
	};
	// Rows are 9 pixels apart in columns at x 0, 104 and 208. Texts 1580 to 1582 and 1583 to 1585
	// share the same three places, one set for the Avatar and the other for everyone else.
	const Row rows[] = {
	    {1560, 0, 108, true, true},   {1561, 0, 99, true, true},    {1562, 0, 90, true, true},
	    {1563, 0, 81, true, true},    {1564, 0, 72, true, true},    {1565, 0, 63, true, true},
	    {1566, 0, 54, true, true},    {1567, 0, 45, true, true},    {1568, 0, 36, true, true},
	    {1569, 104, 108, true, true}, {1570, 104, 99, true, true},  {1571, 104, 90, true, true},
	    {1572, 104, 81, true, true},  {1573, 104, 72, true, true},  {1574, 104, 63, true, true},
	    {1575, 104, 54, true, true},  {1576, 104, 45, true, true},  {1577, 104, 36, true, false},
	    {1578, 208, 108, true, true}, {1579, 208, 99, true, true},  {1580, 208, 90, true, false},
	    {1581, 208, 81, true, false}, {1582, 208, 72, true, false}, {1583, 208, 90, false, true},
	    {1584, 208, 81, false, true}, {1585, 208, 72, false, true}, {1586, 208, 63, true, true},
	    {1587, 208, 54, true, true},  {1588, 208, 45, true, true},  {1589, 208, 36, true, false},
	};
	EXPECT_EQ(screen.NPCFlagMenu(nullptr), nullptr);
	for (Actor* actor : {&avatar(), &npc(1)}) {
		const bool is_avatar = actor == &avatar();
		const Command page = screen.NPCFlagMenu(actor);
		ASSERT_NE(page, nullptr);
		refresh(page);
		for (const Row& r : rows) {
			const CheatScreen::MenuEntry* e = row(page, r.text);
			// The page holds all rows for either actor; those that do not apply are there too but
			// are not drawn. That is why the row must be found even where it is expected to be
			// hidden.
			ASSERT_NE(e, nullptr) << r.text;
			EXPECT_EQ(e->x, r.x) << r.text;
			EXPECT_EQ(e->y, screen_h - r.above) << r.text;
			EXPECT_EQ(drawn(*e), is_avatar ? r.for_avatar : r.for_others) << r.text << (is_avatar ? " avatar" : " other");
		}
		EXPECT_EQ(row(page, 1568)->first_key, Cheat_keys::up);
		EXPECT_TRUE(row(page, 1585)->first_key == 0 && row(page, 1588)->first_key == 0) << "read-outs have no key";
	}
}

TEST_F(Cheat_flag_pages, EachToggleFlipsItsFlagOnTheActorItApplies) {
	struct Toggle {
		int text;
		int flag;
		bool type;
		bool avatar; // else NPC 1
	};
	// Flag numbers overlap between the two kinds, so each case says which it means: 7 is an object
	// flag in row 1563 and a type flag in row 1574. Rows that only one kind of actor has are tried
	// on that kind.
	const Toggle toggles[] = {
	    {1560, 1, false, false},  {1561, 2, false, true},  {1562, 3, false, false}, {1563, 7, false, true},
	    {1564, 8, false, false},  {1565, 9, false, true},  {1566, 29, false, false}, {1570, 0, false, true},
	    {1571, 4, true, false},   {1572, 5, true, true},   {1573, 6, true, false},  {1574, 7, true, true},
	    {1576, 14, true, false},  {1578, 15, true, true},  {1579, 10, true, false}, {1580, 9, true, true},
	    {1582, 34, false, true},  {1583, 28, false, false}, {1584, 31, false, false}, {1586, 37, false, true},
	    {1589, 35, false, true},
	};
	for (const Toggle& t : toggles) {
		Actor& actor = t.avatar ? avatar() : npc(1);
		const auto get = [&] { return t.type ? actor.get_type_flag(t.flag) : actor.get_flag(t.flag); };
		const bool before = get();
		run(screen.NPCFlagMenu(&actor), {keys(0, key_of(t.text))});
		EXPECT_NE(get(), before) << t.text;
		// A new page is built after the flip, so its text has to come from the actor's flag and
		// not from what the first page remembered.
		const Command page = screen.NPCFlagMenu(&actor);
		refresh(page);
		const CheatScreen::MenuEntry* e = row(page, t.text);
		// The gender row shows its own pair of states.
		const int states = t.text == 1580 ? 1592 : 1590;
		EXPECT_EQ(e->display_text, text(t.text).substr(1) + text(states + (get() ? 1 : 0))) << t.text;
		// The second press puts the flag back, so that one case does not disturb the next.
		run(page, {keys(0, key_of(t.text))});
		EXPECT_EQ(get(), before) << t.text;
	}
}

TEST_F(Cheat_flag_pages, RowsOfTheOtherKindAndTheUnknownRowChangeNothing) {
	// The Avatar has no met row and NPC 1 no naked row: their keys find no
	// row that is not disabled.
	const std::string avatar_flags = flags_of(avatar());
	run(screen.NPCFlagMenu(&avatar()), {keys(0, key_of(1583) + key_of(1584))});
	EXPECT_EQ(flags_of(avatar()), avatar_flags);
	const std::string member_flags = flags_of(npc(1));
	run(screen.NPCFlagMenu(&npc(1)), {keys(0, key_of(1577) + key_of(1589) + key_of(1580))});
	EXPECT_EQ(flags_of(npc(1)), member_flags);

	// The unknown row flips only what it shows, "?" either way.
	const Command page = screen.NPCFlagMenu(&npc(1));
	// The row keeps its state in its own command: the press turns that on while the actor's flags
	// stay as they were.
	run(page, {keys(0, key_of(1575))});
	refresh(page);
	EXPECT_EQ(flags_of(npc(1)), member_flags);
	const CheatScreen::MenuEntry* unknown = row(page, 1575);
	EXPECT_TRUE(static_cast<CheatScreen::ToggleCommand&>(*unknown->command).state);
	EXPECT_EQ(unknown->display_text, text(1575).substr(1) + "?");
}

TEST_F(Cheat_flag_pages, ASharedKeyTakesTheLaterRowThatApplies) {
	struct Case {
		int first_text; // made to share the key of the second
		int second_text;
		bool avatar;
		int changed; // the object flag the key flips
	};
	// In the first case both rows apply and the later one wins. In the other two the later row has
	// object flag 28 and does not apply to the Avatar, so there the key falls through to flag 34,
	// while NPC 1 gets 28.
	const Case cases[] = {
	    {1560, 1586, false, 37}, // both apply: the later row, freezing
	    {1582, 1583, true, 34},  // the later row (met) is not the Avatar's
	    {1582, 1583, false, 28},
	};
	for (const Case& c : cases) {
		// Restores the texts changed by the previous case.
		ts::set_engine_messages(1560, 1593);
		// The first character is the key, so replacing it moves the row to the other row's key.
		// This has to happen before the page is built from the texts.
		Message_table::set_message(static_cast<uint32_t>(c.first_text), key_of(c.second_text) + text(c.first_text).substr(1));
		Actor& actor = c.avatar ? avatar() : npc(1);
		std::string expected = flags_of(actor);
		expected[static_cast<size_t>(c.changed)] = expected[static_cast<size_t>(c.changed)] == '1' ? '0' : '1';
		run(screen.NPCFlagMenu(&actor), {keys(0, key_of(c.second_text))});
		EXPECT_EQ(flags_of(actor), expected) << c.first_text << " " << c.second_text;
	}
}

TEST_F(Cheat_flag_pages, TheStateTextsFollowAReloadedTable) {
	const Command before = screen.NPCFlagMenu(&npc(1));
	refresh(before);
	EXPECT_EQ(row(before, 1561)->display_text, text(1561).substr(1) + text(1590));
	Message_table::set_message(1590, " off");
	// The new text is taken up by a page built after the change.
	const Command after = screen.NPCFlagMenu(&npc(1));
	refresh(after);
	EXPECT_EQ(row(after, 1561)->display_text, text(1561).substr(1) + " off");
}

TEST_F(Cheat_flag_pages, TemperatureWarmthAndRecordTag) {
	Actor& member = npc(1);
	member.set_npc_id(7);
	member.set_temperature(3);
	// 40 is taken and 64 refused, so the earlier number stands; the Escape answers the input that
	// is still waiting.
	run(screen.NPCFlagMenu(&member), {keys(0, key_of(1587) + "40\n"), keys(600, key_of(1587) + "64\n"),
	                                  keys(1200, "\x1b")});
	EXPECT_EQ(member.get_temperature(), 40) << "64 is refused";
	const Command page = screen.NPCFlagMenu(&member);
	refresh(page);
	EXPECT_EQ(row(page, 1587)->display_text, text(1587).substr(1) + " 40");
	ASSERT_EQ(member.total_warmth(), -75) << "the NPC wears nothing warm";
	// Warmth is padded with zeros to four places and the sign takes one of them, so -75 is shown
	// as -075.
	EXPECT_EQ(row(page, 1588)->display_text, text(1588) + " -075");
	EXPECT_EQ(row(page, 1585)->display_text, text(1585) + " 07");
	EXPECT_TRUE(row(page, 1585)->text_only);

	const Command avatar_page = screen.NPCFlagMenu(&avatar());
	refresh(avatar_page);
	EXPECT_FALSE(drawn(*row(avatar_page, 1585))) << "no record tag for the Avatar";
	EXPECT_TRUE(drawn(*row(avatar_page, 1588)));
}

TEST_F(Cheat_flag_pages, TheSkinStepsForTheAvatarAndShowsItsNumber) {
	// Has to be read before the key is pressed, because the expected skin is worked out from it.
	const int before = avatar().get_skin_color();
	const Command page = screen.NPCFlagMenu(&avatar());
	refresh(page);
	EXPECT_EQ(row(page, 1581)->display_text, text(1581).substr(1) + std::to_string(before));
	run(page, {keys(0, key_of(1581))});
	const Shape_library* library = Shape_library::get_instance();
	// The expected skin comes from the game's own table for the Avatar's sex, so the test holds
	// for whatever skins the game lists.
	const Skin_data* next = Misc_shape_tables::get_next_skin(before, avatar().get_type_flag(Actor::tf_sex),
	                                                         library != nullptr && library->is_multiracial_available(),
	                                                         false, false, false);
	ASSERT_NE(next, nullptr) << "the game lists skins";
	EXPECT_EQ(avatar().get_skin_color(), next->skin);
	refresh(page);
	EXPECT_EQ(row(page, 1581)->display_text, text(1581).substr(1) + std::to_string(next->skin));
}

TEST_F(Cheat_flag_pages, TheAdvancedRowOpensThatFlagOfTheSameActor) {
	Actor& member = npc(1);
	ASSERT_FALSE(member.get_flag(5));
	// Up asks for the number and Enter opens that flag's page within the same run, where the
	// toggle key then sets the flag.
	run(screen.NPCFlagMenu(&member), {arrow(0, SDLK_UP), keys(300, "5\n"), keys(800, key_of(1596))});
	EXPECT_TRUE(member.get_flag(5));

	const Command page = screen.AdvancedFlagMenu(5, &member);
	refresh(page);
	// A reference into the page's entries. It stays good through later runs because the same page
	// is kept and refreshed.
	const CheatScreen::MenuEntry& flag_line = *at(page, 0, screen_h - 108);
	EXPECT_EQ(flag_line.display_text, text(1597) + "5" + text(1397));
	EXPECT_TRUE(flag_line.text_only);
	const CheatScreen::MenuEntry& state_line = *at(page, 0, screen_h - 90);
	EXPECT_TRUE(state_line.text_only);
	EXPECT_EQ(state_line.display_text, text(1594));
	run(page, {keys(0, key_of(1596))});
	EXPECT_FALSE(member.get_flag(5));
	refresh(page);
	EXPECT_EQ(state_line.display_text, text(1595));
}

TEST_F(Cheat_flag_pages, AdvancedFlagsJumpScrollAndStopAtTheEnds) {
	Actor& member = npc(1);
	const Command page = screen.AdvancedFlagMenu(0, &member);
	refresh(page);
	CheatScreen::MenuEntry* scroll = entry(page, Cheat_keys::left);
	ASSERT_NE(scroll, nullptr);
	EXPECT_EQ(scroll->label, "Scroll Flags");
	EXPECT_EQ(entry(page, Cheat_keys::up)->label, " Change Flag");
	EXPECT_TRUE(scroll->first_disabled) << "Left at flag 0";
	run(page, {arrow(0, SDLK_UP), keys(300, "40\n"), arrow(800, SDLK_RIGHT)});
	EXPECT_EQ(page->get_user_data<uint32_t>(99), 41u);
	run(page, {arrow(0, SDLK_UP), keys(300, "64\n"), keys(800, "\x1b")});
	EXPECT_EQ(page->get_user_data<uint32_t>(99), 41u) << "64 is refused";
	// A new run of the same page goes on at flag 41, as the number is kept in the page between
	// runs.
	run(page, {keys(0, key_of(1596))});
	EXPECT_TRUE(member.get_flag(41));

	// 70 is past the end and is brought down to 63, the last flag.
	const Command last = screen.AdvancedFlagMenu(70, &member);
	EXPECT_EQ(last->get_user_data<uint32_t>(99), 63u);
	refresh(last);
	EXPECT_TRUE(entry(last, Cheat_keys::left)->second_disabled) << "Right at flag 63";
	EXPECT_FALSE(entry(last, Cheat_keys::left)->first_disabled);

	// Without the toggle's text the page has no toggle.
	Message_table::set_message(1596, "");
	const Command bare = screen.AdvancedFlagMenu(3, &member);
	EXPECT_EQ(std::distance(static_cast<CheatScreen::Menu&>(*bare).entries.begin(),
	                        static_cast<CheatScreen::Menu&>(*bare).entries.end()),
	          4);
}

// ---- Palette effects ----

TEST_F(Cheat_flag_pages, EachEntryWritesItsEncoding) {
	int ranges = 0;
	gwin().get_pal()->colour_ranges(ranges);
	// The cases below use range numbers up to 5, which need six ranges to be accepted.
	ASSERT_GE(ranges, 6) << "the game's palette has colour ranges";
	const int tables = Shape_library::get_instance()->get_xforms_count();
	ASSERT_GT(tables, 0);
	struct Case {
		std::string typed;
		int expected;
	};
	// A remap is 0x8000 with the source shifted up by 5 and the target in the low bits: 255 << 5
	// is 0x1fe0, and with target 3 that makes 0x9fe3. A translucency table is 0x0100 plus its
	// index, and a shift is the plain number up to 255. Source 255 is accepted although it is no
	// range of the palette.
	const Case cases[] = {
	    {key_of(1620) + "255\n3\n", 0x9fe3},
	    {key_of(1620) + "2\n5\n", 0x8000 | (2 << 5) | 5},
	    {key_of(1621) + std::to_string(tables) + "\n", 0x0100},
	    {key_of(1621) + "0\n", 0x0100},
	    {key_of(1622) + "77\n", 77},
	    {key_of(1622) + "0\n", 0},
	    {key_of(1622) + "200\n", 200},
	    {key_of(1623), 0},
	};
	Actor& member = npc(1);
	for (const Case& c : cases) {
		run(screen.PalEffectMenu(&member), {keys(0, c.typed)});
		EXPECT_EQ(member.get_palette_transform(), c.expected) << c.typed;
	}
	// Out of range: refused, the field stays.
	member.set_palette_transform(5);
	// The three cases go just past a limit: the shift, the source range, and the target range
	// after a good source.
	for (const std::string& typed : {key_of(1622) + "256\n", key_of(1620) + std::to_string(ranges) + "\n",
	                                 key_of(1620) + "1\n" + std::to_string(ranges) + "\n"}) {
		run(screen.PalEffectMenu(&member), {keys(0, typed)});
		EXPECT_EQ(member.get_palette_transform(), 5) << typed;
	}
	// From the NPC menu, for its NPC.
	run(screen.NPCMenu(&member), {keys(0, key_of(1528)), keys(400, key_of(1622) + "9\n")});
	EXPECT_EQ(member.get_palette_transform(), 9);
}

TEST_F(Cheat_flag_pages, TheStatusLineNamesTheEffect) {
	struct Case {
		int field;
		std::string line;
	};
	// The same encoding read backwards: 0x8045 has 2 above the low five bits and 5 in them, so it
	// names source 2 and target 5. 0x0103 is table 3, and 200 has no marking bit and is a shift.
	const Case cases[] = {
	    {0, text(1624) + text(1625)},
	    {0x9fe3, text(1624) + text(1626) + "3"},
	    {0x8045, text(1624) + text(1627) + "2" + text(1628) + "5"},
	    {0x0103, text(1624) + text(1629) + "3"},
	    {200, text(1624) + text(1630) + "200"},
	};
	Actor& member = npc(1);
	for (const Case& c : cases) {
		member.set_palette_transform(c.field);
		paint(screen.PalEffectMenu(&member));
		EXPECT_TRUE(shows(0, screen_h - 119, c.line)) << c.field;
	}
	// A value no entry writes: an empty line.
	member.set_palette_transform(0x0200);
	paint(screen.PalEffectMenu(&member));
	for (int i = 0; i < screen_w * 9; ++i) {
		ASSERT_EQ(buffer->get_pixels()[(screen_h - 119) * screen_w + i], 0);
	}
}

TEST_F(Cheat_flag_pages, TheSourceLineShowsWhileTheTargetIsAsked) {
	Actor& member = npc(1);
	const auto seen = [this](const std::string& line) {
		return Timed_step{800, [this, line] { EXPECT_TRUE(shows(0, screen_h - 110, line)) << line; }};
	};
	// The loop's frames go to the game window's paint buffer: the test's
	// buffer stands in for it, cleared before the frames looked at.
	Image_buffer8* saved = gwin().swap_paint_buffer(buffer.get());
	// Enter after the source brings up the question for the target. The buffer is cleared at 600
	// and looked at 800, so the line seen was drawn while that question was open; the target
	// follows at 1000.
	for (const auto& [source, line] : {std::pair{std::string("255"), text(1631)}, {"4", text(1632) + "4"}}) {
		run(screen.PalEffectMenu(&member), {keys(0, key_of(1620) + source + "\n"), {600, [this] { buffer->fill8(0); }},
		                                    seen(line), keys(1000, "1\n")});
	}
	// While the source is asked the line stays empty.
	const auto blank = [this] {
		for (int y = screen_h - 109; y < screen_h - 102; ++y) {
			for (int x = 0; x < screen_w; ++x) {
				ASSERT_EQ(buffer->get_pixels()[y * screen_w + x], 0) << x << ", " << y;
			}
		}
	};
	run(screen.PalEffectMenu(&member),
	    {keys(0, key_of(1620) + "3"), {600, [this] { buffer->fill8(0); }}, {800, blank}, keys(1000, "\n1\n")});
	// The window must get its own buffer back before the test ends, because the fixture's buffer
	// is destroyed while the game window still exists.
	gwin().set_paint_buffer(saved);
	// Source 3 and target 1 from the last run: 0x8000 + 0x60 + 1 = 0x8061.
	EXPECT_EQ(member.get_palette_transform(), 0x8000 | (3 << 5) | 1);
}

class Cheat_pages_no_tables : public Cheat_flag_pages {
protected:
	// The count of translucent colours, and so of tables, is 0.
	void grow() override { g.world().folders().write_patch("blends.dat", std::string(1, '\0')); }
};

TEST_F(Cheat_pages_no_tables, WithoutTranslucencyTablesThatEntryIsLeftOut) {
	ASSERT_EQ(Shape_library::get_instance()->get_xforms_count(), 0);
	const Command page = screen.PalEffectMenu(&npc(1));
	EXPECT_EQ(row(page, 1621), nullptr);
	EXPECT_NE(row(page, 1622), nullptr);
	npc(1).set_palette_transform(7);
	// The key belongs to no entry here, so it is refused and the field keeps its 7.
	run(page, {keys(0, key_of(1621) + "0\n")});
	EXPECT_EQ(npc(1).get_palette_transform(), 7);
}
} // namespace

// ---- Shape browser ----

namespace {
TEST_F(Cheat_pages, TheBrowserKeysWrapAndItsFileIsWhatItemCreationTakes) {
	ts::set_engine_messages(1200, 1208);
	Shape_browser browser;
	ASSERT_GT(browser.file_count, 1);
	// The counts belong to the current file and shape and are read after this call.
	browser.recount();
	const int32_t shapes = browser.shape_count;
	// A page is 20 shapes, so a file of this size lets one step wrap round once at most.
	ASSERT_GT(shapes, 21);
	struct Case {
		int32_t shape;
		unsigned key;
		bool shift;
		int32_t expected;
	};
	// Steps are 1 or 20 and Shift turns a letter key round. From shapes - 5, J goes 20 on and
	// lands on 15; from 3, Page Up goes 20 back and lands on shapes - 17.
	const Case cases[] = {{0, SDLK_S, true, shapes - 1}, {shapes - 1, SDLK_DOWN, false, 0}, {0, SDLK_UP, false, shapes - 1},
	                      {shapes - 5, SDLK_J, false, 15},  {3, SDLK_PAGEUP, false, shapes - 17}, {4, SDLK_J, true, shapes - 16}};
	for (const Case& c : cases) {
		browser.shape = c.shape;
		// Any frame but 0, so that going back to the first frame with a new shape can be seen.
		browser.frame = 1;
		browser.handle_key(c.key, c.shift);
		EXPECT_EQ(browser.shape, c.expected) << c.shape << " " << c.key;
		EXPECT_EQ(browser.frame, 0);
	}
	// The last frame wraps to 0.
	browser.shape = 0;
	// The number of frames depends on the shape, so it is counted again for shape 0.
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
	// From -1, meaning none, the first press gives table 0 and the second gives 1.
	browser.handle_key(SDLK_X, false);
	EXPECT_EQ(browser.xform, 1);

	int shape = -1;
	int frame = -1;
	browser.shape = 5;
	EXPECT_TRUE(browser.get_shape(shape, frame));
	EXPECT_EQ(shape, 5);
	// V goes to the next file. The main file has no archive of its own here, so a null archive and
	// file 0 go together.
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
	// The setting is matched without regard to case, "disabled" picks the plain patch file, and a
	// word it does not know falls back to the original font. The list is built anew at each call,
	// so a changed setting takes effect at once.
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
	// The main shapes file has no patch file listed after it.
	EXPECT_EQ(Shape_browser::source_list("<STATIC>/shapes.vga").size(), 1u);
}

TEST_F(Cheat_pages, TheBrowserRunsOnPushedKeysAndGivesTheGroupsBack) {
	ts::set_engine_messages(1200, 1208);
	Image_window8& win = *gwin().get_win();
	// A mix of groups unlike the 512 seen while the browser runs, so that putting it back can be
	// told from leaving it alone.
	win.set_visible_groups(0x0F3);
	Shape_browser browser;
	// Two Downs lead to shape 2, and Right leaves the shape as it is. The groups are looked at in
	// the middle of the run, before Escape ends it.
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
