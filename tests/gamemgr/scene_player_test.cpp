// Scenes played on a synthetic game on the dummy audio driver and a manual
// clock: the sounds their commands start and stop, the keys that end a
// section or the scene, the schedules met per frame and per page, what the
// texts and subtitles paint, and everything put back afterwards.
#include "gamemgr/playscene.h"

#include "audio/audio.h"
#include "audio/audio_mixer.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/scene_screen.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "support/dev_game_art.h"
#include "support/engine_data_folder.h"
#include "support/font_fixtures.h"
#include "support/golden_picture.h"
#include "support/scene_fixtures.h"
#include "support/synthetic_game.h"

#include "engine_data_paths.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace test_support;

namespace {
constexpr uint64_t clock_start = 100000;

void scene_player_push_key(SDL_Keycode key) {
	SDL_Event event{};
	event.type = SDL_EVENT_KEY_DOWN;
	event.key.key = key;
	SDL_PushEvent(&event);
}

bool playing(int id) {
	const Audio* audio = Audio::get_ptr();
	return audio != nullptr && audio->get_mixer() != nullptr && audio->get_mixer()->is_instance_playing(id);
}

// What the test does while the scene runs: at every wait of the engine
// clock the steps that are due run once, in order, and the watchers see
// the time since the start.
class Timeline {
public:
	Timeline() : t0(Ticks::now_ms()) {
		Ticks::set_sleep_hook([this](uint64_t now) { run(now - t0); });
	}
	~Timeline() { Ticks::set_sleep_hook({}); }
	Timeline(const Timeline&) = delete;
	Timeline& operator=(const Timeline&) = delete;

	void at(uint64_t ms, std::function<void()> step) { steps.push_back({ms, std::move(step), false}); }
	void key_at(uint64_t ms, SDL_Keycode key, int times = 1) {
		at(ms, [key, times] {
			for (int i = 0; i < times; ++i) {
				scene_player_push_key(key);
			}
		});
	}
	void watch(std::function<void(uint64_t elapsed)> watcher) { watchers.push_back(std::move(watcher)); }
	uint64_t elapsed() const { return Ticks::now_ms() - t0; }

private:
	struct Step {
		uint64_t time;
		std::function<void()> run;
		bool done;
	};
	void run(uint64_t elapsed) {
		for (const auto& w : watchers) {
			w(elapsed);
		}
		for (Step& s : steps) {
			if (!s.done && s.time <= elapsed) {
				s.done = true;
				s.run();
			}
		}
	}
	uint64_t t0;
	std::vector<Step> steps;
	std::vector<std::function<void(uint64_t)>> watchers;
};

// Every id the scene has started, as seen at the waits, with the time each
// was first seen.
struct Sound_log {
	std::vector<int> ids;
	std::vector<uint64_t> first_seen;
	void note(const Play_Scene& scene, uint64_t elapsed) {
		for (const int id : scene.get_scene_sounds()) {
			if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
				ids.push_back(id);
				first_seen.push_back(elapsed);
			}
		}
	}
};

class Scene_player : public testing::Test {
protected:
	void SetUp() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		clock.emplace(clock_start);
	}
	void TearDown() override {
		Path_aliases::remove_alias("<BUNDLE>");
		Ticks::set_sleep_hook({});
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
		clock.reset();
		game.reset();
	}
	void start_audio() {
		testing::internal::CaptureStdout();
		Audio::start_up();
		testing::internal::GetCapturedStdout();
		ASSERT_NE(Audio::get_ptr(), nullptr);
	}
	Game_window& gwin() { return game->window(); }
	// The scene fonts from the engine archive this build made, which the
	// synthetic game's own engine archive lacks.
	void use_built_engine_fonts() {
		const std::filesystem::path bundle = game->world().folders().dir().path() / "bundle";
		copy_built_engine_archives(bundle);
		Path_aliases::set_alias("<BUNDLE>", bundle.string());
	}

	std::unique_ptr<Synthetic_game> game;
	std::optional<Ticks::Manual_clock> clock;
};

// Long enough that none ends by itself while a test runs.
const Bytes& long_wave() {
	static const Bytes wave = scene_wav(20000);
	return wave;
}

