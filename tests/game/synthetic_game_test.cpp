// Each synthetic game starts as a new game would, saves its state into the
// gamedat directory and reloads it to the same state.
#include "actors/actor.h"
#include "app/keybinder.h"
#include "game/background_noise.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "files/exceptions.h"
#include "support/failing_writes.h"
#include "support/synthetic_game.h"
#include "files/path_aliases.h"
#include "support/temp_dir.h"
#include "usecode/ucinternal.h"
#include "usecode/ucmachine.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;
namespace ws = world_shape;
namespace wf = world_files_shape;

namespace {
// What is compared of one NPC. key() ties references to the members, so its result must not
// outlive the object.
struct Npc_state {
	int num;
	int shape;
	int x, y, z;
	int schedule;
	bool in_party;
	std::string name;
	auto key() const { return std::tie(num, shape, x, y, z, schedule, in_party, name); }
	bool operator==(const Npc_state& o) const { return key() == o.key(); }
};

// What is compared of one object on the map. The ordering exists for sorting, because a reload may
// link the objects of a chunk in another order. The contents take part, so two equal bags with
// different things inside stay apart.
struct Object_state {
	int shape, frame, x, y, z, quality;
	std::vector<int> contents;
	auto key() const { return std::tie(shape, frame, x, y, z, quality, contents); }
	bool operator<(const Object_state& o) const { return key() < o.key(); }
	bool operator==(const Object_state& o) const { return key() == o.key(); }
};

struct Game_state {
	int scroll_x, scroll_y;
	int day, hour, minute;
	bool combat;
	int32_t special_light;
	std::vector<Npc_state> npcs;
	std::vector<Object_state> objects;
	std::vector<uint8_t> flags;
};

// Lists the shape numbers one level deep, in list order, and gives an empty list for anything that
// is no container. The contents form a ring, so the walk ends on coming back to the first object;
// a null link ends it as well.
std::vector<int> contents_of(Game_object* obj) {
	std::vector<int> out;
	const Container_game_object* c = obj->to_container();
	if (c == nullptr) {
		return out;
	}
	Game_object* first = c->get_first_content();
	for (Game_object* each = first; each != nullptr;) {
		out.push_back(each->get_shapenum());
		each = each->get_next();
		if (each == first) {
			break;
		}
	}
	return out;
}

// Collects plain values from the running game, so a snapshot stays valid after the game moves on
// or is reloaded. Numbers without an NPC are skipped. Without a usecode machine the flags stay
// empty.
Game_state synthetic_game_snapshot(Synthetic_game& g) {
	Game_window& gwin = g.window();
	Game_state s{};
	s.scroll_x = gwin.get_scrolltx();
	s.scroll_y = gwin.get_scrollty();
	s.day = gwin.get_clock()->get_day();
	s.hour = gwin.get_clock()->get_hour();
	s.minute = gwin.get_clock()->get_minute();
	s.combat = gwin.in_combat();
	s.special_light = gwin.get_special_light();
	for (int n = 0; n < gwin.get_num_npcs(); n++) {
		if (Actor* a = gwin.npc_by_number(n)) {
			const Tile_pos t = a->get_tile_pos();
			s.npcs.push_back({n, a->get_shapenum(), t.x, t.y, t.z, a->get_schedule_type(),
			                  a->get_flag(Ireg_game_object::in_party), a->get_npc_name()});
		}
	}
	// A chunk is 16 tiles wide, so this finds the chunk of the base tile. The loops take it and
	// its eight neighbours, and objects outside those nine chunks are not compared. A test that
	// moves an object has to keep it within them.
	const int cx = g.numbers().base_x / 16;
	const int cy = g.numbers().base_y / 16;
	for (int y = cy - 1; y <= cy + 1; y++) {
		for (int x = cx - 1; x <= cx + 1; x++) {
			World_chunk* chunk = gwin.get_map()->find_chunk(x, y);
			if (chunk == nullptr) {
				continue;
			}
			chunk->walk_objects([&](Game_object* obj) {
				// Actors are already listed among the NPCs, with more detail.
				if (obj->to_actor() != nullptr) {
					return;
				}
				const Tile_pos t = obj->get_tile_pos();
				s.objects.push_back({obj->get_shapenum(), obj->get_framenum(), t.x, t.y, t.z, obj->get_quality(),
				                     contents_of(obj)});
			});
		}
	}
	std::sort(s.objects.begin(), s.objects.end());
	if (gwin.get_usecode() != nullptr) {
		s.flags = gwin.get_usecode()->global_flags();
	}
	return s;
}

// The gamedat files the window writes of its state, by name.
std::vector<std::pair<std::string, Bytes>> state_files(const Synthetic_game& g) {
	std::vector<std::pair<std::string, Bytes>> out;
	char ireg[16];
	// The object file's name ends in the superchunk number as two hex digits, so superchunk 5
	// gives u7ireg05.
	std::snprintf(ireg, sizeof ireg, "u7ireg%02x", g.numbers().superchunk);
	const std::vector<std::string> names{"npc.dat", "schedule.dat", "monsnpcs.dat", "gamewin.dat", "flaginit", ireg};
	for (const std::string& name : names) {
		const fs::path path = fs::path(Path_aliases::expand_path("<GAMEDAT>")) / name;
		out.emplace_back(name, fs::exists(path) ? read_file(path) : Bytes{});
	}
	return out;
}

// Uses EXPECT throughout, so one run reports all the parts that differ, each with the label in
// what.
void expect_same(const Game_state& a, const Game_state& b, const char* what) {
	EXPECT_EQ(a.scroll_x, b.scroll_x) << what;
	EXPECT_EQ(a.scroll_y, b.scroll_y) << what;
	EXPECT_EQ(std::tie(a.day, a.hour, a.minute), std::tie(b.day, b.hour, b.minute)) << what;
	EXPECT_EQ(a.combat, b.combat) << what;
	EXPECT_EQ(a.special_light, b.special_light) << what;
	EXPECT_EQ(a.npcs, b.npcs) << what;
	EXPECT_EQ(a.objects, b.objects) << what;
	EXPECT_EQ(a.flags, b.flags) << what;
}

// Runs a step with its output swallowed. The capture is closed on an exception too, since
// googletest aborts when a second one starts while the first is open. For the same reason calls to
// quiet must not be nested.
void quiet(const std::function<void()>& run) {
	testing::internal::CaptureStdout();
	try {
		run();
	} catch (...) {
		testing::internal::GetCapturedStdout();
		throw;
	}
	testing::internal::GetCapturedStdout();
}

// The parameter is the number of the game to build; the values are at the end of the file.
class Synthetic_games : public testing::TestWithParam<int> {};
} // namespace

