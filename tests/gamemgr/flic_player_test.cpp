// The FLIC player over animations made by the FLIC writer: every chunk type
// decodes to the writer's pictures and palettes, frame ranges, rewinds,
// pacing and presentation follow the due times of the manual clock, and
// hostile headers and chunks stay inside the frame buffer.
#include "gamemgr/flic_player.h"

#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/scene_screen.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/palette.h"
#include "files/file_spec.h"
#include "support/flic_writer.h"
#include "support/game_data_fixtures.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using namespace test_support;

namespace {
Flic_picture pixels_of(const Image_buffer8& b) {
	Flic_picture out;
	for (int y = 0; y < b.get_height(); ++y) {
		const uint8_t* row = b.get_pixels() + static_cast<size_t>(y) * b.get_line_width();
		out.insert(out.end(), row, row + b.get_width());
	}
	return out;
}

// The w x h area of the buffer whose top left corner is (x, y).
Flic_picture area_of(Image_buffer8& b, int x, int y, int w, int h) {
	Flic_picture out;
	for (int j = 0; j < h; ++j) {
		for (int i = 0; i < w; ++i) {
			out.push_back(b.get_pixel8(x + i, y + j));
		}
	}
	return out;
}

std::vector<uint8_t> palette_of(Flic_player& p) {
	const uint8_t* c = p.get_palette().get_colours();
	return {c, c + 768};
}

std::vector<uint8_t> palette_bytes(const Flic_palette& p) { return {p.begin(), p.end()}; }

class Flic_player_test : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	void SetUp() override {
		// Presents take no wait for the screen's refresh without vertical sync.
		saved_config = config;
		config = &store;
		store.set_int("config/video/vsync", 0, false);
		gwin = headless_game_window();
		clock.emplace(1000);
	}
	void TearDown() override {
		clock.reset();
		gwin.reset();
		config = saved_config;
	}
	Image_window8& win() { return *gwin->get_win(); }
	Image_buffer8& screen() { return *win().get_ibuf(); }
	static std::unique_ptr<Flic_player> player_of(const Bytes& bytes) {
		return std::make_unique<Flic_player>(Bytes(bytes));
	}

	Config_store store;
	Config_store* saved_config = nullptr;
	std::unique_ptr<Game_window> gwin;
	std::optional<Ticks::Manual_clock> clock;
};

TEST_F(Flic_player_test, every_chunk_type_gives_the_writers_pixels_and_palette) {
	struct Case {
		const char* name;
		uint16_t magic;
		int width;
		int height;
	};
	// An odd width takes the word delta's last-pixel words.
	for (const Case c : {Case{"fli 320", Flic_writer::fli, 320, 200}, Case{"flc 320", Flic_writer::flc, 320, 200},
	                     Case{"flc odd", Flic_writer::flc, 61, 37}, Case{"fli odd", Flic_writer::fli, 45, 20}}) {
		SCOPED_TRACE(c.name);
		const Flic_picture p0 = flic_test_picture(c.width, c.height, 1);
		const Flic_picture p1 = flic_test_picture(c.width, c.height, 2);
		const Flic_picture p2 = flic_test_picture(c.width, c.height, 3);
		const Flic_palette pal4 = flic_test_palette(1);
		const Flic_palette pal11 = flic_test_palette(7);
		Flic_writer w(c.magic, c.width, c.height, 5);
		w.frame({Flic_writer::colour_256(pal4), w.byte_run(p0)});              // 0: type 4, 15
		w.frame({w.word_delta(p0, p1)});                                        // 1: type 7
		w.frame({Flic_writer::colour_64(pal11), w.byte_delta(p1, p2)});         // 2: type 11, 12
		w.frame({Flic_writer::black()});                                        // 3: type 13
		w.frame({w.copy(p1)});                                                  // 4: type 16
		w.frame({Flic_writer::stamp(), w.byte_delta(p1, p0)});                  // 5: type 18 skipped
		const std::unique_ptr<Flic_player> player = player_of(w.bytes());
		const std::vector<Flic_picture> expected = {p0, p1, p2, Flic_picture(p0.size(), 0), p1, p0};
		const std::vector<std::vector<uint8_t>> palettes = {palette_bytes(pal4), palette_bytes(pal4),
		                                                    palette_bytes(pal11)};
		testing::internal::CaptureStderr();
		for (int f = 0; f < 6; ++f) {
			player->play_frames(&win(), f, f, 0, 100);
			ASSERT_EQ(pixels_of(*player->get_frame_buffer()), expected[static_cast<size_t>(f)]) << "frame " << f;
			if (f < 3) {
				EXPECT_EQ(palette_of(*player), palettes[static_cast<size_t>(f)]) << "frame " << f;
			}
			// Shown centred in the game area.
			const int x = (320 - c.width) / 2;
			const int y = (200 - c.height) / 2;
			ASSERT_EQ(area_of(screen(), x, y, c.width, c.height), expected[static_cast<size_t>(f)]) << "frame " << f;
		}
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
		          "FLIC ERROR: Postage Stamp Image not supported (chunk type FLI_PSTAMP == 18)\n");
	}
}

