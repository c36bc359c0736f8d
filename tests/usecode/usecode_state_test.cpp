// The usecode state of the gamedat directory: flaginit, usecode.dat,
// usecode.var and keyring.dat, written and read back, in both usecode.dat
// forms, with missing, short and hostile files.
#include "app/run_program.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "gamemgr/game.h"
#include "support/captured_output.h"
#include "support/child_process.h"
#include "support/failing_writes.h"
#include "support/party_world.h"
#include "support/temp_dir.h"
#include "support/usecode_assembler.h"
#include "actors/party_roster.h"
#include "usecode/ucinternal.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <functional>

namespace {
using test_support::assemble_usecode;
using test_support::Bytes;

using test_support::put_u16_le;
using test_support::put_u32_le;

// A gamedat folder of its own and a machine whose functions the test gives.
class Usecode_state : public testing::Test {
protected:
	// Points <GAMEDAT> at the test's own folder, after saving the aliases for the destructor. A
	// small flaginit is laid down because read_state throws without one unless the map is being
	// edited.
	Usecode_state() {
		Path_aliases::save_current();
		Path_aliases::set_alias("<GAMEDAT>", dir.str());
		write("flaginit", Bytes(16, 0));
	}
	// Resets the two globals as well, since a fatal assertion can leave a test before it clears
	// them itself.
	~Usecode_state() override {
		Path_aliases::restore_saved();
		game_is_editing = false;
		game_is_beta = false;
	}

	// Builds a machine with an empty function table and feeds it the assembled text as a usecode
	// stream. Without text it has no functions, which is enough for flags, timers and keys.
	std::unique_ptr<Usecode_internal> machine(const std::string& text = "") {
		auto m = std::make_unique<Usecode_internal>(Usecode_internal::Empty_table{});
		const Bytes stream = assemble_usecode(text);
		IBufferDataView in(stream.data(), stream.size());
		m->read_usecode_stream(in, false);
		return m;
	}
	void write(const std::string& name, const Bytes& bytes) { dir.write(name, bytes); }
	Bytes file(const std::string& name) const { return test_support::read_file(dir.path() / name); }
	bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }

	test_support::Temp_dir dir;
};

TEST_F(Usecode_state, FlagsAreWrittenInWholeBlocksUpToTheLastSetFlag) {
	struct Case {
		int last_set; // -1: none
		size_t size;
	};
	// The size is the last set flag plus one, rounded up to blocks of 2048, with one block as the
	// least. Flag 2047 still fits the first block, 2048 opens a second, and 5000 needs three:
	// 6144.
	const Case cases[] = {{-1, 2048}, {0, 2048}, {2047, 2048}, {2048, 4096}, {5000, 6144}, {32767, 32768}};
	for (const Case& c : cases) {
		auto m = machine();
		std::vector<uint8_t>& flags = m->global_flags();
		flags.assign(40000, 0);
		// Lies in the first block, so it does not change an expected size. The case without flags
		// takes it back.
		flags[3] = 1;
		if (c.last_set >= 0) {
			flags[static_cast<size_t>(c.last_set)] = 1;
		} else {
			flags[3] = 0;
		}
		// Only the value 1 counts as set. For flag 2047 this byte is at index 2048 and would cost
		// a second block if it counted.
		flags[static_cast<size_t>(c.last_set + 1)] = 2; // not a set flag: no reason to keep bytes
		m->write_state();
		const Bytes saved = file("flaginit");
		EXPECT_EQ(saved.size(), c.size) << c.last_set;
		if (c.last_set >= 0) {
			EXPECT_EQ(saved[static_cast<size_t>(c.last_set)], 1);
		}
		// Writing also cuts the vector in memory, here from 40000, down to what was saved.
		EXPECT_EQ(m->global_flags().size(), c.size);
	}
}

