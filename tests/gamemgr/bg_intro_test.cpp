// Black Gate's intro: the numbers and rules of its scenes (the flight, the
// zooms, the closing figures, the Guardian's records and speech, the hand
// script), and the whole intro on the synthetic game, on a manual clock and
// the dummy audio driver, with the keys that end a scene or all of it.
#include "gamemgr/bg_intro.h"

#include "audio/audio.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/random.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/bggame.h"
#include "gamemgr/scene_wait.h"
#include "imagewin/arb_scaler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "shapes/shape_file.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"
#include "support/bg_intro_fixtures.h"
#include "support/font_fixtures.h"
#include "support/golden_picture.h"
#include "support/shape_fixtures.h"
#include "support/synthetic_game.h"

#include "engine_data_paths.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace test_support;
using namespace Bg_intro;

namespace {

// ---- The flight --------------------------------------------------------

TEST(Bg_intro_flight, steady_steps_walk_the_whole_path_at_23_ms) {
	Flight_path path;
	int steps = 0;
	int calls = 0;
	const std::function<int()> random = [&calls] {
		++calls;
		return 0;
	};
	std::vector<int> frames;
	while (!path.done()) {
		const int i = path.get_segment();
		const int j = path.get_sub_step();
		ASSERT_EQ(path.x(), flight_x[i] + (flight_x[i + 1] - flight_x[i]) * j / 3);
		ASSERT_EQ(path.y(), flight_y[i] + (flight_y[i + 1] - flight_y[i]) * j / 3);
		ASSERT_EQ(path.delay(), 23);
		if (frames.size() < 8) {
			frames.push_back(path.frame());
		}
		path.finish_step(1000, 1000 + static_cast<uint64_t>(path.delay()), random);
		++steps;
	}
	EXPECT_EQ(steps, 285);
	EXPECT_EQ(calls, 285);
	// The wings beat 0, 1, 2, 3, 2, 1, 0, 1.
	EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));
	// Half-way points: truncated toward zero, also going backwards.
	Flight_path back;
	for (int s = 0; s < 3 * 19 + 1; ++s) {
		back.finish_step(0, 23, random);
	}
	EXPECT_EQ(back.get_segment(), 19);
	EXPECT_EQ(back.get_sub_step(), 1);
	EXPECT_EQ(back.x(), 158 + (157 - 158) * 1 / 3); // 158: -1/3 is 0
	EXPECT_EQ(back.y(), 118 + (110 - 118) * 1 / 3); // 116
}

TEST(Bg_intro_flight, a_resting_step_keeps_the_frame_even_at_the_turn) {
	Flight_path path;
	const std::vector<int> randoms{0, 0, 0, 4, 4, 0, 9, 0};
	std::vector<int> frames;
	for (const int r : randoms) {
		path.frame_step(r);
		frames.push_back(path.frame());
	}
	// 3 is held twice, then the sprite turns back.
	EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 3, 3, 2, 2, 1}));
}

TEST(Bg_intro_flight, slow_steps_shorten_the_delay_and_skip_sub_steps) {
	struct Case {
		int late_ms; // beyond the delay
		int segment;
		int sub_step;
		int delay;
		int random_calls;
	};
	const Case cases[] = {
	    {0, 0, 1, 23, 1},   // on time
	    {10, 0, 1, 18, 1},  // n = 36
	    {47, 0, 1, 0, 1},   // n = -1: no catching up yet
	    {48, 0, 2, 0, 2},   // n = -2: k = 0, one sub-step skipped
	    {150, 1, 1, 0, 4},  // n = -104: k = 2
	    {1000, 7, 1, 0, 22}, // n = -954: k = 20
	};
	for (const Case& c : cases) {
		Flight_path path;
		int calls = 0;
		path.finish_step(5000, 5000 + 23 + static_cast<uint64_t>(c.late_ms), [&calls] {
			++calls;
			return 0;
		});
		EXPECT_EQ(path.get_segment(), c.segment) << c.late_ms;
		EXPECT_EQ(path.get_sub_step(), c.sub_step) << c.late_ms;
		EXPECT_EQ(path.delay(), c.delay) << c.late_ms;
		EXPECT_EQ(calls, c.random_calls) << c.late_ms;
	}
	// Far behind near the end, the flight ends at once.
	Flight_path path;
	const std::function<int()> zero = [] { return 0; };
	for (int s = 0; s < 280; ++s) {
		path.finish_step(0, 23, zero);
	}
	ASSERT_FALSE(path.done());
	path.finish_step(0, 5000, zero);
	EXPECT_TRUE(path.done());
}