TEST_F(Flic_player_test, colour_chunks_black_out_what_they_do_not_name_and_apply_once_after_a_rewind) {
	Flic_writer w(Flic_writer::flc, 8, 4, 10);
	Flic_colour_packet first16;
	for (int i = 0; i < 16; ++i) {
		first16.colours.push_back({static_cast<uint8_t>(i + 1), 2, 3});
	}
	// A second packet skips 4 colours after the first 16.
	Flic_colour_packet after_skip{4, {{10, 20, 30}}};
	w.frame({Flic_writer::colour_packets(11, {first16, after_skip}), Flic_writer::black()});
	w.frame({Flic_writer::black()});
	const std::unique_ptr<Flic_player> player = player_of(w.bytes());
	player->get_palette().set_from_bytes(std::vector<uint8_t>(768, 33).data());
	player->play_frames(&win(), 0, 0, 0, 100);
	const std::vector<uint8_t> got = palette_of(*player);
	for (int i = 0; i < 256; ++i) {
		SCOPED_TRACE(i);
		const uint8_t* rgb = got.data() + 3 * i;
		if (i < 16) {
			EXPECT_EQ(rgb[0], i + 1);
		} else if (i == 20) {
			EXPECT_EQ(rgb[0], 10);
			EXPECT_EQ(rgb[2], 30);
		} else {
			EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
		}
	}
	// The window shows the player's colours.
	EXPECT_NE(win().get_palette()[0], 0);
	// After a rewind the same first chunk is not handed to the window again:
	// a palette the caller put there stays.
	player->play_frames(&win(), 1, 1, 0, 100);
	uint8_t grey[768];
	std::memset(grey, 40, sizeof grey);
	win().set_palette(grey, 63, 100);
	player->play_frames(&win(), 0, 0, 0, 100);
	const uint8_t kept = win().get_palette()[3 * 100];
	EXPECT_NE(kept, 0) << "the rewound colour chunk was applied again";
}

TEST_F(Flic_player_test, brightness_change_repaints_with_the_new_brightness) {
	const Flic_picture p = flic_test_picture(16, 8, 1);
	const Bytes bytes = flc_of_pictures({p, flic_test_picture(16, 8, 2)}, flic_test_palette(3), 16, 8, 10);
	const std::unique_ptr<Flic_player> player = player_of(bytes);
	player->play_frames(&win(), 0, 0, 0, 100);
	bool lit = false;
	for (int i = 0; i < 768; ++i) {
		lit = lit || win().get_palette()[i] != 0;
	}
	ASSERT_TRUE(lit);
	// Frame 1 has no colour chunk: the brightness alone marks the palette.
	player->play_frames(&win(), 1, 1, 0, 0);
	for (int i = 0; i < 768; ++i) {
		ASSERT_EQ(win().get_palette()[i], 0) << i;
	}
	EXPECT_EQ(player->get_palette().get_brightness(), 0);
}