TEST_P(Synthetic_games, StartsWithItsWorldItsPartyAndItsStartView) {
	Synthetic_game g(GetParam());
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	const Synthetic_game_numbers& n = g.numbers();
	ASSERT_NE(gwin.get_main_actor(), nullptr);
	const Tile_pos avatar = gwin.get_main_actor()->get_tile_pos();
	EXPECT_EQ(avatar.x, n.base_x);
	EXPECT_EQ(avatar.y, n.base_y);
	ASSERT_GE(gwin.get_num_npcs(), 4);
	for (int num = synthetic_game_npc::first_member; num <= synthetic_game_npc::last_member; num++) {
		Actor* member = gwin.npc_by_number(num);
		ASSERT_NE(member, nullptr) << num;
		EXPECT_TRUE(member->get_flag(Ireg_game_object::in_party)) << num;
		EXPECT_EQ(member->get_npc_name(), "Member " + std::to_string(num));
	}
	// The view centres on the Avatar; the usecode machine and key binder are
	// the game's; the clock and the ambient music are queued.
	EXPECT_EQ(gwin.get_scrolltx(), n.base_x - 20);
	EXPECT_EQ(gwin.get_scrollty(), n.base_y - 12);
	EXPECT_NE(gwin.get_usecode(), nullptr);
	ASSERT_NE(keybinder, nullptr);
	EXPECT_TRUE(keybinder->defaults_loaded());
	EXPECT_TRUE(gwin.get_clock()->in_queue());
	EXPECT_TRUE(gwin.get_background_noise()->in_queue());
	EXPECT_FALSE(gwin.is_loading_screen_up());

	const Game_state s = synthetic_game_snapshot(g);
	// Fields in order: shape, frame, x, y, z, quality and the shapes inside. The objects stand at
	// fixed distances from the base tile, which differs by game.
	std::vector<Object_state> expected{
	    {ws::coins, 0, n.base_x - 2, n.base_y - 2, 0, 50, {}},
	    {ws::bag, 0, n.base_x - 4, n.base_y + 4, 0, 7, {ws::stone}},
	    {ws::door_x, 0, n.base_x + 8, n.base_y - 4, 0, 0, {}},
	    {wf::key, 0, n.base_x - 6, n.base_y - 4, 0, 5, {}},
	    {wf::key, 0, n.base_x - 7, n.base_y - 4, 0, 6, {}},
	    {wf::big, 0, n.base_x - 8, n.base_y - 4, 0, 0, {}},
	    {wf::chest, 2, n.base_x + 6, n.base_y + 4, 0, 5, {}},
	    {wf::strongbox, 0, n.base_x + 4, n.base_y - 6, 0, 0, {wf::key}},
	    {wf::locked_door, 0, n.base_x + 10, n.base_y + 6, 0, 255, {}},
	};
	// The wall across the way east, with its open door.
	for (int dy = synthetic_game_wall::first_dy; dy <= synthetic_game_wall::last_dy; dy++) {
		expected.push_back({dy == synthetic_game_wall::door_dy ? ws::open_door : ws::pillar, 0,
		                    n.base_x + synthetic_game_wall::dx, n.base_y + dy, 0, 0, {}});
	}
	std::vector<Object_state> sorted = expected;
	// The snapshot is sorted, so the expected list must be too. Whole lists are compared, so an
	// object too many fails as surely as a missing one.
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(s.objects, sorted);
}

