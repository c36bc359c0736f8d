#include "gamemgr/bg_endgame.h"
#include "gamemgr/cine_events.h"

#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/bggame.h"
#include "gamemgr/flic_player.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/sigame.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/ending_fixtures.h"
#include "support/flic_writer.h"
#include "support/font_fixtures.h"
#include "support/golden_trace.h"
#include "support/key_events.h"
#include "support/synthetic_game.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {

bool all_black(const Image_buffer8* buffer) {
	return buffer != nullptr && !drawn_in_rows(buffer, 0, buffer->get_height());
}

// The animation's area in the middle of the 320 x 200 scene.
constexpr int flic_left = (320 - ending_flic_width) / 2;
constexpr int flic_top = (200 - ending_flic_height) / 2;

// The fixture picture frame `frame` of an ending's FLIC shows.
bool shows_picture(const Image_buffer8* buffer, int entry, int frame) {
	const Flic_picture picture = flic_test_picture(ending_flic_width, ending_flic_height, ending_flic_seed(entry) + frame);
	for (int y = 0; y < ending_flic_height; ++y) {
		for (int x = 0; x < ending_flic_width; ++x) {
			if (buffer->get_pixel8(flic_left + x, flic_top + y) !=
			    picture[static_cast<size_t>(y * ending_flic_width + x)]) {
				return false;
			}
		}
	}
	return true;
}

class Ending_test : public Ending_scene_test {
protected:
	// Runs the call with the hook seeing each sleep; what it printed.
	std::string run(const std::function<void()>& call, const std::function<void()>& at_sleep) {
		Ticks::set_sleep_hook([&](uint64_t) {
			if (at_sleep) {
				at_sleep();
			}
		});
		struct Unhook {
			~Unhook() { Ticks::set_sleep_hook({}); }
		} unhook;
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		call();
		std::string printed = testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
		return printed;
	}

};

// ---- Serpent Isle --------------------------------------------------------------

class Si_end_game : public Ending_test {
protected:
	void SetUp() override {
		start(SERPENT_ISLE, {"SIINTRO_FONT", "ORVAN_END_FONT"});
		// Subtitle k's first line is k + 1 letters wide, its other lines one.
		for (unsigned m = 362; m <= 382; ++m) {
			Message_table::set_message(m, "W");
		}
		for (size_t k = 0; k < subtitle_starts.size(); ++k) {
			Message_table::set_message(subtitle_starts[k].second, std::string(k + 1, 'W'));
		}
	}
	SI_Game& si() { return dynamic_cast<SI_Game&>(game->front_end()); }

	struct Run {
		std::string trace;
		std::vector<std::pair<uint32_t, std::string>> events;
		std::string printed;
	};
	Run play(bool within_game, const std::function<void(uint32_t elapsed)>& at_sleep = {}) {
		Run r;
		const uint64_t begun = Ticks::now_ms();
		std::optional<uint64_t> loop_start;
		si().set_cine_watch([&](uint32_t elapsed, const std::string& what) {
			if (!loop_start) {
				loop_start = Ticks::now_ms() - elapsed;
			}
			r.events.emplace_back(elapsed, what);
			r.trace += std::to_string(elapsed) + " " + what + "\n";
		});
		r.printed = run([&] { si().end_game(true, within_game); },
		                [&] {
			                if (at_sleep) {
				                at_sleep(static_cast<uint32_t>(Ticks::now_ms() - loop_start.value_or(begun)));
			                }
		                });
		si().set_cine_watch({});
		return r;
	}

	const std::vector<std::pair<uint32_t, unsigned>> subtitle_starts{
	    {14643, 362}, {21300, 364}, {31600, 366}, {39800, 368}, {48900, 370},
	    {55500, 372}, {62500, 375}, {70250, 378}, {74750, 380}};
};

