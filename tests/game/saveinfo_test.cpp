/*
 * Tests the save information that goes with a saved game, from its raw bytes up to the pictures
 * beside it. The first tests turn Saveinfo_details and a party into bytes through saveinfo_bytes
 * and hand them to Game_window::parse_saveinfo. Later ones let a window write saveinfo.dat into
 * the gamedat directory and read it back, or read it out of zip and Flex save slots. The last
 * tests make thumbnails, which need a real image window and a palette. The fixtures build on
 * Save_test, whose SetUp has to run before theirs because they use the window straight afterwards.
 */
#include "game/saveinfo.h"

#include "actors/actor.h"
#include "app/version_info.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/local_time.h"
#include "game/relight.h"
#include "game/save_test_fixture.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "game/effects.h"
#include "support/paint_fixtures.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_file.h"
#include "world/game_clock.h"
#include <memory>
#include <vector>

#include <SDL3/SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// std::tm counts years from 1900 and months from 0, so month 11 here must reach the file as 12,
// and year 126 as 2026. The other fields sit at their upper ends, which shows up a value that is
// shifted or swapped.
std::tm new_years_eve() {
	std::tm t{};
	t.tm_year = 2026 - 1900;
	t.tm_mon = 11;
	t.tm_mday = 31;
	t.tm_hour = 23;
	t.tm_min = 59;
	t.tm_sec = 59;
	return t;
}

// The small fields get different values so that two swapped fields cannot compare equal. exp and
// health are negative and flags has its top bit set, which checks sign and width. A name longer
// than name_size is cut, with no terminating zero.
Saveinfo_member member(const std::string& name, uint16_t shape) {
	Saveinfo_member m;
	std::memcpy(m.name, name.data(), std::min<size_t>(name.size(), Saveinfo_member::name_size));
	m.shape = shape;
	m.exp = -5;
	m.flags = 0x80000010u;
	m.flags2 = 0x9;
	m.food = 1;
	m.str = 2;
	m.combat = 3;
	m.dex = 4;
	m.intel = 5;
	m.magic = 6;
	m.mana = 7;
	m.training = 8;
	m.health = -3;
	m.shape_file = 0x1234;
	return m;
}

// Compares the whole name array, so bytes after a terminator count too. The other fields are
// compared one by one because a memcmp of the struct could trip over padding.
bool same_member(const Saveinfo_member& a, const Saveinfo_member& b) {
	return std::memcmp(a.name, b.name, sizeof a.name) == 0 && a.shape == b.shape && a.exp == b.exp &&
	       a.flags == b.flags && a.flags2 == b.flags2 && a.food == b.food && a.str == b.str && a.combat == b.combat &&
	       a.dex == b.dex && a.intel == b.intel && a.magic == b.magic && a.mana == b.mana &&
	       a.training == b.training && a.health == b.health && a.shape_file == b.shape_file;
}

Bytes saveinfo_bytes(const Saveinfo_details& d, const std::vector<Saveinfo_member>& party) {
	std::ostringstream text;
	OStreamDataSource out(&text);
	write_saveinfo_data(out, d, party);
	const std::string s = text.str();
	return Bytes(s.begin(), s.end());
}

