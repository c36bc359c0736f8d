/*
 * Supplies the base machine's own small pieces: dropping the guest's shopping actor when it leaves
 * the world, sizing the flag table, handing the click overrides out and back, and a factory that
 * returns a Usecode_internal behind the base type.
 */
#include "usecode/ucmachine.h"

#include "actors/actor.h"

#include "audio/audio.h"
#include "gumps/text_gump.h"
#include "objs/game_object.h"
#include "usecode/ucinternal.h"

#include <utility>

Usecode_machine::Usecode_machine() : usecode_global_flags(flag_block, 0) {}

Usecode_machine::~Usecode_machine() = default;

void Usecode_machine::object_leaving(const Game_object* obj) {
	// A null obj lets go of the actor whichever it is.
	if (guest_purchase_actor != nullptr &&
	    (obj == nullptr || obj == static_cast<const Game_object*>(guest_purchase_actor))) {
		guest_purchase_actor = nullptr;
	}
}

std::unique_ptr<Usecode_machine> make_usecode_machine() {
	return std::make_unique<Usecode_internal>();
}

void Usecode_machine::reset_global_flags(size_t n) {
	// Rounds up to whole blocks, then clamps: 2049 gives 4096, 0 gives 2048, and 40000 gives
	// 40960, cut to 32768.
	size_t size = (n + flag_block - 1) / flag_block * flag_block;
	size = std::min(std::max(size, flag_block), most_flags);
	usecode_global_flags.assign(size, 0);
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