// The whole ending on the manual clock: every event at its time, into the
// end-of-game text.
TEST_F(Si_end_game, every_event_starts_at_its_time_and_the_end_text_follows) {
	int end_text_pages = 0;
	bool in_end_text = false;
	const Run r = play(true, [&](uint32_t elapsed) {
		// The end text fills the screen from black with its own font.
		const bool now = elapsed > 82300 && drawn_in_rows(current_paint_buffer(), 0, 200);
		end_text_pages += now && !in_end_text;
		in_end_text = now;
	});
	expect_golden_trace(r.trace, "tests/gamemgr/golden/si_end_game_events.txt", "the ending's started events");
	ASSERT_FALSE(r.events.empty());
	EXPECT_EQ(r.events.back(), (std::pair<uint32_t, std::string>{82300, "end"}));
	EXPECT_EQ(end_text_pages, 1);
	EXPECT_TRUE(all_black(current_paint_buffer()));
	EXPECT_NE(r.printed.find("Resetting AudioMixer..."), std::string::npos);
	// Timbre set 4 stays.
	if (const Music_player* player = Audio::get_ptr()->music_player()) {
		EXPECT_EQ(player->get_timbre_set(), 4);
	}
}

TEST_F(Si_end_game, from_the_title_menu_it_ends_on_a_cleared_screen_without_the_end_text) {
	bool text_after = false;
	const Run r = play(false, [&](uint32_t elapsed) {
		text_after = text_after || (elapsed > 82300 && drawn_in_rows(current_paint_buffer(), 0, 200));
	});
	EXPECT_EQ(r.events.back().second, "end");
	EXPECT_FALSE(text_after);
	EXPECT_TRUE(all_black(current_paint_buffer()));
}

// Entry 10 (156 frames of 95 ms, no repeat) ends on its last frame at
// 6350 + 155 x 95 ms and keeps it until entry 9 starts again at 21170.
TEST_F(Si_end_game, an_animation_that_does_not_repeat_holds_its_last_frame) {
	int held = 0;
	bool wrong = false;
	play(false, [&](uint32_t elapsed) {
		if (elapsed >= 6350 + 155 * 95 + 1 && elapsed < 21170) {
			++held;
			wrong = wrong || !shows_picture(current_paint_buffer(), 10, 155);
		}
		if (elapsed == 21150) {
			push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
		}
	});
	EXPECT_GT(held, 0);
	EXPECT_FALSE(wrong);
}

// Speech off: each subtitle from its time on, in place of the one before,
// centred; the voices are handed over and play nothing. Between the
// subtitles the clock jumps to shortly before the next one, as a slow
// machine would: the events still start at their times.
TEST_F(Si_end_game, subtitles_replace_each_other_and_the_voices_play_once_each) {
	speech_settings(false, false);
	const std::shared_ptr<Font> font = Font_registry::get_font("SIINTRO_FONT");
	ASSERT_TRUE(font);
	std::map<size_t, int> seen_left;
	bool text_before = false;
	std::set<int> speech;
	const Run r = play(false, [&](uint32_t elapsed) {
		const Image_buffer8* buffer = current_paint_buffer();
		if (elapsed < 14643) {
			text_before = text_before || drawn_in_rows(buffer, 150, 200);
			if (elapsed > 100 && elapsed < 14600) {
				clock->advance(14600 - elapsed);
			}
			return;
		}
		size_t k = 0;
		while (k + 1 < subtitle_starts.size() && elapsed >= subtitle_starts[k + 1].first) {
			++k;
		}
		// The first line's rows: 74 or 61 below the centre, by the lines.
		const int lines = k == 5 || k == 6 || k == 8 ? 3 : 2;
		const int top = 100 + font->get_ver_lead() + (lines == 3 ? 61 : 74);
		if (elapsed > subtitle_starts[k].first && seen_left.count(k) == 0) {
			seen_left[k] = leftmost_in_rows(buffer, top, top + 9);
		}
		if (Audio::get_ptr()->get_speech_instance() >= 0) {
			speech.insert(Audio::get_ptr()->get_speech_instance());
		}
		const uint32_t next = k + 1 < subtitle_starts.size() ? subtitle_starts[k + 1].first : 82300;
		if (elapsed > subtitle_starts[k].first + 5 && elapsed + 20 < next) {
			clock->advance(next - 20 - elapsed);
		}
	});
	EXPECT_FALSE(text_before);
	ASSERT_EQ(seen_left.size(), subtitle_starts.size());
	for (size_t k = 0; k < subtitle_starts.size(); ++k) {
		const std::string line(k + 1, 'W');
		EXPECT_EQ(seen_left[k], 160 - font->text_width(line.c_str()) / 2) << "subtitle " << k;
	}
	EXPECT_TRUE(speech.empty());
	int voices = 0;
	for (const auto& [elapsed, what] : r.events) {
		voices += what.rfind("voice ", 0) == 0;
		if (what.rfind("subtitle ", 0) == 0) {
			const unsigned first = static_cast<unsigned>(std::stoul(what.substr(9)));
			bool listed = false;
			for (const auto& [start, message] : subtitle_starts) {
				listed = listed || (start == elapsed && message == first);
			}
			EXPECT_TRUE(listed) << elapsed << " " << what;
		}
	}
	EXPECT_EQ(voices, 8);
	EXPECT_EQ(r.events.back(), (std::pair<uint32_t, std::string>{82300, "end"}));
}