TEST_F(Scene_player, sounds_stop_by_time_at_the_section_end_or_at_the_scene_end) {
	start_audio();
	Scene_writer w;
	w.entry(scene_flic(10, 32, 20, 100));
	for (int i = 0; i < 3; ++i) {
		w.entry(long_wave());
	}
	w.text("one\n\ntwo\n");
	w.section("scene", {":flic/0", ":wave/1/0/450", ":wave/2/0/0/1", ":wave/3/0"});
	w.section("text", {":text/4/0/0/500"});
	w.write("intro");

	Play_Scene scene("intro");
	Timeline timeline;
	Sound_log log;
	struct Seen {
		uint64_t elapsed;
		std::vector<bool> playing;
	};
	std::vector<Seen> seen;
	timeline.watch([&](uint64_t elapsed) {
		log.note(scene, elapsed);
		Seen s{elapsed, {}};
		for (const int id : log.ids) {
			s.playing.push_back(playing(id));
		}
		seen.push_back(s);
	});
	scene.play();
	ASSERT_EQ(log.ids.size(), 3u);
	const auto at = [&](uint64_t ms) -> const Seen& {
		const auto it = std::find_if(seen.begin(), seen.end(), [ms](const Seen& s) { return s.elapsed >= ms; });
		EXPECT_NE(it, seen.end()) << ms;
		return it != seen.end() ? *it : seen.back();
	};
	// The frames are 100 ms apart: the stop at 450 ms is met at the frame of
	// 500 ms, seen at the next wait.
	EXPECT_TRUE(at(500).playing[0]);
	EXPECT_FALSE(at(600).playing[0]);
	EXPECT_TRUE(at(900).playing[1]);
	EXPECT_TRUE(at(900).playing[2]);
	// In the text section only the kept one plays on.
	const Seen& text = at(1200);
	EXPECT_TRUE(text.playing[1]);
	EXPECT_FALSE(text.playing[2]);
	for (const int id : log.ids) {
		EXPECT_FALSE(playing(id));
	}
	EXPECT_TRUE(scene.get_scene_sounds().empty());
}

TEST_F(Scene_player, escape_mid_section_puts_everything_back) {
	start_audio();
	Screen_palette& pal = *gwin().get_pal();
	pal.select_palette(0, 100, true);
	const std::vector<uint8_t> colours(pal.get_colours(), pal.get_colours() + 768);
	Image_window8& win = *gwin().get_win();
	Image_buffer8* const paint = current_paint_buffer();
	const uint32_t groups = win.get_visible_groups();
	const std::vector<int> layers = win.composition_order();
	const Image_window::Layer_view view = win.layer_view();

	Scene_writer w;
	w.entry(long_wave());
	w.text("a\n\nb\n\nc\n\nd\n");
	w.section("text", {":text/1/0/1/1000", ":wave/0/0/0/1"});
	w.section("scene", {":flic/0", ":wave/0/0"});
	w.write("intro");
	Play_Scene scene("intro");
	Timeline timeline;
	Sound_log log;
	timeline.watch([&](uint64_t elapsed) { log.note(scene, elapsed); });
	bool surface_open = false;
	timeline.at(1500, [&] {
		surface_open = current_paint_buffer() != paint && win.get_game_area_width() == 320;
		scene_player_push_key(SDLK_ESCAPE);
	});
	scene.play();
	EXPECT_TRUE(surface_open);
	// Taken at the next poll of the second page: no later page, no 500 ms.
	EXPECT_LT(timeline.elapsed(), 1700u);
	ASSERT_EQ(log.ids.size(), 1u);
	EXPECT_FALSE(playing(log.ids[0]));
	EXPECT_EQ(std::vector<uint8_t>(pal.get_colours(), pal.get_colours() + 768), colours);
	EXPECT_EQ(pal.get_palette_number(), 0);
	EXPECT_EQ(current_paint_buffer(), paint);
	EXPECT_EQ(win.get_visible_groups(), groups);
	EXPECT_EQ(win.composition_order(), layers);
	EXPECT_EQ(win.layer_view().active, view.active);
	EXPECT_EQ(win.layer_view().layer, view.layer);
}