TEST(Bg_intro_flight, landing_waits_are_carried_out_in_whole_steps) {
	const Ticks::Manual_clock clock(1000);
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	struct Case {
		int ms;
		uint64_t waited;
	};
	const Case cases[] = {{167, 150}, {416, 400}, {250, 250}, {333, 300}, {23, 23}, {100, 100}, {0, 1}};
	for (const Case& c : cases) {
		const uint64_t before = Ticks::now_ms();
		EXPECT_EQ(wait_with_input(c.ms, 0, 0, 100), 0);
		EXPECT_EQ(Ticks::now_ms() - before, c.waited) << c.ms;
	}
	for (const Landing_step& step : landing) {
		EXPECT_GT(step.ms, 100);
	}
	EXPECT_EQ(landing.front().frame, 3);
	EXPECT_EQ(landing.back().frame, 0);
}

// ---- Zooms and the closing scene -----------------------------------------

TEST(Bg_intro_zoom, source_rectangles_of_both_zooms) {
	EXPECT_EQ(desk_zoom_source(0), (Rect{88, 22, 166, 112}));
	EXPECT_EQ(desk_zoom_source(20), (Rect{44, 11, 243, 156}));
	EXPECT_EQ(desk_zoom_source(39), (Rect{3, 1, 316, 197}));
	EXPECT_EQ(closing_zoom_source(0), (Rect{1, 1, 318, 198}));
	EXPECT_EQ(closing_zoom_source(80), (Rect{77, 42, 160, 100}));
	EXPECT_EQ(closing_zoom_source(159), (Rect{151, 81, 5, 4}));
	// Every frame lies inside the picture, so the scaler never refuses one.
	for (int k = 0; k < 160; ++k) {
		for (const Rect r : {closing_zoom_source(k), desk_zoom_source(std::min(k, 39))}) {
			EXPECT_GE(r.x, 0);
			EXPECT_GE(r.y, 0);
			EXPECT_GT(r.w, 0);
			EXPECT_GT(r.h, 0);
			EXPECT_LE(r.x + r.w, 320) << k;
			EXPECT_LE(r.y + r.h, 200) << k;
		}
	}
}

TEST(Bg_intro_zoom, the_point_scaler_enlarges_a_corner_of_an_8_bit_surface) {
	const Scaler_entry* point = Scaler_registry::entry(Scaler_registry::index_of("Point"));
	ASSERT_NE(point, nullptr);
	ASSERT_NE(point->arb, nullptr);
	Image_buffer8 source(320, 200);
	Image_buffer8 destination(320, 200);
	for (int y = 0; y < 200; ++y) {
		for (int x = 0; x < 320; ++x) {
			source.put_pixel8(static_cast<uint8_t>((x / 4 + y / 4 * 7) % 250), x, y);
		}
	}
	SDL_Surface* s = SDL_CreateSurfaceFrom(320, 200, SDL_PIXELFORMAT_INDEX8, source.get_pixels(),
	                                       source.get_line_width());
	SDL_Surface* d = SDL_CreateSurfaceFrom(320, 200, SDL_PIXELFORMAT_INDEX8, destination.get_pixels(),
	                                       destination.get_line_width());
	ASSERT_NE(s, nullptr);
	ASSERT_NE(d, nullptr);
	const Rect r = closing_zoom_source(159); // 5 x 4 at (151, 81): 64 x 50 per pixel
	EXPECT_TRUE(point->arb->scale_surface(s, r.x, r.y, r.w, r.h, d, 0, 0, 320, 200, true));
	for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{63, 49}, std::pair{64, 50}, std::pair{319, 199}}) {
		EXPECT_EQ(destination.get_pixel8(dx, dy), source.get_pixel8(r.x + dx * r.w / 320, r.y + dy * r.h / 200))
		    << dx << "," << dy;
	}
	// A rectangle off the surface draws nothing.
	destination.fill8(7);
	EXPECT_FALSE(point->arb->scale_surface(s, 300, 0, 40, 20, d, 0, 0, 320, 200, true));
	EXPECT_EQ(destination.get_pixel8(0, 0), 7);
	SDL_DestroySurface(s);
	SDL_DestroySurface(d);
}