TEST_F(Usecode_state, FlagsReadBackInWholeBlocksOfAtMostTheFlagLimit) {
	struct Case {
		size_t file_size;
		size_t flags;
	};
	// A file of 2049 bytes rounds up to two blocks, while 40000 is cut to the limit of 32768. An
	// empty file still gives one block.
	const Case cases[] = {{0, 2048}, {100, 2048}, {2049, 4096}, {40000, 32768}};
	for (const Case& c : cases) {
		Bytes bytes(c.file_size, 1);
		write("flaginit", bytes);
		auto m = machine();
		m->read_state();
		const std::vector<uint8_t>& flags = m->global_flags();
		ASSERT_EQ(flags.size(), c.flags) << c.file_size;
		const size_t ones = static_cast<size_t>(std::count(flags.begin(), flags.end(), 1));
		// The bytes of the file come first and the rest of the block is filled with zeros: 100
		// ones in 2048 flags, for example.
		EXPECT_EQ(ones, std::min(c.file_size, c.flags)) << c.file_size;
	}
}

TEST_F(Usecode_state, AMissingFlagFileIsAnErrorOutsideMapEditing) {
	std::filesystem::remove(dir.path() / "flaginit");
	auto m = machine();
	m->get_keyring().add(4);
	// Markers for how far reading gets: they survive the exception and are emptied by the read
	// that succeeds.
	m->get_statics().assign(2, Uc_value(1));
	try {
		m->read_state();
		ADD_FAILURE() << "no error";
	} catch (const file_read_exception& e) {
		EXPECT_NE(std::string(e.what()).find("Error reading from file <GAMEDAT>/flaginit"), std::string::npos);
	}
	// The later steps did not run.
	EXPECT_EQ(m->get_statics().size(), 2u);

	game_is_editing = true;
	// Old flags that must not outlive the read. In map editing a missing file gives one block of
	// zeros.
	m->global_flags().assign(10, 1);
	m->read_state();
	EXPECT_EQ(m->global_flags(), std::vector<uint8_t>(2048, 0));
	EXPECT_TRUE(m->get_statics().empty());
}

TEST_F(Usecode_state, UsecodeDatHoldsTimersInOrderAndTheSavedPosition) {
	auto m = machine();
	// Timer 2 holds 0 and is left out of the file, so it does not come back either. The others go
	// out by ascending number, not in the order given here.
	m->get_timers() = {{9, 100}, {2, 0}, {1, -5}};
	m->set_saved_pos(Tile_pos(1000, 2000, 3), 7);
	m->write_state();
	// The party takes 18 bytes whatever its size: a 16-bit count and eight 16-bit numbers. Behind
	// it come the mark 0xffffffff, pairs of a 16-bit timer number and a 32-bit value, 0xffff as
	// the end, and x, y, lift and map in 16 bits each.
	Bytes expected(18, 0); // no game window: no party
	put_u32_le(expected, 0xffffffff);
	put_u16_le(expected, 1);
	put_u32_le(expected, static_cast<uint32_t>(-5));
	put_u16_le(expected, 9);
	put_u32_le(expected, 100);
	put_u16_le(expected, 0xffff);
	for (const uint32_t v : {1000u, 2000u, 3u, 7u}) {
		put_u16_le(expected, v);
	}
	EXPECT_EQ(file("usecode.dat"), expected);

	auto back = machine();
	// Reading must replace the timers and not merge them, or this one would leak into the loaded
	// game.
	back->get_timers()[30] = 1; // the abandoned game's
	back->read_state();
	EXPECT_EQ(back->get_timers(), (std::map<int, int32_t>{{1, -5}, {9, 100}}));
	EXPECT_EQ(back->get_saved_pos(), Tile_pos(1000, 2000, 3));
	EXPECT_EQ(back->get_saved_map(), 7);
}

