/*
 * Tests two things that run on the same effects world: the texts shown over objects or at places,
 * and the ambient music and sounds chosen by the background noise. Time stands still until a test
 * moves the clock and lets the queue run, so lifetimes and delays come out exact. The text tests
 * add to the effect list and read it back, relying on the newest text being at its front. The
 * ambient tests call the noise's timer directly and read what the fake audio logged, which is why
 * they clear that log between steps. Later steps of a table often depend on the state the earlier
 * ones left.
 */
#include "effects_support.h"

#include "audio/audio.h"
#include "game/background_noise.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace {
using namespace effects_test;
namespace ws = test_support::world_shape;

// ---- Texts ----

struct Texts : testing::Test {
	Effects_world fx;
	uint64_t delay() { return static_cast<uint64_t>(fx.window().get_std_delay()); }
	// Queue runs until the text list is empty, one per standard delay.
	int ticks_until_gone() {
		// The queue runs before the clock moves, so a text that goes on the very first run counts
		// as 1. The limit of 100 keeps a text that never goes from hanging the test; the caller
		// then sees 100 instead of the lifetime it expects.
		int ticks = 0;
		while (!fx.list().get_texts().empty() && ticks < 100) {
			fx.queue().activate(fx.now());
			// After the run that removes the last text the clock stays put, so the time is still
			// that of the removal.
			if (!fx.list().get_texts().empty()) {
				fx.clock.advance(delay());
			}
			++ticks;
		}
		return ticks;
	}
};

TEST_F(Texts, LifetimesAlsoWhilePaused) {
	struct Case {
		bool bubble;
		bool paused;
		int ticks;
	} cases[] = {{false, false, 10}, {false, true, 10}, {true, false, 33}};
	auto stone = fx.world().place(ws::stone, 100, 100);
	for (const Case& c : cases) {
		// The queue is paused before the text is added, so the text is both queued and counted
		// down during the pause.
		if (c.paused) {
			fx.queue().pause(fx.now());
		}
		if (c.bubble) {
			fx.list().replace_text("one line", stone.get());
		} else {
			fx.list().add_text("Ouch", stone.get());
		}
		ASSERT_EQ(fx.list().get_texts().size(), 1u);
		EXPECT_EQ(fx.list().get_texts().front()->get_lifetime(), c.ticks);
		EXPECT_EQ(ticks_until_gone(), c.ticks) << c.bubble << c.paused;
		// Without resuming, the bubble case that follows would run paused as well.
		if (c.paused) {
			fx.queue().resume(fx.now());
		}
		// A text must not leave its queue entry behind when it goes from the list.
		EXPECT_TRUE(fx.queue().empty());
	}
}

// Only a sign at the very start or end changes; one inside the text stays. A lone "@" is both
// start and end, yet gives a single quote.
TEST_F(Texts, AtSignsAtTheEndsBecomeQuotes) {
	struct Case {
		const char* given;
		const char* shown;
	} cases[] = {{"@Hail@", "\"Hail\""}, {"say @this", "say @this"}, {"@", "\""}, {"x@", "x\""}};
	for (const Case& c : cases) {
		fx.list().add_text_at(c.given, 0, 0);
		EXPECT_EQ(fx.list().get_texts().front()->get_text(), c.shown);
	}
}

// With 10 pixels a character a line holds 14. "short words fit" would be 15 characters, 150
// pixels, so the break comes before "fit". The 21 letters without a space are cut after 14,
// leaving 7. An empty text gives no lines, not one empty line.
TEST(TextWrap, LinesOfAtMost140Pixels) {
	// Ten pixels a character, and a glyph W of 200 pixels.
	const auto measure = [](const std::string& s) {
		int w = 0;
		for (char ch : s) {
			w += ch == 'W' ? 200 : 10;
		}
		return w;
	};
	struct Case {
		std::string text;
		std::vector<std::string> lines;
	} cases[] = {
	    {"short words fit on one", {"short words", "fit on one"}},
	    {"a b c", {"a b c"}},
	    {"aaaaaaa bbbbbbb ccccccc", {"aaaaaaa", "bbbbbbb", "ccccccc"}},
	    {"abcdefghijklmnopqrstu", {"abcdefghijklmn", "opqrstu"}},
	    {"aWWb", {"a", "W", "W", "b"}}, // a glyph wider than a line still moves on
	    {"", {}},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Text_effect::wrap(c.text, 140, measure), c.lines) << c.text;
	}
}

