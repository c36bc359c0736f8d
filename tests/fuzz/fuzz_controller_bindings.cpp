// Any bytes as orvan.cfg for the controller: the settings and both binding
// tables come out inside their bounds, a binding that names no controller
// action is a key action with its text, and every label and display name
// is made without a fault.
#include "conf/config_store.h"
#include "input/controller_bindings.h"
#include "input/game_controller.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
void check_table(const Controller_bindings& table) {
	for (const Controller_binding& b : table) {
		const bool known = b.action >= Controller_action::NONE && b.action <= Controller_action::KEY_ACTION;
		const bool named = b.action == Controller_action::KEY_ACTION
		                           ? !b.name.empty() && Controller_action::name(b.action) == nullptr
		                           : b.action == Controller_action::NONE ? b.name.empty() || b.name == "NONE"
		                                                                  : b.name == Controller_action::name(b.action);
		if (!known || !named) {
			__builtin_trap();
		}
		static_cast<void>(action_display_name(b));
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Config_store store("config");
	store.parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
	Config_store* const saved = config;
	config = &store;
	load_controller_settings();
	config = saved;
	const Controller_state& s = controller_state();
	if (s.pointer_speed < 10 || s.pointer_speed > 400 || s.pointer_hide_ms < 500) {
		__builtin_trap();
	}
	check_table(s.bindings);
	check_table(s.hold_bindings);
	for (int button = -1; button <= controller_slot_count; ++button) {
		if (gamepad_button_label(button).empty()) {
			__builtin_trap();
		}
	}
	for (int action = Controller_action::NONE; action <= Controller_action::KEY_ACTION + 1; ++action) {
		static_cast<void>(action_button_label(action, nullptr));
		static_cast<void>(hold_button_label(action));
	}
	for (const Controller_binding& b : s.bindings) {
		static_cast<void>(action_button_label(b.action, b.name.c_str()));
	}
	return 0;
}