TEST_F(Usecode_state, UsecodeDatFormsAndShortFiles) {
	const auto party = [] { return Bytes(18, 0); };
	// The older form has no mark: twenty 32-bit values follow the party, one for each timer from 0
	// to 19. The first is 10 here, not 0xffffffff, and that tells the forms apart.
	Bytes old_form = party();
	for (uint32_t t = 0; t < 20; t++) {
		put_u32_le(old_form, 10 + t);
	}
	for (const uint32_t v : {5u, 6u, 2u, 1u}) {
		put_u16_le(old_form, v);
	}
	// A lift of 14 makes the whole position read as none, yet the map number behind it is still
	// taken.
	Bytes high_lift = party();
	put_u32_le(high_lift, 0xffffffff);
	put_u16_le(high_lift, 0xffff);
	for (const uint32_t v : {5u, 6u, 14u, 1u}) {
		put_u16_le(high_lift, v);
	}
	Bytes no_position = party();
	put_u32_le(no_position, 0xffffffff);
	put_u16_le(no_position, 3);
	put_u32_le(no_position, 33);
	put_u16_le(no_position, 0xffff);
	// Ends after the lift. The position is kept and only the map falls back to -1.
	Bytes no_map = no_position;
	for (const uint32_t v : {5u, 6u, 2u}) {
		put_u16_le(no_map, v);
	}
	struct Case {
		const char* what;
		Bytes bytes;
		size_t timers;
		Tile_pos pos;
		int map;
	};
	const Case cases[] = {
	    {"older form", old_form, 20, Tile_pos(5, 6, 2), 1},
	    {"lift 14", high_lift, 0, Tile_pos(-1, -1, -1), 1},
	    {"no position", no_position, 1, Tile_pos(-1, -1, -1), -1},
	    {"no map", no_map, 1, Tile_pos(5, 6, 2), -1},
	};
	for (const Case& c : cases) {
		write("usecode.dat", c.bytes);
		auto m = machine();
		m->read_state();
		EXPECT_EQ(m->get_timers().size(), c.timers) << c.what;
		EXPECT_EQ(m->get_saved_pos(), c.pos) << c.what;
		EXPECT_EQ(m->get_saved_map(), c.map) << c.what;
	}
	// One machine takes all the reads that follow, so what a failed or skipped read leaves behind
	// can be seen.
	auto m = machine();
	write("usecode.dat", old_form);
	m->read_state();
	EXPECT_EQ(m->get_timers().at(0), 10);
	EXPECT_EQ(m->get_timers().at(19), 29);

	// Cut before the timer mark: an error naming the file.
	write("usecode.dat", Bytes(20, 0));
	// Twenty bytes hold the party and only half of the 32-bit mark.
	EXPECT_THROW(m->read_state(), file_read_exception);
	// Missing: no error, timers and position as they were.
	std::filesystem::remove(dir.path() / "usecode.dat");
	m->get_timers() = {{4, 4}};
	EXPECT_NO_THROW(m->read_state());
	EXPECT_EQ(m->get_timers().size(), 1u);
	// Still the map of the older form read first. Neither the cut file nor the missing one has
	// touched it.
	EXPECT_EQ(m->get_saved_map(), 1);
}

TEST_F(Usecode_state, ThePartyListRoundTripsAndACountAboveEightReadsAsEight) {
	test_support::Party_world world({"@123"});
	Party_roster& roster = world.party();
	const std::vector<int> members = roster.numbers();
	ASSERT_EQ(members.size(), 3u);
	auto m = machine();
	m->write_state();
	const Bytes saved = file("usecode.dat");
	ASSERT_GE(saved.size(), 18u);
	EXPECT_EQ(saved[0], 3);
	EXPECT_EQ(saved[2], members[0]);
	// Empties the roster, so that the members compared below can only have come from the file.
	roster.store_saved_members({});
	roster.relink_after_load();
	m->read_state();
	EXPECT_EQ(roster.numbers(), members);

	// Claims nine members but carries eight, as the list has no more slots. Taking the count at
	// its word would eat two bytes of the timer mark.
	Bytes nine;
	put_u16_le(nine, 9);
	for (int i = 0; i < 8; i++) {
		put_u16_le(nine, static_cast<uint32_t>(members[static_cast<size_t>(i % 3)]));
	}
	put_u32_le(nine, 0xffffffff);
	put_u16_le(nine, 0xffff);
	write("usecode.dat", nine);
	m->read_state();
	EXPECT_LE(roster.get_count(), 8);
}

