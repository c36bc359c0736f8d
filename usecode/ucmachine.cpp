#include "usecode/ucmachine.h"

#include "audio/audio.h"
#include "objs/game_object.h"

#include <utility>

void Usecode_machine::set_click_object_override(Game_object* obj) {
	overrides.object = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
	overrides.has_object = obj != nullptr;
}

Click_overrides Usecode_machine::take_click_overrides() {
	return std::exchange(overrides, Click_overrides{});
}

void Usecode_machine::restore_click_overrides(const Click_overrides& saved) {
	overrides = saved;
}

void Usecode_machine::play_speech_line(int entry) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_speech(entry);
	}
}