TEST(Bg_intro_closing, figures_drift_down_and_the_captions_change) {
	int frames = 0;
	int first_26 = 0;
	int first_28 = 0;
	for (int n = 50; n >= -170; n -= 2) {
		++frames;
		if (closing_caption(n) == 26 && first_26 == 0) {
			first_26 = n;
		}
		if (closing_caption(n) == 28 && first_28 == 0) {
			first_28 = n;
		}
	}
	EXPECT_EQ(frames, 111);
	EXPECT_EQ(first_26, 38);
	EXPECT_EQ(first_28, -100);
	EXPECT_EQ(closing_caption(40), -1);
	EXPECT_EQ(closing_caption(-98), 26);
	EXPECT_EQ(closing_figure_y(50), 2);
	EXPECT_EQ(closing_figure_y(48), 3);
	EXPECT_EQ(closing_figure_y(-170), 57);
}

// ---- The Guardian's records and speech -------------------------------------

TEST(Bg_intro_guardian, records_of_the_built_in_data_and_short_rests) {
	IBufferDataView in(pre_speech_bytes.data(), pre_speech_bytes.size());
	std::vector<std::pair<int, int>> read;
	for (int i = 0; i < 7; ++i) {
		const Guardian_record r = read_guardian_record(in);
		read.emplace_back(r.time_ms, r.code);
	}
	EXPECT_EQ(read, (std::vector<std::pair<int, int>>{
	                    {50, 2}, {50, 5}, {350, 4}, {850, 7}, {1400, 4}, {1983, 0}, {0, 0}}));
	const uint8_t one[] = {0x10};
	IBufferDataView short_one(one, 1);
	const Guardian_record r1 = read_guardian_record(short_one);
	EXPECT_EQ(r1.time_ms, 1092250);
	EXPECT_EQ(r1.code, -1);
	EXPECT_TRUE(short_one.has_failed());
	const uint8_t two[] = {0x3c, 0x00};
	IBufferDataView short_two(two, 2);
	const Guardian_record r2 = read_guardian_record(short_two);
	EXPECT_EQ(r2.time_ms, 1000);
	EXPECT_EQ(r2.code, -1);
}

TEST(Bg_intro_guardian, every_code_moves_the_grid_the_middle_or_the_bottom) {
	struct Case {
		int grid_before;
		int code;
		int middle;
		int bottom;
		int grid;
	};
	const Case cases[] = {
	    {3, 0, 3, 1, 3},    {3, 1, 3, 1, 3},    {3, 2, 6, 1, 6},   {3, 3, 9, 1, 9},    {5, 1, 2, 1, 2},
	    {3, 4, 1, 1, 1},    {3, 5, 2, 1, 2},    {9, 4, 7, 1, 7},   {4, 6, 6, 1, 6},    {4, 7, 10, 1, 4},
	    {3, 8, 3, 0, 3},    {3, 15, 3, 7, 3},   {3, 22, 3, 14, 3}, {3, 23, 3, 1, 3},   {3, 255, 3, 1, 3},
	    {3, -1, 3, 1, 3},
	};
	for (const Case& c : cases) {
		Guardian_face face;
		face.grid = c.grid_before;
		face.apply(c.code);
		EXPECT_EQ(face.middle, c.middle) << c.code;
		EXPECT_EQ(face.bottom, c.bottom) << c.code;
		EXPECT_EQ(face.grid, c.grid) << c.code;
	}
}

