/*
 * Checks how the game window reads and writes npc.dat, monsnpcs.dat and schedule.dat, in memory
 * and on disk. Test data is built as records, joined into file images and handed to the window as
 * buffer views or put into a temporary gamedat directory; the results are read from the actors or
 * from the bytes written. Schedules attach to NPCs by number, so the tests load an NPC file before
 * a schedule file. The live monster list, the script schedule names, the new Avatar's settings and
 * the editing flag are shared by the whole process and are reset around each test. Damaged input
 * must end in a file exception without half-applied schedules, and failed writes must leave whole
 * files behind.
 */
#include "actors/main_actor.h"
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "actors/npc_record.h"
#include "actors/script_schedule_names.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "game/npc_files.h"
#include "gamemgr/game.h"
#include "gamemgr/new_avatar.h"
#include "shapes/miscinf.h"
#include "support/actor_fixtures.h"
#include "support/failing_writes.h"
#include "support/captured_output.h"
#include "support/npc_file_fixtures.h"
#include "usecode/ucinternal.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using test_support::Bytes;
using test_support::Npc_fixture;
using test_support::Schedule_fixture_entry;
using test_support::Schedule_form;

namespace {

// Number 0 is the Avatar and gets status 8 and alignment 1; other numbers get zeros. Monsters are
// made with -1. The name follows from the number, so a test can tell which record an actor came
// from.
Npc_fixture record_for(int num, int x, int y) {
	Npc_fixture f = test_support::npc_fixture(num, x, y);
	f.status = num == 0 ? 1u << 3 : 0;
	f.alignment = num == 0 ? 1 : 0;
	f.name = "npc" + std::to_string(num);
	return f;
}

// Joins the records with nothing between them. Bytes cut from the end of the result therefore
// always damage the last record.
Bytes npc_files_records_of(const std::vector<Npc_fixture>& fixtures) {
	Bytes out;
	for (const Npc_fixture& f : fixtures) {
		const Bytes one = npc_record(f);
		out.insert(out.end(), one.begin(), one.end());
	}
	return out;
}

// Gives each test a small world, a gamedat directory within its folder and reset globals. Members
// are built before the constructor body runs and destroyed after the destructor body, so the
// folder exists during both.
class NpcFiles : public testing::Test {
protected:
	// Scripts that resuming schedules queue are saved with the time they
	// still have to wait: the engine clock stands still between the writes
	// compared, and the chances drawn are the same in every run.
	Ticks::Manual_clock clock{1000};
	// The <GAMEDAT> alias must be set before a test touches the disk, since the window finds its
	// files through it.
	NpcFiles() {
		Random::seed(11);
		gamedat = rules.world().folders().dir().str() + "/gamedat";
		std::filesystem::create_directories(gamedat);
		Path_aliases::set_alias("<GAMEDAT>", gamedat);
		reset_globals();
	}
	~NpcFiles() override {
		reset_globals();
		Path_aliases::remove_alias("<GAMEDAT>");
	}
	// None of these belong to the window, so a new Actor_world does not reset them. Monsters left
	// in the list, for example, would be counted by live_monsters in the next test.
	static void reset_globals() {
		npc_first_load = false;
		set_new_avatar("", -1, -1);
		clear_script_schedule_names();
		Monster_actor::clear_monster_list();
		game_is_editing = false;
	}