TEST(Saveinfo_data, records_are_laid_out_field_by_field) {
	Saveinfo_details d;
	d.real_minute = 59;
	d.real_hour = 23;
	d.real_day = 31;
	d.real_month = 12;
	d.real_year = 2026;
	d.game_minute = 30;
	d.game_hour = 7;
	d.game_day = 0xBEEF;
	d.save_count = 0x0102;
	d.party_size = 1;
	d.real_second = 60;
	const Bytes b = saveinfo_bytes(d, {member("Iolo", 0x1F5)});
	// A header of 64 bytes plus one member record of 64.
	ASSERT_EQ(b.size(), 128u);
	// Words are stored low byte first: 2026 is 0x07EA and gives EA 07, day 0xBEEF gives EF BE, and
	// save count 0x0102 gives 02 01. The party size is byte 12, and the seconds come after a zero
	// byte, at 14.
	const Bytes header{59, 23, 31, 12, 0xEA, 0x07, 30, 7, 0xEF, 0xBE, 0x02, 0x01, 1, 0, 60};
	EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin()));
	EXPECT_TRUE(std::all_of(b.begin() + 15, b.begin() + 64, [](uint8_t v) { return v == 0; }));
	// Offsets within the record: name 0 to 17, shape 18, exp 20, flags 24, flags2 28, eight single
	// bytes from 32, health 40, shape_file 42. That makes 44 bytes, so the zero filling starts at
	// 64 + 44 = 108.
	const Bytes record{'I', 'o', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	                   0xF5, 0x01, 0xFB, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0x80, 9, 0, 0, 0,
	                   1, 2, 3, 4, 5, 6, 7, 8, 0xFD, 0xFF, 0x34, 0x12};
	EXPECT_TRUE(std::equal(record.begin(), record.end(), b.begin() + 64));
	EXPECT_TRUE(std::all_of(b.begin() + 108, b.end(), [](uint8_t v) { return v == 0; }));
}

// The writer puts out all nine members, 64 + 9 * 64 = 640 bytes, while the reader fills in eight.
TEST(Saveinfo_data, reader_takes_eight_of_a_full_party_and_long_names_whole) {
	std::vector<Saveinfo_member> party;
	party.push_back(member("An Avatar with a very long name", 721));
	for (int i = 1; i < 9; ++i) {
		party.push_back(member("Member " + std::to_string(i), static_cast<uint16_t>(400 + i)));
	}
	Saveinfo_details d;
	d.party_size = 9;
	const Bytes b = saveinfo_bytes(d, party);
	ASSERT_EQ(b.size(), 640u);
	// The 18 characters fill the name field with no terminator, and the shape follows directly at
	// byte 64 + 18 = 82.
	EXPECT_EQ(std::string(b.begin() + 64, b.begin() + 82), "An Avatar with a v");
	EXPECT_EQ(b[82], 721 & 0xFF);

	IBufferDataView in(b.data(), b.size());
	std::unique_ptr<Saveinfo_details> details;
	std::vector<Saveinfo_member> read;
	Game_window::parse_saveinfo(in, details, read);
	ASSERT_TRUE(details);
	EXPECT_EQ(details->party_size, 9);
	ASSERT_EQ(read.size(), 9u);
	for (int i = 0; i < 8; ++i) {
		EXPECT_TRUE(same_member(read[static_cast<size_t>(i)], party[static_cast<size_t>(i)])) << i;
	}
	// The list is sized by the party size, so a ninth entry exists, but it keeps its default
	// values.
	EXPECT_TRUE(same_member(read[8], Saveinfo_member{}));
}

// Party sizes 0x80 and 0xFF are negative as signed bytes and must give an empty party, not 128 or
// 255 members. The data is a bare header, so a party of three has no records behind it.
TEST(Saveinfo_data, odd_party_sizes_and_short_data) {
	struct Case {
		uint8_t size_byte;
		size_t members;
	};
	const Case cases[] = {{0, 0}, {0x80, 0}, {0xFF, 0}, {3, 3}};
	for (const Case& c : cases) {
		Bytes b(64, 0);
		b[12] = c.size_byte;
		IBufferDataView in(b.data(), b.size());
		std::unique_ptr<Saveinfo_details> details;
		// Starting with one member shows that the reader drops what the list held before.
		std::vector<Saveinfo_member> read{Saveinfo_member{}};
		Game_window::parse_saveinfo(in, details, read);
		ASSERT_EQ(read.size(), c.members) << int(c.size_byte);
		// Members past the data read as all bits set.
		for (const Saveinfo_member& m : read) {
			EXPECT_EQ(m.shape, 0xFFFF);
			EXPECT_EQ(m.health, -1);
		}
		// Reading the header alone stays inside the 64 bytes. The source fails once a member is
		// read beyond them.
		EXPECT_TRUE(in.has_failed() == (c.members != 0));
	}
}