TEST_F(Flic_player_test, ranges_rewinds_and_due_times) {
	std::vector<Flic_picture> pictures;
	for (int i = 0; i < 8; ++i) {
		pictures.push_back(flic_test_picture(32, 20, i + 1));
	}
	// FLI speed counts in 1/100 s here: 5 is 50 ms; FLC speed is in ms.
	for (const bool fli : {true, false}) {
		SCOPED_TRACE(fli ? "fli" : "flc");
		const Bytes bytes = fli ? fli_of_pictures(pictures, flic_test_palette(1), 32, 20, 5)
		                        : flc_of_pictures(pictures, flic_test_palette(1), 32, 20, 70);
		const uint32_t period = fli ? 50 : 70;
		const std::unique_ptr<Flic_player> player = player_of(bytes);
		EXPECT_EQ(player->frame_period(), period);
		const auto shown = [&] { return area_of(screen(), 144, 90, 32, 20); };

		// A single frame: waited for, drawn, not presented.
		uint64_t shows = win().get_show_count();
		clock->set(5000);
		EXPECT_EQ(player->play_frames(&win(), 2, 2, 5100, 100), 5100 + period);
		EXPECT_EQ(clock->now(), 5100u);
		EXPECT_EQ(shown(), pictures[2]);
		EXPECT_EQ(player->get_current_frame(), 3);
		EXPECT_EQ(win().get_show_count(), shows);

		// Frame 3 when 2 was last: last exclusive, presented on time.
		shows = win().get_show_count();
		EXPECT_EQ(player->play_frames(&win(), 3, 4, 0, 100), 5100 + period);
		EXPECT_EQ(shown(), pictures[3]);
		EXPECT_EQ(win().get_show_count(), shows + 1);

		// Frame 1 after 3 rewinds and decodes 0 silently.
		shows = win().get_show_count();
		const uint64_t before_rewind = clock->now();
		EXPECT_EQ(player->play_frames(&win(), 1, 2, 0, 100), before_rewind + period);
		EXPECT_EQ(shown(), pictures[1]);
		EXPECT_EQ(player->get_current_frame(), 2);
		EXPECT_EQ(win().get_show_count(), shows + 1);

		// 0 to -1: every frame through the last, each presented at its time.
		shows = win().get_show_count();
		const uint64_t start = clock->now();
		EXPECT_EQ(player->play_frames(&win(), 0, -1, 0, 100), start + 8 * period);
		EXPECT_EQ(clock->now(), start + 7 * period);
		EXPECT_EQ(shown(), pictures[7]);
		EXPECT_EQ(win().get_show_count(), shows + 8);

		// Negative first counts from the end; a range already passed plays
		// nothing and gives the start time back.
		const uint64_t before_tail = clock->now();
		EXPECT_EQ(player->play_frames(&win(), -2, -1, 0, 100), before_tail + 2 * period);
		EXPECT_EQ(shown(), pictures[7]);
		EXPECT_EQ(player->play_frames(&win(), 8, 9, 1234, 100), 1234u);
	}
}

TEST_F(Flic_player_test, late_frames_are_drawn_but_not_presented) {
	std::vector<Flic_picture> pictures;
	for (int i = 0; i < 4; ++i) {
		pictures.push_back(flic_test_picture(20, 10, i + 1));
	}
	const std::unique_ptr<Flic_player> player = player_of(flc_of_pictures(pictures, flic_test_palette(1), 20, 10, 30));
	clock->set(10000);
	const uint64_t shows = win().get_show_count();
	// Started 100 ms ago: frames 0 to 3 fall due at -100, -70, -40 and -10 ms.
	EXPECT_EQ(player->play_frames(&win(), 0, 4, 9900, 100), 9900u + 4 * 30);
	EXPECT_EQ(win().get_show_count(), shows);
	EXPECT_EQ(area_of(screen(), 150, 95, 20, 10), pictures[3]);
	EXPECT_EQ(clock->now(), 10000u);
}

