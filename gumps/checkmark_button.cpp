/*
 * Draws the check mark from the game's own shape and turns a left click into a call of the
 * parent's close.
 */
#include "gumps/checkmark_button.h"

#include "audio/audio.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"

Checkmark_button::Checkmark_button(Gump* parent, int px, int py)
    : Gump_button(parent, game_shape("gumps/check"), px, py, shape_file_gumps) {}

Gump_widget* Checkmark_button::clone(Gump_Base* new_parent) {
	Gump* gump = dynamic_cast<Gump*>(new_parent);
	return gump ? new Checkmark_button(gump, get_x(), get_y()) : nullptr;
}

bool Checkmark_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	// Without an audio system the gump still closes, only silently.
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect(translate_sound_effect(close_sound), AUDIO_MAX_VOLUME);
	}
	if (Gump_Base* parent = get_parent()) {
		parent->close();
	}
	return true;
}