// Gives the window an Avatar, a game time and a fixed wall clock, so that the bytes written can be
// foretold. The window is handed the address of avatar, which is a member here so that it lives as
// long as the test object.
class Saveinfo_test : public Save_test {
protected:
	void SetUp() override {
		Save_test::SetUp();
		// Flag 4 belongs to the first 32-bit flag word, as 0x10. Flag 35 belongs to the second, as
		// bit 35 - 32 = 3, or 0x08.
		avatar.set_flag(4);
		avatar.set_flag(35);
		gwin->set_main_actor(&avatar);
		gwin->get_clock()->set_time(1234, 7, 30, 0);
	}
	Bytes saveinfo() const { return read_file(gamedat / "saveinfo.dat"); }
	// Keeps the writer's messages out of the test log. The capture is ended before an exception
	// goes on, because googletest allows one stdout capture at a time and the next one would abort
	// the run.
	void write_info(bool screenshot = false) {
		testing::internal::CaptureStdout();
		try {
			gwin->write_saveinfo(screenshot);
		} catch (...) {
			testing::internal::GetCapturedStdout();
			throw;
		}
		testing::internal::GetCapturedStdout();
	}
	Actor avatar;
	Local_time::Fixed_time when{new_years_eve()};
};

TEST_F(Saveinfo_test, writer_stamps_time_clock_and_party) {
	write_info();
	const Bytes b = saveinfo();
	ASSERT_EQ(b.size(), 128u);
	// Day 1234 is 0x04D2 and is stored as D2 04. The save count after it is 1, since this is the
	// first write.
	const Bytes header{59, 23, 31, 12, 0xEA, 0x07, 30, 7, 1234 & 0xFF, 1234 >> 8, 1, 0, 1, 0, 59};
	EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin()));
	EXPECT_EQ(b[64 + 24], 0x10); // flag 4
	EXPECT_EQ(b[64 + 28], 0x08); // flag 35
	// The version text is "Unknown" here; a newgame.ver that is already present keeps its text, as
	// a later test shows.
	EXPECT_EQ(read_text(gamedat / "newgame.ver"), "Unknown");
	std::ostringstream version;
	print_product_title(version);
	print_version_info(version);
	EXPECT_EQ(read_text(gamedat / "orvan.ver"), version.str());
}

// The writer takes the count from the saveinfo.dat already in gamedat and adds one. A restore
// therefore sets the count back to that of the restored save, and the next write counts on from
// there: 1, 2, back to 1, then 2.
TEST_F(Saveinfo_test, save_count_carries_over) {
	Gamedat_tree tree = synthetic_gamedat();
	// The count must start from nothing, so the tree goes in without save information of its own.
	tree.erase("saveinfo.dat");
	fill_gamedat(tree);
	write_info();
	EXPECT_EQ(saveinfo()[10], 1);
	save_compression_level = 2;
	gwin->save_gamedat(save_path("first.sav"), "first");
	write_info();
	EXPECT_EQ(saveinfo()[10], 2);
	gwin->restore_gamedat(save_path("first.sav"));
	EXPECT_EQ(saveinfo()[10], 1);
	write_info();
	EXPECT_EQ(saveinfo()[10], 2);

	// The count has 16 bits, so 0xFFFF + 1 wraps to 0.
	Bytes wrapped = saveinfo();
	wrapped[10] = 0xFF;
	wrapped[11] = 0xFF;
	root.write("gamedat/saveinfo.dat", wrapped);
	write_info();
	EXPECT_EQ(saveinfo()[10] | saveinfo()[11] << 8, 0);
}

// The old picture has to go even when no new one can be made, or the next save would carry a
// thumbnail of some earlier state.
TEST_F(Saveinfo_test, newgame_version_is_kept_and_an_old_thumbnail_goes) {
	root.write("gamedat/newgame.ver", "Lanterfel 0.1");
	root.write("gamedat/scrnshot.shp", "an old picture");
	// Captured here and not through write_info, which throws the output away, because the message
	// is checked below.
	testing::internal::CaptureStdout();
	// Without an image window there is no thumbnail to make either.
	gwin->write_saveinfo(true);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Creating screenshot for savegame"), std::string::npos);
	EXPECT_EQ(read_text(gamedat / "newgame.ver"), "Lanterfel 0.1");
	EXPECT_FALSE(fs::exists(gamedat / "scrnshot.shp"));
	EXPECT_EQ(gwin->make_save_screenshot(), nullptr);
}

