/*
 * Turns configuration text into button bindings, and bindings back into text for the screen.
 * Loading fills the caller's normal and hold tables with defaults and then lays the configuration
 * keys over them; parsing maps a text to a built-in id by its position in the name array, or to a
 * key action. The label lookups go the other way: they search the tables in controller_state() for
 * an action and name the physical button from the playing pad, its family or the name table.
 * Tables are indexed by slot, which differs from the physical button for south and east while they
 * are swapped.
 */
#include "input/controller_bindings.h"

#include "conf/config_store.h"
#include "input/game_controller.h"
#include "shapes/message_table.h"

#include <SDL3/SDL_gamepad.h>

#include <algorithm>
#include <utility>

namespace {
// The position is the action's id, so the order has to match the enum in Controller_action:
// parsing stores the index found here and name() reads by it. SORT_WINDOW stands at index 15 and
// is id 15. A name missing here would be parsed as a key action.
constexpr std::array<const char*, 19> action_names = {
        "NONE",          "SHIFT",       "ALT",         "TARGET_PERSON",  "TARGET_THING",
        "TARGET_ACT",    "TOGGLE_RUN",  "NEXT_CHARACTER", "BACKPACK",    "PLAYER_LIST",
        "SKILLS_RING",   "UTILITIES_RING", "CHAT_PHRASES", "CLOSE_WINDOW", "HOLD_FOLLOW",
        "SORT_WINDOW",   "ITEM_MENU",   "NEXT_WINDOW", "ARRANGE_WINDOWS"};

struct Default_binding {
	int button;
	const char* text;
};
// The texts go through the same parser as configured values, so INVENTORY, STATS, CLOSE_OR_MENU
// and TOGGLE_COMBAT, which are not in action_names, become key actions.
constexpr Default_binding default_normal[] = {
        {7, "TOGGLE_RUN"},     {9, "TARGET_PERSON"}, {10, "TARGET_THING"},  {26, "SHIFT"},
        {27, "ALT"},           {0, "TARGET_ACT"},    {2, "SKILLS_RING"},    {1, "CLOSE_WINDOW"},
        {3, "UTILITIES_RING"}, {11, "NEXT_CHARACTER"}, {13, "INVENTORY"},   {14, "BACKPACK"},
        {12, "STATS"},         {4, "NEXT_WINDOW"},   {6, "CLOSE_OR_MENU"}, {8, "TOGGLE_COMBAT"}};
constexpr Default_binding default_hold[] = {
        {0, "ITEM_MENU"}, {11, "HOLD_FOLLOW"}, {4, "PLAYER_LIST"}, {6, "ARRANGE_WINDOWS"}, {1, "SORT_WINDOW"}};

// Texts of the action names (6335 + id), the four default key actions and
// the d-pad's directions.
constexpr uint32_t action_text_base = 6335;
// First of four consecutive texts for buttons 11 to 14, so their order has to follow SDL's up,
// down, left, right.
constexpr uint32_t dpad_up_text = 6377;
struct Key_action_text {
	const char* name;
	uint32_t text;
};
constexpr Key_action_text key_action_texts[] = {
        {"TOGGLE_COMBAT", 6354}, {"INVENTORY", 6355}, {"STATS", 6356}, {"CLOSE_OR_MENU", 6357}};

// Pad families by SDL's type number.
enum class Pad_family { generic, playstation, nintendo, xbox_one };

Pad_family family_of(int type) {
	if (type >= 4 && type <= 6) {
		return Pad_family::playstation;
	}
	if (type >= 7 && type <= 11) {
		return Pad_family::nintendo;
	}
	return type == 3 ? Pad_family::xbox_one : Pad_family::generic;
}

// Null, for a label outside these eight, sends the caller on to the family's names.
const char* face_label(SDL_GamepadButtonLabel label) {
	switch (label) {
	case SDL_GAMEPAD_BUTTON_LABEL_A:
		return "A";
	case SDL_GAMEPAD_BUTTON_LABEL_B:
		return "B";
	case SDL_GAMEPAD_BUTTON_LABEL_X:
		return "X";
	case SDL_GAMEPAD_BUTTON_LABEL_Y:
		return "Y";
	case SDL_GAMEPAD_BUTTON_LABEL_CROSS:
		return "Cross";
	case SDL_GAMEPAD_BUTTON_LABEL_CIRCLE:
		return "Circle";
	case SDL_GAMEPAD_BUTTON_LABEL_SQUARE:
		return "Square";
	case SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE:
		return "Triangle";
	default:
		return nullptr;
	}
}

// The printed name of a button by the pad's family (and SDL type, which
// tells the three PlayStation pads apart); null when the family has none.
const char* family_label(int button, Pad_family family, int type) {
	// Reached for the face buttons when there is no pad or SDL gives no label for them; the family
	// makes no difference here.
	static constexpr const char* face[] = {"A", "B", "X", "Y"};
	if (button >= 0 && button <= 3) {
		return face[button];
	}
	switch (button) {
	case 4:
		switch (family) {
		case Pad_family::playstation:
			// Types 4, 5 and 6 come here, so Create is left for 6.
			return type == 4 ? "Select" : type == 5 ? "Share" : "Create";
		case Pad_family::nintendo:
			return "-";
		case Pad_family::xbox_one:
			return "View";
		default:
			return "Back";
		}
	case 6:
		switch (family) {
		case Pad_family::playstation:
			return type == 4 ? "Start" : "Options";
		case Pad_family::nintendo:
			return "+";
		case Pad_family::xbox_one:
			return "Menu";
		default:
			return "Start";
		}
	case 7:
		return family == Pad_family::playstation ? "L3" : "LS";
	case 8:
		return family == Pad_family::playstation ? "R3" : "RS";
	case 9:
		return family == Pad_family::playstation ? "L1" : family == Pad_family::nintendo ? "L" : "LB";
	case 10:
		return family == Pad_family::playstation ? "R1" : family == Pad_family::nintendo ? "R" : "RB";
	case left_trigger_slot:
		return family == Pad_family::playstation ? "L2" : family == Pad_family::nintendo ? "ZL" : "LT";
	case right_trigger_slot:
		return family == Pad_family::playstation ? "R2" : family == Pad_family::nintendo ? "ZR" : "RT";
	default:
		return nullptr;
	}
}

// The physical button whose presses fire slot b: south and east trade
// slots while they are swapped.
int slot_of_button(int button) {
	// The swap is its own inverse (0 gives 1, 1 gives 0), so the same mapping serves from button
	// to slot and from slot to button.
	if (controller_state().swap_south_east && (button == 0 || button == 1)) {
		return 1 - button;
	}
	return button;
}

// Walks the physical buttons but reads the slot that each one fires, then labels the physical
// button. With the swap on and TARGET_ACT bound in slot 0 alone, south reads slot 1 and is passed
// over; east reads slot 0 and its label is returned.
std::string first_bound_label(const Controller_bindings& table, int action, const char* key_name) {
	for (const Controller_button_name& entry : controller_button_names) {
		const Controller_binding& binding = table[static_cast<size_t>(slot_of_button(entry.button))];
		if (binding.action != action) {
			continue;
		}
		// Key actions share one id, so the name has to tell them apart.
		if (action == Controller_action::KEY_ACTION && (key_name == nullptr || binding.name != key_name)) {
			continue;
		}
		return gamepad_button_label(entry.button);
	}
	return {};
}
} // namespace