// The first bubble removes "plain" from the same speaker, and "four" then pushes out "one", the
// oldest of the bubbles.
TEST_F(Texts, ABubbleReplacesPlainTextsAndKeepsThree) {
	auto speaker = fx.world().place<Actor>(ws::person, 100, 100);
	auto other = fx.world().place(ws::stone, 102, 100);
	fx.list().add_text("plain", speaker.get());
	fx.list().add_text("other", other.get());
	for (const char* said : {"one", "two", "three", "four"}) {
		fx.list().replace_text(said, speaker.get());
	}
	std::vector<std::string> shown;
	std::vector<int> offsets;
	for (const auto& t : fx.list().get_texts()) {
		// The stone's text is in the same list, so the bubbles are picked out by their object.
		if (t->get_item() == speaker.get()) {
			EXPECT_TRUE(t->is_bubble());
			shown.push_back(t->get_text());
			offsets.push_back(t->get_stack_offset());
		}
	}
	EXPECT_EQ(shown, (std::vector<std::string>{"four", "three", "two"}));
	// The front text is the newest bubble, "four", and each of the three is one short line, so its
	// height serves for all the offsets.
	const int h = fx.list().get_texts().front()->get_height();
	EXPECT_EQ(offsets, (std::vector<int>{0, h, 2 * h})) << "the older ones stack above";
	EXPECT_NE(fx.list().text_over(other.get()), nullptr) << "another object's text stays";
	fx.list().replace_text("", speaker.get());
	EXPECT_EQ(fx.list().get_texts().front()->get_text(), "four") << "an empty bubble is nothing";
}

// Bubbles without an object are stacked together as if they had one speaker. Their place comes
// from the scroll position: 20 tiles right of 100 is the middle of a 320-pixel view at 8 pixels a
// tile, and 54 is 4 tiles below the top.
TEST_F(Texts, BubblesWithoutSpeakerStackInTheView) {
	fx.window().set_scroll(100, 50);
	fx.list().replace_text("first", nullptr);
	fx.list().replace_text("second", nullptr);
	const auto& texts = fx.list().get_texts();
	ASSERT_EQ(texts.size(), 2u);
	EXPECT_EQ(texts.front()->get_pos(), Tile_pos(100 + 320 / 16, 54, 0));
	EXPECT_EQ(texts.back()->get_stack_offset(), texts.front()->get_height());
}

TEST_F(Texts, ATextAtAPlaceStaysOnItsTileAcrossTheSeam) {
	fx.window().set_scroll(3068, 100);
	fx.list().add_text_at("here", 40, 16); // 5 tiles right: tile 3073 is 1
	// The reference stays good because the list keeps the text throughout the test.
	const Text_effect& text = *fx.list().get_texts().front();
	EXPECT_EQ(text.get_pos(), Tile_pos(1, 102, 0));
	int sx;
	int sy;
	fx.window().tile_to_screen(1, 102, 0, sx, sy);
	EXPECT_EQ(text.get_x(), sx);
	// From 3068 to 3060 the view moves 8 tiles of 8 pixels, so the text must shift right by 64
	// pixels while its tile stays the same.
	fx.window().set_scroll(3060, 100);
	// Cleared here so that the dirty area checked below comes from track_texts.
	fx.window().clear_dirty();
	fx.list().track_texts();
	EXPECT_EQ(text.get_x(), sx + 64) << "the view moved 8 tiles west";
	EXPECT_GT(fx.window().get_dirty().w, 0) << "the old and new places are repainted";
}

TEST_F(Texts, CenterTextReplacesTheOthers) {
	auto stone = fx.world().place(ws::stone, 100, 100);
	fx.list().add_text("over", stone.get());
	fx.list().center_text("middle");
	ASSERT_EQ(fx.list().get_texts().size(), 1u);
	const Text_effect& text = *fx.list().get_texts().front();
	EXPECT_EQ(text.get_text(), "middle");
	EXPECT_FALSE(text.follows_object());
	// The position is the view's middle in tiles: 160 / 8 is 20 and 100 / 8 is cut down to 12.
	EXPECT_EQ(text.get_pos(), Tile_pos(fx.window().get_scrolltx() + 160 / 8, fx.window().get_scrollty() + 100 / 8, 0));
	// A centred text has no object, so a removal by object must leave it alone.
	fx.list().remove_text(stone.get());
	EXPECT_EQ(fx.list().get_texts().size(), 1u) << "nothing over the stone to remove";
}