TEST_F(Saveinfo_test, live_game_information_is_read_back) {
	write_info();
	// A shape that is already set goes in, to show that the reader clears it when gamedat holds no
	// thumbnail.
	auto shape = std::make_unique<Shape>();
	std::unique_ptr<Saveinfo_details> details;
	std::vector<Saveinfo_member> party;
	gwin->read_current_saveinfo(shape, details, party);
	ASSERT_TRUE(details);
	EXPECT_EQ(details->game_day, 1234);
	ASSERT_EQ(party.size(), 1u);
	EXPECT_EQ(party[0].flags, 0x10u);
	EXPECT_EQ(shape, nullptr);

	// Without saveinfo.dat the details and party of the previous read must not linger.
	fs::remove(gamedat / "saveinfo.dat");
	gwin->read_current_saveinfo(shape, details, party);
	EXPECT_EQ(details, nullptr);
	EXPECT_TRUE(party.empty());
}

// The dialogs show the leader by the name the player gave the Avatar, not
// by the title the game gives it in talk.
TEST_F(Saveinfo_test, the_avatar_is_saved_under_its_own_name) {
	Actor robin("Robin", 721);
	gwin->set_main_actor(&robin);
	write_info();
	// robin is a local of this test, so the window goes back to the fixture's Avatar before robin
	// is destroyed.
	gwin->set_main_actor(&avatar);
	const Bytes b = saveinfo();
	ASSERT_GE(b.size(), 64u + 18u);
	// The length of 6 takes the terminating zero into the comparison, so a longer name that starts
	// with "Robin" would fail.
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 64, 6), std::string("Robin\0", 6));
	auto shape = std::make_unique<Shape>();
	std::unique_ptr<Saveinfo_details> details;
	std::vector<Saveinfo_member> party;
	gwin->read_current_saveinfo(shape, details, party);
	ASSERT_EQ(party.size(), 1u);
	EXPECT_EQ(std::string(party[0].name), "Robin");
}

// A zip save, a Flex save and the slot readers.
class Slot_info_test : public Save_test {
protected:
	// The game day serves as a marker: a test tells by it which save's information it got back.
	static Bytes info_with_day(uint16_t day) {
		Saveinfo_details d;
		d.game_day = day;
		d.party_size = 1;
		return saveinfo_bytes(d, {member("Dupre", 9)});
	}
	// Builds a shape file of 25 bytes: total length 4, one frame offset 4, four extents 8, span
	// length 2, span position 4, pixel 1 and the closing zero word 2. The frame starts at 8, after
	// the length and the offset. Extents of zero give a frame of 1 by 1.
	static Bytes one_pixel_shape() {
		Bytes b;
		put_u32_le(b, 4 + 4 + 8 + 2 + 4 + 1 + 2);
		put_u32_le(b, 8);
		for (const uint32_t extent : {0u, 0u, 0u, 0u}) {
			put_u16_le(b, extent);
		}
		// A span length is shifted left by one and the low bit marks encoding, so 1 << 1 = 2.
		put_u16_le(b, 2); // one pixel, not encoded
		put_u16_le(b, 0);
		put_u16_le(b, 0);
		b.push_back(42);
		put_u16_le(b, 0);
		return b;
	}
	struct Read {
		bool result;
		std::string title;
		std::unique_ptr<Shape> shape;
		std::unique_ptr<Saveinfo_details> details;
		std::vector<Saveinfo_member> party;
	};
	// Starts with empty outputs, so whatever is set afterwards came from the slot.
	Read read_slot(int slot) {
		Read r;
		r.result = gwin->read_slot_saveinfo(slot, r.title, r.shape, r.details, r.party);
		return r;
	}
};

