// gamewin.dat: the bytes the window writes, what each length of file gives
// back, and the old file kept when a write fails.
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "save_test_fixture.h"
#include "support/failing_writes.h"
#include "support/paint_fixtures.h"
#include "support/temp_dir.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace test_support;

namespace {
void put16(Bytes& b, uint32_t v) {
	b.push_back(static_cast<uint8_t>(v));
	b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
	put16(b, v & 0xFFFF);
	put16(b, v >> 16);
}

// A whole record, written byte by byte.
Bytes record(int x, int y, int day, int hour, int minute, uint32_t light, int track, uint32_t music,
             std::vector<uint8_t> flags) {
	Bytes b;
	put16(b, static_cast<uint32_t>(x));
	put16(b, static_cast<uint32_t>(y));
	put16(b, static_cast<uint32_t>(day));
	put16(b, static_cast<uint32_t>(hour));
	put16(b, static_cast<uint32_t>(minute));
	put32(b, light);
	put32(b, static_cast<uint32_t>(track));
	put32(b, music);
	b.insert(b.end(), flags.begin(), flags.end());
	return b;
}

class Gamewin_dat : public Save_test {
protected:
	std::string file() const { return (gamedat / "gamewin.dat").string(); }
	// A state that differs from every value the file gives.
	void set_other_state() {
		gwin->set_scroll(1, 2);
		gwin->get_clock()->set_time(3, 4, 5, 0);
		gwin->set_special_light(77);
		gwin->set_armageddon(true);
		gwin->set_ambient_light(true);
		gwin->set_in_combat(true);
		gwin->set_infravision(1);
	}
};
} // namespace

TEST_F(Gamewin_dat, WriterPutsEveryFieldInPlace) {
	gwin->set_scroll(1000, 2050);
	gwin->get_clock()->set_time(70000, 13, 45, 0);
	gwin->set_special_light(123456);
	gwin->set_armageddon(true);
	gwin->set_ambient_light(false);
	gwin->set_in_combat(true);
	gwin->set_infravision(3);
	gwin->write_gamewin_dat();
	// No music player: track -1 and no state. Day 70000 keeps its low 16 bits.
	EXPECT_EQ(read_file(file()), record(1000, 2050, 70000 - 65536, 13, 45, 123456, -1, 0, {1, 0, 1, 1}));
	EXPECT_FALSE(std::filesystem::exists(file() + ".partial"));
}