// Changes the game, saves it, changes it again and reloads. The second round of changes matters:
// without it a reload that did nothing would pass.
TEST_P(Synthetic_games, SavesAndReloadsToTheSameState) {
	Synthetic_game g(GetParam());
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	const int bx = g.numbers().base_x;
	const int by = g.numbers().base_y;
	// The game played a while: what is saved differs from the new game.
	gwin.get_clock()->set_time(2, 13, 20, 0);
	gwin.set_special_light(4200);
	std::vector<uint8_t>& flags = gwin.get_usecode()->global_flags();
	flags.assign(2048, 0);
	flags[1] = flags[3] = flags[4] = 1;
	gwin.npc_by_number(1)->move(bx + 3, by + 5, 0);
	gwin.npc_by_number(2)->set_schedule_type(Actor::sleep_schedule);
	// The walk just notes the coins, and they are moved after it ends, because a move can relink
	// the very list being walked.
	Game_object* coins = nullptr;
	gwin.get_map()->find_chunk((bx - 2) / 16, (by - 2) / 16)->walk_objects([&](Game_object* obj) {
		if (obj->get_shapenum() == ws::coins) {
			coins = obj;
		}
	});
	ASSERT_NE(coins, nullptr);
	coins->move(bx - 6, by - 1, 0);
	// Taken before the write, so it holds the state the files are meant to carry.
	const Game_state saved = synthetic_game_snapshot(g);
	quiet([&] { gwin.write_gamedat(true); });
	const auto files = state_files(g);

	// The live game drifts away from what was saved.
	gwin.npc_by_number(2)->move(bx + 6, by + 6, 0);
	gwin.npc_by_number(3)->set_schedule_type(Actor::sleep_schedule);
	gwin.get_clock()->set_time(5, 1, 2, 0);
	gwin.set_special_light(0);
	gwin.set_scroll(10, 10);
	gwin.get_usecode()->global_flags().clear();

	quiet([&] { gwin.reload_after_restore(); });
	expect_same(synthetic_game_snapshot(g), saved, "after the reload");
	// The reload has to put the ambient music back in the timer queue, or it would stay silent in
	// a restored game.
	EXPECT_TRUE(gwin.get_background_noise()->in_queue());

	// Saving the reloaded game writes the same files again.
	quiet([&] { gwin.write_gamedat(true); });
	const auto again = state_files(g);
	ASSERT_EQ(again.size(), files.size());
	for (size_t i = 0; i < files.size(); i++) {
		EXPECT_EQ(again[i].second, files[i].second) << again[i].first;
	}
}

