/*
 * Logs each requested call instead of running it and answers name lookups from a map, with -1 for
 * an unknown name.
 */
#include "support/usecode_recorder.h"

#include "objs/game_object.h"

namespace test_support {

int Usecode_recorder::run_function(int function, Game_object* item, int event) {
	const Click_overrides& clicks = get_click_overrides();
	const Call call{function, item, event, clicks.object.lock().get()};
	calls.push_back(call);
	// The call is already in the list when the hook runs. The hook gets the local copy, which
	// stays valid even if a nested call makes the list grow.
	if (on_call) {
		on_call(call);
	}
	return 1;
}

int Usecode_recorder::function_id_by_name(const char* name, bool) {
	const auto it = names.find(name);
	return it == names.end() ? -1 : it->second;
}

} // namespace test_support