// The entry names differ in case from the names used in gamedat and are still found. One entry is
// deflated and the other is not, so both ways of storing are read. The title comes from the zip
// comment, not from the title in front of the archive.
TEST_F(Slot_info_test, zip_slots_give_comment_picture_and_information) {
	std::vector<Zip_entry> entries{Zip_entry::file("identity", "*")};
	Zip_entry info;
	info.name = "SAVEINFO.DAT";
	info.data = info_with_day(77);
	info.deflate = true;
	entries.push_back(info);
	Zip_entry shot;
	shot.name = "ScrnShot.shp";
	shot.data = one_pixel_shape();
	entries.push_back(shot);
	write_save("orvan04si.sav", zip_save("prefix title", entries, "the comment"));
	Read r = read_slot(4);
	EXPECT_TRUE(r.result);
	EXPECT_EQ(r.title, "the comment");
	ASSERT_TRUE(r.details);
	EXPECT_EQ(r.details->game_day, 77);
	ASSERT_EQ(r.party.size(), 1u);
	EXPECT_EQ(std::string(r.party[0].name), "Dupre");
	ASSERT_TRUE(r.shape);
	ASSERT_NE(r.shape->get_frame(0), nullptr);

	// With an empty comment the slot reader answers "UNNAMED", yet the list of slot titles still
	// shows the title in front of the archive. A shape passed in is left alone when the save has
	// no picture, unlike in read_current_saveinfo, while the details come back null.
	write_save("orvan04si.sav", zip_save("prefix title", {Zip_entry::file("identity", "*")}, ""));
	auto kept = std::make_unique<Shape>();
	Shape* old = kept.get();
	std::string title;
	std::unique_ptr<Saveinfo_details> details;
	std::vector<Saveinfo_member> party;
	EXPECT_TRUE(gwin->read_slot_saveinfo(4, title, kept, details, party));
	EXPECT_EQ(title, "UNNAMED");
	EXPECT_EQ(kept.get(), old);
	EXPECT_EQ(details, nullptr);
	gwin->read_slot_titles();
	EXPECT_EQ(gwin->get_save_name(4), "prefix title");
}

// A Flex save has its thumbnail first, if there is one, and its information next, so the reader
// looks no further than two entries. The empty entry in the third case still counts as one of the
// two, which puts the information out of reach.
TEST_F(Slot_info_test, flex_slots_look_at_their_first_two_entries) {
	struct Case {
		const char* what;
		std::vector<std::optional<Bytes>> slots;
		bool picture;
		int day; // -1: no information
	};
	const Case cases[] = {
	    {"thumbnail and information",
	     {flex_save_entry("scrnshot.shp", one_pixel_shape()), flex_save_entry("saveinfo.dat", info_with_day(5))},
	     true, 5},
	    {"no thumbnail",
	     {flex_save_entry("saveinfo.dat", info_with_day(6)), flex_save_entry("identity", bytes_of("*"))},
	     false, 6},
	    {"information third", {Bytes{}, flex_save_entry("identity", bytes_of("*")),
	                           flex_save_entry("saveinfo.dat", info_with_day(7))},
	     false, -1},
	    {"a name with a trailing dot", {flex_save_entry("saveinfo.dat.", info_with_day(8))}, false, 8},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		write_save("orvan06si.sav", flex_with_slots("Flex title", c.slots));
		Read r = read_slot(6);
		EXPECT_TRUE(r.result);
		EXPECT_EQ(r.title, "Flex title");
		EXPECT_EQ(r.shape != nullptr, c.picture);
		EXPECT_EQ(r.details != nullptr, c.day >= 0);
		if (r.details) {
			EXPECT_EQ(r.details->game_day, c.day);
		}
	}
}