// Keeper is the one function with a symbol and moves from 0x500 to 0x600. 0x501 has no name and is
// missing from the second program; 0x502 keeps its number.
const char* renumbered_before = R"(
symbols
  symbol Keeper 0 0x500
end
function 0x500
  code
    ret
end
function 0x501
  code
    ret
end
function 0x502
  code
    ret
end
)";
const char* renumbered_after = R"(
symbols
  symbol Keeper 0 0x600
end
function 0x502
  code
    ret
end
function 0x600
  code
    ret
end
)";

TEST_F(Usecode_state, StaticsAreFoundByNameAfterRenumbering) {
	auto m = machine(renumbered_before);
	m->get_statics() = {Uc_value(1), Uc_value("two")};
	// Each function gets values that show where they came from, so a record given to the wrong
	// function is noticed.
	m->find_function(0x500)->statics = {Uc_value(50)};
	m->find_function(0x501)->statics = {Uc_value(51), Uc_value(52)};
	m->find_function(0x502)->statics = {Uc_value::make_ints({5, 2})};
	m->write_state();
	const Bytes var = file("usecode.var");
	Bytes head;
	// The file opens with the 32-bit count of global statics and closes with 0xffffffff in place
	// of another function record.
	put_u32_le(head, 2);
	EXPECT_TRUE(std::equal(head.begin(), head.end(), var.begin()));
	Bytes tail;
	put_u32_le(tail, 0xffffffff);
	EXPECT_TRUE(std::equal(tail.begin(), tail.end(), var.end() - 4));

	auto after = machine(renumbered_after);
	// A value from before the load, which the record of 0x502 has to replace and not extend.
	after->find_function(0x502)->statics = {Uc_value(99)};
	after->read_state();
	ASSERT_EQ(after->get_statics().size(), 2u);
	EXPECT_EQ(after->get_statics()[1].get_text(), "two");
	EXPECT_FALSE(after->get_statics()[0].is_unset());
	ASSERT_EQ(after->find_function(0x600)->statics.size(), 1u);
	// The record was written under the name Keeper, so the 50 of 0x500 lands in 0x600.
	EXPECT_EQ(after->find_function(0x600)->statics[0].to_int(), 50);
	// 0x501 is gone: its record is read and dropped, and 0x502's follows.
	ASSERT_EQ(after->find_function(0x502)->statics.size(), 1u);
	EXPECT_TRUE(after->find_function(0x502)->statics[0].equals(Uc_value::make_ints({5, 2})));

	// Writing again what was read gives the same file when nothing moved.
	auto same = machine(renumbered_before);
	same->read_state();
	same->write_state();
	EXPECT_EQ(file("usecode.var"), var);
}

TEST_F(Usecode_state, HostileStaticFilesStopReadingWithoutHarm) {
	// Lays out a file as 32-bit words followed by raw bytes, for the parts that are not whole
	// words.
	const auto var = [](std::initializer_list<uint32_t> words, Bytes tail = {}) {
		Bytes b;
		for (const uint32_t w : words) {
			put_u32_le(b, w);
		}
		b.insert(b.end(), tail.begin(), tail.end());
		return b;
	};
	struct Case {
		const char* what;
		Bytes bytes;
		size_t globals;
		size_t function_statics;
	};
	// A function record is its number, or 0xfffffffe with a 16-bit name length and the name, then
	// a count and the values. Counts too large for the data leave nothing behind. When values are
	// cut, the two announced slots remain. The unknown name has one value, which must be read past
	// so that the record of 0x10 behind it still lines up.
	const Case cases[] = {
	    {"global count past the end", var({0x7fffffff}), 0, 0},
	    {"static count past the end", var({0, 0x10, 0xfffffff0}), 0, 0},
	    {"name past the end", var({0, 0xfffffffe}, {0xff, 0xff, 'a'}), 0, 0},
	    {"values cut", var({2}, {0, 1, 0, 0, 0, 0}), 2, 0},
	    {"no end mark", var({0, 0x10, 1}, {0, 7, 0, 0, 0}), 0, 1},
	    {"unknown name", var({0, 0xfffffffe}, {1, 0, 'Z', 1, 0, 0, 0, 0, 3, 0, 0, 0, 0x10, 0, 0, 0, 1, 0, 0, 0, 0, 8, 0, 0, 0}), 0, 1},
	};
	for (const Case& c : cases) {
		write("usecode.var", c.bytes);
		auto m = machine("function 0x10\n  code\n    ret\nend\n");
		// Unlike flaginit and usecode.dat, a broken usecode.var raises no error: what was read
		// before the break stays.
		EXPECT_NO_THROW(m->read_state()) << c.what;
		EXPECT_EQ(m->get_statics().size(), c.globals) << c.what;
		EXPECT_EQ(m->find_function(0x10)->statics.size(), c.function_statics) << c.what;
	}
}