// NPCs under control or reserved as guests run on wait_schedule while the game is live. The save
// must hold the schedule they are to return to, or they would stand still after a reload.
// Reloading is how the test sees what was written.
TEST_P(Synthetic_games, SavesTheSchedulesToGiveBackAndKeepsTheLiveOnes) {
	struct Case {
		bool combat;
		int companion; // the steered companion's saved schedule, as written
		int guest_sleeping;
		int guest_loitering;
	};
	// Outside combat the sleeping guest is saved asleep and the other one following the Avatar. In
	// combat both are saved fighting. The steered companion is saved loitering either way.
	const Case cases[] = {{false, Actor::loiter_schedule, Actor::sleep_schedule, Actor::follow_avatar_schedule},
	                      {true, Actor::loiter_schedule, Actor::combat_schedule, Actor::combat_schedule}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.combat);
		Synthetic_game g(GetParam());
		ASSERT_NO_THROW(g.start());
		Game_window& gwin = g.window();
		// Set before the actor is reserved, so that there is a schedule of its own to give back.
		gwin.npc_by_number(2)->set_schedule_type(Actor::sleep_schedule);
		quiet([&] {
			ASSERT_TRUE(gwin.control_companion(1, false));
			ASSERT_TRUE(gwin.reserve_guest_actor(2));
			ASSERT_TRUE(gwin.reserve_guest_actor(3));
		});
		gwin.set_in_combat(c.combat);
		quiet([&] { gwin.write_gamedat(true); });
		// Writing swaps schedules for the files alone: the live NPCs must still be waiting and the
		// companion still under control.
		for (int num = 1; num <= 3; num++) {
			EXPECT_EQ(gwin.npc_by_number(num)->get_schedule_type(), Actor::wait_schedule) << num;
		}
		EXPECT_EQ(gwin.get_controlled_actor(), gwin.npc_by_number(1));

		quiet([&] { gwin.reload_after_restore(); });
		EXPECT_EQ(gwin.npc_by_number(1)->get_schedule_type(), c.companion);
		EXPECT_EQ(gwin.npc_by_number(2)->get_schedule_type(), c.guest_sleeping);
		EXPECT_EQ(gwin.npc_by_number(3)->get_schedule_type(), c.guest_loitering);
	}
}

// Whichever write fails, the error surfaces with the live schedules back.
TEST_P(Synthetic_games, AFailedWriteStillGivesBackTheLiveSchedules) {
	Synthetic_game g(GetParam());
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	quiet([&] {
		ASSERT_TRUE(gwin.control_companion(1, false));
		ASSERT_TRUE(gwin.reserve_guest_actor(2));
	});
	uint64_t total = 0;
	{
		// With 0 no write is refused and the object just counts them. The block ends its life
		// before the next counter starts.
		Failing_writes counting(0);
		quiet([&] { gwin.write_gamedat(true); });
		total = counting.writes();
	}
	// Over 40 writes are needed for the steps below to land on different ones.
	ASSERT_GT(total, 40u);
	// Forty refusals spread evenly over the writes of the maps, the NPC
	// files, the usecode state, gamewin.dat and the save information, the
	// last write included.
	for (uint64_t step = 0; step <= 40; step++) {
		// Step 0 refuses write 1 and step 40 refuses write number total. With 81 writes the steps
		// hit 1, 3, 5 and so on up to 81.
		const uint64_t fail_at = 1 + (total - 1) * step / 40;
		SCOPED_TRACE(fail_at);
		// Made anew in each round, so the count starts again from the first write.
		Failing_writes failing(fail_at);
		bool thrown = false;
		testing::internal::CaptureStdout();
		try {
			gwin.write_gamedat(true);
		} catch (const file_write_exception&) {
			thrown = true;
		}
		testing::internal::GetCapturedStdout();
		// Shows that the chosen write was really reached; otherwise a missing exception would say
		// nothing about error handling.
		EXPECT_TRUE(failing.refused());
		EXPECT_TRUE(thrown);
		EXPECT_EQ(gwin.npc_by_number(1)->get_schedule_type(), Actor::wait_schedule);
		EXPECT_EQ(gwin.npc_by_number(2)->get_schedule_type(), Actor::wait_schedule);
	}
}

