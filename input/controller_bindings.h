#ifndef LNTF_INPUT_CONTROLLER_BINDINGS_H
#define LNTF_INPUT_CONTROLLER_BINDINGS_H

#include <array>
#include <string>

class Config_store;

// What a gamepad button can be bound to. Ids 0-18 are the controller's own
// actions; 19 is a key action of the key binder, named by the binding's text.
namespace Controller_action {
enum Id : int {
	NONE = 0,
	SHIFT = 1,
	ALT = 2,
	TARGET_PERSON = 3,
	TARGET_THING = 4,
	TARGET_ACT = 5,
	TOGGLE_RUN = 6,
	NEXT_CHARACTER = 7,
	BACKPACK = 8,
	PLAYER_LIST = 9,
	SKILLS_RING = 10,
	UTILITIES_RING = 11,
	CHAT_PHRASES = 12,
	CLOSE_WINDOW = 13,
	HOLD_FOLLOW = 14,
	SORT_WINDOW = 15,
	ITEM_MENU = 16,
	NEXT_WINDOW = 17,
	ARRANGE_WINDOWS = 18,
	KEY_ACTION = 19,
};
// The exact, upper-case name of ids 0-18; null for any other id.
const char* name(int id);
} // namespace Controller_action

// A button's binding: the action and the text it was made from (for a key
// action its name, for the others the action's own name, empty when unset).
struct Controller_binding {
	int action = Controller_action::NONE;
	std::string name;
	bool is_set() const { return action != Controller_action::NONE; }
	bool operator==(const Controller_binding&) const = default;
};

// Slots of a binding table: SDL's gamepad buttons 0-25, then the two
// triggers used as buttons.
constexpr int controller_button_count = 26;
constexpr int left_trigger_slot = 26;
constexpr int right_trigger_slot = 27;
constexpr int controller_slot_count = 28;
using Controller_bindings = std::array<Controller_binding, controller_slot_count>;

struct Controller_button_name {
	int button;
	const char* name;
};
// The buttons that can be bound, by the names the configuration keys use,
// in the order the bindings are read and a label is looked for.
extern const std::array<Controller_button_name, 22> controller_button_names;
// The same buttons in the order the controller overview lists them.
extern const std::array<int, 22> controller_button_display_order;
// The button's name, null for one that cannot be bound (the guide button,
// 21-25, anything out of range).
const char* controller_button_name(int button);

// The first action whose name is the text, exactly; else a key action named
// by the text, or NONE for an empty text.
Controller_binding parse_controller_binding(const std::string& text);

// The defaults, then each button's key under
// config/gameplay/controller/buttons/ (normal) and .../hold/ (hold): a key
// that is there replaces the default, even with an empty value.
void load_controller_bindings(const Config_store& conf, Controller_bindings& bindings,
                              Controller_bindings& hold_bindings);

// The label printed on the button of the pad that plays ("A", "Cross",
// "LB", "Options" ...), the pad family's or the generic one without a pad;
// the button's name as a last resort, "?" for a button without one.
std::string gamepad_button_label(int button);
// The label of the first button (in the name table's order) whose normal
// binding runs the action: for a key action only one named key_name (a null
// key_name finds none). The east/south swap is followed. Empty when none.
std::string action_button_label(int action, const char* key_name = nullptr);
// The same over the hold bindings.
std::string hold_button_label(int action);
// The text the controller dialogs show for a binding's action.
std::string action_display_name(const Controller_binding& binding);

#endif
