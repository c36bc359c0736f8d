/*
 * Gives controller tests their input: configuration text, a virtual gamepad and control over SDL's
 * event queue. A Virtual_pad keeps SDL's gamepad subsystem initialised while it lives, and follows
 * a change of button or axis with a joystick update so that it takes effect at once. Playing_pad
 * builds on it: it resets the controller state, loads the settings, attaches the pad and empties
 * the queue last. That state lives outside the class, so two playing pads at once would share it.
 */
#include "support/controller_config.h"

#include "app/pointer_cursor.h"
#include "input/game_controller.h"

#include <SDL3/SDL.h>

#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {
// Splits "buttons/south" into its elements.
std::vector<std::string> path_parts(const std::string& path) {
	std::vector<std::string> parts;
	std::string part;
	std::istringstream in(path);
	while (std::getline(in, part, '/')) {
		parts.push_back(part);
	}
	return parts;
}

struct Pad_ids {
	Uint16 vendor;
	Uint16 product;
};

Pad_ids ids_of(Virtual_pad::Family family) {
	switch (family) {
	case Virtual_pad::Family::xbox_one:
		return {0x045e, 0x02ea};
	case Virtual_pad::Family::ps3:
		return {0x054c, 0x0268};
	case Virtual_pad::Family::ps4:
		return {0x054c, 0x09cc};
	case Virtual_pad::Family::ps5:
		return {0x054c, 0x0ce6};
	case Virtual_pad::Family::switch_pro:
		return {0x057e, 0x2009};
	default:
		return {0, 0};
	}
}

bool is_trigger(int axis) {
	return axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
}
} // namespace

std::string controller_config_text(const std::vector<Controller_setting>& settings) {
	// Settings that share a parent element are written inside one element
	// of it, in the order they come.
	std::string text = "<config>\n<gameplay>\n<controller>\n";
	std::vector<std::string> open;
	for (const Controller_setting& s : settings) {
		const std::vector<std::string> parts = path_parts(s.path);
		size_t shared = 0;
		// The last part is the value's own element and is never counted as shared. After
		// buttons/south, buttons/east finds one shared parent and stays inside it; hold/dpup finds
		// none and closes buttons first. Only neighbours are grouped, so a parent that comes back
		// later is opened again.
		while (shared < open.size() && shared + 1 < parts.size() && open[shared] == parts[shared]) {
			++shared;
		}
		while (open.size() > shared) {
			text += "</" + open.back() + ">\n";
			open.pop_back();
		}
		for (size_t i = shared; i + 1 < parts.size(); ++i) {
			text += "<" + parts[i] + ">\n";
			open.push_back(parts[i]);
		}
		text += "<" + parts.back() + ">" + s.value + "</" + parts.back() + ">\n";
	}
	while (!open.empty()) {
		text += "</" + open.back() + ">\n";
		open.pop_back();
	}
	text += "</controller>\n</gameplay>\n</config>\n";
	return text;
}

Virtual_pad::Virtual_pad(Family family, const char* name) {
	if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) {
		throw std::runtime_error(std::string("no gamepad support: ") + SDL_GetError());
	}
	SDL_VirtualJoystickDesc desc;
	SDL_INIT_INTERFACE(&desc);
	desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
	desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
	desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
	desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
	desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
	const Pad_ids ids = ids_of(family);
	desc.vendor_id = ids.vendor;
	desc.product_id = ids.product;
	desc.name = name;
	id_ = SDL_AttachVirtualJoystick(&desc);
	if (id_ == 0) {
		// A constructor that throws gets no destructor call, so the subsystem is released here.
		SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
		throw std::runtime_error(std::string("no virtual joystick: ") + SDL_GetError());
	}
	joystick_ = SDL_OpenJoystick(id_);
	SDL_UpdateJoysticks();
}

Virtual_pad::~Virtual_pad() {
	detach();
	SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

void Virtual_pad::button(int button, bool down) {
	SDL_SetJoystickVirtualButton(joystick_, button, down);
	SDL_UpdateJoysticks();
}

void Virtual_pad::axis(int axis, int value) {
	// A trigger's joystick axis runs over the whole range for the
	// gamepad's 0 .. 32767.
	const int raw = is_trigger(axis) ? value * 2 - 32767 : value;
	SDL_SetJoystickVirtualAxis(joystick_, axis, static_cast<Sint16>(raw));
	SDL_UpdateJoysticks();
}

void Virtual_pad::detach() {
	// The id doubles as the attached flag, so the destructor may follow an explicit detach without
	// closing twice.
	if (id_ != 0) {
		SDL_CloseJoystick(joystick_);
		joystick_ = nullptr;
		SDL_DetachVirtualJoystick(id_);
		id_ = 0;
		SDL_UpdateJoysticks();
	}
}

void reset_controller_layer() {
	controller_state() = Controller_state{};
	controller_drives_pointer = false;
	pointer_controller_mode = 0;
}

Playing_pad::Playing_pad(bool active, Virtual_pad::Family family) : pad(family) {
	reset_controller_layer();
	load_controller_settings();
	attach_controller(pad.id());
	if (active) {
		set_controller_active(true);
	}
	flush_sdl_events();
}

Playing_pad::~Playing_pad() {
	// pad is destroyed after this body, so its id still names the device, unless the test detached
	// it earlier and the id is 0.
	detach_controller(pad.id());
	reset_controller_layer();
}

void flush_sdl_events() {
	// Pumping first brings pending device events into the queue, so that they are dropped too.
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

std::vector<SDL_Event> take_sdl_events(uint32_t first_type, uint32_t last_type) {
	SDL_PumpEvents();
	std::vector<SDL_Event> events;
	SDL_Event event;
	// Takes types from first_type to last_type inclusive; others stay queued.
	while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, first_type, last_type) == 1) {
		events.push_back(event);
	}
	return events;
}

} // namespace test_support
