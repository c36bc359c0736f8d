#ifndef LNTF_INPUT_GAME_CONTROLLER_H
#define LNTF_INPUT_GAME_CONTROLLER_H

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

// What loops that poll SDL events themselves (menus, waits, modal screens)
// hand to the game-controller layer while a controller is open: the per-pass
// hook once a pass, and every polled event to the event hook first (menu 1
// while a menu runs, 0 during a timed wait). Null while no controller is open.
using Controller_pass_hook = void (*)();
using Controller_event_hook = void (*)(const SDL_Event& event, int menu);
extern Controller_pass_hook controller_pass_hook;
extern Controller_event_hook controller_event_hook;
// The same for the modal loops of the gumps: the hook run once a cycle, and
// the one that sees each event before the loop handles it.
using Controller_modal_event_hook = void (*)(const SDL_Event& event);
extern Controller_pass_hook controller_cycle_hook;
extern Controller_modal_event_hook controller_modal_event_hook;

// Game-controller support is on, and the controller layer holds an open
// controller. Controllers are not opened yet, so none is open until that
// layer sets the flag.
extern bool controller_support_enabled;
extern bool controller_open;
bool controller_in_use();

// The pointer the left stick drives, in window coordinates: true while the
// controller layer steers one. The layer sets it each frame it moves the
// stick pointer; none is active before it does.
bool controller_pointer_position(float& x, float& y);
void set_controller_pointer(bool active, float x, float y);

// Before SDL starts: the hints the controller layer needs (Steam controllers
// through HIDAPI).
void set_controller_hints();
// Opens the game controllers already attached. The controller layer does not
// drive a controller yet, so none is opened and controller_open stays false.
void open_attached_controllers();
// The layer's callbacks: a button handler with the callback that opens the
// game menu, and the callback of a controller-bound action. Kept until
// close_controllers.
using Controller_button_handler = void (*)(int button, bool pressed);
using Controller_menu_callback = void (*)();
using Controller_action_callback = void (*)(const char* action);
void set_controller_button_hooks(Controller_button_handler handler, Controller_menu_callback menu);
void set_controller_action_hook(Controller_action_callback action);
Controller_button_handler controller_button_handler();
Controller_action_callback controller_action_callback();
// An SDL event watch: a game controller added or removed is opened or closed
// (nothing is opened yet, see open_attached_controllers). Always lets the
// event through.
bool controller_device_watch(void* userdata, SDL_Event* event);
// A game controller that came or went, by its device id. The controller
// layer opens and closes them; until it drives one, the ids are only kept
// (attached_controller_ids), in the order they came.
void attach_controller(uint32_t device_id);
void detach_controller(uint32_t device_id);
const std::vector<uint32_t>& attached_controller_ids();

// Clears the controller callbacks and closes every open game controller.
void close_controllers();

// The per-pass work of the controller layer: the first open controller
// polled, its hints kept up, its on-screen prompt (an empty text hides it)
// and its ring menu. Nothing runs while no controller is open.
void poll_controller();
void update_controller_hints();
// No controller is open, or its left stick rests in the dead zone.
bool left_stick_centered();
// The controller layer sees every event of the game's handler first; true
// when it consumed it. Nothing is consumed while no controller is open.
bool controller_handle_event(const SDL_Event& event);
// The gamepad that sent an axis event is one the layer knows: one SDL has
// open, or one the layer registered as its own.
bool gamepad_known(uint32_t which);
void set_gamepad_known(uint32_t which, bool known);
// The on-screen prompt of the controller (an empty text hides it), centred
// at a window point. The layer keeps the prompt last asked for and draws it
// once it drives a controller; controller_prompt answers what it keeps.
struct Controller_prompt {
	std::string text;
	int x = 0;
	int y = 0;
};
void show_controller_prompt(const std::string& text, int x, int y);
const Controller_prompt& controller_prompt();
// The short label of a gamepad button (SDL's numbering) for prompts: "A",
// "LB", "Start" ...; empty for a number that names no button.
std::string gamepad_button_label(int button);
bool ring_menu_open();
void cancel_ring_menu();
void update_ring_menu(int centre_x, int centre_y);

// Set while the game controller drives the pointer and the interface;
// cleared when the mouse is used. Small mouse-only buttons hide meanwhile.
extern bool controller_drives_pointer;

// The generic name of the controller button bound to the action ("A",
// "Cross" ...); empty while no binding is read.
std::string action_button_label(const std::string& action);

// The controller's settings and binding tables as the settings dialog and
// the overview read them. The layer does not parse bindings yet, so the
// tables hold what was put in them, and no action is bound after a load.
// A binding: a controller action id (0 none, 1..18 the layer's actions, 19
// a key action named by name) and its text.
struct Controller_binding {
	int action = 0;
	std::string name;
};
constexpr int controller_binding_slots = 28; // 26 buttons, the two triggers
Controller_binding& controller_binding(int slot, bool hold);
// South fires east's binding and east south's.
bool controller_swap_south_east();
// Reads config/gameplay/controller/enabled and swap_south_east again and
// resets the binding tables.
void load_controller_settings();
// The stick pointer goes to sleep (hidden until the stick moves it).
void sleep_controller_pointer();
// The controller becomes the active device, or stops being it: the mouse
// pointer shows again at once.
void set_controller_active(bool on);
// The text the overview shows for a binding's action; empty for none.
std::string action_display_name(const Controller_binding& binding);

#endif
