/*
 * Tests the sound tester: the text of its lines and play times by direct calls, and the running
 * screen by way of queued key events. The run loop keeps control until it reads Escape, so a test
 * pushes its keys beforehand, and an event hook copies the tester's state as each key arrives.
 * That gives one snapshot per key plus one for the closing Escape. Music requests go to a
 * recording function, while effects and speech play through the real mixer. Sounds outlast the
 * screen, so one run can start a sound that a later run stops.
 */
#include "app/pointer_cursor.h"
#include "audio/sound_tester.h"
#include "audio_fixture.h"
#include "files/data_source.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/message_table.h"
#include "support/archive_fixtures.h"
#include "support/audio_fixtures.h"
#include "support/pointer_shapes.h"
#include "support/text_gump_fixtures.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace audio_test;

TEST(FormatPlayTime, PositionThenLengthCutToTheBuffer) {
	struct Case {
		int position;
		int length;
		size_t size;
		const char* text;
	};
	for (const Case& c : {
	         // 61001 ms is 1 minute, 1 second and 1 ms. Minutes are not turned into hours, so 75
	         // minutes stay 75. Read as unsigned, -1 is 4294967295 ms, which is 71582 minutes and
	         // 47295 ms.
	         Case{61001, 183500, 64, "1:01.001 / 3:03.500"},
	         Case{0, 0, 64, "0:00.000 / 0:00.000"},
	         Case{75 * 60000 + 59999, 600000, 64, "75:59.999 / 10:00.000"},
	         // Cut inside the position, or right after it: no length at all.
	         Case{61001, 183500, 5, "1:01"},
	         Case{61001, 183500, 9, "1:01.001"},
	         // Cut inside the length.
	         Case{61001, 183500, 13, "1:01.001 / 3"},
	         // The values are read as unsigned 32-bit numbers.
	         Case{-1, 1000, 64, "71582:47.295 / 0:01.000"},
	     }) {
		char buffer[64];
		// The filler makes sure that the terminator found by the comparison was written by the
		// call and was not there before. In a size of 9, the 8 characters of 1:01.001 and the
		// terminator fill the buffer exactly.
		std::memset(buffer, 'x', sizeof buffer);
		const int written = format_play_time(buffer, c.size, c.position, c.length);
		EXPECT_STREQ(buffer, c.text) << c.size;
		// The result counts what fitted, not what the full text would have needed, as snprintf
		// would return.
		EXPECT_EQ(written, static_cast<int>(std::strlen(c.text))) << c.text << ": the characters written";
	}
	// With size 0 not even a terminator may be written, so a null buffer is allowed.
	EXPECT_EQ(format_play_time(nullptr, 0, 1, 2), 0);
}

TEST(SoundTesterLines, MarksOfTheSelectedLineThePlayingTrackAndRepeat) {
	Message_table::set_message(1180, "Music");
	Message_table::set_message(1181, "SFX");
	Message_table::set_message(1182, "Voice");
	Message_table::set_message(1183, " loop");
	struct Case {
		int selected;
		bool repeat;
		bool plays;
		int line;
		const char* text;
	};
	for (const Case& c : {
	         Case{0, true, false, 0, "-> Music <   0 > loop"},
	         Case{0, false, false, 0, "-> Music <   0 >"},
	         Case{1, true, true, 0, "   Music  *  0*  loop"},
	         Case{0, false, true, 0, "-> Music <*  0*>"},
	         Case{1, true, true, 1, "-> SFX   <  12 >"},
	         Case{0, true, true, 1, "   SFX      12  "},
	         Case{2, true, false, 2, "-> Voice < 255 >"},
	         Case{1, true, false, 2, "   Voice   255  "},
	     }) {
		Sound_tester tester;
		tester.selected_line = c.selected;
		tester.repeat = c.repeat;
		tester.sound_effect = 12;
		tester.speech = 255;
		EXPECT_EQ(sound_tester_line(tester, c.line, c.plays), c.text);
	}
	// The message table is shared by the whole process, so it is emptied for the tests that
	// follow.
	Message_table::clear();
}

namespace {
// What the screen looked like when each key arrived: the tester's choices
// and the state the screen keeps while it runs.
struct Snapshot {
	Sound_tester tester;
	uint32_t visible_groups;
	int pause_count;
	bool pointer_visible;
};
// The hook is a plain function and carries no state of its own, so what it reads and fills lies
// here. SetUp clears the lists and points it at the current fixture's objects.
std::vector<Snapshot> snapshots;
const Sound_tester* watched = nullptr;
Pointer_cursor* watched_pointer = nullptr;

void snapshot_keys(SDL_Event& event, int menu) {
	EXPECT_EQ(menu, 1);
	if (event.type != SDL_EVENT_KEY_DOWN) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	// The tester is copied by value, because the screen goes on changing the original. The hook
	// runs before the key takes effect, so a snapshot shows the result of the keys before it.
	snapshots.push_back({*watched, gwin->get_win()->get_visible_groups(), gwin->get_tqueue()->get_pause_count(),
	                     watched_pointer->is_visible()});
}

struct Music_call {
	bool playing;
	int track;
	bool repeat;
	int mode;
	std::string file;
};
std::vector<Music_call> music_calls;
// Receives the music requests instead of a player and keeps them in order, so a stop shows up as a
// call with playing false.
bool record_music(bool playing, int track, bool repeat, int mode, const std::string& file) {
	music_calls.push_back({playing, track, repeat, mode, file});
	return false;
}

void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE) {
	SDL_Event event{};
	event.type = SDL_EVENT_KEY_DOWN;
	event.key.key = key;
	event.key.mod = mod;
	event.key.down = true;
	ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
}