// Follows the usecode state through a save: flags, timers, the saved position, keys, and the
// static variables of the machine and of single functions. It is set, saved, spoiled in the live
// game, reloaded and saved once more.
TEST_P(Synthetic_games, StartsWithItsUsecodeAndKeepsTheUsecodeStateThroughASave) {
	Synthetic_game g(GetParam());
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	auto* usecode = dynamic_cast<Usecode_internal*>(gwin.get_usecode());
	ASSERT_NE(usecode, nullptr);
	// Reads the text at the start of a function's data. The first two bytes are the data size and
	// the text follows at byte 2. The size includes the terminating zero, so "static" has size 7
	// and yields 6 characters. Just the low size byte is used, which suits short texts.
	const auto said = [](const Usecode_function* f) {
		const auto* b = f->body.get();
		return std::string(reinterpret_cast<const char*>(b + 2), static_cast<size_t>(b[0] - 1));
	};
	ASSERT_TRUE(usecode->function_exists(1025));
	EXPECT_EQ(said(usecode->find_function(1025)), "patched");
	// A patched function keeps the one it took the place of, so the original can still be reached.
	// Function 1026 has no patch and so nothing behind it.
	ASSERT_NE(usecode->find_function(1025)->replaced, nullptr);
	EXPECT_EQ(said(usecode->find_function(1025)->replaced.get()), "static");
	EXPECT_EQ(usecode->find_function(1026)->replaced, nullptr);
	EXPECT_EQ(usecode->function_id_by_name("Member_3", true), 1027);
	EXPECT_EQ(usecode->shape_function_id(1100), 0x800);
	EXPECT_EQ(usecode->class_symbol_by_name("Lamp"), usecode->class_symbol(0));

	// A game played a while.
	std::vector<uint8_t>& flags = usecode->global_flags();
	// A flag store past the table grows it, as the instructions do.
	flags.resize(4200, 0);
	flags[12] = 1;
	flags[4100] = 1;
	usecode->get_timers() = {{3, 70}, {8, 2}};
	usecode->set_saved_pos(Tile_pos(g.numbers().base_x + 1, g.numbers().base_y + 2, 1), 0);
	usecode->get_keyring().add(12);
	usecode->get_keyring().add(200);
	// The statics cover the kinds of value a save must carry: a number, a text, a list and a class
	// symbol.
	usecode->get_statics() = {Uc_value(5), Uc_value("global")};
	usecode->find_function(1026)->statics = {Uc_value::make_ints({1, 2})};
	usecode->find_function(0x801)->statics = {Uc_value(usecode->class_symbol(0))};
	const std::vector<int> party = gwin.get_party_numbers();
	ASSERT_EQ(party.size(), 3u);
	quiet([&] { gwin.write_gamedat(true); });
	const char* names[] = {"flaginit", "usecode.dat", "usecode.var", "keyring.dat"};
	// Reads the four files in the order of names, so that the loop at the end can name the one
	// that differs.
	const auto files = [&] {
		std::vector<Bytes> out;
		for (const char* n : names) {
			out.push_back(read_file(fs::path(Path_aliases::expand_path("<GAMEDAT>")) / n));
		}
		return out;
	};
	const std::vector<Bytes> saved = files();

	// The live game drifts, then the save is reloaded.
	flags.assign(2048, 0);
	usecode->get_timers() = {{9, 9}};
	usecode->set_saved_pos(Tile_pos(-1, -1, -1), -1);
	usecode->get_keyring().clear();
	usecode->get_statics().clear();
	usecode->find_function(1026)->statics.clear();
	gwin.set_party_numbers({});
	quiet([&] { gwin.reload_after_restore(); });
	// The machine is fetched again after the reload and the old pointer is not relied on.
	usecode = dynamic_cast<Usecode_internal*>(gwin.get_usecode());
	ASSERT_NE(usecode, nullptr);
	// The table comes back in whole blocks of 2048: 4200 flags need three, and 3 * 2048 = 6144.
	EXPECT_EQ(usecode->global_flags().size(), 6144u);
	EXPECT_TRUE(usecode->global_flag(12));
	EXPECT_TRUE(usecode->global_flag(4100));
	EXPECT_EQ(usecode->get_timers(), (std::map<int, int32_t>{{3, 70}, {8, 2}}));
	EXPECT_EQ(usecode->get_saved_pos(), Tile_pos(g.numbers().base_x + 1, g.numbers().base_y + 2, 1));
	EXPECT_EQ(usecode->get_saved_map(), 0);
	EXPECT_EQ(std::vector<int>(usecode->get_keyring().begin(), usecode->get_keyring().end()),
	          (std::vector<int>{12, 200}));
	// The sizes are asserted before indexing, so a lost value ends the test instead of reading
	// past the list.
	ASSERT_EQ(usecode->get_statics().size(), 2u);
	EXPECT_EQ(usecode->get_statics()[1].get_text(), "global");
	ASSERT_EQ(usecode->find_function(1026)->statics.size(), 1u);
	EXPECT_TRUE(usecode->find_function(1026)->statics[0].equals(Uc_value::make_ints({1, 2})));
	ASSERT_EQ(usecode->find_function(0x801)->statics.size(), 1u);
	// A class symbol must come back as the reloaded machine's own symbol, not merely as an equal
	// name.
	EXPECT_EQ(usecode->find_function(0x801)->statics[0].get_class_symbol(), usecode->class_symbol(0));
	EXPECT_EQ(gwin.get_party_numbers(), party);

	quiet([&] { gwin.write_gamedat(true); });
	const std::vector<Bytes> again = files();
	for (size_t i = 0; i < std::size(names); i++) {
		EXPECT_EQ(again[i], saved[i]) << names[i];
	}
}