TEST_F(Usecode_state, NestedCountsTakeNoMoreMemoryThanTheBytesLeftCanFill) {
	// Arrays in arrays, each declaring 65535 elements, then enough numbers
	// to fill the innermost array a fifth of the way: 65,796 bytes. Each
	// count fits in the bytes left; all of them together do not.
	Bytes nested;
	// Kind 2 and the count 0xffff. Room set aside for every declared count would come to 64 *
	// 65535 = 4,194,240 values.
	for (int i = 0; i < 64; i++) {
		nested.insert(nested.end(), {2, 0xff, 0xff});
	}
	nested.resize(nested.size() + 65600, 0);
	Bytes var;
	put_u32_le(var, 1);
	var.insert(var.end(), nested.begin(), nested.end());
	// Count 1 and position 0, the head of a saved script, so both readers meet the same nested
	// value.
	Bytes script;
	put_u16_le(script, 1);
	put_u16_le(script, 0);
	script.insert(script.end(), nested.begin(), nested.end());
	struct Case {
		const char* what;
		std::function<bool()> read; // whether it read
	};
	const Case cases[] = {
	    {"usecode.var",
	     [&] {
		     write("usecode.var", var);
		     auto m = machine("function 0x10\n  code\n    ret\nend\n");
		     m->read_state();
		     // Tells a finished array from a slot that was made and left unset when reading
		     // stopped.
		     return !m->get_statics().empty() && m->get_statics()[0].is_array();
	     }},
	    {"a timed script",
	     [&] {
		     IBufferDataView in(script.data(), script.size());
		     Usecode_script* s = Usecode_script::restore(nullptr, in);
		     delete s;
		     return s != nullptr;
	     }},
	};
	for (const Case& c : cases) {
		// ru_maxrss is a peak that does not fall again, so each reader is measured in a child of
		// its own and by the growth over the reading alone. Linux gives it in kilobytes, hence the
		// division to megabytes. The child exits with 0 when the value was refused, which is the
		// outcome wanted.
		const test_support::Child_result r = test_support::run_in_child([&] {
			rusage before{};
			getrusage(RUSAGE_SELF, &before);
			const bool read = c.read();
			rusage after{};
			getrusage(RUSAGE_SELF, &after);
			std::cout << (after.ru_maxrss - before.ru_maxrss) / 1024 << " MB more";
			return read ? 1 : 0;
		});
		EXPECT_EQ(r.exit_code, 0) << c.what;
		// The bytes could fill 22,000 values at most.
		const long grown = std::atol(r.out.c_str());
		EXPECT_LT(grown, 64) << c.what << ": " << r.out;
	}
}