TEST(Bg_intro_guardian, the_face_forms_and_dissolves_frame_by_frame) {
	EXPECT_EQ(forming_frames(33), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_EQ(forming_frames(34), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
	EXPECT_EQ(forming_frames(35), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
	EXPECT_EQ(dissolving_frames(), (std::vector<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
	EXPECT_TRUE(forming_frames(30).empty());
}

// The speech loop on a manual clock: every wait moves it on.
struct Speech_run {
	Ticks::Manual_clock clock{50000};
	std::vector<std::pair<uint64_t, int>> middles; // (ms since start, E) at each redraw
	std::vector<std::pair<uint64_t, int>> bottoms;
	std::vector<std::string> lines;
	uint64_t start = 50000;
	int waits = 0;
	int playing_passes = 0;

	Guardian_speech::Hooks hooks(Guardian_speech*& self) {
		Guardian_speech::Hooks h;
		h.redraw = [this, &self] {
			middles.emplace_back(clock.now() - start, self->face().middle);
			bottoms.emplace_back(clock.now() - start, self->face().bottom);
			if (const char* line = self->shown_line()) {
				if (lines.empty() || lines.back() != line) {
					lines.emplace_back(line);
				}
			}
		};
		h.present_and_wait = [this](int ms, int) {
			++waits;
			clock.advance(static_cast<uint64_t>(ms));
		};
		h.speech_playing = [this] { return playing_passes-- > 0; };
		return h;
	}
};

std::vector<uint8_t> subtitle_text() {
	std::string text;
	for (const std::string& line : bg_intro_subtitles()) {
		text += line + "\r\n";
	}
	return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Bg_intro_guardian, the_pre_speech_moves_the_middle_by_the_built_in_records) {
	Speech_run run;
	Guardian_speech* self = nullptr;
	Guardian_speech speech({}, {}, false, true, run.hooks(self));
	self = &speech;
	speech.run_pre_speech();
	std::vector<int> frames;
	std::vector<uint64_t> times;
	for (const auto& [t, e] : run.middles) {
		frames.push_back(e);
		times.push_back(t);
	}
	// Two records due at 50 ms are applied one pass apart; the last record
	// (119, 0) is never applied.
	EXPECT_EQ(frames, (std::vector<int>{3, 6, 5, 4, 10, 4}));
	EXPECT_EQ(times, (std::vector<uint64_t>{0, 60, 75, 360, 855, 1410}));
	EXPECT_EQ(speech.face().grid, 4);
	EXPECT_GE(run.clock.now() - run.start, 2000u);
	EXPECT_LE(run.clock.now() - run.start, 2015u);
}

TEST(Bg_intro_guardian, without_speech_the_loop_ends_when_no_record_can_be_applied) {
	Speech_run run;
	Guardian_speech* self = nullptr;
	Guardian_speech speech(subtitle_text(), bg_intro_timing_bytes(bg_intro_records()), false, true,
	                       run.hooks(self));
	self = &speech;
	speech.run_speech();
	// The records up to the code 0 at 700 ms: 1 (row 0), 6 (column 2), 11
	// (mouth 3), 7 (frame 10), 22 (mouth 14), 3 (row 2: frame 9).
	ASSERT_FALSE(run.middles.empty());
	EXPECT_EQ(speech.face().middle, 9);
	EXPECT_EQ(speech.face().bottom, 14);
	EXPECT_EQ(speech.face().grid, 9);
	const uint64_t ended = run.clock.now() - run.start;
	EXPECT_GE(ended, 600u);
	EXPECT_LE(ended, 630u);
	// Only the first subtitle line was due.
	EXPECT_EQ(run.lines, (std::vector<std::string>{"The lanterns fade"}));
	EXPECT_EQ(speech.line_number(), 1);
}

TEST(Bg_intro_guardian, with_speech_lines_follow_their_times_until_the_text_ends) {
	Speech_run run;
	run.playing_passes = 600; // 9 s of 15 ms passes
	Guardian_speech* self = nullptr;
	Guardian_speech speech(subtitle_text(), bg_intro_timing_bytes(bg_intro_records()), true, true,
	                       run.hooks(self));
	self = &speech;
	speech.run_speech();
	EXPECT_EQ(run.lines, bg_intro_subtitles());
	// At 8200 ms the text has no further line: no line is shown any more.
	EXPECT_EQ(speech.line_number(), 15);
	EXPECT_EQ(speech.shown_line(), nullptr);
	// The record after the code 0 is never applied.
	EXPECT_EQ(speech.face().middle, 9);
	EXPECT_EQ(run.waits, 600);
}

TEST(Bg_intro_guardian, subtitles_off_or_missing_show_no_line) {
	for (const bool with_text : {true, false}) {
		Speech_run run;
		run.playing_passes = 100;
		Guardian_speech* self = nullptr;
		Guardian_speech speech(with_text ? subtitle_text() : std::vector<uint8_t>{}, {}, true, !with_text,
		                       run.hooks(self));
		self = &speech;
		speech.run_speech();
		EXPECT_TRUE(run.lines.empty());
		EXPECT_EQ(speech.line_number(), 15);
	}
	// Text without a CR: the subtitles end at once.
	Speech_run run;
	run.playing_passes = 100;
	Guardian_speech* self = nullptr;
	const std::string text = "no end";
	Guardian_speech speech(std::vector<uint8_t>(text.begin(), text.end()), {}, true, true, run.hooks(self));
	self = &speech;
	speech.run_speech();
	EXPECT_TRUE(run.lines.empty());
	EXPECT_EQ(speech.line_number(), 15);
}

// ---- The hand script ----------------------------------------------------------

std::unique_ptr<Shape_file> hand_of(int frames) {
	std::vector<Bytes> entries;
	for (int f = 0; f < frames; ++f) {
		entries.push_back(rle_frame(Art(6, std::string(8, colour_char(20 + f))), 0, 5, Scanlines::plain));
	}
	static Bytes bytes;
	bytes = rle_shape_entry(entries);
	IBufferDataView view(bytes.data(), bytes.size());
	return std::make_unique<Shape_file>(&view);
}

TEST(Bg_intro_hand, the_script_moves_the_hand_and_switches_the_monitor) {
	const Bytes monitor_bytes = rle_shape_entry({rle_frame(Art(30, std::string(40, colour_char(9))), 20, 15,
	                                                       Scanlines::plain)});
	IBufferDataView monitor_view(monitor_bytes.data(), monitor_bytes.size());
	const Shape_file monitor_shape(&monitor_view);
	const Shape_frame* monitor = monitor_shape.get_frame(0);
	ASSERT_NE(monitor, nullptr);
	for (const int hand_frames : {4, 0}) {
		int presents = 0;
		int sounds = 0;
		Hand_scene_state::Hooks hooks;
		hooks.present = [&presents] { ++presents; };
		hooks.play_sound = [&sounds] { ++sounds; };
		Hand_scene_state state(monitor, hand_of(hand_frames), 160, 100, hooks);
		EXPECT_EQ(state.monitor_x(), 160 + 12 - 20);
		EXPECT_EQ(state.monitor_y(), 100 - 22 - 15);
		std::vector<int> monitors;
		std::vector<int> hands;
		while (state.run_next()) {
			monitors.push_back(state.get_monitor());
			hands.push_back(state.get_hand_frame());
		}
		EXPECT_EQ(state.get_step(), 29);
		EXPECT_EQ(monitors, (std::vector<int>{3, 3, 6, 4, 4, 4, 4, 4, 4, 3, 3, 3, 6, 4, 4,
		                                      4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 6}));
		EXPECT_EQ(hands, (std::vector<int>{3, 3, 3, 3, 2, 2, 1, 1, 0, 0, 3, 3, 3, 3, 2,
		                                   2, 1, 1, 0, 0, 3, 3, 3, 2, 2, 1, 1, 0, 0}));
		// One sound, the first time the monitor turns to noise.
		EXPECT_EQ(sounds, 1);
		EXPECT_TRUE(state.sound_played());
		// Every command shows something, also without hand frames.
		EXPECT_EQ(presents, 29) << hand_frames;
	}
}

// ---- The whole intro ----------------------------------------------------------

class Bg_intro_play : public testing::Test {
protected:
	void SetUp() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		// The intro presents some thousand pictures: none waits for the
		// display.
		SDL_SetRenderVSync(game->window().get_win()->get_renderer(), 0);
		// A fade waits out its steps in real time while the test's clock
		// stands; only the test of the intro's end fades.
		game->window().get_pal()->set_fades_enabled(false);
		clock.emplace(200000);
		// The palette turns from this test's own start.
		reset_wait_with_input();
		testing::internal::CaptureStdout();
		Audio::start_up();
		testing::internal::GetCapturedStdout();
	}
	void TearDown() override {
		Ticks::set_sleep_hook({});
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
		clock.reset();
		game.reset();
	}
	BG_Game& bg() { return dynamic_cast<BG_Game&>(game->front_end()); }

	static void push_key(SDL_Keycode key) {
		SDL_Event event{};
		event.type = SDL_EVENT_KEY_DOWN;
		event.key.key = key;
		SDL_PushEvent(&event);
	}

	// Plays the intro; at the first wait of each scene named in keys that
	// key is pressed. Gives the scenes seen, in order, and what the
	// intro printed.
	std::vector<int> play(const std::vector<std::pair<int, SDL_Keycode>>& keys,
	                      const std::function<void(int scene)>& at_scene = {}, BG_Game* front_end = nullptr) {
		BG_Game& intro = front_end != nullptr ? *front_end : bg();
		std::vector<int> seen;
		Ticks::set_sleep_hook([&](uint64_t) {
			const int scene = intro.get_intro_scene();
			if (scene == 0 || (!seen.empty() && seen.back() == scene)) {
				return;
			}
			seen.push_back(scene);
			if (at_scene) {
				at_scene(scene);
			}
			for (const auto& [when, key] : keys) {
				if (when == scene) {
					push_key(key);
				}
			}
		});
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		intro.play_intro();
		printed = testing::internal::GetCapturedStdout();
		errors = testing::internal::GetCapturedStderr();
		Ticks::set_sleep_hook({});
		return seen;
	}

	void expect_ended_cleanly() {
		EXPECT_EQ(bg().get_intro_scene(), 0);
		EXPECT_TRUE(game->window().get_pal()->is_faded_out());
		EXPECT_NE(printed.find("Resetting AudioMixer..."), std::string::npos) << printed;
		// Every frame a scene sizes a buffer with is there.
		EXPECT_EQ(errors.find("Black Gate intro"), std::string::npos) << errors;
	}

	std::unique_ptr<Synthetic_game> game;
	std::optional<Ticks::Manual_clock> clock;
	std::string printed;
	std::string errors;
};

TEST_F(Bg_intro_play, escape_in_any_scene_ends_the_intro) {
	game->window().get_pal()->set_fades_enabled(true);
	for (int scene = 1; scene <= 5; ++scene) {
		std::vector<std::pair<int, SDL_Keycode>> keys;
		for (int before = 1; before < scene; ++before) {
			keys.emplace_back(before, SDLK_RETURN);
		}
		keys.emplace_back(scene, SDLK_ESCAPE);
		const std::vector<int> seen = play(keys);
		ASSERT_FALSE(seen.empty());
		EXPECT_EQ(seen.back(), scene);
		expect_ended_cleanly();
	}
}

TEST_F(Bg_intro_play, return_goes_on_with_the_next_scene_and_ends_the_last) {
	const std::vector<int> seen =
	    play({{1, SDLK_RETURN}, {2, SDLK_RETURN}, {3, SDLK_RETURN}, {4, SDLK_RETURN}, {5, SDLK_RETURN}});
	EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
	expect_ended_cleanly();
}

// What the intro asks of the music, as the music relay sees it: (playing,
// track), a stop being (false, -1).
std::vector<std::pair<bool, int>> music_calls;
bool record_music(bool playing, int track, bool, int, const std::string&) {
	music_calls.emplace_back(playing, track);
	return true;
}

TEST_F(Bg_intro_play, a_skipped_flight_leaves_its_track_on) {
	music_calls.clear();
	Audio::get_ptr()->set_music_relay(record_music);
	std::vector<std::pair<bool, int>> in_guardian;
	const std::vector<int> seen = play({{1, SDLK_RETURN}, {2, SDLK_RETURN}, {3, SDLK_ESCAPE}}, [&](int scene) {
		if (scene == 3) {
			in_guardian = music_calls;
		}
	});
	EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
	// The intro stops what played, the flight starts track 0, and nothing
	// stops it before the Guardian scene.
	EXPECT_EQ(in_guardian, (std::vector<std::pair<bool, int>>{{false, -1}, {true, 0}}));
	expect_ended_cleanly();
}

TEST_F(Bg_intro_play, the_scenes_start_their_tracks_and_the_guardian_stops_its_own) {
	music_calls.clear();
	Audio::get_ptr()->set_music_relay(record_music);
	const std::vector<int> seen = play({{4, SDLK_ESCAPE}});
	EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
	EXPECT_EQ(music_calls, (std::vector<std::pair<bool, int>>{{false, -1}, {true, 0}, {true, 2}, {false, -1},
	                                                           {true, 1}}));
	expect_ended_cleanly();
}

TEST_F(Bg_intro_play, all_five_scenes_play_to_their_end) {
	const uint64_t start = Ticks::now_ms();
	const std::vector<int> seen = play({});
	EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
	expect_ended_cleanly();
	// The splash (about 6 s), the flight (about 24 s), the Guardian (about
	// 16 s), the desk (about 24 s), the closing (about 14 s).
	const uint64_t took = Ticks::now_ms() - start;
	EXPECT_GT(took, 60000u);
	EXPECT_LT(took, 150000u);
}

TEST_F(Bg_intro_play, a_scene_without_the_frame_that_sizes_its_buffer_ends_as_on_a_skip) {
	// The flight's sprite (14) and the desk's monitor (29) are missing.
	game->world().folders().write_static("endshape.flx", bg_intro_endshape({14, 29}));
	U7file_registry::clear();
	testing::internal::CaptureStdout();
	auto lacking = std::make_unique<BG_Game>();
	testing::internal::GetCapturedStdout();
	const std::vector<int> seen = play({{1, SDLK_RETURN}, {3, SDLK_RETURN}}, {}, lacking.get());
	lacking.reset();
	// The second front end's end leaves the running game's identity unset.
	game_type = BLACK_GATE;
	EXPECT_EQ(seen, (std::vector<int>{1, 3, 5}));
	size_t reports = 0;
	for (size_t at = errors.find("Black Gate intro"); at != std::string::npos;
	     at = errors.find("Black Gate intro", at + 1)) {
		++reports;
	}
	EXPECT_EQ(reports, 2u) << errors;
	EXPECT_NE(errors.find("shape 14"), std::string::npos) << errors;
	EXPECT_NE(errors.find("shape 29"), std::string::npos) << errors;
	EXPECT_TRUE(game->window().get_pal()->is_faded_out());
}

// The landing (the sprite's frame 4 on its perch), the last frame of the
// desk's zoom and the last frame of the closing zoom, as composed on the
// window, against the pictures beside the tests.
TEST_F(Bg_intro_play, the_landing_and_the_ends_of_both_zooms_match_their_pictures) {
	Random::seed(90);
	std::srand(90);
	Image_window8& win = *game->window().get_win();
	const int sprite_colour = bg_intro_colour(14, 4);
	std::optional<Picture> landing;
	std::optional<Picture> desk_zoom_end;
	Picture closing_end;
	int desk_sleeps = 0;
	Ticks::set_sleep_hook([&](uint64_t) {
		const int scene = bg().get_intro_scene();
		Image_buffer8* paint = current_paint_buffer();
		if (scene == 2 && !landing && paint != nullptr && paint->get_pixel8(265, 25) == sprite_colour) {
			landing = composed_frame(win);
		} else if (scene == 4 && ++desk_sleeps == 40) {
			desk_zoom_end = composed_frame(win);
		} else if (scene == 5) {
			closing_end = composed_frame(win);
		}
	});
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	bg().play_intro();
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	Ticks::set_sleep_hook({});
	ASSERT_TRUE(landing.has_value());
	ASSERT_TRUE(desk_zoom_end.has_value());
	const std::string golden = std::string(Engine_data::source_root) + "/tests/gamemgr/golden/";
	expect_golden(*landing, golden + "bg_intro_landing.png");
	expect_golden(*desk_zoom_end, golden + "bg_intro_desk_zoom_end.png");
	expect_golden(closing_end, golden + "bg_intro_closing_end.png");
}

// The formed face mid-speech, without the speech sample: the middle shows
// frame 10 and the mouth frame 14 (from 500 ms of the speech's records on),
// under the first subtitle line.
TEST_F(Bg_intro_play, the_formed_face_with_a_subtitle_matches_its_picture) {
	// The synthetic title shapes have no font of their own: subtitles in
	// the test font.
	register_ascii_font("GUARDIAN_FONT", game->world().folders().dir().path().string());
	Audio::get_ptr()->set_speech_enabled(false);
	Random::seed(90);
	std::srand(90);
	Image_window8& win = *game->window().get_win();
	std::optional<Picture> face;
	const int cx = 160;
	const int cy = 100;
	Ticks::set_sleep_hook([&](uint64_t) {
		Image_buffer8* paint = current_paint_buffer();
		if (bg().get_intro_scene() == 3 && !face && paint != nullptr &&
		    paint->get_pixel8(cx, cy - 12) == bg_intro_colour(32, 10) &&
		    paint->get_pixel8(cx, cy + 5) == bg_intro_colour(30, 14)) {
			face = composed_frame(win);
			push_key(SDLK_ESCAPE);
		}
	});
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	bg().play_intro();
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	Ticks::set_sleep_hook({});
	ASSERT_TRUE(face.has_value());
	const std::string golden = std::string(Engine_data::source_root) + "/tests/gamemgr/golden/";
	expect_golden(*face, golden + "bg_intro_guardian_face.png");
}

} // namespace