	Game_window& gwin() { return rules.window(); }
	// Replaces the whole file. Binary mode keeps line-end translation away from the bytes.
	void put(const std::string& name, const Bytes& bytes) const {
		std::ofstream out(gamedat + "/" + name, std::ios::binary);
		out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	}
	// A file that does not exist gives empty Bytes and no error, so a test comparing two results
	// must also check that they are not empty.
	Bytes get(const std::string& dir, const std::string& name) const {
		std::ifstream in(dir + "/" + name, std::ios::binary);
		return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	Bytes get(const std::string& name) const { return get(gamedat, name); }
	// The views only point into the vectors, which must outlive the call. A null monsters pointer
	// stands for a game without a monster file.
	void read_npcs_from(const Bytes& npc_dat, const Bytes* monsters = nullptr) {
		IBufferDataView npc_view(npc_dat.data(), npc_dat.size());
		if (monsters != nullptr) {
			IBufferDataView monster_view(monsters->data(), monsters->size());
			gwin().read_npcs_from(&npc_view, &monster_view);
		} else {
			gwin().read_npcs_from(&npc_view, nullptr);
		}
	}
	void read_schedules_from(const Bytes& bytes) {
		IBufferDataView view(bytes.data(), bytes.size());
		gwin().read_schedules_from(view);
	}
	// Gives the bytes that would go to schedule.dat without touching the disk.
	Bytes write_schedules() {
		std::ostringstream stream;
		OStreamDataSource out(&stream);
		gwin().write_schedules_to(out);
		const std::string s = stream.str();
		return Bytes(s.begin(), s.end());
	}
	// Walks the list by its links. Monsters flagged dead are counted as long as they are on it.
	int live_monsters() const {
		int count = 0;
		for (const Monster_actor* m = Monster_actor::first_live_monster(); m != nullptr; m = m->next_live_monster()) {
			++count;
		}
		return count;
	}
	// A plain game: the Avatar and NPCs 1 .. n-1 in the first group.
	Bytes npc_file(int first_group, int further) {
		std::vector<Npc_fixture> fixtures;
		// The numbers run on across both groups: npc_file(3, 2) gives NPCs 0 to 4 on the tiles
		// from (100, 200) to (104, 200).
		for (int i = 0; i < first_group + further; ++i) {
			fixtures.push_back(record_for(i, 100 + i, 200));
		}
		return test_support::npc_dat(first_group, further, {npc_files_records_of(fixtures)});
	}

	Actor_world rules;
	std::string gamedat;
};

// The 300 records are checked for number, name and actor class, and then one NPC is taken from
// each range of usecode numbers: 10, 257 and 270.
TEST_F(NpcFiles, TheNpcFileNumbersItsActorsAndTrustsTheFirstGroupsUsecode) {
	std::vector<Npc_fixture> fixtures;
	for (int i = 0; i < 300; ++i) {
		Npc_fixture f = record_for(i, 100 + i % 50, 200 + i / 50);
		// NPC 10 stores 1034, and NPC 257 stores 768 + 257 = 1025. NPC 270 stores 1038, which must
		// not be kept because it stands in the second group.
		f.usecode = i >= 256 ? 0x300 + i : 1024 + i;
		fixtures.push_back(f);
	}
	// 260 in the first group: NPCs 256-259 keep their stored functions,
	// 260-299 do not.
	const Bytes file = test_support::npc_dat(260, 40, {npc_files_records_of(fixtures)});
	read_npcs_from(file);
	ASSERT_EQ(gwin().get_num_npcs(), 300);
	EXPECT_EQ(gwin().get_num_npcs1(), 260);
	EXPECT_EQ(gwin().get_bodies().size(), 300u);
	EXPECT_EQ(gwin().get_main_actor(), gwin().npc_by_number(0));
	EXPECT_EQ(gwin().get_camera_actor(), gwin().get_main_actor());
	for (int i = 0; i < 300; ++i) {
		Actor* npc = gwin().npc_by_number(i);
		ASSERT_NE(npc, nullptr);
		EXPECT_EQ(npc->get_npc_num(), i);
		EXPECT_EQ(npc->get_npc_name(), "npc" + std::to_string(i));
	}
	EXPECT_EQ(gwin().npc_by_number(10)->get_usecode_id(), 1034);
	EXPECT_EQ(gwin().npc_by_number(257)->get_usecode_id(), 0x300 + 257);
	EXPECT_NE(gwin().npc_by_number(270)->get_usecode_id(), 0x300 + 270);
	EXPECT_NE(dynamic_cast<Main_actor*>(gwin().npc_by_number(0)), nullptr);
	EXPECT_NE(dynamic_cast<Npc_actor*>(gwin().npc_by_number(1)), nullptr);
}

// The idle record stands between two used ones: it keeps its number and its place in the table,
// and the NPC after it must still be read correctly.
TEST_F(NpcFiles, AnUnusedNpcIsTakenOutOfTheWorldAndWaits) {
	Npc_fixture avatar = record_for(0, 100, 100);
	Npc_fixture idle = record_for(1, 110, 100);
	idle.in_use = false;
	Npc_fixture busy = record_for(2, 120, 100);
	busy.schedule_type = 14;
	busy.schedule_x = 130;
	busy.schedule_y = 140;
	read_npcs_from(test_support::npc_dat(3, 0, {npc_files_records_of({avatar, idle, busy})}));
	Actor* one = gwin().npc_by_number(1);
	EXPECT_TRUE(one->is_unused());
	EXPECT_EQ(one->get_chunk(), nullptr);
	EXPECT_EQ(one->get_schedule_type(), Actor::wait_schedule);
	Actor* two = gwin().npc_by_number(2);
	EXPECT_EQ(two->get_schedule_type(), 14);
	EXPECT_EQ(two->get_restarted_schedule(), 14);
	EXPECT_EQ(two->get_schedule_loc(), Tile_pos(130, 140, 0));
}

// Unlike npc.dat, a monster file that is short or odd is no error. Reading stops at the first
// record that cannot be used, and the monsters read until then stay.
TEST_F(NpcFiles, MonstersAreReadUntilTheirCountOrARecordThatIsNoActor) {
	std::vector<Npc_fixture> monsters;
	for (int i = 0; i < 3; ++i) {
		monsters.push_back(record_for(-1, 300 + i, 300));
	}
	Npc_fixture flat = record_for(-1, 310, 300);
	flat.shape = ws::grass;  // 4 frames: not an actor
	const Bytes npcs = npc_file(1, 0);
	struct Case {
		const char* what;
		Bytes file;
		int read;
	};
	const Bytes all = npc_files_records_of(monsters);
	// 30 bytes less leave the third record incomplete, so two monsters are expected.
	Bytes cut(all.begin(), all.end() - 30);
	// In the flat-shape case a good monster follows the flat record. The expected count is 1 and
	// not 2, because reading ends there instead of passing over the record.
	const Case cases[] = {
	    {"all three", test_support::monsnpcs_dat(3, {all}), 3},
	    {"the count stops early", test_support::monsnpcs_dat(2, {all}), 2},
	    {"a count beyond the records", test_support::monsnpcs_dat(60000, {all}), 3},
	    {"the last record cut short", test_support::monsnpcs_dat(3, {cut}), 2},
	    {"a record of a flat shape", test_support::monsnpcs_dat(4, {npc_files_records_of({monsters[0], flat, monsters[1]})}), 1},
	    {"only the count", test_support::monsnpcs_dat(0, {}), 0},
	    {"a count and no records", test_support::monsnpcs_dat(5, {}), 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Empties the list so that the count comes from this file alone.
		Monster_actor::clear_monster_list();
		read_npcs_from(npcs, &c.file);
		EXPECT_EQ(live_monsters(), c.read);
		for (const Monster_actor* m = Monster_actor::first_live_monster(); m != nullptr; m = m->next_live_monster()) {
			EXPECT_EQ(m->get_npc_num(), -1);
			EXPECT_EQ(m->get_next_schedule_loc(), Tile_pos(0, 0, 0));
			EXPECT_NE(m->get_chunk(), nullptr);
		}
	}
	// No monster file: no live monsters.
	read_npcs_from(npcs, nullptr);
	EXPECT_EQ(live_monsters(), 0);
}

// The dead monster is made second, between two live ones, so leaving it out must not end the
// writing early.
TEST_F(NpcFiles, DeadMonstersAreNotWritten) {
	for (int i = 0; i < 3; ++i) {
		auto m = Monster_actor::make_monster(ws::person);
		m->move(400 + i, 400, 0);
		if (i == 1) {
			m->set_flag(Ireg_game_object::dead);
		}
	}
	ASSERT_EQ(live_monsters(), 3);
	std::ostringstream stream;
	OStreamDataSource out(&stream);
	gwin().write_monster_file(out);
	const std::string s = stream.str();
	ASSERT_GE(s.size(), 2u);
	// The first two bytes are the count, low byte first. It has to be the number of records
	// written, 2, and not the length of the list, 3, or the reader would look for a record that is
	// not there.
	EXPECT_EQ(static_cast<uint8_t>(s[0]) | (static_cast<uint8_t>(s[1]) << 8), 2);
	// And they read back as two.
	const Bytes file(s.begin(), s.end());
	// The three monsters made above are still on the list and would hide what the file gives.
	Monster_actor::clear_monster_list();
	read_npcs_from(npc_file(1, 0), &file);
	EXPECT_EQ(live_monsters(), 2);
}

// For npc.dat the counts are binding: fewer records than they promise, or no record for the
// Avatar, is an error.
TEST_F(NpcFiles, TheNpcFileCountsMustFitTheFile) {
	const Bytes good = npc_file(3, 2);
	struct Case {
		const char* what;
		Bytes file;
	};
	Bytes lying = good;
	// Bytes 2 and 3 are the count of the second group. It goes from 2 to 200, so the file promises
	// 203 records and holds 5.
	lying[2] = 200;  // 200 more records than there are
	Bytes none = good;
	// Both counts become zero although the records are still there.
	none[0] = none[1] = none[2] = none[3] = 0;
	const Case cases[] = {
	    {"counts beyond the records", lying},
	    {"no Avatar", none},
	    {"cut inside the last record", Bytes(good.begin(), good.end() - 50)},
	    {"only two bytes", Bytes(good.begin(), good.begin() + 2)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		try {
			read_npcs_from(c.file);
			ADD_FAILURE() << "no exception";
		} catch (const file_read_exception& e) {
			// The message names npc.dat even though the bytes came from memory, so the reader
			// itself supplies the name.
			EXPECT_STREQ(e.what(), "Error reading from file <GAMEDAT>/npc.dat");
		}
	}
}

// ---- schedule.dat ----

TEST_F(NpcFiles, PackedSchedulesGiveEachNpcItsEntries) {
	// Two NPCs besides the Avatar, to match the two lists below. The Avatar has no list in the
	// file: the first one belongs to NPC 1.
	read_npcs_from(npc_file(3, 0));
	const std::vector<std::vector<Schedule_fixture_entry>> lists{
	    {{3, 11, 272, 288}, {1, 14, 16, 32}},
	    {{0, 2, 5, 6}, {4, 7, 2900, 3000}, {7, 31, 300, 12}},
	};
	Bytes bytes = test_support::schedule_dat(Schedule_form::packed, lists);
	// Four bytes of count and three 16-bit offsets put the first entry at byte 10. Its first byte
	// holds the time in the low three bits and the type above them: 11 * 8 + 3 = 91 = 0x5b.
	ASSERT_EQ(bytes[10], 0x5b);  // time 3, type 11
	// The last of the entry's four bytes. Superchunks are 256 tiles wide and numbered 12 to a row:
	// 272 and 288 both fall in number 1, so 1 * 12 + 1 = 13, and the remainders 16 and 32 are
	// stored as x and y.
	ASSERT_EQ(bytes[13], 13);    // superchunk (1, 1)
	read_schedules_from(bytes);
	const auto* one = gwin().npc_by_number(1)->schedule_list();
	const auto* two = gwin().npc_by_number(2)->schedule_list();
	ASSERT_EQ(one->size(), 2u);
	ASSERT_EQ(two->size(), 3u);
	const Schedule_entry& first = (*one)[0];
	EXPECT_EQ(first.time, 3);
	EXPECT_EQ(first.type, 11);
	EXPECT_EQ(first.x, 272);
	EXPECT_EQ(first.y, 288);
	EXPECT_EQ(first.z, 0);
	// A packed entry has no room for z or for this byte, so the reader fills in 0 and 127.
	EXPECT_EQ(first.file_byte, 127);
	// 2900 is 11 * 256 + 84 and 3000 is 11 * 256 + 184, which puts this entry in the last
	// superchunk, (11, 11).
	EXPECT_EQ((*two)[1].x, 2900);
	EXPECT_EQ((*two)[1].y, 3000);
	// The largest type that fits the five bits of a packed entry.
	EXPECT_EQ((*two)[2].type, 31);
}

// Type 130 and height 4 could not be stored in the packed form. The second NPC's empty list must
// come out empty and not shift the first one.
TEST_F(NpcFiles, FullSchedulesWithAndWithoutNames) {
	read_npcs_from(npc_file(3, 0));
	const std::vector<std::vector<Schedule_fixture_entry>> lists{{{2, 130, 1000, 2000, 4, 9}}, {}};
	// Names from an earlier game must not survive a file that has none, or types would refer to
	// the wrong scripts.
	script_schedule_names() = {"stale"};
	read_schedules_from(test_support::schedule_dat(Schedule_form::full, lists));
	EXPECT_TRUE(script_schedule_names().empty());
	const auto* one = gwin().npc_by_number(1)->schedule_list();
	ASSERT_EQ(one->size(), 1u);
	// The two structs order their fields differently. The fixture has time, type, x, y, z and the
	// file byte, while Schedule_entry has the file byte third and z last.
	EXPECT_EQ((*one)[0], (Schedule_entry{2, 130, 9, 0, 1000, 2000, 4}));
	EXPECT_TRUE(gwin().npc_by_number(2)->schedule_list()->empty());

	read_schedules_from(test_support::schedule_dat(Schedule_form::with_names, lists, {"guard", "dance"}));
	EXPECT_EQ(script_schedule_names(), (std::vector<std::string>{"guard", "dance"}));
	// Still one entry after the second read: a list is replaced and not added to.
	EXPECT_EQ(gwin().npc_by_number(1)->schedule_list()->size(), 1u);
}

// The file has lists for NPCs 1 to 3, but only NPC 1 exists. The other lists must still be read
// past without touching a missing actor.
TEST_F(NpcFiles, SchedulesOfNpcsBeyondTheTableAreReadAndDropped) {
	read_npcs_from(npc_file(2, 0));
	const std::vector<std::vector<Schedule_fixture_entry>> lists{
	    {{1, 2, 3, 4}}, {{5, 6, 7, 8}, {0, 1, 2, 3}}, {{1, 1, 1, 1}}};
	read_schedules_from(test_support::schedule_dat(Schedule_form::with_names, lists, {"x"}));
	EXPECT_EQ(gwin().npc_by_number(1)->schedule_list()->size(), 1u);
	EXPECT_EQ(script_schedule_names(), std::vector<std::string>{"x"});
}

// Compares the writer with the independent fixture builder, then reads the result and writes it
// again. The lists have two and three entries, so the running offsets 0, 2 and 5 differ from plain
// counts.
TEST_F(NpcFiles, WritingSchedulesGivesTheFullFormWithNames) {
	read_npcs_from(npc_file(3, 0));
	std::vector<Schedule_entry> one{{1, 2, 127, 0, 10, 20, 0}, {3, 4, 50, 0, 30, 40, 2}};
	std::vector<Schedule_entry> two{{5, 6, 1, 0, 1, 2, 3}, {6, 7, 2, 0, 4, 5, 6}, {7, 8, 3, 0, 7, 8, 9}};
	gwin().npc_by_number(1)->set_schedule_list(one);
	gwin().npc_by_number(2)->set_schedule_list(two);
	script_schedule_names() = {"ab"};
	const std::vector<std::vector<Schedule_fixture_entry>> expected{
	    {{1, 2, 10, 20, 0, 127}, {3, 4, 30, 40, 2, 50}},
	    {{5, 6, 1, 2, 3, 1}, {6, 7, 4, 5, 6, 2}, {7, 8, 7, 8, 9, 3}}};
	const Bytes bytes = write_schedules();
	EXPECT_EQ(bytes, test_support::schedule_dat(Schedule_form::with_names, expected, {"ab"}));
	// Header -2, 3, 1; offsets 0, 2, 5; names; five full entries.
	EXPECT_EQ(bytes.size(), 10u + 3 * 2 + (2 + 2 + 2) + 5 * 8);
	// Read back, the lists are the same.
	gwin().npc_by_number(1)->set_schedule_list(two);
	// NPC 1 was given three entries just before, so finding two shows that the file's list took
	// their place.
	read_schedules_from(bytes);
	EXPECT_EQ(gwin().npc_by_number(1)->schedule_list()->size(), 2u);
	EXPECT_EQ(write_schedules(), bytes);
}

// Each case spoils one field of a good file. The reader has to check the whole file before it
// changes a list or the names, because damage near the end is only found after the names and NPC
// 1's entries have been passed.
TEST_F(NpcFiles, AScheduleFileThatLiesIsRefusedWithNothingChanged) {
	read_npcs_from(npc_file(3, 0));
	const std::vector<Schedule_entry> kept{{1, 2, 127, 0, 10, 20, 0}};
	std::vector<Schedule_entry> given = kept;
	gwin().npc_by_number(1)->set_schedule_list(given);
	script_schedule_names() = {"kept"};
	const std::vector<std::vector<Schedule_fixture_entry>> lists{{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
	// The good file is 37 bytes long: -2 at byte 0, n at 4, k at 8, the offsets 0, 1 and 2 at 10,
	// 12 and 14, the length of the name section at 16, the name's length at 18, "n" at 20 and two
	// entries of eight bytes from 21.
	const Bytes good = test_support::schedule_dat(Schedule_form::with_names, lists, {"n"});
	struct Case {
		const char* what;
		Bytes file;
	};
	std::vector<Case> cases;
	{
		Bytes b = good;
		// 255 offsets would take 510 bytes.
		b[4] = 0xff;  // n = 255: more offsets than bytes
		cases.push_back({"n beyond the file", b});
	}
	{
		Bytes b = good;
		b[4] = 0xff;
		b[5] = b[6] = b[7] = 0xff;  // n = -1
		cases.push_back({"negative n", b});
	}
	{
		Bytes b = good;
		b[8] = 200;  // k = 200 names
		cases.push_back({"k beyond the file", b});
	}
	{
		Bytes b = good;
		// The offset goes from 2 to 16, but the file ends after two entries.
		b[14] = 0x10;  // NPC 2's end offset 16: entries that are not there
		cases.push_back({"offsets beyond the entries", b});
	}
	{
		Bytes b = good;
		// The offsets become 0, 5 and 2, which would give NPC 2 a list of minus three entries.
		b[12] = 5;  // NPC 1 ends after NPC 2
		cases.push_back({"offsets going backwards", b});
	}
	{
		Bytes b = good;
		// The name claims 255 bytes, while 17 follow its length.
		b[18] = 0xff;  // the name's length
		cases.push_back({"a name running past the end", b});
	}
	// Leaves five of the last entry's eight bytes; all that comes before it is sound.
	cases.push_back({"cut in the entries", Bytes(good.begin(), good.end() - 3)});
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_THROW(read_schedules_from(c.file), file_read_exception);
		EXPECT_EQ(*gwin().npc_by_number(1)->schedule_list(), kept);
		EXPECT_EQ(script_schedule_names(), std::vector<std::string>{"kept"});
	}
}

TEST_F(NpcFiles, AScheduleListTheFileCannotHoldIsNotWritten) {
	read_npcs_from(npc_file(3, 0));
	// Three arbitrary bytes stand for the old file. The refusal must come before the file is
	// replaced.
	put("schedule.dat", Bytes{1, 2, 3});
	// Each list alone would fit, but the offsets run on over all NPCs: the last one would be
	// 40000, more than a signed 16-bit number can hold.
	std::vector<Schedule_entry> many(20000);
	std::vector<Schedule_entry> more(20000);
	gwin().npc_by_number(1)->set_schedule_list(many);
	gwin().npc_by_number(2)->set_schedule_list(more);
	EXPECT_THROW(gwin().write_schedules(), file_write_exception);
	EXPECT_EQ(get("schedule.dat"), (Bytes{1, 2, 3}));
	// Names whose section is longer than its 16-bit length.
	std::vector<Schedule_entry> none;
	gwin().npc_by_number(1)->set_schedule_list(none);
	gwin().npc_by_number(2)->set_schedule_list(none);
	// Each name fits its own 16-bit length, but together with their two length fields they take
	// 70004 bytes, and the section's length can say 65535 at most.
	script_schedule_names() = {std::string(40000, 'a'), std::string(30000, 'b')};
	EXPECT_THROW(write_schedules(), file_write_exception);
	// Here a single name is already too long for its own length field.
	script_schedule_names() = {std::string(70000, 'a')};
	EXPECT_THROW(write_schedules(), file_write_exception);
}

// NPC 2 is in the middle of the file, so its entries are found only if the offsets are used and
// the names are passed over correctly.
TEST_F(NpcFiles, RevertingGivesOneNpcItsStaticListAgain) {
	read_npcs_from(npc_file(4, 0));
	const std::vector<std::vector<Schedule_fixture_entry>> lists{
	    {{1, 2, 3, 4}}, {{5, 6, 7, 8}, {6, 7, 8, 9}}, {{2, 2, 2, 2}}};
	rules.world().folders().write_static("schedule.dat",
	                                     test_support::schedule_dat(Schedule_form::with_names, lists, {"a", "bc"}));
	std::vector<Schedule_entry> changed{{0, 0, 127, 0, 1, 1, 0}};
	Actor* two = gwin().npc_by_number(2);
	two->set_schedule_list(changed);
	gwin().revert_npc_schedule(two);
	ASSERT_EQ(two->schedule_list()->size(), 2u);
	EXPECT_EQ((*two->schedule_list())[1], (Schedule_entry{6, 7, 127, 0, 8, 9, 0}));
	// The names are not loaded.
	EXPECT_TRUE(script_schedule_names().empty());

	// An NPC the static file does not cover keeps its list.
	auto extra = Game_object::create<Npc_actor>("", ws::person, 9, -1);
	// This actor is not in the window's table, and the file covers only NPCs 1 to 3.
	const std::vector<Schedule_entry> own{{3, 3, 127, 0, 3, 3, 0}};
	std::vector<Schedule_entry> given = own;
	extra->set_schedule_list(given);
	gwin().revert_npc_schedule(extra.get());
	EXPECT_EQ(*extra->schedule_list(), own);
}

// revert_schedule from usecode: a static schedule file that is missing or
// cut leaves the NPC its list and says why in one line; the game goes on.
TEST_F(NpcFiles, TheRevertIntrinsicKeepsTheListWhenTheStaticFileFails) {
	read_npcs_from(npc_file(4, 0));
	// NPC 2 has two entries, so the last case, cut four bytes from the end, still holds its first
	// one whole. Even then the NPC must keep its old list and not get half of the new one.
	const Bytes whole = test_support::schedule_dat(Schedule_form::full, {{{1, 2, 3, 4}}, {{5, 6, 7, 8}, {6, 7, 8, 9}}});
	struct Case {
		const char* what;
		bool present;
		size_t keep; // bytes of the whole file kept
	};
	const Case cases[] = {
	    {"no static file", false, 0},
	    {"an empty one", true, 0},
	    {"cut in the offsets", true, 10},
	    {"cut in NPC 2's entries", true, whole.size() - 4},
	};
	Usecode_internal machine{Usecode_internal::Empty_table{}};
	const std::string file = rules.world().folders().dir().str() + "/static/schedule.dat";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Takes away the previous case's file; remove does not complain when there is none.
		std::filesystem::remove(file);
		if (c.present) {
			rules.world().folders().write_static("schedule.dat", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep)));
		}
		Actor* two = gwin().npc_by_number(2);
		const std::vector<Schedule_entry> own{{3, 3, 127, 0, 3, 3, 0}};
		std::vector<Schedule_entry> given = own;
		two->set_schedule_list(given);
		Uc_value parms[13];
		// The argument is passed as an actor reference; the intrinsic is told that only one of the
		// thirteen values is given.
		parms[0] = Uc_value(two->shared_from_this());
		test_support::Captured_stream err(std::cerr);
		// The exception must be handled within the intrinsic, because usecode that calls it has to
		// go on running.
		EXPECT_NO_THROW(machine.revert_schedule(parms, 1));
		EXPECT_EQ(*two->schedule_list(), own);
		const std::string text = err.text();
		// rfind with position 0 matches only at the start of the text, so nothing may be printed
		// before this line. The reason after the colon is left open.
		EXPECT_EQ(text.rfind("revert_schedule: NPC 2 keeps its schedule: ", 0), 0u) << text;
		EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
	}
	// The whole file still reverts.
	rules.world().folders().write_static("schedule.dat", whole);
	Uc_value parms[13];
	parms[0] = Uc_value(gwin().npc_by_number(2)->shared_from_this());
	machine.revert_schedule(parms, 1);
	// The same machine reverts once the file is sound, so the failures before it left nothing
	// behind that blocks a later call.
	EXPECT_EQ(gwin().npc_by_number(2)->schedule_list()->size(), 2u);
}

// ---- The files on disk and the failure table ----

TEST_F(NpcFiles, TheFailureTable) {
	// npc.dat missing, not editing.
	try {
		// The gamedat directory exists but is still empty.
		gwin().read_npcs();
		ADD_FAILURE() << "no exception";
	} catch (const file_read_exception& e) {
		EXPECT_STREQ(e.what(), "Error reading from file <GAMEDAT>/npc.dat");
	}
	// Editing: a lone Avatar; without any schedule file nothing fails.
	game_is_editing = true;
	set_new_avatar("Lone", -1, -1);
	gwin().read_npcs();
	ASSERT_EQ(gwin().get_num_npcs(), 1);
	// 1536 is half of 12 superchunks of 256 tiles, the middle of the map.
	EXPECT_EQ(gwin().get_main_actor()->get_tile_pos(), Tile_pos(1536, 1536, 0));
	EXPECT_EQ(gwin().get_main_actor()->get_npc_name(), "Lone");
	EXPECT_EQ(gwin().get_num_npcs1(), 1);
	// The next step expects an exception for the missing schedule files, which editing would
	// suppress.
	game_is_editing = false;

	// Neither schedule file, not editing.
	put("npc.dat", npc_file(2, 0));
	try {
		gwin().read_npcs();
		ADD_FAILURE() << "no exception";
	} catch (const file_open_exception& e) {
		// The static path is the one reported because it is tried last. This message holds the
		// expanded path, whereas the other messages in this test keep the alias as written.
		EXPECT_EQ(std::string(e.what()), "Error opening file " + Path_aliases::expand_path("<STATIC>/schedule.dat"));
	}
	// The static one is read when the gamedat has none.
	rules.world().folders().write_static("schedule.dat",
	                                     test_support::schedule_dat(Schedule_form::packed, {{{1, 2, 3, 4}}}));
	// The same npc.dat loads after the failed attempt, so an exception from the schedules does not
	// spoil a later read.
	gwin().read_npcs();
	EXPECT_EQ(gwin().npc_by_number(1)->schedule_list()->size(), 1u);

	// Reverting without the static file.
	std::filesystem::remove(rules.world().folders().dir().str() + "/static/schedule.dat");
	try {
		gwin().revert_npc_schedule(gwin().npc_by_number(1));
		ADD_FAILURE() << "no exception";
	} catch (const file_read_exception& e) {
		// The same missing file gives a read error with the alias here, and not the open error
		// that read_npcs gives.
		EXPECT_STREQ(e.what(), "Error reading from file <STATIC>/schedule.dat");
	}
	// Reverting the Avatar does nothing at all.
	EXPECT_NO_THROW(gwin().revert_npc_schedule(gwin().get_main_actor()));
}

// Writes the game again and again, refusing the first write, then the second and so on, until an
// attempt gets through without reaching the refused one. After each failure the files on disk must
// be whole.
TEST_F(NpcFiles, AFailedWriteLeavesTheOldFiles) {
	put("npc.dat", npc_file(2, 0));
	put("schedule.dat", test_support::schedule_dat(Schedule_form::packed, {{{1, 2, 3, 4}}}));
	gwin().read_npcs();
	auto m = Monster_actor::make_monster(ws::person);
	m->move(500, 500, 0);
	// A first complete write puts the three files into the engine's own form, packed schedules
	// included, so that later comparisons are between the engine's own files.
	gwin().write_npcs();
	const Bytes npc_before = get("npc.dat");
	const Bytes schedule_before = get("schedule.dat");
	const Bytes monsters_before = get("monsnpcs.dat");
	// More than the two bytes of the count, so the monster was written.
	ASSERT_GT(monsters_before.size(), 2u);
	// What a whole write of the changed game gives.
	gwin().npc_by_number(1)->assign_name("Changed");
	std::ostringstream stream;
	OStreamDataSource memory(&stream);
	gwin().write_npc_file(memory);
	const std::string changed = stream.str();
	const Bytes npc_after(changed.begin(), changed.end());
	ASSERT_NE(npc_after, npc_before);
	bool any_refused = false;
	for (uint64_t fail_at = 1;; ++fail_at) {
		SCOPED_TRACE(fail_at);
		bool thrown = false;
		{
			// The inner braces end the refusal of writes before the files are read back and
			// npc.dat is put back below.
			test_support::Failing_writes failing(fail_at);
			try {
				gwin().write_npcs();
			} catch (const file_write_exception& e) {
				thrown = true;
				EXPECT_EQ(std::string(e.what()).rfind("Error writing to file <GAMEDAT>/", 0), 0u) << e.what();
			}
			// No write was refused, so fail_at is now beyond the last write and this attempt was a
			// complete one.
			if (!failing.refused()) {
				EXPECT_FALSE(thrown);
				break;
			}
		}
		any_refused = true;
		EXPECT_TRUE(thrown);
		const Bytes npc_now = get("npc.dat");
		// npc.dat may already have been replaced when a later file fails. Either version is
		// accepted, but not a mixture or a shortened file.
		EXPECT_TRUE(npc_now == npc_before || npc_now == npc_after);
		EXPECT_EQ(get("schedule.dat"), schedule_before);
		EXPECT_EQ(get("monsnpcs.dat"), monsters_before);
		// The next attempt starts from the old files again.
		put("npc.dat", npc_before);
	}
	// Without this, a loop that ended on its first turn would pass without having tested a
	// failure.
	EXPECT_TRUE(any_refused);
	// The file left by the last, unhindered attempt.
	EXPECT_EQ(get("npc.dat"), npc_after);
}

// Compares what the engine wrote with what it writes after reading that back. The fixture files
// themselves are not the measure, except for schedule.dat, which must come out as it was put.
TEST_F(NpcFiles, AWholeGameWrittenAndReadBackGivesTheSameFiles) {
	// Several hundred NPCs and monsters with contents, named values and
	// schedules, built through the engine and saved twice.
	std::vector<Npc_fixture> fixtures;
	for (int i = 0; i < 400; ++i) {
		// 37 and 53 have no factor in common with 2900, so 400 NPCs get 400 different columns and
		// rows.
		Npc_fixture f = record_for(i, 64 + (i * 37) % 2900, 80 + (i * 53) % 2900);
		f.strength = 10 + i % 20;
		f.health = 5 + i % 20;
		f.dexterity = i % 200;
		f.experience = static_cast<uint32_t>(i * 97);
		f.schedule_type = i % 30 == 0 ? 15 : 11;
		// Leaves out NPCs 7, 57 and so on up to 357, eight in all, so actors outside the world are
		// saved as well.
		f.in_use = i % 50 != 7;
		if (i % 3 == 0) {
			f.contents = test_support::npc_content(255, test_support::ireg_plain(1, 2, ws::stone, 0, 0, 0));
		}
		if (i % 4 == 0) {
			// The values change with the number, so attributes saved with the wrong NPC would
			// show.
			f.special = test_support::attribute_entry({{"count", i}, {"mood", i % 7}});
		}
		fixtures.push_back(f);
	}
	// Without skin data the Avatar keeps the body its record names: the
	// default one, which the writer stores as its base shape.
	fixtures[0].shape = fixtures[0].shape64 = Misc_shape_tables::default_avatar_shape();
	put("npc.dat", test_support::npc_dat(300, 100, {npc_files_records_of(fixtures)}));
	std::vector<Npc_fixture> monsters;
	for (int i = 0; i < 150; ++i) {
		// Rows of 40, so the 150 monsters stand on tiles of their own; the last is at (1529,
		// 1503).
		Npc_fixture f = record_for(-1, 1500 + i % 40, 1500 + i / 40);
		f.usecode = ws::person;
		f.usecode_assigned = true;
		if (i % 5 == 0) {
			f.contents = test_support::npc_content(255, test_support::ireg_plain(0, 0, ws::coins, 0, 0, 3));
		}
		monsters.push_back(f);
	}
	put("monsnpcs.dat", test_support::monsnpcs_dat(150, {npc_files_records_of(monsters)}));
	// One list for each NPC after the Avatar: lists[i] belongs to NPC i + 1.
	std::vector<std::vector<Schedule_fixture_entry>> lists(399);
	for (size_t i = 0; i < lists.size(); ++i) {
		// The lists have 0, 1, 2 and 3 entries in turn, 597 in all, so empty ones stand between
		// filled ones throughout the offsets.
		for (size_t k = 0; k < i % 4; ++k) {
			lists[i].push_back({static_cast<int>(k), static_cast<int>(i % 20), static_cast<int>(100 + i),
			                    static_cast<int>(200 + k), static_cast<int>(k), static_cast<int>(i % 128)});
		}
	}
	put("schedule.dat", test_support::schedule_dat(Schedule_form::with_names, lists, {"patrol", "feast"}));

	// Loitering NPCs may start their idle usecode as their schedules resume,
	// by chance: both reads draw the same chances.
	Random::seed(7);
	gwin().read_npcs();
	ASSERT_EQ(gwin().get_num_npcs(), 400);
	ASSERT_EQ(live_monsters(), 150);
	gwin().write_npcs();
	// A directory beside the gamedat, because the second write replaces the files there.
	const std::string first = gamedat + "-first";
	std::filesystem::create_directories(first);
	for (const char* name : {"npc.dat", "monsnpcs.dat", "schedule.dat"}) {
		std::filesystem::copy_file(gamedat + "/" + name, first + "/" + name);
	}
	// The schedules come back whole.
	EXPECT_EQ(get("schedule.dat"), test_support::schedule_dat(Schedule_form::with_names, lists, {"patrol", "feast"}));

	// With the names and the monsters gone, what the second write saves can only have come from
	// the files.
	Monster_actor::clear_monster_list();
	clear_script_schedule_names();
	// The seed is set again right before the read, so both reads start from the same point in the
	// sequence.
	Random::seed(7);
	gwin().read_npcs();
	ASSERT_EQ(live_monsters(), 150);
	gwin().write_npcs();
	for (const char* name : {"npc.dat", "monsnpcs.dat", "schedule.dat"}) {
		SCOPED_TRACE(name);
		const Bytes a = get(first, name);
		const Bytes b = get(name);
		// A missing file also reads as empty, and two missing files would otherwise count as
		// equal.
		EXPECT_FALSE(a.empty());
		EXPECT_EQ(a.size(), b.size());
		// With both ends given, mismatch stops at the shorter file. Extra bytes at the end of the
		// second one would pass here and are caught by the size check above.
		const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
		EXPECT_TRUE(diff.first == a.end()) << "first difference at byte " << (diff.first - a.begin());
	}
}

} // namespace
