// Key and text events turned into the key code and character that gumps and
// text fields take.
#include "app/key_translation.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {
class Key_translation : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

SDL_Event key_translation_key_event(SDL_Scancode code, SDL_Keymod mod = SDL_KMOD_NONE, bool down = true) {
	SDL_Event e{};
	e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	e.key.scancode = code;
	e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
	e.key.mod = mod;
	e.key.down = down;
	return e;
}

SDL_Event text_event(const char* text) {
	SDL_Event e{};
	e.type = SDL_EVENT_TEXT_INPUT;
	e.text.text = text;
	return e;
}
} // namespace

TEST_F(Key_translation, TextGivesItsFirstCharacter) {
	struct Case {
		const char* text;
		int chr;
	};
	const Case cases[] = {
	    {"a", 'a'},
	    {"\xC3\xA9t\xC3\xA9", 0xE9},
	    {"\xE2\x82\xAC", 0x20AC},
	    {"\xF0\x9F\x98\x80", 0x1F600},
	    {"\xA9x", 0},     // a continuation byte first
	    {"\xC3", 0},      // cut short
	    {"\xE2\x82", 0},  // cut short
	    {"\xF0\x9F", 0},  // a four-byte lead, one continuation, then the end
	    {"\xF0\x9F\x98", 0},
	    {"\xF0\x41\x80\x80", 0}, // a second byte that does not continue
	    {"\xFF\x80", 0},  // no lead byte
	    {"", 0},
	};
	for (const Case& c : cases) {
		int key = 99;
		int chr = -1;
		EXPECT_TRUE(translate_key_event(text_event(c.text), key, chr, false)) << c.text;
		EXPECT_EQ(key, 0);
		EXPECT_EQ(chr, c.chr) << c.text;
	}
}

// Only the shortest form of a character counts, and only characters
// Unicode has: overlong forms, the UTF-16 surrogates and values past
// U+10FFFF give no character, while the edges of each range do.
TEST_F(Key_translation, MalformedUtf8GivesNoCharacter) {
	struct Case {
		const char* text;
		int chr;
	};
	const Case cases[] = {
	    {"\xC0\x80", 0},             // NUL in two bytes
	    {"\xC1\xBF", 0},             // U+007F in two bytes
	    {"\xC2\x80", 0x80},          // the first two-byte character
	    {"\xE0\x80\x80", 0},         // NUL in three bytes
	    {"\xE0\x9F\xBF", 0},         // U+07FF in three bytes
	    {"\xE0\xA0\x80", 0x800},     // the first three-byte character
	    {"\xED\x9F\xBF", 0xD7FF},    // just below the surrogates
	    {"\xED\xA0\x80", 0},         // the first surrogate
	    {"\xED\xBF\xBF", 0},         // the last surrogate
	    {"\xEE\x80\x80", 0xE000},    // just above them
	    {"\xF0\x80\x80\x80", 0},     // NUL in four bytes
	    {"\xF0\x8F\xBF\xBF", 0},     // U+FFFF in four bytes
	    {"\xF0\x90\x80\x80", 0x10000},
	    {"\xF4\x8F\xBF\xBF", 0x10FFFF},
	    {"\xF4\x90\x80\x80", 0},     // U+110000
	    {"\xF7\xBF\xBF\xBF", 0},     // U+1FFFFF
	};
	for (const Case& c : cases) {
		int key = 99;
		int chr = -1;
		const std::string bytes = testing::PrintToString(std::string(c.text));
		EXPECT_TRUE(translate_key_event(text_event(c.text), key, chr, false)) << bytes;
		EXPECT_EQ(chr, c.chr) << bytes;
	}
}

TEST_F(Key_translation, KeysGiveTheirShiftedCharacters) {
	struct Case {
		SDL_Scancode code;
		SDL_Keymod mod;
		bool keypad;
		int key;
		int chr;
		bool acted_on;
	};
	const Case cases[] = {
	    {SDL_SCANCODE_A, SDL_KMOD_NONE, false, 'a', 'a', true},
	    {SDL_SCANCODE_A, SDL_KMOD_LSHIFT, false, 'a', 'A', true},
	    {SDL_SCANCODE_A, SDL_KMOD_CAPS, false, 'a', 'A', true},
	    {SDL_SCANCODE_A, SDL_KMOD_LCTRL, false, 'a', 'a', true},
	    {SDL_SCANCODE_1, SDL_KMOD_LSHIFT, false, '1', '!', true},
	    {SDL_SCANCODE_RETURN, SDL_KMOD_NONE, false, SDLK_RETURN, 13, true},
	    {SDL_SCANCODE_F1, SDL_KMOD_NONE, false, static_cast<int>(SDLK_F1), 0, true},
	    {SDL_SCANCODE_LSHIFT, SDL_KMOD_LSHIFT, false, static_cast<int>(SDLK_LSHIFT), 0, false},
	    {SDL_SCANCODE_RCTRL, SDL_KMOD_NONE, false, static_cast<int>(SDLK_RCTRL), 0, false},
	    {SDL_SCANCODE_CAPSLOCK, SDL_KMOD_NONE, false, static_cast<int>(SDLK_CAPSLOCK), 0, false},
	    {SDL_SCANCODE_NUMLOCKCLEAR, SDL_KMOD_NONE, false, static_cast<int>(SDLK_NUMLOCKCLEAR), 0, false},
	    // The keypad: its characters with Num Lock, where it moves without.
	    {SDL_SCANCODE_KP_8, SDL_KMOD_NUM, true, '8', '8', true},
	    {SDL_SCANCODE_KP_8, SDL_KMOD_NONE, true, static_cast<int>(SDLK_UP), 0, true},
	    {SDL_SCANCODE_KP_0, SDL_KMOD_NONE, true, static_cast<int>(SDLK_INSERT), 0, true},
	    {SDL_SCANCODE_KP_PERIOD, SDL_KMOD_NONE, true, static_cast<int>(SDLK_DELETE), 0, true},
	    {SDL_SCANCODE_KP_PERIOD, SDL_KMOD_NUM, true, '.', '.', true},
	    {SDL_SCANCODE_KP_ENTER, SDL_KMOD_NONE, true, 13, 13, true},
	    {SDL_SCANCODE_KP_MINUS, SDL_KMOD_NONE, true, '-', '-', true},
	    {SDL_SCANCODE_KP_ENTER, SDL_KMOD_NONE, false, static_cast<int>(SDLK_KP_ENTER), 0, true},
	};
	for (const Case& c : cases) {
		int key = 0;
		int chr = 0;
		const bool acted_on = translate_key_event(key_translation_key_event(c.code, c.mod), key, chr, c.keypad);
		const char* name = SDL_GetScancodeName(c.code);
		EXPECT_EQ(acted_on, c.acted_on) << name;
		EXPECT_EQ(key, c.key) << name;
		if (c.code != SDL_SCANCODE_KP_ENTER || c.keypad) {
			EXPECT_EQ(chr, c.chr) << name;
		}
	}
	// A release translates as a press does.
	int key = 0;
	int chr = 0;
	EXPECT_TRUE(translate_key_event(key_translation_key_event(SDL_SCANCODE_B, SDL_KMOD_NONE, false), key, chr, false));
	EXPECT_EQ(chr, 'b');
}

TEST_F(Key_translation, OtherEventsAreNoKeys) {
	SDL_Event motion{};
	motion.type = SDL_EVENT_MOUSE_MOTION;
	int key = 42;
	int chr = 7;
	EXPECT_FALSE(translate_key_event(motion, key, chr, true));
	EXPECT_EQ(key, 42) << "left as it was";
	EXPECT_EQ(chr, 0);
}