class SoundTester : public Audio_test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	// The world comes before the pointer, which is built on its game window. The event queue is
	// emptied last, so that events from setting up cannot reach the first run.
	void SetUp() override {
		Audio_test::SetUp();
		world = std::make_unique<test_support::Text_gump_world>(BLACK_GATE);
		snapshots.clear();
		music_calls.clear();
		watched = &tester;
		const Bytes shapes = test_support::pointer_shape_file();
		IBufferDataView source(shapes.data(), shapes.size());
		pointer = Pointer_cursor::Pointer_cursor_from_source(Game_window::get_instance(), &source);
		watched_pointer = pointer.get();
		pointer->show();
		controller_event_hook = snapshot_keys;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	// Pointer and audio go before the world they were used with, and the base fixture is taken
	// down last.
	void TearDown() override {
		close_controllers();
		pointer.reset();
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
		world.reset();
		Audio_test::TearDown();
	}

	// The front end with two effects of two seconds and one long speech.
	Audio& start_with_sounds() {
		const auto effect = [](int n) {
			// 44100 frames at 22050 Hz last two seconds. The speech below has 30000 samples at
			// 10000 a second, which is three seconds, so both can outlive a run of the screen.
			return test_support::wav_file(1, 22050, 8, Bytes(44100, static_cast<uint8_t>(100 + n)));
		};
		world->folders().dir().write("data/jmsfx.flx", test_support::flex_file({effect(0), effect(1)}));
		world->folders().write_static("u7speech.spc",
		                              test_support::flex_file({test_support::Voc_writer().sound(156, 0, Bytes(30000, 90)).bytes()}));
		Audio& audio = start();
		testing::internal::CaptureStdout();
		audio.open_sound_effect_pack();
		testing::internal::GetCapturedStdout();
		audio.set_music_relay(record_music);
		return audio;
	}

	void run(const std::vector<SDL_Keycode>& keys) {
		for (SDL_Keycode key : keys) {
			push_key(key);
		}
		// Escape ends the loop; without it the run would wait for more input. An empty list
		// therefore just opens and closes the screen.
		push_key(SDLK_ESCAPE);
		run_sound_tester(tester);
	}

	std::unique_ptr<test_support::Text_gump_world> world;
	Sound_tester tester;
	std::unique_ptr<Pointer_cursor> pointer;
};
} // namespace

TEST_F(SoundTester, KeysPickTheLineAndWrapTheNumbers) {
	run({SDLK_LEFT, SDLK_RIGHT, SDLK_RIGHT, SDLK_DOWN, SDLK_J, SDLK_L, SDLK_L, SDLK_K, SDLK_DOWN, SDLK_UP, SDLK_I,
	     SDLK_RIGHT, SDLK_X});
	struct Seen {
		int line, music, effect, speech;
	};
	// Thirteen keys and the Escape give fourteen rows, and row i is the state before key i. The
	// letters j, l, i and k act like Left, Right, Up and Down. Each number wraps within 0 to 255,
	// and the line wraps within 0 to 2.
	const std::vector<Seen> expected{
	    {0, 0, 0, 0},   // the first opening
	    {0, 255, 0, 0}, // Left below 0
	    {0, 0, 0, 0},   // Right above 255
	    {0, 1, 0, 0},   {1, 1, 0, 0}, {1, 1, 255, 0}, {1, 1, 0, 0}, {1, 1, 1, 0},
	    {2, 1, 1, 0},   // k
	    {0, 1, 1, 0},   // Down from the speech line
	    {2, 1, 1, 0},   // Up from the music line
	    {1, 1, 1, 0},   // i
	    {1, 1, 2, 0},   // x changes nothing
	    {1, 1, 2, 0},
	};
	ASSERT_EQ(snapshots.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i) {
		const Sound_tester& seen = snapshots[i].tester;
		EXPECT_EQ(seen.selected_line, expected[i].line) << "before key " << i;
		EXPECT_EQ(seen.music_track, expected[i].music) << "before key " << i;
		EXPECT_EQ(seen.sound_effect, expected[i].effect) << "before key " << i;
		EXPECT_EQ(seen.speech, expected[i].speech) << "before key " << i;
		EXPECT_TRUE(seen.repeat);
	}
	EXPECT_EQ(tester.sound_effect, 2);
}