TEST_F(Usecode_state, AValueThatCannotBeStoredStopsTheWriteAndKeepsTheOldFile) {
	auto m = machine();
	m->get_statics() = {Uc_value(3)};
	m->write_state();
	const Bytes before = file("usecode.var");
	// A text's length is stored in 16 bits, at most 65535, so 70000 characters cannot be written.
	// The good value in front of it must not reach the file alone.
	m->get_statics().push_back(Uc_value(std::string(70000, 'x')));
	try {
		m->write_state();
		ADD_FAILURE() << "no error";
	} catch (const file_exception& e) {
		EXPECT_STREQ(e.what(), "Could not write static usecode value");
	}
	EXPECT_EQ(file("usecode.var"), before);
}

TEST_F(Usecode_state, AFailedWriteLeavesEachOldFileWhole) {
	auto m = machine("function 0x10\n  code\n    ret\nend\n");
	m->get_keyring().add(9);
	m->global_flags()[5] = 1;
	m->get_timers()[1] = 2;
	m->find_function(0x10)->statics = {Uc_value(1)};
	m->write_state();
	const char* names[] = {"keyring.dat", "flaginit", "usecode.dat", "usecode.var"};
	std::vector<Bytes> before;
	for (const char* n : names) {
		before.push_back(file(n));
	}
	// Changes something in all four files, so that old and new contents differ for each. Flag 3000
	// needs the second block, which makes flaginit 4096 bytes.
	m->get_keyring().add(10);
	m->global_flags().resize(4096);
	m->global_flags()[3000] = 1;
	m->get_timers()[2] = 3;
	m->find_function(0x10)->statics.emplace_back(5);
	m->write_state();
	std::vector<Bytes> after;
	for (const char* n : names) {
		after.push_back(file(n));
	}
	int refusals = 0;
	// Moves the refused write one further on each pass, until a pass goes through with nothing
	// refused. The bound of 200 only keeps the loop finite.
	for (uint64_t fail_at = 1; fail_at < 200; fail_at++) {
		for (size_t i = 0; i < std::size(names); i++) {
			write(names[i], before[i]);
		}
		// Lives for one pass, so the old files are put back at the start of the next one without a
		// refusal.
		test_support::Failing_writes failing(fail_at);
		try {
			m->write_state();
		} catch (const file_exception&) {
		}
		if (!failing.refused()) {
			break;
		}
		refusals++;
		// Whatever write failed, each file is its old or its new self.
		for (size_t i = 0; i < std::size(names); i++) {
			const Bytes now = file(names[i]);
			EXPECT_TRUE(now == before[i] || now == after[i]) << names[i] << " at write " << fail_at;
		}
	}
	// At least one refusal for each of the four files; fewer would mean that some file was not put
	// to the test.
	EXPECT_GE(refusals, 4);
	EXPECT_EQ(after[0], (Bytes{9, 0, 10, 0}));
	EXPECT_EQ(after[1].size(), 4096u);
}

TEST_F(Usecode_state, TheKeyringFileHoldsSixteenBitKeysInOrder) {
	auto m = machine();
	Key_ring& ring = m->get_keyring();
	for (const int k : {5, 3, 5}) {
		ring.add(k);
	}
	EXPECT_EQ(ring.remove(8), 0);
	EXPECT_EQ(ring.size(), 2u);
	ring.write();
	// Keys are kept once each and in ascending order: 5, 3, 5 becomes 3, 5 in little-endian pairs
	// of bytes.
	EXPECT_EQ(file("keyring.dat"), (Bytes{3, 0, 5, 0}));
	ring.add(70000);
	ring.write();
	ring.read();
	// Only the low 16 bits reach the file: 70000 - 65536 = 4464. The ring in memory holds 70000
	// until it is read again.
	EXPECT_TRUE(ring.contains(4464));
	EXPECT_FALSE(ring.contains(70000));

	// Two whole keys and a stray byte; the odd byte is dropped without an error.
	write("keyring.dat", Bytes{1, 0, 2, 0, 9});
	ring.read();
	EXPECT_EQ(std::vector<int>(ring.begin(), ring.end()), (std::vector<int>{1, 2}));
	write("keyring.dat", Bytes{4, 0, 4, 0});
	ring.read();
	EXPECT_EQ(ring.size(), 1u);
	write("keyring.dat", Bytes{});
	ring.read();
	EXPECT_EQ(ring.size(), 0u);
	// Something to lose: without the file the ring must end up empty, not keep its old keys.
	ring.add(7);
	std::filesystem::remove(dir.path() / "keyring.dat");
	ring.read();
	EXPECT_EQ(ring.size(), 0u);
}

