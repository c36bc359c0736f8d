#ifndef LNTF_TESTS_SUPPORT_CONTROLLER_CONFIG_H
#define LNTF_TESTS_SUPPORT_CONTROLLER_CONFIG_H

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_joystick.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// One controller key of orvan.cfg: its path below config/gameplay/controller
// ("buttons/south", "hold/dpup", "pointer_speed") and its value; an empty
// value is written as an empty element, which the reader keeps as present.
struct Controller_setting {
	std::string path;
	std::string value;
};

// The text of an orvan.cfg holding only these controller keys, written out
// by hand (each element on its own line, the values as they stand) so that
// what the engine's own writer does cannot hide a reader's fault.
std::string controller_config_text(const std::vector<Controller_setting>& settings);

// A gamepad made by SDL's virtual joystick driver, with the 26 buttons and
// 6 axes of a full pad; SDL itself then makes its events and answers its
// button and axis queries. The family is chosen by the vendor and product
// ids SDL knows the pads by. Joystick and gamepad support stays initialised
// while a pad lives.
class Virtual_pad {
public:
	enum class Family { standard, xbox_one, ps3, ps4, ps5, switch_pro };
	explicit Virtual_pad(Family family = Family::standard, const char* name = "Test pad");
	~Virtual_pad();
	Virtual_pad(const Virtual_pad&) = delete;
	Virtual_pad& operator=(const Virtual_pad&) = delete;

	SDL_JoystickID id() const { return id_; }
	bool attached() const { return id_ != 0; }
	// The new state, pushed through SDL's joystick update so that the
	// queries answer it and its events are queued. A trigger's value is
	// the gamepad's 0 .. 32767.
	void button(int button, bool down);
	void axis(int axis, int value);
	void detach();

private:
	SDL_JoystickID id_ = 0;
	SDL_Joystick* joystick_ = nullptr;
};

// A virtual pad that plays: the controller layer's record starts afresh
// (the defaults), the pad is attached to it and, when asked, the controller
// is made the device in use. Leaving detaches the pad and starts the record
// afresh again.
class Playing_pad {
public:
	explicit Playing_pad(bool active = true, Virtual_pad::Family family = Virtual_pad::Family::standard);
	~Playing_pad();
	Playing_pad(const Playing_pad&) = delete;
	Playing_pad& operator=(const Playing_pad&) = delete;
	Virtual_pad pad;
};
// The controller layer's record at its defaults, the gumps' flag and the
// pointer's hiding with it.
void reset_controller_layer();

// Drops every queued event; then the queued events of these types, taken
// off the queue in order.
void flush_sdl_events();
std::vector<SDL_Event> take_sdl_events(uint32_t first_type, uint32_t last_type);

} // namespace test_support

#endif