TEST_F(Si_end_game, speech_without_subtitles_draws_no_line_and_speaks) {
	speech_settings(true, false);
	bool text = false;
	std::set<int> speech;
	play(false, [&](uint32_t elapsed) {
		text = text || (elapsed < 82300 && drawn_in_rows(current_paint_buffer(), 120, 200));
		if (Audio::get_ptr()->get_speech_instance() >= 0) {
			speech.insert(Audio::get_ptr()->get_speech_instance());
		}
		if (elapsed == 40000) {
			push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
		}
	});
	EXPECT_FALSE(text);
	// The voices of 14700, 21300 and both of 39800 by then, with and
	// without their "win" prefix.
	EXPECT_EQ(speech.size(), 3u);
}

// A key fades the current animation out and still leads to the end text.
TEST_F(Si_end_game, a_key_ends_the_animations_and_the_end_text_still_shows) {
	// After the key: the animation, then black, then the end text.
	enum class Seen { animation, black, end_text } seen = Seen::animation;
	const Run r = play(true, [&](uint32_t elapsed) {
		if (elapsed == 30000) {
			push_key_down(SDLK_RETURN, SDL_SCANCODE_RETURN);
		}
		if (elapsed <= 30000) {
			return;
		}
		const bool black = all_black(current_paint_buffer());
		if (seen == Seen::animation && black) {
			seen = Seen::black;
		} else if (seen == Seen::black && !black) {
			seen = Seen::end_text;
		}
	});
	ASSERT_FALSE(r.events.empty());
	EXPECT_EQ(r.events.back(), (std::pair<uint32_t, std::string>{30000, "key"}));
	EXPECT_EQ(seen, Seen::end_text);
	EXPECT_TRUE(all_black(current_paint_buffer()));
}

// ---- Cine events alone --------------------------------------------------------

TEST(Cine_events, a_sample_loses_its_eight_bytes_only_behind_its_prefix) {
	struct Case {
		std::string bytes;
		const char* prefix;
		size_t skipped;
	};
	const Case cases[] = {{"win12345RIFF", "win", 8}, {"voc12345RIFF", "voc", 8}, {"RIFFwave", "win", 0},
	                      {"wi", "win", 0},           {"voc12345", "win", 0},      {"", "voc", 0}};
	for (const Case& c : cases) {
		const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
		EXPECT_EQ(sample_prefix_length(bytes, c.bytes.size(), c.prefix), c.skipped) << c.bytes;
	}
}

// Frame n of an event is due at start + n x period, one frame a call; the
// event before its start does nothing.
TEST_F(Si_end_game, a_flic_event_plays_one_due_frame_a_call_and_repeats) {
	OrvanCineFlic flic(1000, "<STATIC>/intro.dat", "<PATCH>/intro.dat", 11, 0, 4, true, 75);
	flic.load();
	Image_window8* win = game->window().get_win();
	EXPECT_FALSE(flic.play_event(win, 999));
	EXPECT_EQ(flic.get_played(), -1);
	EXPECT_TRUE(flic.play_event(win, 1000));
	EXPECT_FALSE(flic.play_event(win, 1074));
	// Late: it catches up a frame a call.
	EXPECT_TRUE(flic.play_event(win, 1400));
	EXPECT_TRUE(flic.play_event(win, 1400));
	EXPECT_TRUE(flic.play_event(win, 1400));
	EXPECT_EQ(flic.get_played(), 3);
	// Past the last of its 4 frames it starts again from the first.
	EXPECT_TRUE(flic.play_event(win, 1400));
	EXPECT_EQ(flic.get_played(), 4);
	EXPECT_EQ(flic.get_player()->get_current_frame(), 1);
	OrvanCineFlic once(0, "<STATIC>/intro.dat", "<PATCH>/intro.dat", 11, 0, 4, false, 75);
	once.load();
	for (uint32_t t = 0; t < 1000; t += 75) {
		once.play_event(win, t);
	}
	EXPECT_EQ(once.get_played(), 3);
}