TEST_F(Scene_player, a_key_still_waiting_after_a_section_skips_the_rest) {
	start_audio();
	Scene_writer w;
	w.entry(long_wave());
	w.text("page\n");
	w.section("text", {":text/1/0/0/1000"});
	w.section("text", {":text/1/0/0/1000", ":wave/0/0"});
	w.write("intro");
	struct Case {
		SDL_Keycode key;
		int presses;
		bool second_section;
	};
	for (const Case c : {Case{SDLK_RETURN, 1, true}, Case{SDLK_RETURN, 2, false}, Case{SDLK_SPACE, 2, false},
	                     Case{SDLK_ESCAPE, 1, false}}) {
		SCOPED_TRACE(testing::Message() << c.key << " x" << c.presses);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		Play_Scene scene("intro");
		Timeline timeline;
		Sound_log log;
		timeline.watch([&](uint64_t elapsed) { log.note(scene, elapsed); });
		timeline.key_at(300, c.key, c.presses);
		scene.play();
		EXPECT_EQ(log.ids.size(), c.second_section ? 1u : 0u);
		// The first section ended at the key, not after its page's time.
		EXPECT_LT(timeline.elapsed(), c.second_section ? 1900u : 900u);
	}
}

TEST_F(Scene_player, fades_frames_and_hold_take_their_time_and_keys_end_each_phase) {
	start_audio();
	struct Case {
		const char* flic;
		int key_at; // -1: none
		SDL_Keycode key;
		uint64_t end;
		const char* phase;
	};
	// Fade-in 21 steps of 50 ms, frames at 1050, 1150 and 1250 ms, fade-out
	// 21 steps of 20 ms, a hold of 300 ms in 50 ms waits, then the 500 ms.
	const char* const plain = ":flic/0/0/1000/400/300";
	// Each fade cut to 5 s: 21 steps of 250 ms, read every 50 ms.
	const char* const absurd = ":flic/0/0/2147483647/2147483647";
	const Case cases[] = {
	    {plain, -1, SDLK_UNKNOWN, 2470, "none"},
	    {plain, 300, SDLK_RETURN, 800, "fade-in: the section ends"},
	    {plain, 1100, SDLK_RETURN, 1650, "frames: no fade-out and no hold"},
	    {plain, 1300, SDLK_RETURN, 2110, "fade-out: the hold still runs"},
	    {plain, 1700, SDLK_RETURN, 2220, "hold"},
	    {absurd, -1, SDLK_UNKNOWN, 5250 + 200 + 5250 + 500, "absurd fades, cut"},
	    {absurd, 120, SDLK_RETURN, 150 + 500, "absurd fade-in: the section ends at once"},
	    {absurd, 120, SDLK_ESCAPE, 150, "absurd fade-in: escape ends the scene at once"},
	    {absurd, 5250 + 200 + 130, SDLK_RETURN, 5250 + 200 + 150 + 500, "absurd fade-out"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.phase);
		Scene_writer w;
		w.entry(scene_flic(3, 32, 20, 100));
		w.section("scene", {c.flic});
		w.write("intro");
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		Play_Scene scene("intro");
		Timeline timeline;
		if (c.key_at >= 0) {
			timeline.key_at(static_cast<uint64_t>(c.key_at), c.key);
		}
		scene.play();
		EXPECT_EQ(timeline.elapsed(), c.end);
	}
}

// Colour 172 (a subtitle's default) in the rows of a top subtitle.
bool subtitle_ink_at_top() {
	const Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return false;
	}
	for (int y = 20; y < 50; ++y) {
		for (int x = 0; x < buffer->get_width(); ++x) {
			if (buffer->get_pixels()[y * buffer->get_line_width() + x] == 172) {
				return true;
			}
		}
	}
	return false;
}

TEST_F(Scene_player, speech_off_silences_voices_and_forces_subtitles) {
	use_built_engine_fonts();
	Scene_writer w;
	w.entry(scene_flic(8, 32, 20, 100));
	w.entry(scene_voc(20000));
	w.subtitles({{subtitle_key(1), "Hello"}});
	w.section("scene", {":flic/0", ":voc/1/0", ":subtitle/2/0/1/1/0/2/5000"});
	w.write("intro");
	struct Case {
		const char* speech;
		const char* with_subs;
		bool voice;
		bool subtitles;
	};
	for (const Case c : {Case{"no", "no", false, true}, Case{"yes", "no", true, false}, Case{"yes", "yes", true, true}}) {
		SCOPED_TRACE(testing::Message() << "speech " << c.speech << ", with subtitles " << c.with_subs);
		game->configuration().set_string("config/audio/speech/enabled", c.speech, false);
		game->configuration().set_string("config/audio/speech/with_subs", c.with_subs, false);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
		start_audio();
		bool voice = false;
		bool subtitles = false;
		Timeline timeline;
		timeline.watch([&](uint64_t elapsed) {
			if (elapsed >= 300 && elapsed < 700) {
				subtitles = subtitles || subtitle_ink_at_top();
				voice = voice || Audio::get_ptr()->speech_playing() || Audio::get_ptr()->any_sound_playing();
			}
		});
		run_scene("intro");
		EXPECT_EQ(voice, c.voice);
		EXPECT_EQ(subtitles, c.subtitles);
		EXPECT_FALSE(Audio::get_ptr()->any_sound_playing());
	}
}