// In Black Gate the Avatar is held at the start unless the intro is skipped or flag 59 is already
// set; skipping sets that flag itself. Serpent Isle does neither.
TEST(Synthetic_game_setup, SkipIntroAndTheStartFlagHoldOrFreeTheAvatar) {
	struct Case {
		int game;
		const char* skip_intro;
		bool flag_set_before; // global flag 59 in the saved usecode state
		bool flag_after;
		bool held;
	};
	const Case cases[] = {
	    {BLACK_GATE, "yes", false, true, false},
	    {BLACK_GATE, "no", true, true, false},
	    {BLACK_GATE, "no", false, false, true},
	    {SERPENT_ISLE, "yes", false, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.game) + " " + c.skip_intro + " " + std::to_string(c.flag_set_before));
		Synthetic_game g(c.game);
		// The setting has to be in place before start(), which acts on it.
		g.configuration().set_string("config/gameplay/skip_intro", c.skip_intro, false);
		if (c.flag_set_before) {
			// One byte per flag, so 64 bytes are enough to reach flag 59. The file must be written
			// out before the game starts from it.
			Bytes flags(64, 0);
			flags[59] = 1;
			g.world().add_initgame_file("flaginit", flags);
			g.world().write_files();
		}
		ASSERT_NO_THROW(g.start());
		Game_window& gwin = g.window();
		EXPECT_EQ(gwin.get_usecode()->global_flag(59), c.flag_after);
		// skip_intro is a plain char pointer; the std::string on the other side makes this compare
		// the text and not the address.
		if (c.game == BLACK_GATE && c.skip_intro == std::string("yes")) {
			EXPECT_EQ(gwin.get_usecode()->global_flags().size(), 2048u);
		}
		// Flag 16 is what holds the Avatar in place.
		EXPECT_EQ(gwin.get_main_actor()->get_flag(16), c.held);
	}
}

// Follows one use of an object all the way: activating the bag runs its usecode, which prints a
// line and sets flag 100, and the flag then reaches the saved file.
TEST_P(Synthetic_games, UsingTheBagRunsItsUsecodeWhoseFlagIsSaved) {
	Synthetic_game g(GetParam());
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	const Synthetic_game_numbers& n = g.numbers();
	Game_object_vector bags;
	// Searches one tile around the place where the bag stands at the start, so exactly one must
	// turn up.
	Game_object::search_nearby_at(bags, Tile_pos(n.base_x - 4, n.base_y + 4, 0), ws::bag, 1, 0);
	ASSERT_EQ(bags.size(), 1U);
	testing::internal::CaptureStdout();
	bags.front()->activate(1);
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_NE(printed.find("The bag is used\n"), std::string::npos) << printed;
	ASSERT_NE(gwin.get_usecode(), nullptr);
	EXPECT_TRUE(gwin.get_usecode()->global_flag(100));
	// No frame may be left active, which shows that the function ran to its end.
	EXPECT_FALSE(gwin.get_usecode()->has_active_frames());
	quiet([&] { gwin.write_gamedat(true); });
	const Bytes flags = read_file(fs::path(Path_aliases::expand_path("<GAMEDAT>")) / "flaginit");
	ASSERT_GT(flags.size(), 100U);
	// flaginit holds one byte per flag, so the index is the flag number. The zero beside it shows
	// that the neighbouring flag was left alone.
	EXPECT_EQ(flags[100], 1);
	EXPECT_EQ(flags[99], 0);
}

// Test names may hold just letters and digits and must differ. The last name serves for any other
// value, so a further game needs a branch of its own here or two tests would share a name.
INSTANTIATE_TEST_SUITE_P(EveryGame, Synthetic_games, testing::Values(BLACK_GATE, SERPENT_ISLE, DEV_GAME),
                         [](const testing::TestParamInfo<int>& info) {
	                         return info.param == BLACK_GATE     ? std::string("BlackGate")
	                                : info.param == SERPENT_ISLE ? std::string("SerpentIsle")
	                                                             : std::string("DevelopmentGame");
                         });
