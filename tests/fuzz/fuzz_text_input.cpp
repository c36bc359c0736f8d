// Text input comes from the system's input methods: any bytes may arrive
// as a text event's text. The translation reads only up to the text's end
// and gives a character no wider than UTF-8 can carry. The same bytes as a
// key event (scancode, modifiers) take the key path.
#include "app/key_translation.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keyboard.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// Exactly the bytes up to the first NUL, in a block of their own size,
	// so that a read past the end is the sanitizers' to see.
	const size_t length = size == 0 ? 0 : strnlen(reinterpret_cast<const char*>(data), size);
	std::unique_ptr<char[]> text(new char[length + 1]);
	if (length > 0) {
		std::memcpy(text.get(), data, length);
	}
	text[length] = '\0';
	SDL_Event event{};
	event.type = SDL_EVENT_TEXT_INPUT;
	event.text.text = text.get();
	int key = -1;
	int chr = -1;
	if (!translate_key_event(event, key, chr, true) || key != 0 || chr < 0 || chr > 0x1FFFFF) {
		__builtin_trap();
	}
	if (length > 0 && static_cast<unsigned char>(text[0]) < 0x80 && chr != text[0]) {
		__builtin_trap();
	}
	if (size >= 4) {
		SDL_Event press{};
		press.type = (data[0] & 1) != 0 ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
		press.key.scancode = static_cast<SDL_Scancode>(data[1] % SDL_SCANCODE_COUNT);
		press.key.key = SDL_GetKeyFromScancode(press.key.scancode, SDL_KMOD_NONE, false);
		press.key.mod = static_cast<uint16_t>(data[2] | (data[3] << 8));
		translate_key_event(press, key, chr, (data[0] & 2) != 0);
		if (chr < 0) {
			__builtin_trap();
		}
	}
	return 0;
}