TEST_F(Texts, ATextOverAGoneObjectStaysWhereItWas) {
	auto stone = fx.world().place(ws::stone, 100, 100);
	fx.list().add_text("bye", stone.get());
	const Text_effect& text = *fx.list().get_texts().front();
	const int x = text.get_x();
	const int y = text.get_y();
	// The object is taken out of the world and the test's own pointer is dropped, so from here on
	// the text can rely only on the position it kept.
	stone->remove_self();
	stone.reset();
	fx.run(3 * delay(), delay());
	EXPECT_EQ(text.get_x(), x);
	EXPECT_EQ(text.get_y(), y);
	EXPECT_GT(text.get_age(), 1);
	// The age already reached is subtracted, because the ticks counted below are just the
	// remaining ones.
	const int left = text.get_lifetime() - text.get_age();
	fx.list().paint_texts(); // no window: nothing drawn, nothing breaks
	// ticks_until_gone runs the queue before it moves the clock. Without this step its first run
	// would find nothing due and the count would be one too high.
	fx.clock.advance(delay()); // the next tick is due
	EXPECT_EQ(ticks_until_gone(), left);
}

// ---- Ambient music ----

struct Ambient : testing::Test {
	explicit Ambient(int game = BLACK_GATE) : fx(game) {
		fx.audio.player = true;
		fx.window().set_main_actor(avatar.get());
		set_hour(12);
	}
	// This body runs before the members are destroyed, so the window lets go of the avatar while
	// both still exist.
	~Ambient() override { fx.window().set_main_actor(nullptr); }
	void set_hour(int hour) {
		Game_clock& clock = *fx.window().get_clock();
		clock.set_time(0, hour, 0, 0);
	}
	// One run of the noise; the delay it chose.
	uint64_t run_once() {
		const uint64_t now = fx.now();
		noise.on_timer(now, 0);
		uint64_t delay = 0;
		for (auto it = fx.queue().begin(); it != fx.queue().end(); ++it) {
			if (it->second.target() == &noise) {
				delay = it->first.time - now;
			}
		}
		// The entries are taken out again so that the next call finds just the one it caused.
		while (fx.queue().remove(&noise)) {
		}
		return delay;
	}
	std::vector<int> music() {
		std::vector<int> tracks;
		for (const Sound& s : fx.audio.log) {
			if (s.what == "music") {
				tracks.push_back(s.num);
			}
		}
		return tracks;
	}

	// The order matters: avatar and noise are built from fx, so fx must come first and be
	// destroyed last.
	Effects_world fx;
	std::shared_ptr<Actor> avatar = fx.world().place<Actor>(ws::person, 100, 100);
	Background_noise noise{&fx.window()};
};

// Neighbouring steps always differ in kind, since a theme starts only when the situation changes
// and each step expects one start. Hour 6 already counts as day and hour 21 as night. In the
// dungeon step a storm is active too, and the dungeon wins.
TEST_F(Ambient, SituationTable) {
	struct Step {
		const char* what;
		int hour;
		int dungeon;
		int weather; // 0 none, 1 snow, 2 storm
		int kind;
		int track;
	} steps[] = {
	    {"day", 12, 0, 0, 1, 6},     {"night", 22, 0, 0, 3, 7},   {"dawn", 6, 0, 0, 1, 6},
	    {"dusk", 21, 0, 0, 3, 7},    {"storm", 12, 0, 2, 4, 4},   {"snow", 12, 0, 1, 5, 5},
	    {"dungeon", 12, 1, 2, 2, 52}, {"back out", 12, 0, 0, 1, 6},
	};
	for (const Step& s : steps) {
		set_hour(s.hour);
		fx.window().set_dungeon_level(s.dungeon);
		// Weather left from the step before would otherwise decide the kind.
		fx.list().remove_all(false);
		if (s.weather == 2) {
			fx.list().add_effect(std::make_unique<Storm_effect>(5, 0, nullptr));
		} else if (s.weather == 1) {
			fx.list().add_effect(std::make_unique<Snowstorm_effect>(5, 0, nullptr));
		}
		fx.audio.log.clear();
		run_once();
		EXPECT_EQ(noise.get_current_kind(), s.kind) << s.what;
		EXPECT_EQ(music(), (std::vector<int>{s.track})) << s.what;
		EXPECT_EQ(fx.audio.music_file, "<STATIC>/mt32mus.dat");
	}
	fx.list().remove_all(false);
}