const char* Controller_action::name(int id) {
	return id >= 0 && id < static_cast<int>(action_names.size()) ? action_names[static_cast<size_t>(id)] : nullptr;
}

// The button number is not the position in this table: 5 is left out and the paddles run 17, 16,
// 19, 18. A slot has to be taken from the entry's button.
const std::array<Controller_button_name, 22> controller_button_names = {{
        {0, "south"},         {1, "east"},          {2, "west"},         {3, "north"},
        {4, "back"},          {6, "start"},         {7, "leftstick"},    {8, "rightstick"},
        {9, "leftshoulder"},  {10, "rightshoulder"}, {11, "dpup"},       {12, "dpdown"},
        {13, "dpleft"},       {14, "dpright"},      {17, "leftpaddle1"}, {16, "rightpaddle1"},
        {19, "leftpaddle2"},  {18, "rightpaddle2"}, {15, "misc1"},       {20, "touchpad"},
        {26, "lefttrigger"},  {27, "righttrigger"},
}};

const std::array<int, 22> controller_button_display_order = {0,  1,  2,  3,  9,  10, 26, 27, 7,  8,  11,
                                                             12, 13, 14, 4,  6,  17, 16, 19, 18, 15, 20};

const char* controller_button_name(int button) {
	for (const Controller_button_name& entry : controller_button_names) {
		if (entry.button == button) {
			return entry.name;
		}
	}
	return nullptr;
}