// A slot without a file throws. A file of unknown kind gives false but still fills in the title,
// so a caller can show it.
TEST_F(Slot_info_test, damaged_and_missing_slots) {
	EXPECT_THROW(read_slot(8), file_read_exception);

	write_save("orvan08si.sav", "neither Flex nor zip, but a title");
	Read neither = read_slot(8);
	EXPECT_FALSE(neither.result);
	EXPECT_EQ(neither.title, "neither Flex nor zip, but a title");

	// A short information entry reads as ended, not into the next entry.
	Bytes info = info_with_day(9);
	// The 20 bytes kept still hold the game day at 8 and the party size at 12, but the member
	// record at 64 is gone. Reading on into the next entry would give shape 0x1111 from its
	// filling, not 0xFFFF.
	info.resize(20);
	Bytes flex = flex_with_slots("t", {flex_save_entry("saveinfo.dat", info),
	                                   flex_save_entry("identity", Bytes(200, 0x11))});
	write_save("orvan08si.sav", flex);
	Read cut = read_slot(8);
	ASSERT_TRUE(cut.details);
	EXPECT_EQ(cut.details->game_day, 9);
	ASSERT_EQ(cut.party.size(), 1u);
	EXPECT_EQ(cut.party[0].shape, 0xFFFF);

	// An index entry running past the file is not followed.
	poke_u32_le(flex, flex_index_record(0) + 4, 0x7FFFFFFF);
	write_save("orvan08si.sav", flex);
	Read past = read_slot(8);
	EXPECT_TRUE(past.result);
	EXPECT_EQ(past.details, nullptr);
}

// Thumbnails need an image window: SDL's headless video driver.
class Screenshot_test : public Save_test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		Save_test::SetUp();
		// The base fixture's window is destroyed before the new one is made, so two windows do not
		// exist at the same time.
		gwin.reset();
		testing::internal::CaptureStdout();
		auto window = std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point);
		testing::internal::GetCapturedStdout();
		gwin = std::make_unique<Game_window>(std::move(window));
		uint8_t palette[768];
		// The three components stay below 64 and vary at different rates, which gives the
		// thumbnail a spread of colours to match against.
		for (int i = 0; i < 256; ++i) {
			palette[3 * i] = static_cast<uint8_t>(i % 64);
			palette[3 * i + 1] = static_cast<uint8_t>((i / 64) * 16);
			palette[3 * i + 2] = static_cast<uint8_t>((i * 7) % 64);
		}
		gwin->get_pal()->set_from_bytes(palette);
	}
	// The cached palette is reached by a static call and outlives the window, so it is freed for
	// the tests that follow.
	void TearDown() override {
		Save_test::TearDown();
		Screen_palette::free_cached_palette();
	}
};

TEST_F(Screenshot_test, thumbnail_is_a_one_frame_shape_of_the_map_alone) {
	Image_buffer8* ib = gwin->get_win()->get_ib8();
	// Fills the buffer with colours that must not turn up in the thumbnail, which paints the map
	// afresh.
	ib->fill8(37);
	ib->fill8_rect(101, 30, 30, 160, 100);
	std::unique_ptr<Shape> shot = gwin->make_save_screenshot();
	// Whatever lighting the screenshot suspends must be given back by the time it returns.
	EXPECT_EQ(Relight::suspension_count(), 0);
	ASSERT_TRUE(shot);
	ASSERT_EQ(shot->get_num_frames(), 1u);
	const Shape_frame* frame = shot->get_frame(0);
	ASSERT_NE(frame, nullptr);
	EXPECT_TRUE(frame->is_rle());
	EXPECT_EQ(frame->get_width(), 96);
	EXPECT_EQ(frame->get_height(), 60);
	EXPECT_EQ(frame->get_xleft(), 0);
	EXPECT_EQ(frame->get_yabove(), 0);

	Image_buffer8 back(96, 60);
	// Colour 255 tells pixels the frame never drew from those it drew black.
	back.fill8(255);
	frame->draw_rle(&back, 0, 0);
	// With no world to paint, the map alone is black: nothing of what the
	// buffer held shows.
	for (const auto& [x, y] : {std::pair{0, 0}, std::pair{(160 - 16) / 3 + 1, (100 - 10) / 3 + 1}, std::pair{95, 59}}) {
		EXPECT_EQ(back.get_pixel8(x, y), 0) << x << "," << y;
	}

	testing::internal::CaptureStdout();
	gwin->write_saveinfo(true);
	testing::internal::GetCapturedStdout();
	Shape_file written((gamedat / "scrnshot.shp").string());
	ASSERT_NE(written.get_frame(0), nullptr);
	EXPECT_EQ(written.get_frame(0)->get_width(), 96);

	// Writing without a screenshot also removes the picture left by the write before.
	gwin->write_saveinfo(false);
	EXPECT_FALSE(fs::exists(gamedat / "scrnshot.shp"));
}
} // namespace