// What is playing when the noise first runs decides whether its theme takes over. Track 20 is kept
// outdoors but gives way in a dungeon, where 10 and 17 stay. Track 6 is the day theme, so at hour
// 23 the night theme replaces it.
TEST_F(Ambient, KeptAndReplacedTracks) {
	struct Case {
		const char* what;
		int dungeon;
		int playing;
		bool replaced;
	} cases[] = {
	    {"an event track outdoors", 0, 20, false},
	    {"a combat track in a dungeon", 1, 10, false},
	    {"another combat track", 1, 17, false},
	    {"an event track in a dungeon", 1, 20, true},
	    {"an ambient track outdoors at night", 0, 6, true},
	};
	set_hour(23);
	for (const Case& c : cases) {
		fx.window().set_dungeon_level(c.dungeon);
		// A new noise for each case has no earlier situation to remember.
		Background_noise fresh(&fx.window());
		fx.audio.track = c.playing;
		fx.audio.log.clear();
		fresh.on_timer(fx.now(), 0);
		EXPECT_EQ(!music().empty(), c.replaced) << c.what;
		// The queue must not keep an entry for fresh, which is destroyed at the end of this pass.
		while (fx.queue().remove(&fresh)) {
		}
	}
	fx.window().set_dungeon_level(0);
}

TEST_F(Ambient, ThemeDoesNotRestartWhileTheSituationStays) {
	run_once();
	// The log is not cleared in this test, so the list grows with each start and a restart would
	// show up as a second 6.
	EXPECT_EQ(music(), (std::vector<int>{6}));
	run_once();
	run_once();
	EXPECT_EQ(music(), (std::vector<int>{6}));
	set_hour(22);
	run_once();
	EXPECT_EQ(music(), (std::vector<int>{6, 7}));
}

TEST_F(Ambient, WithoutAmbientOutputTheThemeIsSilenceAndDaySoundsPlay) {
	fx.audio.ambient = false;
	fx.audio.track = 6;
	run_once();
	EXPECT_EQ(music(), (std::vector<int>{255}));
	EXPECT_EQ(fx.audio.track, -1) << "the ambient track is stopped";
	fx.audio.log.clear();
	// Which sound a run plays is drawn at random, so one hit among several runs is enough.
	for (int i = 0; i < 5; ++i) {
		run_once();
	}
	bool day_sound = false;
	for (const Sound& s : fx.audio.log) {
		day_sound = day_sound || (s.what == "play" && (s.num == 82 || s.num == 85) && s.volume == 192);
	}
	EXPECT_TRUE(day_sound);
}

TEST_F(Ambient, NightSoundsOutdoorsOnly) {
	set_hour(2);
	std::map<int, int> heard;
	for (int i = 0; i < 300; ++i) {
		// Cleared for each run, or sounds already counted would be counted again.
		fx.audio.log.clear();
		run_once();
		for (const Sound& s : fx.audio.log) {
			if (s.what == "play") {
				heard[s.num]++;
			}
		}
	}
	// The size is checked before heard[61] is read, because that read would itself add an entry
	// for 61.
	EXPECT_EQ(heard.size(), 1u);
	EXPECT_GT(heard[61], 100) << "crickets";
	for (int roof : {20, 30}) {
		fx.window().set_roof_lift(roof);
		fx.audio.log.clear();
		for (int i = 0; i < 30; ++i) {
			run_once();
		}
		EXPECT_EQ(fx.audio.count("play"), 0) << roof;
	}
	// The roof is opened again so that the silence that follows is due to the dungeon alone.
	fx.window().set_roof_lift(255);
	fx.window().set_dungeon_level(1);
	fx.audio.log.clear();
	for (int i = 0; i < 30; ++i) {
		run_once();
	}
	EXPECT_EQ(fx.audio.count("play"), 0) << "dungeon";
	fx.window().set_dungeon_level(0);
}