TEST_F(Gamewin_dat, EveryLengthRestoresWhatItHolds) {
	const Bytes whole = record(300, 400, 9, 22, 15, 5000, -1, 0x00120001, {1, 1, 1, 1});
	for (size_t length = 0; length <= whole.size(); ++length) {
		root.write("gamedat/gamewin.dat", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
		set_other_state();
		if (length < 10) {
			EXPECT_THROW(gwin->read_gamewin_dat(), file_read_exception) << length;
			// Nothing is applied.
			EXPECT_EQ(gwin->get_scrolltx(), 1) << length;
			EXPECT_EQ(gwin->get_clock()->get_day(), 3) << length;
			EXPECT_TRUE(gwin->is_armageddon()) << length;
			continue;
		}
		gwin->read_gamewin_dat();
		EXPECT_EQ(gwin->get_scrolltx(), 300) << length;
		EXPECT_EQ(gwin->get_scrollty(), 400) << length;
		EXPECT_EQ(gwin->get_glide_state(), (std::array<int, 8>{300, 400, 300, 400, 0, 0, 0, 0})) << length;
		EXPECT_EQ(gwin->get_clock()->get_day(), 9) << length;
		EXPECT_EQ(gwin->get_clock()->get_hour(), 22) << length;
		EXPECT_EQ(gwin->get_clock()->get_minute(), 15) << length;
		EXPECT_EQ(gwin->get_special_light(), length >= 14 ? 5000 : 0) << length;
		if (length < 22) {
			EXPECT_FALSE(gwin->is_armageddon()) << length;
			// The other flags are left as they were.
			EXPECT_TRUE(gwin->is_ambient_light()) << length;
			EXPECT_TRUE(gwin->in_combat()) << length;
			EXPECT_EQ(gwin->special_light_flag(), 1) << length;
			continue;
		}
		// Missing flag bytes read as false.
		EXPECT_EQ(gwin->is_armageddon(), length > 22) << length;
		EXPECT_EQ(gwin->is_ambient_light(), length > 23) << length;
		EXPECT_EQ(gwin->in_combat(), length > 24) << length;
		EXPECT_EQ(gwin->special_light_flag(), length > 25 ? 1 : 0) << length;
	}
}

TEST_F(Gamewin_dat, FlagsAreTrueOnlyForOne) {
	for (const uint8_t byte : {0, 1, 2, 255}) {
		root.write("gamedat/gamewin.dat", record(0, 0, 0, 0, 0, 0, -1, 0, {byte, byte, byte, byte}));
		set_other_state();
		gwin->read_gamewin_dat();
		EXPECT_EQ(gwin->is_armageddon(), byte == 1) << int(byte);
		EXPECT_EQ(gwin->is_ambient_light(), byte == 1) << int(byte);
		EXPECT_EQ(gwin->in_combat(), byte == 1) << int(byte);
		EXPECT_EQ(gwin->special_light_flag(), byte == 1 ? 1 : 0) << int(byte);
	}
}

TEST_F(Gamewin_dat, MissingFileChangesNothingButQueuesTheClock) {
	set_other_state();
	ASSERT_FALSE(gwin->get_clock()->in_queue());
	gwin->read_gamewin_dat();
	EXPECT_TRUE(gwin->get_clock()->in_queue());
	EXPECT_EQ(gwin->get_scrolltx(), 1);
	EXPECT_EQ(gwin->get_clock()->get_hour(), 4);
	EXPECT_TRUE(gwin->is_armageddon());
	EXPECT_EQ(gwin->get_special_light(), 77);
}

TEST_F(Gamewin_dat, RoundTripThroughTheWriter) {
	gwin->set_scroll(2000, 17);
	gwin->get_clock()->set_time(40, 7, 30, 0);
	gwin->set_special_light(61);
	gwin->set_armageddon(false);
	gwin->set_ambient_light(true);
	gwin->set_in_combat(false);
	gwin->set_infravision(1);
	gwin->write_gamewin_dat();
	set_other_state();
	gwin->set_ambient_light(false);
	gwin->read_gamewin_dat();
	EXPECT_EQ(gwin->get_scrolltx(), 2000);
	EXPECT_EQ(gwin->get_scrollty(), 17);
	EXPECT_EQ(gwin->get_clock()->get_total_minutes(), (40 * 24 + 7) * 60 + 30);
	EXPECT_EQ(gwin->get_special_light(), 61);
	EXPECT_FALSE(gwin->is_armageddon());
	EXPECT_TRUE(gwin->is_ambient_light());
	EXPECT_FALSE(gwin->in_combat());
	EXPECT_EQ(gwin->special_light_flag(), 1);
}

TEST_F(Gamewin_dat, FailedWriteKeepsTheOldFile) {
	const Bytes old = record(5, 6, 7, 8, 9, 10, -1, 0, {0, 1, 0, 1});
	root.write("gamedat/gamewin.dat", old);
	gwin->set_scroll(99, 98);
	uint64_t total = 0;
	{
		Failing_writes counting;
		gwin->write_gamewin_dat();
		total = counting.writes();
	}
	ASSERT_GT(total, 0u);
	root.write("gamedat/gamewin.dat", old);
	for (uint64_t fail_at = 1; fail_at <= total; ++fail_at) {
		Failing_writes failing(fail_at);
		EXPECT_THROW(gwin->write_gamewin_dat(), file_write_exception) << fail_at;
		EXPECT_TRUE(failing.refused()) << fail_at;
		EXPECT_EQ(read_file(file()), old) << fail_at;
		EXPECT_FALSE(std::filesystem::exists(file() + ".partial")) << fail_at;
	}
}

namespace {
constexpr uint8_t grass = 3; // the colours of the synthetic world's flats
constexpr uint8_t water = 4;
} // namespace

// The stored view position is a 16-bit field over a world of 3072 tiles: a
// position past the edge comes round, the rest of the record as stored, and
// the paint that follows shows the wrapped view.
TEST(Gamewin_dat_view, PositionsOutsideTheWorldComeRoundAndPaint) {
	struct Case {
		int x, y;                 // in the file
		int wrapped_x, wrapped_y; // the view afterwards
		int water_cx, water_cy;   // a water chunk in the wrapped view
		int probe_x, probe_y;     // a screen pixel on it
	};
	const Case cases[] = {
	    {100, 3100, 100, 28, 7, 2, 100, 36},
	    {3100, 100, 28, 100, 2, 7, 36, 100},
	    {65535, 65535, 1023, 1023, 64, 64, 12, 12},
	    {3072, 3072, 0, 0, 0, 0, 4, 4},
	    {6200, 6143, 56, 3071, 4, 0, 68, 12},
	    {3071, 3071, 3071, 3071, 0, 0, 12, 12}, // in the world, on the seam
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
		test_support::Paint_world world;
		world.set_chunk_pattern(c.water_cx, c.water_cy, 1);
		world.load();
		world.place_avatar(wrap_tile(c.wrapped_x + 200), c.wrapped_y); // out of the view
		Game_window& gwin = world.window();
		const Bytes file = record(c.x, c.y, 12, 9, 30, 0, -1, 0, {0, 0, 1, 0});
		std::ofstream(world.path_of("<GAMEDAT>/gamewin.dat"), std::ios::binary)
		    .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
		gwin.read_gamewin_dat();
		EXPECT_EQ(gwin.get_scrolltx(), c.wrapped_x);
		EXPECT_EQ(gwin.get_scrollty(), c.wrapped_y);
		EXPECT_EQ(gwin.get_glide_state(),
		          (std::array<int, 8>{c.wrapped_x, c.wrapped_y, c.wrapped_x, c.wrapped_y, 0, 0, 0, 0}));
		EXPECT_EQ(gwin.get_clock()->get_day(), 12);
		EXPECT_EQ(gwin.get_clock()->get_hour(), 9);
		EXPECT_TRUE(gwin.in_combat());
		gwin.paint_all();
		EXPECT_EQ(world.pixel(c.probe_x, c.probe_y), water);
		EXPECT_EQ(world.pixel(c.probe_x + 128, c.probe_y + 64), grass);
	}
}

// Setting the view brings its tiles into the world, at and past both
// edges, and reads the superchunks under the wrapped view.
TEST(Gamewin_dat_view, ScrollSettersWrapAtBothEdges) {
	struct Case {
		int tile;
		int wrapped;
	};
	const Case cases[] = {{0, 0},         {-1, 3071},    {3071, 3071}, {3072, 0},   {3073, 1},
	                      {-3072, 0},     {-3073, 3071}, {6143, 3071}, {65535, 1023}, {-65536, 2048}};
	test_support::Paint_world world;
	world.load();
	World_map& map = world.map();
	Game_window& gwin = world.window();
	const int tiles_wide = gwin.get_game_width() / 8;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.tile);
		gwin.set_scroll(0, 0);
		gwin.set_scroll_tile(c.tile, c.tile);
		EXPECT_EQ(gwin.get_scrolltx(), c.wrapped);
		EXPECT_EQ(gwin.get_scrollty(), c.wrapped);
		EXPECT_EQ(gwin.get_scroll_box().x, c.wrapped + (tiles_wide - 2) / 2);
		const int s = (c.wrapped / 256) * 12 + c.wrapped / 256;
		EXPECT_TRUE(map.is_superchunk_read(s)) << s;
		gwin.paint_all();
	}
	// A view on the last tile reaches over the seam into the first superchunk.
	EXPECT_TRUE(map.is_superchunk_read(0));
	EXPECT_TRUE(map.is_superchunk_read(143));
}