TEST_F(Flic_player_test, prefix_and_header_checks) {
	const Flic_picture p = flic_test_picture(10, 6, 1);
	Flic_writer w(Flic_writer::flc, 10, 6, 40);
	w.with_prefix({1, 2, 3, 4, 5, 6, 7, 8}).frame({Flic_writer::colour_256(flic_test_palette(2)), w.byte_run(p)});
	const std::unique_ptr<Flic_player> player = player_of(w.bytes());
	EXPECT_EQ(player->get_prefix(), (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
	Flic_info info;
	player->get_info(&info);
	EXPECT_EQ(info.frames, 1);
	EXPECT_EQ(info.width, 10);
	EXPECT_EQ(info.height, 6);
	EXPECT_EQ(info.depth, 8);
	EXPECT_EQ(info.speed, 40);
	player->get_info(nullptr);
	player->play_frames(&win(), 0, 0, 0, 100);
	EXPECT_EQ(pixels_of(*player->get_frame_buffer()), p);

	struct Bad {
		const char* name;
		int width;
		int height;
		uint16_t magic;
	};
	for (const Bad b : {Bad{"magic", 10, 10, 0x1234}, Bad{"no width", 0, 10, Flic_writer::flc},
	                    Bad{"no height", 10, 0, Flic_writer::fli}, Bad{"too wide", 4097, 1, Flic_writer::flc},
	                    Bad{"too high", 1, 4097, Flic_writer::flc}}) {
		SCOPED_TRACE(b.name);
		const Bytes bytes = Flic_writer(b.magic, b.width, b.height, 1).bytes();
		try {
			Flic_player bad{Bytes(bytes)};
			ADD_FAILURE() << "accepted";
		} catch (const orvan_exception& e) {
			EXPECT_STREQ(e.what(), "Not a valid FLI file");
		}
	}
	EXPECT_THROW(Flic_player{Bytes{}}, orvan_exception);
	EXPECT_THROW(Flic_player{Bytes(5, 0xAF)}, orvan_exception);
	// The largest allowed side is taken.
	EXPECT_NO_THROW(Flic_player{Flic_writer(Flic_writer::flc, 4096, 1, 1).bytes()});
}

TEST_F(Flic_player_test, unknown_chunks_are_reported_and_skipped_by_their_size) {
	const Flic_picture p = flic_test_picture(12, 5, 1);
	Flic_writer w(Flic_writer::flc, 12, 5, 10);
	w.frame({Flic_writer::chunk(99, Bytes(9, 0xEE)), w.copy(p)});
	const std::unique_ptr<Flic_player> player = player_of(w.bytes());
	testing::internal::CaptureStderr();
	player->play_frames(&win(), 0, 0, 0, 100);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "FLIC ERROR: Invalid chunk type: 99\n");
	EXPECT_EQ(pixels_of(*player->get_frame_buffer()), p);
}

// Counts and offsets that point past the line, the frame and the data: the
// writes stay in the frame buffer, and the frame's decoding ends at the end
// of its bytes.
TEST_F(Flic_player_test, hostile_chunks_stay_within_bounds) {
	const int width = 10;
	const int height = 4;
	const auto run = [&](const std::vector<Bytes>& chunks, bool cut_short = false) {
		Flic_writer w(Flic_writer::flc, width, height, 10);
		w.frame(chunks);
		Bytes bytes = w.bytes();
		if (cut_short) {
			bytes.resize(bytes.size() - 3);
		}
		auto player = player_of(bytes);
		testing::internal::CaptureStderr();
		player->play_frames(&win(), 0, 0, 0, 100);
		testing::internal::GetCapturedStderr();
		return pixels_of(*player->get_frame_buffer());
	};
	const Flic_picture black(static_cast<size_t>(width * height), 0);
	// Byte delta: a literal run of 100 bytes from column 5 of the last line
	// and a fill of 128 from column 250, then lines below the frame.
	Bytes lc;
	put_u16_le(lc, 3);
	put_u16_le(lc, 3);
	lc.push_back(2);
	lc.push_back(5);
	lc.push_back(100);
	lc.insert(lc.end(), 100, 7);
	lc.push_back(250);
	lc.push_back(0x80);
	lc.push_back(9);
	lc.push_back(1);
	lc.push_back(0);
	lc.push_back(5);
	lc.insert(lc.end(), 5, 8);
	lc.push_back(1);
	lc.push_back(0);
	lc.push_back(0x81);
	lc.push_back(6);
	Flic_picture got = run({Flic_writer::chunk(12, lc)});
	Flic_picture want = black;
	for (int x = 5; x < width; ++x) {
		want[static_cast<size_t>(3 * width + x)] = 7;
	}
	EXPECT_EQ(got, want);

	// Byte run: 100 repeats and 120 literal bytes on a line of 10.
	Bytes brun;
	for (int y = 0; y < height; ++y) {
		brun.push_back(2);
		brun.push_back(100);
		brun.push_back(static_cast<uint8_t>(y + 1));
		brun.push_back(static_cast<uint8_t>(-120));
		brun.insert(brun.end(), 120, 9);
	}
	got = run({Flic_writer::chunk(15, brun)});
	for (int y = 0; y < height; ++y) {
		for (int x = 0; x < width; ++x) {
			EXPECT_EQ(got[static_cast<size_t>(y * width + x)], y + 1) << x << "," << y;
		}
	}

	// Word delta: a last-pixel word, a literal of 60 words from column 6 of
	// line 0 and a repeat of 100 words, then a skip far below the frame and
	// a line there.
	Bytes ss2;
	put_u16_le(ss2, 2);
	put_u16_le(ss2, 0x8000 | 5);
	put_u16_le(ss2, 2);
	ss2.push_back(6);
	ss2.push_back(60);
	ss2.insert(ss2.end(), 120, 3);
	ss2.push_back(0);
	ss2.push_back(static_cast<uint8_t>(-100));
	ss2.push_back(4);
	ss2.push_back(4);
	put_u16_le(ss2, static_cast<uint16_t>(-1000));
	put_u16_le(ss2, 0x8000 | 6);
	put_u16_le(ss2, 1);
	ss2.push_back(0);
	ss2.push_back(100);
	ss2.insert(ss2.end(), 200, 2);
	got = run({Flic_writer::chunk(7, ss2)});
	want = black;
	for (int x = 6; x < width; ++x) {
		want[static_cast<size_t>(x)] = 3;
	}
	EXPECT_EQ(got, want);

	// Data that ends inside a copy: the lines there are taken, and the
	// frame goes no further.
	Bytes copy(static_cast<size_t>(width * height), 5);
	got = run({Flic_writer::chunk(16, copy)}, true);
	for (size_t i = 0; i < got.size(); ++i) {
		EXPECT_EQ(got[i], i < got.size() - 3 ? 5 : 0) << i;
	}

	// A colour chunk whose counts run past its bytes changes no colour, and
	// an unknown chunk stating a huge size ends the frame.
	Bytes colours;
	put_u16_le(colours, 0xFFFF);
	colours.push_back(0);
	colours.push_back(0);
	Flic_writer w(Flic_writer::flc, width, height, 10);
	w.frame({Flic_writer::chunk(4, colours)});
	Bytes huge_chunk;
	put_u32_le(huge_chunk, 0xFFFFFFF0u);
	put_u16_le(huge_chunk, 77);
	w.frame({huge_chunk, w.copy(Flic_picture(static_cast<size_t>(width * height), 1))});
	auto player = player_of(w.bytes());
	player->get_palette().set_from_bytes(std::vector<uint8_t>(768, 21).data());
	testing::internal::CaptureStderr();
	player->play_frames(&win(), 0, 1, 0, 100);
	player->play_frames(&win(), 1, 1, 0, 100);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(palette_of(*player), std::vector<uint8_t>(768, 21));
	EXPECT_EQ(pixels_of(*player->get_frame_buffer()), black);
}

// A writer-made FLC in a scene: the scene's layer shows the source pictures.
TEST_F(Flic_player_test, plays_into_a_scene_screen) {
	std::vector<Flic_picture> pictures;
	for (int i = 0; i < 3; ++i) {
		pictures.push_back(flic_test_picture(320, 200, i + 4));
	}
	const std::unique_ptr<Flic_player> player =
	    player_of(flc_of_pictures(pictures, flic_test_palette(1), 320, 200, 20));
	int ox = 5, oy = 6, cx = 7, cy = 8;
	Image_buffer8* draw = nullptr;
	Scene_screen scene(ox, oy, cx, cy, draw, false);
	ASSERT_NE(draw, nullptr);
	for (int f = 0; f < 3; ++f) {
		player->play_frames(&win(), f, f + 1, 0, 100);
		EXPECT_EQ(area_of(*draw, 0, 0, 320, 200), pictures[static_cast<size_t>(f)]) << f;
	}
	draw->fill8(0);
	player->put_buffer(&win());
	EXPECT_EQ(area_of(*draw, 0, 0, 320, 200), pictures[2]);
}
// An archive entry, the patch file's first; an entry without bytes is no
// animation.
TEST_F(Flic_player_test, from_intro_data_takes_the_patch_entry_first) {
	Game_folders folders(0);
	const Bytes small = flc_of_pictures({flic_test_picture(8, 4, 1)}, flic_test_palette(1), 8, 4, 10);
	const Bytes wide = flc_of_pictures({flic_test_picture(16, 4, 1)}, flic_test_palette(1), 16, 4, 10);
	folders.write_static("intro.dat", flex_file({small, small, small}));
	folders.write_patch("intro.dat", flex_file({{}, wide}));
	Flic_info info;
	Flic_player::from_intro_data(File_spec("<STATIC>/intro.dat"), File_spec("<PATCH>/intro.dat"), 1)->get_info(&info);
	EXPECT_EQ(info.width, 16);
	Flic_player::from_intro_data(File_spec("<STATIC>/intro.dat"), File_spec("<PATCH>/intro.dat"), 0)->get_info(&info);
	EXPECT_EQ(info.width, 8);
	EXPECT_THROW(Flic_player::from_intro_data(File_spec("<STATIC>/intro.dat"), File_spec("<PATCH>/intro.dat"), 7),
	             orvan_exception);
}
} // namespace
