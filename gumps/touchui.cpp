/*
 * Connects a touch front end and text entry to SDL. Pushed text travels as an SDL event whose type
 * is registered by the TouchUI constructor, so a front end must have been constructed before
 * push_text is of use. The free functions start text input and place its area on the window.
 */
#include "gumps/touchui.h"

#include "game/gamewin.h"
#include "imagewin/image_window8.h"

#include <SDL3/SDL.h>
#include <cstring>

TouchUI* touchui = nullptr;

namespace {
int sdl_finger_count(uint64_t touch_id) {
	int count = 0;
	// SDL returns an array that the caller must free, although only the count is wanted here.
	if (SDL_Finger** fingers = SDL_GetTouchFingers(static_cast<SDL_TouchID>(touch_id), &count)) {
		SDL_free(fingers);
	}
	return count;
}
} // namespace

Touch_finger_counter touch_finger_count = sdl_finger_count;

TouchUI::TouchUI() {
	event_type = SDL_RegisterEvents(1);
}

void TouchUI::push_text(const char* text) {
	if (text == nullptr) {
		return;
	}
	// The length includes the closing zero byte, so a text of 5 characters takes 6 bytes.
	const size_t length = std::strlen(text) + 1;
	char* copy = static_cast<char*>(SDL_malloc(length));
	if (copy == nullptr) {
		return;
	}
	std::memcpy(copy, text, length);
	SDL_Event event;
	SDL_zero(event);
	event.type = event_type;
	event.user.code = 1;
	event.user.data1 = copy;
	if (!SDL_PushEvent(&event)) {
		// Nobody will receive it, so nobody frees it.
		SDL_free(copy);
	}
}

bool start_text_input(SDL_Window* window) {
	// The properties are needed only for the start call, so they are destroyed after it whether or
	// not it succeeded.
	const SDL_PropertiesID props = SDL_CreateProperties();
	SDL_SetBooleanProperty(props, SDL_PROP_TEXTINPUT_AUTOCORRECT_BOOLEAN, false);
	SDL_SetNumberProperty(props, SDL_PROP_TEXTINPUT_CAPITALIZATION_NUMBER, SDL_CAPITALIZE_NONE);
	const bool started = SDL_StartTextInputWithProperties(window, props);
	SDL_DestroyProperties(props);
	return started;
}

bool set_text_input_area(SDL_Window* window, int x1, int y1, int x2, int y2) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return false;
	}
	int sx1 = 0;
	int sy1 = 0;
	int sx2 = 0;
	int sy2 = 0;
	win->game_to_screen(x1, y1, false, sx1, sy1);
	win->game_to_screen(x2, y2, false, sx2, sy2);
	float wx1 = static_cast<float>(sx1);
	float wy1 = static_cast<float>(sy1);
	float wx2 = static_cast<float>(sx2);
	float wy2 = static_cast<float>(sy2);
	// The corners go from game to screen to window coordinates; without a renderer the screen
	// values are used as they stand.
	if (SDL_Renderer* renderer = win->get_renderer()) {
		SDL_RenderCoordinatesToWindow(renderer, static_cast<float>(sx1), static_cast<float>(sy1), &wx1, &wy1);
		SDL_RenderCoordinatesToWindow(renderer, static_cast<float>(sx2), static_cast<float>(sy2), &wx2, &wy2);
	}
	// A second corner left of or above the first gives SDL a negative size,
	// as asked.
	const SDL_Rect area{static_cast<int>(wx1), static_cast<int>(wy1), static_cast<int>(wx2 - wx1),
	                    static_cast<int>(wy2 - wy1)};
	return SDL_SetTextInputArea(window, &area, 0);
}