TEST_F(Usecode_state, TheSerpentIsleBetaKeepsItsRingOnReading) {
	write("keyring.dat", Bytes{1, 0});
	auto m = machine();
	// Memory holds 6 and the file 1, so either key shows whether the file was read.
	m->get_keyring().add(6);
	game_is_beta = true;
	m->read_state();
	EXPECT_TRUE(m->get_keyring().contains(6));
	EXPECT_FALSE(m->get_keyring().contains(1));
	game_is_beta = false;
	m->read_state();
	EXPECT_FALSE(m->get_keyring().contains(6));
	EXPECT_TRUE(m->get_keyring().contains(1));
}

} // namespace

namespace {
// Calls an intrinsic directly through a member pointer. Only the first of the thirteen slots is
// filled, and the count of 1 tells the callee so.
Uc_value call_intrinsic(Usecode_internal& m, Uc_value (Usecode_internal::*h)(Uc_value*, int), int arg) {
	Uc_value parms[13];
	parms[0] = Uc_value(arg);
	return (m.*h)(parms, 1);
}
} // namespace

TEST_F(Usecode_state, KeysUsecodePutOnTheRingComeBackWithTheSave) {
	auto m = machine();
	call_intrinsic(*m, &Usecode_internal::add_to_keyring, 12);
	call_intrinsic(*m, &Usecode_internal::add_to_keyring, 3);
	// The second 12 adds nothing, and 40 is taken off again before saving, so two keys come back.
	call_intrinsic(*m, &Usecode_internal::add_to_keyring, 12);
	call_intrinsic(*m, &Usecode_internal::add_to_keyring, 40);
	EXPECT_EQ(call_intrinsic(*m, &Usecode_internal::remove_from_keyring, 40).to_int(), 1);
	m->write_state();
	auto back = machine();
	back->read_state();
	EXPECT_EQ(call_intrinsic(*back, &Usecode_internal::is_on_keyring, 3).to_int(), 1);
	EXPECT_EQ(call_intrinsic(*back, &Usecode_internal::is_on_keyring, 12).to_int(), 1);
	EXPECT_EQ(call_intrinsic(*back, &Usecode_internal::is_on_keyring, 40).to_int(), 0);
	EXPECT_EQ(back->get_keyring().size(), 2u);
}

TEST_F(Usecode_state, NoSavedPositionReadsBackAsNone) {
	auto m = machine();
	m->write_state();
	auto back = machine();
	// A position that the load must overwrite. The stored 0xffff has to be read as a signed
	// number, or the map would be 65535.
	back->set_saved_pos(Tile_pos(1, 2, 3), 4);
	back->read_state();
	EXPECT_EQ(back->get_saved_map(), -1) << "the -1 written as 0xffff";
}

TEST_F(Usecode_state, AWonGameLeavesItsEndMarkAndEveryEndQuits) {
	Path_aliases::set_alias("<SAVEGAME>", dir.str());
	auto m = machine();
	// quit_state is a global that later tests would see, so it is put back at the end.
	const int32_t saved_quit = quit_state;
	// The lost game has to go first, because the mark of a won one would stay in the folder and
	// hide the difference.
	call_intrinsic(*m, &Usecode_internal::run_endgame, 0);
	EXPECT_EQ(quit_state, 1);
	EXPECT_FALSE(exists("endgame.flg")) << "a lost game leaves no mark";
	quit_state = 0;
	call_intrinsic(*m, &Usecode_internal::run_endgame, 1);
	EXPECT_EQ(quit_state, 1);
	EXPECT_TRUE(exists("endgame.flg"));
	EXPECT_EQ(file("endgame.flg").size(), 0u);
	quit_state = saved_quit;
}
