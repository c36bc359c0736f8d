#include "gamemgr/si_intro.h"

#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/sigame.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/ending_fixtures.h"
#include "support/font_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/key_events.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include "engine_data_paths.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// Rows below the animations (32 x 20 in the middle of the scene), where
// only texts are drawn.
bool text_below_animation(const Image_buffer8* buffer) {
	return buffer != nullptr && drawn_in_rows(buffer, 112, buffer->get_height());
}

struct Intro_record {
	std::map<int, std::vector<Si_intro_frame>> frames;
	std::set<int> scenes_with_text;
	// The frame of scene 8 that was being shown when a text first showed.
	int scene8_first_text_frame = -1;
	std::set<int> speech_instances;
	std::vector<int> scenes;
	std::string printed;
};

class Si_intro_play : public Ending_scene_test {
protected:
	void SetUp() override {
		start(SERPENT_ISLE, {"SIINTRO_FONT"});
		set_extended(false);
		std::srand(89);
		set_texts({});
	}
	void TearDown() override {
		si().set_intro_watch({});
		Ending_scene_test::TearDown();
	}
	SI_Game& si() { return dynamic_cast<SI_Game&>(game->front_end()); }

	void set_extended(bool on) {
		config->set_string("config/gameplay/extended_intro", on ? "yes" : "no", false);
		game->window().read_settings();
	}
	// Messages 331-361 empty but those named, which say "Wx".
	static void set_texts(const std::set<unsigned>& shown) {
		for (unsigned m = 331; m <= 361; ++m) {
			Message_table::set_message(m, shown.count(m) != 0 ? "Wx" : "");
		}
	}
	// Plays the intro. on_frame sees each frame before it is played (and
	// may push keys).
	Intro_record play(const std::function<void(const Si_intro_frame&)>& on_frame = {}) {
		Intro_record record;
		int current_frame = -1;
		si().set_intro_watch([&](const Si_intro_frame& f) {
			record.frames[f.scene].push_back(f);
			current_frame = f.frame;
			if (on_frame) {
				on_frame(f);
			}
		});
		Ticks::set_sleep_hook([&](uint64_t) {
			const int scene = si().get_intro_scene();
			if (scene == 0) {
				return;
			}
			if (record.scenes.empty() || record.scenes.back() != scene) {
				record.scenes.push_back(scene);
			}
			// A scene already seen with its text needs no second look.
			if (record.scenes_with_text.count(scene) == 0 && text_below_animation(current_paint_buffer())) {
				if (record.scenes_with_text.insert(scene).second && scene == 8) {
					record.scene8_first_text_frame = current_frame;
				}
			}
			if (const Audio* audio = Audio::get_ptr(); audio != nullptr && audio->get_speech_instance() >= 0) {
				record.speech_instances.insert(audio->get_speech_instance());
			}
		});
		struct Unhook {
			SI_Game& game;
			~Unhook() {
				Ticks::set_sleep_hook({});
				game.set_intro_watch({});
			}
		} unhook{si()};
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		try {
			si().play_intro();
		} catch (...) {
			record.printed = testing::internal::GetCapturedStdout();
			testing::internal::GetCapturedStderr();
			throw;
		}
		record.printed = testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
		return record;
	}

};

bool mixer_reset(const Intro_record& r) {
	return r.printed.find("Resetting AudioMixer...") != std::string::npos;
}