TEST_F(SoundTester, TheScreenStopsTheGameAndGivesEverythingBack) {
	Game_window& gwin = world->window();
	gwin.get_win()->set_visible_groups(0x7ff);
	// The test's own pause makes the count 1, so the screen raises it to 2 and must take back just
	// one. Starting from 0 would not tell that apart from a reset.
	gwin.get_tqueue()->pause(1);
	run({SDLK_A});
	ASSERT_EQ(snapshots.size(), 2u);
	for (const Snapshot& s : snapshots) {
		// 0x20 is bit 5 alone, the same group 5 whose layers must be gone after the run.
		EXPECT_EQ(s.visible_groups, 0x20u) << "only the text gumps show";
		EXPECT_EQ(s.pause_count, 2) << "game time waits";
		EXPECT_FALSE(s.pointer_visible);
	}
	EXPECT_EQ(gwin.get_win()->get_visible_groups(), 0x7ffu);
	EXPECT_EQ(gwin.get_tqueue()->get_pause_count(), 1) << "only the screen's own pause ends";
	EXPECT_TRUE(pointer->is_visible());
	EXPECT_FALSE(gwin.was_painted()) << "the repainted game was shown";
	for (int i = 0; i < 64; ++i) {
		if (const Render_layer* layer = gwin.get_win()->get_layer(i)) {
			EXPECT_NE(layer->group, 5) << "the scroll's layer went with it";
		}
	}

	// The choices survive into the next run.
	tester = Sound_tester{};
	snapshots.clear();
	// Every choice is moved away from its default here, since a value that fell back to the
	// default would otherwise go unnoticed.
	run({SDLK_DOWN, SDLK_RIGHT, SDLK_R});
	snapshots.clear();
	run({});
	ASSERT_EQ(snapshots.size(), 1u);
	EXPECT_EQ(snapshots[0].tester.selected_line, 1);
	EXPECT_EQ(snapshots[0].tester.sound_effect, 1);
	EXPECT_FALSE(snapshots[0].tester.repeat);
}

TEST_F(SoundTester, PlayAndStopReachTheAudioFrontEnd) {
	Audio& audio = start_with_sounds();
	AudioMixer* mixer = audio.get_mixer();
	ASSERT_NE(mixer, nullptr);
	tester.music_track = 7;
	// Return and Space both play. The four keys give five calls: stop and play for Return, stop
	// and play for Space, and one stop for s; r itself makes no call.
	run({SDLK_RETURN, SDLK_R, SDLK_SPACE, SDLK_S});
	const std::string archive = "<STATIC>/mt32mus.dat";
	ASSERT_EQ(music_calls.size(), 5u);
	// Each play stops the music first; r switches the repeat the next play uses.
	EXPECT_FALSE(music_calls[0].playing);
	EXPECT_TRUE(music_calls[1].playing);
	EXPECT_EQ(music_calls[1].track, 7);
	EXPECT_TRUE(music_calls[1].repeat);
	EXPECT_EQ(music_calls[1].mode, 0);
	EXPECT_EQ(music_calls[1].file, archive);
	EXPECT_FALSE(music_calls[2].playing);
	EXPECT_TRUE(music_calls[3].playing);
	EXPECT_FALSE(music_calls[3].repeat);
	EXPECT_FALSE(music_calls[4].playing) << "s stops the music";
	EXPECT_FALSE(tester.repeat);

	// Effects: each start empties the cache first, so it plays alone.
	tester.selected_line = 1;
	// Effect 0 would last two seconds, so it can only be silent afterwards because starting effect
	// 1 flushed it.
	run({SDLK_RETURN, SDLK_RIGHT, SDLK_KP_ENTER});
	EXPECT_FALSE(audio.sound_effect_playing(0));
	EXPECT_TRUE(audio.sound_effect_playing(1)) << "it goes on after the screen";
	EXPECT_EQ(audio.get_sample_cache().size(), 1u);
	run({SDLK_S});
	EXPECT_FALSE(audio.sound_effect_playing(1));

	tester.selected_line = 2;
	run({SDLK_RETURN, SDLK_S});
	EXPECT_FALSE(audio.speech_playing());
	run({SDLK_RETURN});
	EXPECT_TRUE(audio.speech_playing());
	const int speech = audio.get_speech_instance();
	EXPECT_GT(mixer->sample_length_ms(speech), 2000);
	EXPECT_EQ(music_calls.size(), 5u) << "the other lines leave the music alone";

	// Ctrl+Alt+S takes a screenshot and stops nothing.
	Path_aliases::set_alias("<SAVEGAME>", dir.str());
	// run sends its keys without modifiers, so this one is queued by hand first. The run that
	// follows adds only the Escape and reads both.
	push_key(SDLK_S, SDL_KMOD_LCTRL | SDL_KMOD_LALT);
	testing::internal::CaptureStdout();
	run({});
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_TRUE(audio.speech_playing());
	EXPECT_NE(out.find("Screenshot saved in "), std::string::npos) << out;
	EXPECT_TRUE(std::filesystem::exists(dir.str() + "/orvan000.png"));
	Path_aliases::remove_alias("<SAVEGAME>");
}