// The steps form one sequence. The first chooses sound 61 and repeats, the second repeats without
// choosing, the third fails its chance and resets the count to 0, so the fourth chooses again and
// draws silence.
TEST_F(Ambient, RepetitionOdds) {
	set_hour(2);
	fx.audio.player = false;
	// Draws: which sound (0: 61), then the repeat chance and the delay.
	struct Step {
		std::vector<int> draws;
		uint64_t delay;
		int repetitions;
	} steps[] = {
	    {{0, 0, 200}, 700, 1},   // 1 in 2: soon again
	    {{0, 200}, 700, 2},      // 1 in 3: again (no new choice)
	    {{1, 1000}, 5000, 0},    // not this time: back to choosing
	    {{2}, 8000, 0},          // silence
	};
	for (const Step& s : steps) {
		Random::Forced_draws draws{};
		for (int d : s.draws) {
			draws.push(d);
		}
		EXPECT_EQ(run_once(), s.delay);
		EXPECT_EQ(noise.get_repetitions(), s.repetitions);
		// No draw may be left over: this shows that the second and third steps made no new choice
		// and that silence draws no delay.
		EXPECT_EQ(draws.left(), 0u);
	}
}

// This is the answer without a translation table. With Serpent Isle's table in place, -1 and 42 do
// count as background tracks.
TEST(AmbientTracks, BackgroundTracksOfBothGames) {
	for (int t : {4, 5, 6, 7, 8, 52}) {
		EXPECT_TRUE(is_background_track(t)) << t;
	}
	for (int t : {-1, 0, 3, 9, 42, 67}) {
		EXPECT_FALSE(is_background_track(t)) << t;
	}
}

} // namespace

namespace {
// Serpent Isle's music table as far as the ambient music reads it.
struct Serpent_isle_tracks {
	Serpent_isle_tracks() {
		// A track not named below translates to itself.
		for (int i = 0; i < si_track_translation_count; ++i) {
			table[static_cast<size_t>(i)] = i;
		}
		// The themes 4 to 8 and 52 get their own numbers. 9 and 12 give 0 and 3, and 15 and 18
		// give 6 and 9, the ends of the two combat ranges.
		for (auto [from, to] : {std::pair{4, 68}, {5, 69}, {6, 67}, {7, 66}, {8, -1}, {9, 0}, {12, 3}, {15, 6},
		                        {18, 9}, {52, 42}}) {
			table[static_cast<size_t>(from)] = to;
		}
		si_track_translation = table.data();
	}
	~Serpent_isle_tracks() { si_track_translation = nullptr; }
	std::array<int32_t, si_track_translation_count> table{};
};

// The base is built with its default game, so the table is what changes the results. As a member
// of the derived class it is installed after the noise is built and removed before the noise is
// destroyed.
struct Ambient_serpent_isle : Ambient {
	Serpent_isle_tracks tracks;
};

TEST_F(Ambient_serpent_isle, ThemesThroughTheMusicTable) {
	EXPECT_TRUE(is_background_track(-1)) << "8 has no counterpart";
	EXPECT_TRUE(is_background_track(42));
	EXPECT_FALSE(is_background_track(52));
	struct Step {
		int hour;
		int dungeon;
		int track;
	} steps[] = {{12, 0, 67}, {22, 0, 66}, {12, 1, 42}, {12, 0, 67}};
	for (const Step& s : steps) {
		set_hour(s.hour);
		fx.window().set_dungeon_level(s.dungeon);
		fx.audio.log.clear();
		run_once();
		EXPECT_EQ(music(), (std::vector<int>{s.track})) << s.hour << "," << s.dungeon;
	}
	// In the dungeon a combat track of the table (0 to 3, 6 to 9) stays.
	fx.window().set_dungeon_level(1);
	// Going back into the dungeon would start track 42, as in the third step, if track 2 were not
	// in a combat range.
	fx.audio.track = 2;
	fx.audio.log.clear();
	run_once();
	EXPECT_TRUE(music().empty());
	fx.window().set_dungeon_level(0);
}
} // namespace
