// The party's trace: opened once per process on first use, off when its
// file cannot be opened; and a scripted walk of the Avatar and four
// followers over open ground, up a corridor and through a door, whose trace
// is kept as a golden file.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/party_log.h"
#include "actors/party_roster.h"
#include "engine_data_paths.h"
#include "support/golden_trace.h"
#include "support/child_process.h"
#include "support/party_world.h"

#include "support/captured_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using test_support::Party_world;
using test_support::Child_result;
using test_support::run_in_child;

namespace {
namespace fs = std::filesystem;
using test_support::lines_of;

const std::vector<std::string> walk_picture = {
    ".....................", ".....................", ".....................", ".....................",
    ".....................", ".....................", "##########d##########", ".........#.#.........",
    ".........#.#.........", ".........#.#.........", ".........#.#.........", ".....................",
    ".....................", ".....................", ".....................", "..........@..........",
    ".....................", "........1...2........", ".....................", ".........3.4.........",
    ".....................",
};
// North up the corridor and through the door, on into the open, then east.
const std::vector<int> walk_steps = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2};

// The walk; answers 0 when every step of the leader was taken.
int scripted_walk() {
	Party_world w(walk_picture, 100, 100);
	for (const int dir : walk_steps) {
		if (!w.leader_step(dir)) {
			return 1;
		}
	}
	// Everyone came through the door and keeps near the leader.
	for (int n = 1; n <= 4; ++n) {
		const Tile_pos t = w.follower(n).get_tile_pos();
		if (t.y >= 106 || w.follower(n).distance_to(w.avatar()) > 4) {
			return 10 + n;
		}
	}
	return 0;
}

std::string read_file(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

struct Temp_dir {
	Temp_dir() : path(fs::temp_directory_path() / ("lntf_party_" + std::to_string(::getpid()))) {
		fs::remove_all(path);
		fs::create_directories(path);
	}
	~Temp_dir() { fs::remove_all(path); }
	fs::path path;
};
} // namespace

// The trace is fixed by its first use in a process, and this test program
// has used it long before; so each check runs in a fresh copy of the
// program that runs only the matching body below.
Child_result run_fresh(const char* body, const std::vector<std::pair<std::string, std::string>>& env) {
	return run_in_child([&] {
		::unsetenv("LNTF_PARTY_LOG");
		for (const auto& [name, value] : env) {
			::setenv(name.c_str(), value.c_str(), 1);
		}
		const std::string filter = std::string("--gtest_filter=PartyTraceBody.DISABLED_") + body;
		::execl("/proc/self/exe", "/proc/self/exe", "--gtest_also_run_disabled_tests", filter.c_str(),
		        static_cast<char*>(nullptr));
		return 98;
	});
}

TEST(PartyTraceBody, DISABLED_OpensOnce) {
	party_log_print("one %d\n", 1);
	// Naming another file later changes nothing: the first stays open.
	::setenv("LNTF_PARTY_LOG", std::getenv("SECOND_LOG"), 1);
	party_log_print("two %s\n", "2");
	EXPECT_NE(party_log_file(), nullptr);
}

TEST(PartyTraceBody, DISABLED_CannotOpen) {
	party_log_print("lost\n");
	::setenv("LNTF_PARTY_LOG", std::getenv("SECOND_LOG"), 1);
	party_log_print("lost too\n");
	EXPECT_EQ(party_log_file(), nullptr);
	// The walk goes on without a trace.
	EXPECT_EQ(scripted_walk(), 0);
}

TEST(PartyTraceBody, DISABLED_Unset) {
	EXPECT_EQ(party_log_file(), nullptr);
}

TEST(PartyTraceBody, DISABLED_Walk) {
	EXPECT_EQ(scripted_walk(), 0);
}

TEST(PartyTrace, TheFileIsOpenedOnceAndKeptForTheProcess) {
	Temp_dir dir;
	const fs::path first = dir.path / "first.log";
	const fs::path second = dir.path / "second.log";
	const auto result = run_fresh("OpensOnce", {{"LNTF_PARTY_LOG", first.string()}, {"SECOND_LOG", second.string()}});
	EXPECT_EQ(result.exit_code, 0) << result.out;
	EXPECT_EQ(read_file(first), "one 1\ntwo 2\n");
	EXPECT_FALSE(fs::exists(second));
}

TEST(PartyTrace, AFileThatCannotBeOpenedTurnsTracingOff) {
	Temp_dir dir;
	const fs::path later = dir.path / "later.log";
	const auto result = run_fresh("CannotOpen", {{"LNTF_PARTY_LOG", (dir.path / "missing" / "party.log").string()},
	                                             {"SECOND_LOG", later.string()}});
	EXPECT_EQ(result.exit_code, 0) << result.out;
	EXPECT_FALSE(fs::exists(later));
	EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

TEST(PartyTrace, AnUnsetVariableMeansNoTrace) {
	const auto result = run_fresh("Unset", {});
	EXPECT_EQ(result.exit_code, 0) << result.out;
}

TEST(PartyWalk, TheScriptedWalkKeepsThePartyTogetherAndMatchesItsTrace) {
	Temp_dir dir;
	const fs::path log = dir.path / "walk.log";
	const auto result = run_fresh("Walk", {{"LNTF_PARTY_LOG", log.string()}});
	ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
	const std::string trace = read_file(log);
	const std::vector<std::string> lines = lines_of(trace);
	ASSERT_FALSE(lines.empty());

	// Chosen lines, worked out by hand. The first step in the open: no
	// walls within 4 tiles, the formation facing north at once, the first
	// follower one tile from its spot (-2, 2) behind the leader.
	EXPECT_EQ(lines[0], "110,114,0 dir 0  leader: door 0 swamp 0 walls 0/0  party: door 0 other 0  left 0/0");
	EXPECT_EQ(lines[1], "110,114 facing 0 (waiting -1/0) going 0");
	EXPECT_EQ(lines[2], "  0 f1 at 108,117 spot 108,116 off 1: step");
	EXPECT_EQ(lines[3], "  1 f2 at 112,117 spot 112,116 off 1: step");
	EXPECT_EQ(lines[4], "  2 f3 at 109,119 spot 109,118 off 1: step");
	EXPECT_EQ(lines[5], "  3 f4 at 111,119 spot 111,118 off 1: step");
	const auto has = [&](const std::string& line) {
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	};
	// In the corridor's mouth the walls on both sides start single file.
	EXPECT_TRUE(has("110,110,0 dir 0  leader: door 0 swamp 0 walls 1/1  party: door 0 other 1  left 0/0"));
	// Three tiles from the door it takes over, the passage left untested.
	EXPECT_TRUE(has("110,109,0 dir 0  leader: door 1 swamp 0 walls 1/1  party: door 1 other 0  left 4/0"));

	// Through the door, the last follower near it keeps single file going;
	// four steps after it the spots return, now facing east: the first
	// follower's slot (-2, 2) turns to (-2, -2).
	EXPECT_TRUE(has("114,100,0 dir 2  leader: door 0 swamp 0 walls 0/0  party: door 0 other 0  left 4/4"));
	EXPECT_TRUE(has("118,100,0 dir 2  leader: door 0 swamp 0 walls 0/0  party: door 0 other 0  left 0/0"));
	EXPECT_TRUE(has("118,100 facing 1 (waiting -1/0) going 2"));
	EXPECT_TRUE(has("  0 f1 at 115,99 spot 116,98 off 1: step"));

	test_support::expect_golden_trace(trace, "tests/actors/golden/party_walk.trace", "the walk's trace");
}