TEST_F(Scene_player, page_schedules_are_met_when_a_page_is_shown) {
	start_audio();
	Scene_writer w;
	w.entry(long_wave());
	w.text("one\n\ntwo\n\nthree\n");
	w.section("text", {":text/1/0/0/3000", ":wave/0/4000/2500"});
	w.write("intro");
	Play_Scene scene("intro");
	Timeline timeline;
	Sound_log log;
	std::optional<uint64_t> stopped;
	timeline.watch([&](uint64_t elapsed) {
		log.note(scene, elapsed);
		if (!log.ids.empty() && !stopped && !playing(log.ids[0])) {
			stopped = elapsed;
		}
	});
	scene.play();
	ASSERT_EQ(log.ids.size(), 1u);
	// Started with the third page at 6000 ms; its stop time (6500 ms) comes
	// after the last page, so it plays till the section ends at 9000 ms.
	EXPECT_GE(log.first_seen[0], 6000u);
	EXPECT_LE(log.first_seen[0], 6100u);
	ASSERT_TRUE(stopped.has_value());
	EXPECT_GE(*stopped, 9000u);
}

TEST_F(Scene_player, scroll_mode_starts_only_its_time_zero_sounds) {
	start_audio();
	Scene_writer w;
	w.entry(long_wave());
	w.entry(long_wave());
	w.entry(long_wave());
	w.text("a\nb\n");
	w.section("text", {":text/3/0/0/0", ":wave/0/0", ":wave/1/500", ":wave/2/0/0/1"});
	w.write("intro");
	Play_Scene scene("intro");
	Timeline timeline;
	Sound_log log;
	std::vector<bool> while_scrolling;
	timeline.watch([&](uint64_t elapsed) {
		log.note(scene, elapsed);
		if (elapsed == 2000) {
			for (const int id : log.ids) {
				while_scrolling.push_back(playing(id));
			}
		}
	});
	scene.play();
	ASSERT_EQ(log.ids.size(), 2u);
	EXPECT_EQ(while_scrolling, (std::vector<bool>{true, true}));
	for (const int id : log.ids) {
		EXPECT_FALSE(playing(id));
	}
}

// The ink of one colour (or of anything but the background) in a box.
struct Ink {
	int left = 1 << 20;
	int top = 1 << 20;
	int right = -1;
	int bottom = -1;
};
Ink ink_of(const Image_buffer8& buffer, int x0, int y0, int x1, int y1, std::function<bool(uint8_t)> is_ink) {
	Ink ink;
	for (int y = y0; y < y1; ++y) {
		for (int x = x0; x < x1; ++x) {
			if (is_ink(buffer.get_pixels()[y * buffer.get_line_width() + x])) {
				ink.left = std::min(ink.left, x);
				ink.right = std::max(ink.right, x);
				ink.top = std::min(ink.top, y);
				ink.bottom = std::max(ink.bottom, y);
			}
		}
	}
	return ink;
}