// The match is case-sensitive: SHIFT gives id 1, while shift gives a key action of that name.
// Whether a key action exists is not checked here.
Controller_binding parse_controller_binding(const std::string& text) {
	Controller_binding binding;
	binding.name = text;
	const auto found = std::find(action_names.begin(), action_names.end(), text);
	if (found != action_names.end()) {
		binding.action = static_cast<int>(found - action_names.begin());
	} else {
		binding.action = text.empty() ? Controller_action::NONE : Controller_action::KEY_ACTION;
	}
	return binding;
}

void load_controller_bindings(const Config_store& conf, Controller_bindings& bindings,
                              Controller_bindings& hold_bindings) {
	// The defaults leave some slots out, so both tables are cleared first; otherwise a reload
	// would keep old bindings there.
	bindings.fill(Controller_binding{});
	hold_bindings.fill(Controller_binding{});
	for (const Default_binding& d : default_normal) {
		bindings[static_cast<size_t>(d.button)] = parse_controller_binding(d.text);
	}
	for (const Default_binding& d : default_hold) {
		hold_bindings[static_cast<size_t>(d.button)] = parse_controller_binding(d.text);
	}
	const std::pair<const char*, Controller_bindings*> tables[] = {
	        {"config/gameplay/controller/buttons/", &bindings}, {"config/gameplay/controller/hold/", &hold_bindings}};
	for (const Controller_button_name& entry : controller_button_names) {
		for (const auto& [prefix, table] : tables) {
			const std::string key = prefix + std::string(entry.name);
			// A missing key keeps the default, while an empty value parses to NONE and so unbinds
			// the button. Reading the string alone could not tell the two apart.
			if (conf.has_key(key)) {
				std::string text;
				conf.get_string(key, text, "");
				(*table)[static_cast<size_t>(entry.button)] = parse_controller_binding(text);
			}
		}
	}
}

std::string gamepad_button_label(int button) {
	Pad_family family = Pad_family::generic;
	int type = 0;
	if (SDL_Gamepad* pad = playing_controller()) {
		// The triggers, slots 26 and 27, are not SDL buttons, so SDL is not asked about them; they
		// get their names from the family.
		if (button >= 0 && button < controller_button_count) {
			if (const char* label = face_label(SDL_GetGamepadButtonLabel(pad, static_cast<SDL_GamepadButton>(button)))) {
				return label;
			}
		}
		type = static_cast<int>(SDL_GetGamepadType(pad));
		family = family_of(type);
	}
	// No family names the d-pad, so its directions come from the message table: 13 gives 6377 + 2
	// = 6379.
	if (button >= 11 && button <= 14) {
		return Message_table::message_text(dpad_up_text + static_cast<uint32_t>(button - 11));
	}
	if (const char* label = family_label(button, family, type)) {
		return label;
	}
	// Paddles, misc1 and the touchpad get here; button 5 is not in the name table and ends as "?".
	const char* name = controller_button_name(button);
	return name != nullptr ? name : "?";
}

std::string action_button_label(int action, const char* key_name) {
	return first_bound_label(controller_state().bindings, action, key_name);
}

std::string hold_button_label(int action) {
	return first_bound_label(controller_state().hold_bindings, action, nullptr);
}

std::string action_display_name(const Controller_binding& binding) {
	// Ids 1 to 18 map to consecutive texts, so TOGGLE_RUN, id 6, reads 6335 + 6 = 6341.
	if (binding.action >= Controller_action::SHIFT && binding.action <= Controller_action::ARRANGE_WINDOWS) {
		return Message_table::message_text(action_text_base + static_cast<uint32_t>(binding.action));
	}
	if (binding.action != Controller_action::KEY_ACTION) {
		return {};
	}
	for (const Key_action_text& k : key_action_texts) {
		if (binding.name == k.name) {
			return Message_table::message_text(k.text);
		}
	}
	// A key action without a text of its own shows its name with spaces for underscores.
	std::string text = binding.name;
	std::replace(text.begin(), text.end(), '_', ' ');
	return text;
}
