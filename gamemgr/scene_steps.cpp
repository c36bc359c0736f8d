/*
 * Holds stateless helpers for showing, clearing, palettes and sound. The window and audio calls
 * look up the current object afresh; when it is absent they do nothing or answer null or false.
 * Sound takes two steps: entry_bytes() copies an entry out of the archive, and the play functions
 * pass on what follows its prefix.
 */
#include "gamemgr/scene_steps.h"

#include "audio/audio.h"
#include "files/archive_registry.h"
#include "files/file_spec.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/palette.h"

namespace Scene_steps {

Image_window8* window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

void present() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	if (Image_window8* win = gwin->get_win()) {
		win->fill_guard_band();
	}
	gwin->present_all();
}

void clear_screen(bool show) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	gwin->clear_screen(false);
	// The current paint buffer may be a scene's layer, so it is filled in a step of its own.
	if (Image_buffer8* buffer = current_paint_buffer()) {
		buffer->fill8(0);
	}
	if (show) {
		present();
	}
}

Screen_palette* game_palette() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_pal() : nullptr;
}

void follow_fade_setting(Screen_palette& palette) {
	if (const Screen_palette* own = game_palette()) {
		palette.set_fades_enabled(own->get_fades_enabled());
	}
}

bool speech_on() {
	const Audio* audio = Audio::get_ptr();
	return audio != nullptr && audio->is_open() && audio->is_audio_enabled() && audio->is_speech_enabled();
}

bool subtitles_with(bool speech) {
	if (!speech) {
		return true;
	}
	const Audio* audio = Audio::get_ptr();
	// With speech asked for but no audio object, the answer is false.
	return audio != nullptr && audio->is_speech_with_subs();
}

std::vector<uint8_t> entry_bytes(const File_spec& spec, const File_spec& patch, uint32_t entry) {
	const Entry_buffer found = Entry_buffer::from_file_and_patch(spec, patch, entry);
	if (found.data() == nullptr) {
		return {};
	}
	// The copy lets the result outlive found.
	return std::vector<uint8_t>(found.data(), found.data() + found.size());
}

void play_speech_after(const std::vector<uint8_t>& bytes, size_t skip) {
	Audio* audio = Audio::get_ptr();
	// The strict comparison keeps the subtraction from wrapping: 8 bytes with a skip of 8 play
	// nothing, 9 bytes play one.
	if (audio != nullptr && bytes.size() > skip) {
		audio->play_speech_data(bytes.data() + skip, bytes.size() - skip, false, 255);
	}
}

void play_effect_after(const std::vector<uint8_t>& bytes, size_t skip) {
	Audio* audio = Audio::get_ptr();
	if (audio != nullptr && bytes.size() > skip) {
		audio->play_effect_data(bytes.data() + skip, bytes.size() - skip, false, 255);
	}
}

} // namespace Scene_steps