namespace {
// A window over the view, painted in one colour.
struct Square_gump : Gump {
	Square_gump() : Gump(nullptr, 1) {}
	void paint() override { current_paint_buffer()->fill8_rect(200, 100, 60, 50, 50); }
};

// Lists the 96 * 60 = 5760 pixels row by row, the order of the flat array that create_thumbnail
// returns.
std::vector<uint8_t> thumbnail_pixels(const Shape_frame& frame) {
	Image_buffer8 back(96, 60);
	back.fill8(255);
	frame.draw_rle(&back, 0, 0);
	std::vector<uint8_t> pixels;
	for (int y = 0; y < 60; ++y) {
		for (int x = 0; x < 96; ++x) {
			pixels.push_back(back.get_pixel8(x, y));
		}
	}
	return pixels;
}

uint8_t palette_bytes[768];
} // namespace

// Takes a thumbnail of a view covered by a gump, text and darkness. It then strips these by hand,
// paints again and reduces the result itself, and both pictures must agree pixel for pixel.
TEST(SaveThumbnail, ShowsTheUnlitMapAloneAndLeavesTheWindowAsItWas) {
	test_support::Paint_world world;
	world.load();
	world.place_avatar(100, 100);
	Game_window& gwin = world.window();
	gwin.set_scroll_tile(0, 0);
	for (int i = 0; i < 256; ++i) {
		palette_bytes[3 * i] = static_cast<uint8_t>(i % 64);
		palette_bytes[3 * i + 1] = static_cast<uint8_t>((i / 4) % 64);
		palette_bytes[3 * i + 2] = static_cast<uint8_t>((i * 7) % 64);
	}
	gwin.get_pal()->set_from_bytes(palette_bytes);
	gwin.get_clock()->set_time(0, 0, 0, 0);
	// The settings are shared beyond this test, so a copy is kept and put back at the end.
	const Relight_settings saved = Relight::settings();
	Relight::settings().enabled = true;
	Relight::settings().colour = false; // the light burnt into the frame
	gwin.get_gump_handler()->add_gump(std::make_unique<Square_gump>());
	gwin.get_effects()->add_text_at("Floating words", 40, 150);
	gwin.paint_all();
	const std::vector<uint8_t> before = world.visible_pixels();

	std::unique_ptr<Shape> shot = gwin.make_save_screenshot();
	EXPECT_EQ(world.visible_pixels(), before) << "the window shows what it showed";
	EXPECT_EQ(Relight::suspension_count(), 0);
	ASSERT_TRUE(shot);

	// The same view with no gump, no text and no light.
	gwin.get_gump_handler()->close_all_gumps();
	gwin.get_effects()->remove_texts();
	Relight::settings().enabled = false;
	gwin.paint_all();
	const std::vector<uint8_t> map_alone = world.visible_pixels();
	// Guards the comparison below: if the covered and the bare view looked alike, a matching
	// thumbnail would prove nothing.
	EXPECT_NE(map_alone, before) << "the gump and the light show in the window";
	uint8_t current[768];
	std::memcpy(current, gwin.get_pal()->get_colours(), sizeof current);
	// The thumbnail's second palette is the cached copy when there is one, otherwise the current
	// colours serve for both.
	const Screen_palette* cached = gwin.get_pal()->cached_copy();
	std::unique_ptr<uint8_t[]> expected =
	    gwin.get_win()->create_thumbnail(current, cached != nullptr ? cached->get_colours() : current);
	ASSERT_TRUE(expected);
	EXPECT_EQ(thumbnail_pixels(*shot->get_frame(0)), std::vector<uint8_t>(expected.get(), expected.get() + 96 * 60));
	Relight::settings() = saved;
	Screen_palette::free_cached_palette();
}