TEST_F(Si_intro_play, the_plain_intro_plays_each_scene_with_its_frames_and_pace) {
	const Intro_record r = play();
	EXPECT_EQ(r.scenes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_TRUE(mixer_reset(r)) << r.printed;
	EXPECT_NE(r.printed.find("Shape 'SERPENT' in intro.dat has 7\n"), std::string::npos) << r.printed;
	EXPECT_EQ(si().get_intro_scene(), 0);
	// Fades of 20 steps around single holds; scene 3 plays 0-80 with frames
	// 55 and 73 once more and 74, 75 unshown; scene 5 its 320 steps and the
	// fade; scene 6 a fade of 20 and 61 frames.
	const std::map<int, size_t> counts{{1, 41}, {3, 102}, {4, 61}, {5, 340}, {6, 81}, {7, 61}, {8, 61}, {9, 41}};
	for (const auto& [scene, count] : counts) {
		EXPECT_EQ(r.frames.at(scene).size(), count) << "scene " << scene;
	}
	// Scene 2 flashes only the plain animation's first three frames.
	for (const Si_intro_frame& f : r.frames.at(2)) {
		EXPECT_LE(f.frame, 2);
	}
	// Scene 1 fades in from black in steps of 5 and out from 100.
	const std::vector<Si_intro_frame>& one = r.frames.at(1);
	EXPECT_EQ(one.front().brightness, 0);
	EXPECT_EQ(one[19].brightness, 95);
	EXPECT_EQ(one[20].brightness, 100);
	EXPECT_EQ(one[21].brightness, 100);
	EXPECT_EQ(one.back().brightness, 5);
	// Paced scenes: each frame is due its period plus the scene's extra
	// after the one before; scene 4 starts from now.
	struct Pace {
		int scene;
		uint32_t step;
	};
	for (const Pace& p : {Pace{4, 16 + 20}, Pace{7, 22 + 30}, Pace{8, 24 + 30}, Pace{5, 18}}) {
		const std::vector<Si_intro_frame>& frames = r.frames.at(p.scene);
		for (size_t i = 2; i < 61; ++i) {
			ASSERT_EQ(frames[i].due - frames[i - 1].due, p.step) << "scene " << p.scene << " frame " << i;
		}
	}
	EXPECT_EQ(r.frames.at(4).front().due, 0u);
	// Scene 5 loops its 40 frames.
	EXPECT_EQ(r.frames.at(5)[40].frame, 0);
	EXPECT_EQ(r.frames.at(5)[319].frame, 319 % 40);
	// Scene 3's frames in their order.
	std::vector<int> three;
	for (const Si_intro_frame& f : r.frames.at(3)) {
		three.push_back(f.frame);
	}
	std::vector<int> expected(20, 0);
	for (int k = 0; k < 55; ++k) {
		expected.push_back(k);
	}
	for (int k = 55; k < 73; ++k) {
		expected.push_back(k);
	}
	expected.insert(expected.begin() + 20 + 55, 55);
	for (const int k : {73, 74, 75, 76, 77, 78, 79, 80}) {
		expected.push_back(k);
	}
	EXPECT_EQ(three, expected);
}

// Which scenes draw a text, by the messages that say something and how
// the intro is played.
TEST_F(Si_intro_play, texts_follow_subtitles_speech_and_replaying) {
	const std::set<unsigned> first_texts{331, 333, 334, 335, 336, 338, 339, 340, 341, 342, 343,
	                                     345, 347, 348, 349, 350, 351, 352, 359, 360, 361};
	const std::set<unsigned> replaced{332, 337, 344, 346, 353, 354, 355, 356, 357, 358};
	const std::set<unsigned> replaced_originals{331, 336, 342, 343, 345, 347, 348, 349, 350, 351, 352};
	const std::set<unsigned> scene3_kept{338, 339, 340, 341};
	struct Case {
		const char* what;
		bool replaying;
		bool speech;
		bool subs;
		std::set<unsigned> texts;
		std::set<int> scenes;
		bool speaks;
	};
	const std::vector<Case> cases{
	    {"speech off", false, false, false, first_texts, {2, 3, 4, 5, 6}, false},
	    {"speech without subtitles", false, true, false, first_texts, {2}, true},
	    {"speech with subtitles", false, true, true, first_texts, {2, 3, 4, 5, 6}, true},
	    {"replaying: the replacements", true, true, false, replaced, {2, 3, 4, 5, 8}, false},
	    {"replaying: not the originals", true, true, false, replaced_originals, {8}, false},
	    {"replaying: scene 3's other lines", true, true, false, scene3_kept, {3, 8}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		speech_settings(c.speech, c.subs);
		set_texts(c.texts);
		si().set_replaying_intro(c.replaying);
		const Intro_record r = play();
		si().set_replaying_intro(false);
		EXPECT_EQ(r.scenes_with_text, c.scenes);
		EXPECT_EQ(!r.speech_instances.empty(), c.speaks);
		if (c.speaks) {
			// Entries 16 to 21.
			EXPECT_EQ(r.speech_instances.size(), 6u);
		}
		if (c.replaying) {
			EXPECT_EQ(r.scene8_first_text_frame, 56);
		}
	}
}

TEST_F(Si_intro_play, audio_off_means_no_speech_and_subtitles_on) {
	speech_settings(true, false);
	Audio::get_ptr()->set_enabled(false);
	set_texts({336});
	const Intro_record r = play();
	EXPECT_TRUE(r.speech_instances.empty());
	EXPECT_EQ(r.scenes_with_text, (std::set<int>{3}));
}

TEST_F(Si_intro_play, a_key_in_scene_1s_hold_ends_the_intro_at_once) {
	for (const SDL_Keycode key : {SDLK_ESCAPE, SDLK_RETURN, SDLK_SPACE}) {
		const Intro_record r = play([&](const Si_intro_frame& f) {
			// The frame before the hold of 3 seconds.
			if (f.scene == 1 && f.brightness == 100 && f.frame == 0) {
				static_cast<void>(f);
				push_key_down(key, SDL_SCANCODE_UNKNOWN);
			}
		});
		EXPECT_EQ(r.scenes, (std::vector<int>{1})) << key;
		// The key came before the fade out.
		EXPECT_EQ(r.frames.at(1).size(), 21u) << key;
		EXPECT_TRUE(mixer_reset(r));
		EXPECT_EQ(si().get_intro_scene(), 0);
	}
}

TEST_F(Si_intro_play, keys_in_the_fades_of_scenes_1_and_9_are_read_and_ignored) {
	int pushed = 0;
	const Intro_record r = play([&](const Si_intro_frame& f) {
		if ((f.scene == 1 || f.scene == 9) && f.brightness == 50) {
			push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
			++pushed;
		}
	});
	EXPECT_EQ(pushed, 4);
	EXPECT_EQ(r.scenes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_EQ(r.frames.at(9).size(), 41u);
	// Read, not left for what follows.
	SDL_Event event;
	EXPECT_FALSE(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN) > 0);
}

TEST_F(Si_intro_play, a_break_in_any_later_scene_ends_it_there) {
	for (const int scene : {2, 3, 5, 8}) {
		const Intro_record r = play([&](const Si_intro_frame& f) {
			if (f.scene == scene && f.frame == 1) {
				push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
			}
		});
		ASSERT_FALSE(r.scenes.empty());
		EXPECT_EQ(r.scenes.back(), scene);
		EXPECT_TRUE(mixer_reset(r));
	}
}

TEST_F(Si_intro_play, an_entry_that_is_no_flic_leaves_without_the_end_steps) {
	std::vector<Bytes> entries = si_intro_entries();
	entries[3] = bytes_of("not an animation at all, just some text");
	game->world().folders().write_static("intro.dat", flex_file(entries));
	U7file_registry::clear();
	const Image_buffer8* own_target = current_paint_buffer();
	try {
		play();
		ADD_FAILURE() << "no exception";
	} catch (const orvan_exception& e) {
		EXPECT_NE(std::string(e.what()).find("Not a valid FLI file"), std::string::npos) << e.what();
	}
	// The scene screen is closed: the game's own paint target is back.
	EXPECT_EQ(current_paint_buffer(), own_target);
	EXPECT_EQ(si().get_intro_scene(), 0);
}

// What the intro asks of the music: (track, file) of each start.
std::vector<std::pair<int, std::string>> music_calls;
bool record_music(bool playing, int track, bool, int, const std::string& file) {
	if (playing) {
		music_calls.emplace_back(track, file);
	}
	return true;
}

TEST_F(Si_intro_play, the_extended_intro_picks_its_track_by_the_music_device) {
	set_extended(true);
	for (const auto& [oggs, track] : {std::pair{"yes", 16}, std::pair{"no", 14}}) {
		config->set_string("config/audio/midi/use_oggs", oggs, false);
		music_calls.clear();
		Audio::get_ptr()->set_music_relay(record_music);
		play([](const Si_intro_frame& f) {
			if (f.scene == 2) {
				push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
			}
		});
		ASSERT_EQ(music_calls.size(), 1u) << oggs;
		EXPECT_EQ(music_calls[0], (std::pair<int, std::string>{track, "<DATA>/orvan_si.flx"})) << oggs;
	}
}

// The extended intro plays the engine's own animations: scene 2 steps
// through its frames in phases B and D, each step the frame period (70) and
// 105 ms; scenes 6 to 8 are longer and scene 6 fades in faster.
TEST_F(Si_intro_play, the_extended_intro_plays_the_engines_animations) {
	set_extended(true);
	std::map<std::string, Picture> pictures;
	Image_window8& win = *game->window().get_win();
	int scene5_steps = 0;
	const Intro_record r = play([&](const Si_intro_frame& f) {
		// Each is taken before the frame named is played: the picture shows
		// the frame before with its texts.
		if (f.scene == 2 && f.frame == 13 && pictures.count("2") == 0) {
			pictures["2"] = composed_frame(win);
		}
		if (f.scene == 5 && ++scene5_steps == 151) {
			pictures["5"] = composed_frame(win);
		}
		if (f.scene == 8 && f.frame == 61) {
			pictures["8"] = composed_frame(win);
		}
	});
	EXPECT_EQ(r.scenes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_TRUE(mixer_reset(r));
	const std::map<int, size_t> counts{{3, 102}, {4, 61}, {6, 125}, {7, 115}, {8, 91}};
	for (const auto& [scene, count] : counts) {
		EXPECT_EQ(r.frames.at(scene).size(), count) << "scene " << scene;
	}
	// Scene 2's own frames: 0 to 24 in phase B and again in phase D, each
	// due 175 ms after the one before.
	std::vector<Si_intro_frame> stepped;
	int highest = 0;
	for (const Si_intro_frame& f : r.frames.at(2)) {
		highest = std::max(highest, f.frame);
		if (f.frame > 2) {
			stepped.push_back(f);
		}
	}
	EXPECT_EQ(highest, 24);
	ASSERT_EQ(stepped.size(), 44u);
	for (size_t i = 1; i < 22; ++i) {
		EXPECT_EQ(stepped[i].due - stepped[i - 1].due, 175u) << i;
	}
	for (const int scene : {6, 7, 8}) {
		const std::vector<Si_intro_frame>& frames = r.frames.at(scene);
		const size_t from = scene == 6 ? 11 : 1;
		for (size_t i = from + 1; i < frames.size(); ++i) {
			ASSERT_EQ(frames[i].due - frames[i - 1].due, 100u) << "scene " << scene << " frame " << i;
		}
	}
	const std::string golden = std::string(Engine_data::source_root) + "/tests/gamemgr/golden/";
	ASSERT_EQ(pictures.size(), 3u);
	expect_golden(pictures["2"], golden + "si_intro_extended_scene2.png");
	expect_golden(pictures["5"], golden + "si_intro_extended_scene5.png");
	expect_golden(pictures["8"], golden + "si_intro_extended_scene8.png");
}

// A recorded Return 18 s in, while scene 3 of the extended intro plays.
TEST_F(Si_intro_play, a_recorded_return_in_scene_3_of_the_extended_intro_ends_it) {
	set_extended(true);
	std::vector<int> scenes;
	si().set_intro_watch([&](const Si_intro_frame& f) {
		if (scenes.empty() || scenes.back() != f.scene) {
			scenes.push_back(f.scene);
		}
	});
	Temp_dir shots;
	std::string printed;
	{
		Replay_feed feed(parse_replay("18000 key down Return\n18010 key up Return\n"), shots.str());
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		si().play_intro();
		printed = testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(feed.pending(), 1u);
	}
	si().set_intro_watch({});
	EXPECT_EQ(scenes, (std::vector<int>{1, 2, 3}));
	EXPECT_NE(printed.find("Resetting AudioMixer..."), std::string::npos) << printed;
	EXPECT_EQ(si().get_intro_scene(), 0);
}

} // namespace