TEST_F(Scene_player, pages_and_subtitles_are_placed_by_their_alignment_and_position) {
	Play_Scene scene("nothing");
	const std::string folder = game->world().folders().dir().str();
	register_ascii_font("CREDITS_FONT", folder);
	register_ascii_font("HOT_FONT", folder);
	const std::shared_ptr<Font> font = scene_font(0);
	ASSERT_TRUE(font);
	const int lh = font->text_height();
	const int baseline = font->get_text_baseline();
	Scene_variables v;
	const Scene_screen screen(v.origin_x, v.origin_y, v.centre_x, v.centre_y, v.draw_buffer, false, 320, 200);
	Image_buffer8& buffer = *current_paint_buffer();
	ASSERT_EQ(buffer.get_width(), 320);

	// A page of four lines: the block centred, each line by its prefix.
	const std::vector<std::pair<std::string, int>> lines = {
	    {"Centred line", 1}, {"Right of the middle", 2}, {"Left of it", 3}, {"No prefix", 0}};
	std::string page;
	for (const auto& [text, alignment] : lines) {
		page += (alignment == 1 ? "\\C" : alignment == 2 ? "\\L" : alignment == 3 ? "\\R" : "") + text + "\n";
	}
	scene.show_text_page(page, 0);
	const int first_y = 100 - (lh * 4) / 2;
	for (size_t i = 0; i < lines.size(); ++i) {
		SCOPED_TRACE(lines[i].first);
		const int y = first_y + static_cast<int>(i) * lh;
		const Ink ink = ink_of(buffer, 0, y, 320, y + lh, [](uint8_t p) { return p != 0; });
		const int w = font->span_width(lines[i].first.data(), lines[i].first.size());
		const int want = lines[i].second == 1 ? 160 - w / 2 : lines[i].second == 2 ? 170 : lines[i].second == 3 ? 150 - w : 10;
		EXPECT_EQ(ink.left, want);
		EXPECT_EQ(ink.top, y + baseline - 7);
	}

	// Subtitles: 172 for colour 0, an outline of 0 round it, three places.
	struct Case {
		int position;
		std::string text;
		int first_y;
	};
	for (const Case& c : {Case{2, "Top", 25}, Case{0, "One\nTwo", 200 - 25 - lh}, Case{1, "Mid", 100 - lh / 2},
	                      Case{7, "Low", 175}}) {
		SCOPED_TRACE(c.position);
		buffer.fill8(50);
		Subtitle_command s;
		s.font = 1;
		s.position = c.position;
		s.text = c.text;
		s.halign = 1;
		scene.draw_subtitle(s);
		const Ink text = ink_of(buffer, 0, 0, 320, 200, [](uint8_t p) { return p == 172; });
		const Ink outline = ink_of(buffer, 0, 0, 320, 200, [](uint8_t p) { return p == 0; });
		EXPECT_EQ(text.top, c.first_y + baseline - 7);
		EXPECT_EQ(outline.top, text.top - 1);
		EXPECT_EQ(outline.left, text.left - 1);
		EXPECT_EQ(outline.right, text.right + 1);
		EXPECT_EQ(outline.bottom, text.bottom + 1);
		const std::string first = c.text.substr(0, c.text.find('\n'));
		EXPECT_EQ(text.left, 160 - font->span_width(first.data(), first.size()) / 2);
	}
	// Not drawn at all with the subtitles off.
	Play_Scene quiet("nothing", false, true);
	register_ascii_font("HOT_FONT", folder);
	buffer.fill8(50);
	Subtitle_command s;
	s.font = 1;
	s.text = "Hidden";
	quiet.draw_subtitle(s);
	EXPECT_EQ(ink_of(buffer, 0, 0, 320, 200, [](uint8_t p) { return p != 50; }).right, -1);
}

TEST_F(Scene_player, an_entry_that_is_no_animation_fails_the_scene_after_putting_it_back) {
	start_audio();
	Scene_writer w;
	w.entry(long_wave());
	w.text("not a flic");
	w.text("page\n");
	w.section("text", {":text/2/0/0/200", ":wave/0/0/0/1"});
	w.section("scene", {":flic/1", ":wave/0/0"});
	w.write("intro");
	Play_Scene scene("intro");
	Image_buffer8* const paint = current_paint_buffer();
	const uint32_t groups = gwin().get_win()->get_visible_groups();
	const bool in_layer = gwin().get_win()->is_game_in_layer();
	Sound_log log;
	Timeline timeline;
	timeline.watch([&](uint64_t elapsed) { log.note(scene, elapsed); });
	testing::internal::CaptureStderr();
	EXPECT_ANY_THROW(scene.play());
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(current_paint_buffer(), paint);
	EXPECT_EQ(gwin().get_win()->get_visible_groups(), groups);
	EXPECT_EQ(gwin().get_win()->is_game_in_layer(), in_layer);
	// The kept sound of the first section is stopped all the same.
	ASSERT_EQ(log.ids.size(), 1u);
	EXPECT_FALSE(playing(log.ids[0]));
}

