/*
 * Checks the sound tester's record in Cheat_state and how the screen uses it. Keys are pushed into
 * SDL's queue before the screen opens; it then reads them until Escape, and the record shows where
 * it ended. The queue is emptied first, so that no stray key gets in.
 */
#include "game/gamewin.h"
#include "support/text_gump_fixtures.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>

namespace {
void push_key(SDL_Keycode key) {
	SDL_Event event{};
	event.type = SDL_EVENT_KEY_DOWN;
	event.key.key = key;
	event.key.down = true;
	ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
}

class CheatSoundTester : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
		gwin = test_support::headless_game_window();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		gwin.reset();
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	std::unique_ptr<Game_window> gwin;
};
} // namespace

TEST_F(CheatSoundTester, InitMakesTheRecordOnceWithItsDefaults) {
	Cheat_state state;
	EXPECT_EQ(state.sound_tester, nullptr);
	state.init();
	ASSERT_NE(state.sound_tester, nullptr);
	const Sound_tester& record = *state.sound_tester;
	EXPECT_EQ(record.music_track, 0);
	EXPECT_EQ(record.sound_effect, 0);
	EXPECT_EQ(record.speech, 0);
	EXPECT_EQ(record.selected_line, 0);
	EXPECT_TRUE(record.repeat);
	state.sound_tester->speech = 9;
	state.init();
	EXPECT_EQ(state.sound_tester->speech, 9) << "a second init keeps the choices";
}

TEST_F(CheatSoundTester, OpensOnlyWhileCheatsAreOnAndKeepsTheChoices) {
	Cheat_state state;
	state.init();
	// If the screen ran it would take this key, so finding it still queued proves that it didn't.
	push_key(SDLK_ESCAPE);
	state.open_sound_tester();
	EXPECT_TRUE(SDL_HasEvent(SDL_EVENT_KEY_DOWN)) << "cheats off: the screen never ran";
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);

	state.enabled = true;
	for (SDL_Keycode key : {SDLK_DOWN, SDLK_DOWN, SDLK_LEFT, SDLK_ESCAPE}) {
		push_key(key);
	}
	state.open_sound_tester();
	EXPECT_FALSE(SDL_HasEvent(SDL_EVENT_KEY_DOWN));
	EXPECT_EQ(state.sound_tester->selected_line, 2);
	EXPECT_EQ(state.sound_tester->speech, 255);

	push_key(SDLK_RIGHT);
	push_key(SDLK_ESCAPE);
	state.open_sound_tester();
	EXPECT_EQ(state.sound_tester->speech, 0) << "the next opening starts where the last one left";
}