TEST_F(Si_end_game, a_voice_event_plays_behind_its_win_prefix_or_whole) {
	speech_settings(true, true);
	struct Case {
		uint32_t entry;
		const char* what;
		bool plays;
	};
	std::vector<Bytes> entries = si_intro_entries();
	entries[24] = bytes_of("win12345");
	entries[25] = bytes_of("win1234");
	game->world().folders().write_static("intro.dat", flex_file(entries));
	U7file_registry::clear();
	const Case cases[] = {{22, "prefixed", true},         {23, "whole", true},
	                      {24, "nothing after the prefix", false}, {25, "short of the prefix", false},
	                      {40, "missing", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		restart_audio();
		OrvanCineVoc voice(0, "<STATIC>/intro.dat", "<PATCH>/intro.dat", c.entry);
		EXPECT_FALSE(voice.play_event(nullptr, 0));
		EXPECT_TRUE(voice.was_played());
		EXPECT_EQ(Audio::get_ptr()->get_speech_instance() >= 0, c.plays);
	}
}

// ---- Black Gate ----------------------------------------------------------------

class Bg_end_game : public Ending_test {
protected:
	void SetUp() override {
		start(BLACK_GATE, {"MENU_FONT", "END2_FONT", "END3_FONT", "NORMAL_FONT", "ORVAN_END_FONT"});
		for (unsigned m = 275; m <= 330; ++m) {
			Message_table::set_message(m, "Wx");
		}
	}
	BG_Game& bg() { return dynamic_cast<BG_Game&>(game->front_end()); }

	struct Run {
		std::vector<std::string> steps;
		uint64_t took = 0;
		std::string printed;
	};
	Run play(bool success, bool within_game, const std::function<void(const std::string& step)>& at_step = {},
	         const std::function<void()>& at_sleep = {}) {
		Run r;
		bg().set_end_watch([&](const std::string& step) {
			r.steps.push_back(step);
			if (at_step) {
				at_step(step);
			}
		});
		const uint64_t begun = Ticks::now_ms();
		r.printed = run([&] { bg().end_game(success, within_game); }, at_sleep);
		r.took = Ticks::now_ms() - begun;
		bg().set_end_watch({});
		return r;
	}
	static int count(const std::vector<std::string>& steps, const std::string& step) {
		return static_cast<int>(std::count(steps.begin(), steps.end(), step));
	}
};

TEST_F(Bg_end_game, the_short_ending_plays_to_its_last_message_whatever_the_keys) {
	const Run quiet = play(false, true);
	EXPECT_EQ(quiet.steps, (std::vector<std::string>{"page", "message 275", "message 276"}));
	EXPECT_GE(quiet.took, 22000u);
	// A key in each wait only shortens it.
	const Run keyed = play(false, true, [](const std::string&) { push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
	EXPECT_EQ(keyed.steps, quiet.steps);
	EXPECT_LT(keyed.took, 1000u);
	EXPECT_TRUE(all_black(current_paint_buffer()));
}

// A key in the first frames of FLIC 0: a cleared screen at brightness 80,
// the music stopped and timbre set 3, and no end text.
TEST_F(Bg_end_game, the_full_ending_skipped_early_leaves_a_cleared_screen) {
	int sleeps = 0;
	std::vector<std::pair<bool, int>> music;
	const Run r = play(true, true, {}, [&] {
		if (++sleeps == 30) {
			push_key_down(SDLK_SPACE, SDL_SCANCODE_SPACE);
		}
	});
	EXPECT_EQ(r.steps, (std::vector<std::string>{"skipped"}));
	EXPECT_EQ(game->window().get_pal()->get_brightness(), 80);
	EXPECT_TRUE(all_black(current_paint_buffer()));
	EXPECT_LT(Audio::get_ptr()->current_music_track(), 0);
	if (const Music_player* player = Audio::get_ptr()->music_player()) {
		EXPECT_EQ(player->get_timbre_set(), 3);
	}
}

// Speech off draws every subtitle; the FLIC 2 loop runs its passes (4
// frames of 100 ms) until a pass ends past 28 s from its start.
TEST_F(Bg_end_game, the_full_ending_plays_every_page_and_loops_flic_2_to_its_deadline) {
	speech_settings(false, false);
	bool subtitle_277 = false;
	bool subtitle_278 = false;
	bool lines_281 = false;
	std::string step_now;
	std::optional<uint64_t> first_pass;
	uint64_t closing_at = 0;
	const Run r = play(
	    true, false,
	    [&](const std::string& step) {
		    step_now = step;
		    if (step == "pass" && !first_pass) {
			    first_pass = Ticks::now_ms();
		    }
		    if (step == "closing 1") {
			    closing_at = Ticks::now_ms();
		    }
	    },
	    [&] {
		    const Image_buffer8* buffer = current_paint_buffer();
		    // Under the 32 x 20 animation: only subtitles.
		    const bool below = drawn_in_rows(buffer, 111, 200);
		    subtitle_277 = subtitle_277 || (step_now == "subtitle 277" && below);
		    subtitle_278 = subtitle_278 || (step_now == "subtitle 278" && below);
		    lines_281 = lines_281 || (step_now == "pass" && drawn_in_rows(buffer, 0, 89));
	    });
	EXPECT_TRUE(subtitle_277);
	EXPECT_TRUE(subtitle_278);
	EXPECT_TRUE(lines_281);
	const std::vector<std::string> pages{"closing 1", "closing 2", "closing 3", "closing 4"};
	ASSERT_GE(r.steps.size(), 4u);
	EXPECT_EQ(std::vector<std::string>(r.steps.end() - 4, r.steps.end()), pages);
	EXPECT_EQ(count(r.steps, "end text"), 0);
	const int passes = count(r.steps, "pass");
	ASSERT_TRUE(first_pass.has_value());
	// Each pass moves the frames' due time on by 400 ms; the last one
	// crosses the deadline.
	EXPECT_GE(passes, 70);
	EXPECT_LE(passes, 73);
	EXPECT_GE(closing_at - *first_pass, 28000u);
	if (const Music_player* player = Audio::get_ptr()->music_player()) {
		EXPECT_EQ(player->get_timbre_set(), 3);
	}
	EXPECT_TRUE(all_black(current_paint_buffer()));
}

TEST_F(Bg_end_game, speech_without_subtitles_speaks_and_draws_no_subtitle) {
	speech_settings(true, false);
	bool subtitle = false;
	std::set<int> speech;
	std::string step_now;
	const Run r = play(
	    true, true, [&](const std::string& step) { step_now = step; },
	    [&] {
		    if (step_now.rfind("subtitle", 0) == 0) {
			    subtitle = subtitle || drawn_in_rows(current_paint_buffer(), 111, 200);
		    }
		    if (Audio::get_ptr()->get_speech_instance() >= 0) {
			    speech.insert(Audio::get_ptr()->get_speech_instance());
		    }
	    });
	EXPECT_FALSE(subtitle);
	// Entries 7 and 8 behind their "voc" prefix, 9 whole.
	EXPECT_EQ(speech.size(), 3u);
	EXPECT_EQ(r.steps.back(), "end text");
}

TEST_F(Bg_end_game, endgame_speech_drops_its_voc_prefix_and_plays_the_rest) {
	speech_settings(true, true);
	std::vector<Bytes> entries = bg_endgame_entries();
	entries[6] = bytes_of("voc12345");
	game->world().folders().write_static("endgame.dat", flex_file(entries));
	U7file_registry::clear();
	const struct {
		uint32_t entry;
		bool plays;
	} cases[] = {{7, true}, {9, true}, {6, false}, {30, false}};
	for (const auto& c : cases) {
		restart_audio();
		Endgame_speech speech{"<STATIC>/endgame.dat", "<PATCH>/endgame.dat", c.entry, false};
		speech.play();
		EXPECT_EQ(Audio::get_ptr()->get_speech_instance() >= 0, c.plays) << c.entry;
	}
}

// The patch's endgame.dat replaces the static one's entries one by one:
// an FLIC 2 of 8 frames halves the passes.
TEST_F(Bg_end_game, the_patch_replaces_entries_one_by_one) {
	speech_settings(false, false);
	std::vector<Bytes> patch(3);
	patch[2] = ending_flic({2, 8, 100});
	game->world().folders().write_patch("endgame.dat", flex_file(patch));
	U7file_registry::clear();
	const Run r = play(true, false);
	const int passes = count(r.steps, "pass");
	EXPECT_GE(passes, 35);
	EXPECT_LE(passes, 37);
	EXPECT_EQ(r.steps.back(), "closing 4");
}

} // namespace