TEST_F(Scene_player, overlapping_subtitles_share_the_first_ones_style_until_it_ends) {
	start_audio();
	Scene_writer w;
	w.entry(scene_flic(10, 32, 20, 100));
	w.subtitles({{subtitle_key(1), "\\CFirst"}, {subtitle_key(2), "Second"}});
	w.section("scene", {":flic/0", ":subtitle/1/0/1/0/5/2/500", ":subtitle/1/200/2/1/9/0/2000"});
	w.write("intro");
	Play_Scene scene("intro");
	const std::string folder = game->world().folders().dir().str();
	register_ascii_font("CREDITS_FONT", folder);
	register_ascii_font("HOT_FONT", folder);
	const auto rows_of = [](uint8_t colour, int y0, int y1) {
		return ink_of(*current_paint_buffer(), 0, y0, 320, y1, [colour](uint8_t p) { return p == colour; });
	};
	// A frame's times are taken before it waits for its due time: what the
	// frame of elapsed time t drew is seen at the wait at t + 200.
	std::map<uint64_t, std::pair<Ink, Ink>> seen; // second top line in colour 5, colour 9 anywhere
	Timeline timeline;
	timeline.watch([&](uint64_t elapsed) { seen[elapsed] = {rows_of(5, 35, 45), rows_of(9, 0, 200)}; });
	scene.play();
	// From 200 ms both texts as one block at the top in the first's style.
	EXPECT_EQ(seen.at(400).first.top, 35);
	for (const uint64_t t : {100u, 300u, 500u, 700u}) {
		EXPECT_EQ(seen.at(t).second.right, -1) << t;
	}
	// From frame 6 the second alone, at the bottom, in its own colour and
	// without the first's centring.
	const Ink alone = seen.at(800).second;
	EXPECT_EQ(alone.top, 175);
	EXPECT_EQ(alone.left, 10);
}

// The development game's intro: the FLIC with its subtitle, then two pages
// over a music track; Escape during the second page ends it.
TEST_F(Scene_player, the_development_intro_plays_and_leaves_the_game_as_it_was) {
	start_audio();
	use_built_engine_fonts();
	// The development game is this one with its own art (and palette).
	apply_dev_game_art(game->world().folders().dir().path());
	U7file_registry::clear();
	dev_intro_scene().write("intro");
	ASSERT_TRUE(scene_available("intro"));
	game->configuration().set_string("config/audio/speech/with_subs", "yes", false);
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
	start_audio();
	Screen_palette& pal = *gwin().get_pal();
	pal.select_palette(0, 100, true);
	const std::vector<uint8_t> colours(pal.get_colours(), pal.get_colours() + 768);
	Image_window8& win = *gwin().get_win();
	Image_buffer8* const paint = current_paint_buffer();
	const uint32_t groups = win.get_visible_groups();
	const std::vector<int> layers = win.composition_order();

	using namespace dev_intro;
	// The fade-in's 21 steps, then the frames: frame 6 is due 600 ms after.
	const uint64_t fade = 21 * (fade_in_ms / 20);
	const uint64_t subtitle_shot = fade + 6 * frame_ms;
	const uint64_t second_page = fade + frames * frame_ms + page_ms + 200;
	Picture with_subtitle;
	Picture page;
	// The mixer is new: its instance ids count up from the first ones.
	std::vector<int> started;
	std::optional<uint64_t> wave_seen;
	Timeline timeline;
	timeline.watch([&](uint64_t elapsed) {
		for (int id = 0; id < 64; ++id) {
			if (playing(id) && std::find(started.begin(), started.end(), id) == started.end()) {
				started.push_back(id);
				wave_seen = wave_seen.value_or(elapsed);
			}
		}
	});
	timeline.at(subtitle_shot, [&] { with_subtitle = composed_frame(win); });
	timeline.at(second_page, [&] {
		page = composed_frame(win);
		scene_player_push_key(SDLK_ESCAPE);
	});
	testing::internal::CaptureStderr();
	run_scene("intro");
	testing::internal::GetCapturedStderr();
	// The wave sample starts with the scene, before the fade-in.
	ASSERT_FALSE(started.empty());
	EXPECT_LE(*wave_seen, fade);
	for (const int id : started) {
		EXPECT_FALSE(playing(id)) << id;
	}
	EXPECT_FALSE(Audio::get_ptr()->is_music_track_playing(2));
	const std::string golden = std::string(Engine_data::source_root) + "/tests/gamemgr/golden/";
	expect_golden(with_subtitle, golden + "intro_subtitle.png");
	expect_golden(page, golden + "intro_second_page.png");
	EXPECT_LT(timeline.elapsed(), second_page + 200);
	EXPECT_FALSE(Audio::get_ptr()->any_sound_playing());
	EXPECT_EQ(std::vector<uint8_t>(pal.get_colours(), pal.get_colours() + 768), colours);
	EXPECT_EQ(current_paint_buffer(), paint);
	EXPECT_EQ(win.get_visible_groups(), groups);
	EXPECT_EQ(win.composition_order(), layers);
}

} // namespace
