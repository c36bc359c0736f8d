// The game controller as a device, with pads of SDL's virtual joystick
// driver: SDL makes their events and answers their queries. Hot plug with
// two pads, tap against hold, the east/south swap in every path, triggers
// as modifiers and as mouse buttons, the settings' clamps, mouse nudges,
// the right stick's pointer, and the modal loops' keys with their repeats.
#include "input/game_controller.h"

#include "app/pointer_cursor.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "support/controller_config.h"
#include "support/pointer_shapes.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// SDL numbers axis motion, button down and button up one after another, so these two bounds take
// in those three event types and leave the pads' plugging and unplugging events out.
constexpr uint32_t first_pad_event = SDL_EVENT_GAMEPAD_AXIS_MOTION;
constexpr uint32_t last_pad_event = SDL_EVENT_GAMEPAD_BUTTON_UP;

// One call of the button hook. The defaulted comparison lets a test hold a whole recorded sequence
// against the expected one, so a missing release, an extra call or a wrong order all fail.
struct Dispatched {
	int action;
	std::string name;
	bool down;
	bool operator==(const Dispatched&) const = default;
};

// GoogleTest finds this operator when it prints a failed comparison, so a mismatch reads as "0
// NAME down" rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const Dispatched& d) {
	return out << d.action << " " << d.name << (d.down ? " down" : " up");
}

// The controller layer, the config pointer and SDL's event queue are shared by the whole process,
// so the fixture resets them on both sides of a test. A test moves the virtual pad, which queues
// events, and then hands them over with feed_main or feed_modal. What depends on time happens in
// poll_controller or controller_tick after the clock was advanced.
class Game_controller : public testing::Test {
protected:
	void SetUp() override {
		// Time stands at 100000 until a test advances it, so limits such as 349 against 350 ms can
		// be hit exactly.
		clock = std::make_unique<Ticks::Manual_clock>(100000);
		reset_controller_layer();
		flush_sdl_events();
	}
	void TearDown() override {
		pad.reset();
		reset_controller_layer();
		// Config may still point into store, which dies with the fixture; without this line the
		// pointer would outlive its target.
		config = saved_config;
		world.reset();
		// The last flush comes after the pad and the world are gone, so events queued while they
		// were taken down do not stay for the next test.
		flush_sdl_events();
	}
	// A playing pad whose bound actions are recorded.
	void play(bool active = false) {
		// With a pad from an earlier call, emplace destroys that one before it builds the new one,
		// so two playing pads do not overlap.
		pad.emplace(active);
		hook_dispatch();
	}
	// Both lambdas keep the fixture's address, so they may be called only while this test object
	// lives. Presses and releases go to one list in the order they are dispatched, and each change
	// between controller and keyboard or mouse adds one to mode_changes.
	void hook_dispatch() {
		set_controller_button_hooks(
		        [this](const Controller_binding& b, bool down) { dispatched.push_back({b.action, b.name, down}); },
		        [this] { ++mode_changes; });
	}
	// Must run before window() or make_pointer() is used. The window's size is kept because the
	// expected pointer positions are fractions of it. The ASSERT leaves only this function when it
	// fails, not the calling test.
	void make_window() {
		world = std::make_unique<Synthetic_world>(320, 200);
		SDL_GetWindowSize(window(), &width, &height);
		ASSERT_GT(width, 0);
	}
	// The game's pointer, with every shape.
	static std::unique_ptr<Pointer_cursor> make_pointer() {
		// The shape bytes and the view over them are locals, so the cursor has to be done with
		// them when this function returns.
		const Bytes shapes = pointer_shape_file();
		IBufferDataView source(shapes.data(), shapes.size());
		return Pointer_cursor::Pointer_cursor_from_source(Game_window::get_instance(), &source);
	}
	static SDL_Window* window() { return Game_window::get_instance()->get_win()->get_window(); }
	// The settings of a configuration of these controller keys.
	void configure(const std::vector<Controller_setting>& settings) {
		// The settings go through a real parse of configuration text. The order matters: the store
		// is filled, config is turned to it, and only then does load_controller_settings run.
		// Config merely points at the store, so whoever replaces the store has to think of that
		// pointer too.
		store = std::make_unique<Config_store>("config");
		ASSERT_TRUE(store->parse_text(controller_config_text(settings)));
		config = store.get();
		load_controller_settings();
	}
	// The pad's queued events through the main event handler's first look;
	// how many it consumed.
	static int feed_main() {
		int consumed = 0;
		for (const SDL_Event& e : take_sdl_events(first_pad_event, last_pad_event)) {
			consumed += controller_handle_event(e) ? 1 : 0;
		}
		return consumed;
	}
	// The pad's queued events as a modal loop sees them after the hook.
	static std::vector<SDL_Event> feed_modal(int mode) {
		// The modal hook rewrites an event in place, hence the reference to non-const. The list
		// keeps its length and order, so a test can tell which press became which key and which
		// events were left alone.
		std::vector<SDL_Event> out = take_sdl_events(first_pad_event, last_pad_event);
		for (SDL_Event& e : out) {
			handle_controller_event_modal(e, mode);
		}
		return out;
	}
	// This changes the pad's state and queues its event. Bindings do not run until the event is
	// fed, but queries such as controller_shift_held see the button at once.
	void press(int button) { pad->pad.button(button, true); }
	void release(int button) { pad->pad.button(button, false); }
	// Taking removes the events from the queue, so a second call reports only what was pushed
	// since the first.
	static std::vector<SDL_Event> pushed(uint32_t first, uint32_t last) { return take_sdl_events(first, last); }

	// Declared first and so destroyed last of these members; the pad, the world and the store
	// still have their clock while they go.
	std::unique_ptr<Ticks::Manual_clock> clock;
	std::optional<Playing_pad> pad;
	std::unique_ptr<Synthetic_world> world;
	std::unique_ptr<Config_store> store;
	// Read when the fixture is constructed, before a test can call configure, so it holds the
	// pointer that was there before.
	Config_store* saved_config = config;
	std::vector<Dispatched> dispatched;
	int mode_changes = 0;
	// Both stay 0 until make_window has run.
	int width = 0;
	int height = 0;
};

// The order of attaching decides who plays. The test follows one pair of pads through a double
// attach, input from both, the loss of the playing pad, the takeover by the other and the final
// shutdown.
TEST_F(Game_controller, TwoPadsTheFirstPlaysUntilItIsUnplugged) {
	Virtual_pad first(Virtual_pad::Family::standard, "Pad one");
	Virtual_pad second(Virtual_pad::Family::standard, "Pad two");
	load_controller_settings();
	testing::internal::CaptureStdout();
	attach_controller(first.id());
	attach_controller(second.id());
	// The same id a second time must be silent: the output has two lines and open_pads two
	// entries, not three.
	attach_controller(first.id());
	const std::string attached = testing::internal::GetCapturedStdout();
	EXPECT_EQ(attached, "Game controller attached and open: \"Pad one\"\n"
	                    "Game controller attached and open: \"Pad two\" (not used: the first one plays)\n");
	EXPECT_EQ(controller_state().open_pads, (std::vector<uint32_t>{first.id(), second.id()}));
	// The hook is set and the queue emptied after attaching, so the counts below start from zero.
	hook_dispatch();
	flush_sdl_events();

	second.button(SDL_GAMEPAD_BUTTON_WEST, true);
	second.button(SDL_GAMEPAD_BUTTON_WEST, false);
	EXPECT_EQ(feed_main(), 2) << "the second pad's input is consumed";
	EXPECT_TRUE(dispatched.empty()) << "and ignored";
	EXPECT_FALSE(controller_state().active);

	first.button(SDL_GAMEPAD_BUTTON_WEST, true);
	EXPECT_EQ(feed_main(), 1);
	EXPECT_EQ(dispatched, (std::vector<Dispatched>{{Controller_action::SKILLS_RING, "SKILLS_RING", true}}));
	EXPECT_TRUE(controller_in_use());
	dispatched.clear();

	testing::internal::CaptureStdout();
	detach_controller(first.id());
	// Detaching a pad that is no longer open does nothing; just one line of output is expected for
	// both calls.
	detach_controller(first.id());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Game controller detached and closed.\n");
	EXPECT_FALSE(controller_state().active) << "the playing pad went";
	first.detach();
	flush_sdl_events();
	second.button(SDL_GAMEPAD_BUTTON_NORTH, true);
	EXPECT_EQ(feed_main(), 1);
	EXPECT_EQ(dispatched, (std::vector<Dispatched>{{Controller_action::UTILITIES_RING, "UTILITIES_RING", true}}))
	        << "the second pad plays now";

	testing::internal::CaptureStdout();
	close_controllers();
	EXPECT_TRUE(controller_state().open_pads.empty());
	EXPECT_EQ(SDL_GetGamepadFromID(second.id()), nullptr) << "closed";
	// The pad is still plugged in here, so it is the earlier close_controllers that keeps this
	// attach from opening it.
	attach_controller(second.id());
	EXPECT_TRUE(controller_state().open_pads.empty()) << "no attach after shutdown";
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_FALSE(controller_in_use());
}

TEST_F(Game_controller, APadThatFailsToOpenIsReported) {
	testing::internal::CaptureStdout();
	// No pad has this id, so SDL cannot open it.
	attach_controller(987654);
	const std::string out = testing::internal::GetCapturedStdout();
	// Searching backwards from position 0 can match only at the start, so this checks a prefix.
	// SDL's own error text after the quote is left open.
	EXPECT_EQ(out.rfind("Game controller attached, but it failed to open. Error: \"", 0), 0u) << out;
	EXPECT_TRUE(controller_state().open_pads.empty());
	EXPECT_TRUE(left_stick_centered()) << "no pad";
	EXPECT_FALSE(controller_shift_held());
}

// The limit is 350 ms. A button with a hold binding waits: released earlier, it sends the tap's
// down and up together; once the limit is reached, a poll sends the hold's down and the release
// sends its up. A button without a hold binding sends its down at the press, however long it is
// held.
TEST_F(Game_controller, TapAgainstHold) {
	using A = Controller_action::Id;
	// Buttons are given by SDL's numbers, where 0 is south and 2 is west. The field before_release
	// tells apart sequences that look the same at the end but were sent at different times.
	struct Case {
		const char* what;
		std::vector<Controller_setting> settings;
		int button;
		uint64_t held_ms;
		std::vector<Dispatched> at_release; // everything, in order, once released
		size_t before_release;              // how many of them came before the release
	};
	// In "short", the poll at 349 ms finds nothing to send, so the count is 0 and both entries
	// come with the release. In "long", the poll at 350 ms has sent ITEM_MENU down, so the count
	// is 1. An empty setting unbinds the button: its short press does nothing, while its hold
	// still works.
	const Case cases[] = {
	        {"short", {}, 0, 349, {{A::TARGET_ACT, "TARGET_ACT", true}, {A::TARGET_ACT, "TARGET_ACT", false}}, 0},
	        {"long", {}, 0, 350, {{A::ITEM_MENU, "ITEM_MENU", true}, {A::ITEM_MENU, "ITEM_MENU", false}}, 1},
	        {"no hold binding", {}, 2, 2000, {{A::SKILLS_RING, "SKILLS_RING", true}, {A::SKILLS_RING, "SKILLS_RING", false}}, 1},
	        {"unbound, short", {{"buttons/south", ""}}, 0, 100, {}, 0},
	        {"unbound, long", {{"buttons/south", ""}}, 0, 400, {{A::ITEM_MENU, "ITEM_MENU", true}, {A::ITEM_MENU, "ITEM_MENU", false}}, 1},
	        {"hold on a key action", {{"hold/west", "QUICKSAVE"}}, 2, 360,
	         {{A::KEY_ACTION, "QUICKSAVE", true}, {A::KEY_ACTION, "QUICKSAVE", false}}, 1},
	};
	for (const Case& c : cases) {
		play();
		// Loaded after play, so that this case's settings are the last ones to take effect.
		configure(c.settings);
		dispatched.clear();
		flush_sdl_events();
		press(c.button);
		feed_main();
		clock->advance(c.held_ms);
		// No event arrives while a button is merely held, so it takes this poll to notice that the
		// time is up.
		poll_controller();
		EXPECT_EQ(dispatched.size(), c.before_release) << c.what;
		release(c.button);
		feed_main();
		// One more poll after the release shows that the hold is over: it must not add a late hold
		// action to the list.
		poll_controller();
		EXPECT_EQ(dispatched, c.at_release) << c.what;
		// The next round starts with a new pad, and config is turned away from the store before
		// configure replaces it.
		pad.reset();
		config = saved_config;
	}
}

TEST_F(Game_controller, AMissedReleaseForgetsTheHold) {
	play();
	press(SDL_GAMEPAD_BUTTON_SOUTH);
	feed_main();
	release(SDL_GAMEPAD_BUTTON_SOUTH);
	// The release is thrown away before the layer can see it. After 500 ms the hold would be due,
	// but the poll asks the pad itself, finds the button up and drops the hold instead of firing
	// ITEM_MENU.
	flush_sdl_events();
	clock->advance(500);
	poll_controller();
	EXPECT_TRUE(dispatched.empty()) << "the pad says it is up: no hold";
	EXPECT_FALSE(controller_state().held[0]);
}

// South and the left shoulder run targeting actions, which put the pointer to sleep and ask for it
// to be recentred when it wakes. West opens a ring and leaves the pointer awake.
TEST_F(Game_controller, TargetingButtonsPutThePointerToSleep) {
	make_window();
	play();
	for (const int b : {SDL_GAMEPAD_BUTTON_SOUTH, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}) {
		// With its hold unbound, south runs its action at the press. Otherwise the check right
		// after feeding would come before the tap.
		configure({{"hold/south", ""}});
		warp_pointer(10, 10);
		ASSERT_TRUE(controller_pointer_awake());
		press(b);
		feed_main();
		EXPECT_FALSE(controller_pointer_awake()) << b;
		EXPECT_TRUE(controller_state().recentre_on_wake);
		release(b);
		feed_main();
	}
	warp_pointer(10, 10);
	press(SDL_GAMEPAD_BUTTON_WEST);
	feed_main();
	EXPECT_TRUE(controller_pointer_awake()) << "another action";
}

TEST_F(Game_controller, SwappedSouthAndEastInEveryPath) {
	play();
	// The two hold bindings are emptied so that both buttons act at the press. Swapped, the south
	// button runs east's CLOSE_WINDOW and the east button south's TARGET_ACT.
	configure({{"swap_south_east", "yes"}, {"hold/south", ""}, {"hold/east", ""}});
	press(SDL_GAMEPAD_BUTTON_SOUTH);
	feed_main();
	press(SDL_GAMEPAD_BUTTON_EAST);
	feed_main();
	EXPECT_EQ(dispatched, (std::vector<Dispatched>{{Controller_action::CLOSE_WINDOW, "CLOSE_WINDOW", true},
	                                              {Controller_action::TARGET_ACT, "TARGET_ACT", true}}));
	release(SDL_GAMEPAD_BUTTON_EAST);
	release(SDL_GAMEPAD_BUTTON_SOUTH);
	// The releases are dropped unseen, so no "up" entries reach the list.
	flush_sdl_events();

	// Held: south's slot is fired by the east button.
	Controller_state& s = controller_state();
	// Writes straight into south's slot. Nothing is fed for the next checks because
	// controller_shift_held asks for the buttons' state: the south button reads east's slot and
	// gives no Shift, the east button reads this one and does.
	s.bindings[0] = parse_controller_binding("SHIFT");
	press(SDL_GAMEPAD_BUTTON_SOUTH);
	EXPECT_FALSE(controller_shift_held());
	press(SDL_GAMEPAD_BUTTON_EAST);
	EXPECT_TRUE(controller_shift_held());
	release(SDL_GAMEPAD_BUTTON_SOUTH);
	release(SDL_GAMEPAD_BUTTON_EAST);
	flush_sdl_events();

	// The windows' key hook: south is Escape, east Space.
	std::vector<int> keys;
	// Returning true claims the key, so the binding does not run. That is why only north, which is
	// not offered to the hook at all, shows up in dispatched.
	set_controller_gump_key_hook([&keys](int key, bool) {
		keys.push_back(key);
		return true;
	});
	dispatched.clear();
	press(SDL_GAMEPAD_BUTTON_SOUTH);
	press(SDL_GAMEPAD_BUTTON_EAST);
	press(SDL_GAMEPAD_BUTTON_NORTH);
	feed_main();
	EXPECT_EQ(keys, (std::vector<int>{SDLK_ESCAPE, SDLK_SPACE})) << "north has no key";
	EXPECT_EQ(dispatched, (std::vector<Dispatched>{{Controller_action::UTILITIES_RING, "UTILITIES_RING", true}}));
	release(SDL_GAMEPAD_BUTTON_SOUTH);
	release(SDL_GAMEPAD_BUTTON_EAST);
	flush_sdl_events();
	// The hook refers to the local keys, so it is taken out before that vector goes.
	set_controller_gump_key_hook(nullptr);

	// Modal loops.
	press(SDL_GAMEPAD_BUTTON_EAST);
	press(SDL_GAMEPAD_BUTTON_SOUTH);
	// Mode 1 answers with Return where mode 0 has Space. East was pressed first, so it comes first
	// in the list, as Return because of the swap.
	const std::vector<SDL_Event> modal = feed_modal(1);
	ASSERT_EQ(modal.size(), 2u);
	EXPECT_EQ(modal[0].key.key, SDLK_RETURN);
	EXPECT_EQ(modal[1].key.key, SDLK_ESCAPE);
}

// The hook claims Page Down and refuses Page Up. Refused, the left shoulder falls through to
// TARGET_PERSON; west has no key and goes straight to its binding. The right shoulder's release is
// offered as well as its press. All four events count as consumed either way.
TEST_F(Game_controller, TheGumpKeyHookTakesWhatItUses) {
	play();
	std::vector<std::pair<int, bool>> offered;
	set_controller_gump_key_hook([&offered](int key, bool down) {
		offered.emplace_back(key, down);
		return key == SDLK_PAGEDOWN;
	});
	press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
	release(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
	press(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
	press(SDL_GAMEPAD_BUTTON_WEST);
	EXPECT_EQ(feed_main(), 4);
	EXPECT_EQ(offered, (std::vector<std::pair<int, bool>>{{SDLK_PAGEDOWN, true}, {SDLK_PAGEDOWN, false}, {SDLK_PAGEUP, true}}));
	EXPECT_EQ(dispatched, (std::vector<Dispatched>{{Controller_action::TARGET_PERSON, "TARGET_PERSON", true},
	                                              {Controller_action::SKILLS_RING, "SKILLS_RING", true}}))
	        << "a key the hook leaves runs the binding";
}

// Events that the layer pushes itself carry controller_event_which. The handler has to know them
// from real input, or the controller's own keys and clicks would switch the controller off.
TEST_F(Game_controller, MainLoopEvents) {
	play();
	SDL_Event key{};
	key.type = SDL_EVENT_KEY_DOWN;
	key.key.which = controller_event_which;
	// Made active again before each pair of checks, since otherwise a wrongly dropped active flag
	// would go unnoticed.
	set_controller_active(true);
	EXPECT_TRUE(controller_handle_event(key)) << "our own key";
	EXPECT_TRUE(controller_state().active);
	key.key.which = 0;
	EXPECT_FALSE(controller_handle_event(key));
	EXPECT_FALSE(controller_state().active) << "a real key";

	SDL_Event click{};
	click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
	click.button.which = controller_event_which;
	set_controller_active(true);
	// Unlike its own key, the layer's own click is passed on, so that it can work as a mouse
	// click.
	EXPECT_FALSE(controller_handle_event(click));
	EXPECT_TRUE(controller_state().active) << "our own click";
	click.button.which = 1;
	EXPECT_FALSE(controller_handle_event(click));
	EXPECT_FALSE(controller_state().active) << "a real click";
	// The four are on, off by the real key, on again, off by the real click. The layer's own key
	// and click add none.
	EXPECT_EQ(mode_changes, 4);

	// The left stick walks in the main handler; it counts beyond 8191.
	// How the handler took the events of the axis moved: "consumed",
	// "passed" or "none" when SDL made none.
	const auto lean = [this](int axis, int value) {
		pad->pad.axis(axis, value);
		std::string how = "none";
		for (const SDL_Event& e : take_sdl_events(SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_EVENT_GAMEPAD_AXIS_MOTION)) {
			const bool used = controller_handle_event(e);
			// One move may bring events of other axes, which are handled but not judged. Once two
			// events of the same axis differ, the result stays "mixed", which no expectation
			// accepts.
			if (e.gaxis.axis == axis && how != "mixed") {
				const std::string now = used ? "consumed" : "passed";
				how = how == "none" || how == now ? now : "mixed";
			}
		}
		return how;
	};
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTX, 8191), "passed");
	EXPECT_FALSE(controller_state().active);
	EXPECT_TRUE(left_stick_centered());
	// One unit further than 8191, and in the other direction, the stick counts: the controller
	// becomes active. The event is passed on just as the ignored one was.
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTY, -8192), "passed");
	EXPECT_TRUE(controller_state().active);
	EXPECT_FALSE(left_stick_centered());
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_RIGHTX, 20000), "consumed") << "the other axes are the tick's";

	// Switched off, the handler must not even swallow the pad's events: a button and an axis are
	// fed, and the count is 0.
	controller_state().enabled = false;
	press(SDL_GAMEPAD_BUTTON_WEST);
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 0);
	EXPECT_EQ(feed_main(), 0) << "the controller is off";
	EXPECT_TRUE(dispatched.empty());
	EXPECT_FALSE(controller_in_use());
}

// The speed is held between 10 and 400, and the hide time is at least 500 ms: 5 becomes 10, 1000
// becomes 400, and 100 ms becomes 500. The value 60000 passes unchanged. The last case also shows
// that "Yes" is read without regard to case.
TEST_F(Game_controller, SettingsAndTheirClamps) {
	struct Case {
		std::vector<Controller_setting> settings;
		bool enabled;
		bool swap;
		int speed;
		int hide;
	};
	const Case cases[] = {
	        {{}, true, false, 100, 5000},
	        {{{"pointer_speed", "5"}, {"pointer_hide_ms", "100"}}, true, false, 10, 500},
	        {{{"pointer_speed", "1000"}, {"pointer_hide_ms", "60000"}}, true, false, 400, 60000},
	        {{{"pointer_speed", "250"}, {"pointer_hide_ms", "500"}}, true, false, 250, 500},
	        {{{"enabled", "no"}, {"swap_south_east", "Yes"}}, false, true, 100, 5000},
	};
	for (const Case& c : cases) {
		configure(c.settings);
		const Controller_state& s = controller_state();
		EXPECT_EQ(s.enabled, c.enabled);
		EXPECT_EQ(s.swap_south_east, c.swap);
		EXPECT_EQ(s.pointer_speed, c.speed);
		EXPECT_EQ(s.pointer_hide_ms, c.hide);
		// Put back before the next configure destroys the store that config points to.
		config = saved_config;
	}
}

TEST_F(Game_controller, TriggersAsModifiersAndAsMouseButtons) {
	make_window();
	play();
	controller_tick();
	// Asleep: a held Shift; a press needs half the travel, the release
	// waits until it is back under 0.35.
	pad->pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 16000);
	controller_tick();
	EXPECT_FALSE(controller_shift_held()) << "under half";
	// As shares of 32767, 16000 is 0.49, 17000 is 0.52, 12000 is 0.37 and 11000 is 0.34. Only the
	// second passes the press limit of 0.5 and only the last falls under 0.35, so a trigger
	// trembling around one limit does not flicker.
	pad->pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 17000);
	controller_tick();
	EXPECT_TRUE(controller_shift_held());
	EXPECT_TRUE(controller_state().active);
	EXPECT_FALSE(controller_alt_held());
	pad->pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 12000);
	controller_tick();
	EXPECT_TRUE(controller_shift_held()) << "still over 0.35";
	pad->pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 11000);
	controller_tick();
	EXPECT_FALSE(controller_shift_held());
	// While the pointer sleeps, the trigger is a modifier and must push no click.
	EXPECT_TRUE(pushed(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP).empty());

	// Awake: the left button at the pointer, dragged by the stick.
	warp_pointer(100, 60);
	// Clears what the warp may have queued, so the single click counted below is the trigger's.
	flush_sdl_events();
	pad->pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
	controller_tick();
	EXPECT_FALSE(controller_shift_held()) << "a mouse button is no modifier";
	std::vector<SDL_Event> clicks = pushed(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP);
	ASSERT_EQ(clicks.size(), 1u);
	EXPECT_EQ(clicks[0].type, SDL_EVENT_MOUSE_BUTTON_DOWN);
	EXPECT_EQ(clicks[0].button.button, SDL_BUTTON_LEFT);
	EXPECT_EQ(clicks[0].button.which, controller_event_which);
	EXPECT_EQ(clicks[0].button.windowID, SDL_GetWindowID(window()));
	EXPECT_EQ(clicks[0].button.clicks, 1);
	EXPECT_FLOAT_EQ(clicks[0].button.x, 100);
	EXPECT_FLOAT_EQ(clicks[0].button.y, 60);
	clock->advance(20);
	// This tick uses up the time so far with the stick at rest, so the next one moves the pointer
	// by exactly the 50 ms that follow.
	controller_tick();
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 32767);
	flush_sdl_events();
	clock->advance(50);
	controller_tick();
	std::vector<SDL_Event> motion;
	for (const SDL_Event& e : pushed(SDL_EVENT_MOUSE_MOTION, SDL_EVENT_MOUSE_MOTION)) {
		// Moving the system mouse can make SDL report motion of its own; only the events marked as
		// the layer's are judged.
		if (e.motion.which == controller_event_which) {
			motion.push_back(e);
		}
	}
	ASSERT_EQ(motion.size(), 1u);
	// The held button in the motion's state makes this a drag. At full deflection the pointer
	// covers a window width a second, so 50 ms give a twentieth: 32 of 640 pixels.
	EXPECT_EQ(motion[0].motion.state, SDL_BUTTON_LMASK);
	EXPECT_NEAR(motion[0].motion.x, 100 + width * 0.05f, 0.01);
	EXPECT_NEAR(motion[0].motion.xrel, width * 0.05f, 0.01);
	EXPECT_FLOAT_EQ(motion[0].motion.yrel, 0);
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 0);
	// The pointer stays awake while the trigger drags.
	clock->advance(60000);
	controller_tick();
	EXPECT_TRUE(controller_pointer_awake());
	// Even a direct request to sleep is refused while the trigger holds the button down; a
	// sleeping pointer could not finish the drag.
	sleep_controller_pointer();
	EXPECT_TRUE(controller_pointer_awake());
	pad->pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
	controller_tick();
	clicks = pushed(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP);
	ASSERT_EQ(clicks.size(), 1u);
	EXPECT_EQ(clicks[0].type, SDL_EVENT_MOUSE_BUTTON_UP);
	EXPECT_EQ(clicks[0].button.button, SDL_BUTTON_LEFT);

	// The right trigger's Alt is the right button; a trigger bound to
	// another action runs it.
	warp_pointer(10, 10);
	flush_sdl_events();
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
	controller_tick();
	clicks = pushed(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP);
	ASSERT_EQ(clicks.size(), 1u);
	EXPECT_EQ(clicks[0].button.button, SDL_BUTTON_RIGHT);
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);
	controller_tick();
	flush_sdl_events();
	// The pointer is still awake here, so this shows that only a modifier binding turns a trigger
	// into a mouse button. BACKPACK runs as a normal action, with its down and its up.
	controller_state().bindings[right_trigger_slot] = parse_controller_binding("BACKPACK");
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
	controller_tick();
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);
	controller_tick();
	EXPECT_EQ(dispatched, (std::vector<Dispatched>{{Controller_action::BACKPACK, "BACKPACK", true},
	                                              {Controller_action::BACKPACK, "BACKPACK", false}}));
	EXPECT_TRUE(pushed(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP).empty());
}

// The pad goes while its trigger holds the left button down. The detach has to push the missing
// release, or the button would stay down with no trigger left to let it go.
TEST_F(Game_controller, UnpluggingReleasesTheTriggers) {
	make_window();
	play();
	warp_pointer(40, 40);
	pad->pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
	controller_tick();
	// Drops the press, so the one click found after the detach is the release.
	flush_sdl_events();
	// The capture just keeps the detach message out of the test's output.
	testing::internal::CaptureStdout();
	detach_controller(pad->pad.id());
	testing::internal::GetCapturedStdout();
	const std::vector<SDL_Event> clicks = pushed(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP);
	ASSERT_EQ(clicks.size(), 1u);
	EXPECT_EQ(clicks[0].type, SDL_EVENT_MOUSE_BUTTON_UP);
	EXPECT_FALSE(controller_pointer_awake());
	EXPECT_FALSE(controller_state().active);
	EXPECT_EQ(controller_state().trigger_state[0], 0);
}

TEST_F(Game_controller, TheRightStickWakesMovesAndHidesThePointer) {
	make_window();
	const std::unique_ptr<Pointer_cursor> pointer = make_pointer();
	play();
	controller_tick();
	EXPECT_FALSE(controller_pointer_awake());
	// Within the dead zone nothing wakes.
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 4900);
	// 4900 of 32767 is 0.1495, just inside the dead zone of 0.15.
	clock->advance(20);
	controller_tick();
	EXPECT_FALSE(controller_pointer_awake());
	EXPECT_FALSE(controller_state().active);

	// Full deflection: woken in the centre, then a window width a second,
	// at most 50 ms a pass.
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 32767);
	clock->advance(20);
	controller_tick();
	float x = 0;
	float y = 0;
	ASSERT_TRUE(controller_pointer_position(x, y));
	EXPECT_TRUE(controller_state().active);
	EXPECT_EQ(pointer_controller_mode, 0) << "the pointer shows";
	EXPECT_NEAR(x, width * 0.5f + width * 0.02f, 0.01);
	EXPECT_NEAR(y, height * 0.5f, 0.01);
	// The first pass moved 0.02 of the width in 20 ms. This one counts 50 of its 400 ms and adds
	// 0.05, which makes 0.07.
	clock->advance(400);
	controller_tick();
	controller_pointer_position(x, y);
	EXPECT_NEAR(x, width * 0.5f + width * 0.07f, 0.01) << "a stalled frame moves 50 ms";
	float mx = 0;
	float my = 0;
	SDL_GetMouseState(&mx, &my);
	EXPECT_NEAR(mx, x, 0.01) << "the mouse follows";

	// Half way past the dead zone at speed 200: a quarter of the speed,
	// twice over; up and left.
	controller_state().pointer_speed = 200;
	// The dead zone is cut off the length of both axes together and the rest is squared. Half way
	// past it is 0.15 + 0.425 = 0.575 of the range; divided by the root of two, each axis gets
	// 13322. Half squared is the quarter of the speed.
	const int half = static_cast<int>(32767 * (0.15 + 0.85 * 0.5) / std::sqrt(2.0));
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, -half);
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTY, -half);
	const float x0 = x;
	const float y0 = y;
	clock->advance(40);
	controller_tick();
	controller_pointer_position(x, y);
	// A quarter, doubled by speed 200, for 40 ms is 0.02 of the width, or 12.8 pixels at 640.
	// Split over the diagonal, each axis moves 9.05.
	const float step = width * 0.25f * 2.0f * 0.04f;
	EXPECT_NEAR(x, x0 - step / std::sqrt(2.0f), 0.05);
	EXPECT_NEAR(y, y0 - step / std::sqrt(2.0f), 0.05);

	// Held at the edge.
	controller_state().pointer_speed = 400;
	// The same lean at speed 400 is one width a second. Forty passes of 50 ms make two seconds,
	// about 1.4 widths on each axis, enough to run into the corner and be held at 0.
	for (int i = 0; i < 40; ++i) {
		clock->advance(50);
		controller_tick();
	}
	controller_pointer_position(x, y);
	EXPECT_FLOAT_EQ(x, 0);
	EXPECT_FLOAT_EQ(y, 0);

	// Released: asleep after the hide time, and hidden while active.
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 0);
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTY, 0);
	clock->advance(5000);
	controller_tick();
	EXPECT_TRUE(controller_pointer_awake()) << "5000 ms is not past the hide time";
	clock->advance(1);
	controller_tick();
	EXPECT_FALSE(controller_pointer_awake());
	EXPECT_EQ(pointer_controller_mode, 1) << "the controller is active and its pointer asleep";
	EXPECT_TRUE(controller_state().recentre_on_wake);
	// Hiding needs both a sleeping pointer and an active controller; dropping the second shows the
	// pointer again.
	set_controller_active(false);
	EXPECT_EQ(pointer_controller_mode, 0);
	EXPECT_FALSE(controller_drives_pointer);
}

// Small movements of the mouse, up to (2, 2), leave the controller active, while 3 pixels along
// one axis hand over to the mouse.
TEST_F(Game_controller, MouseNudges) {
	make_window();
	play(true);
	controller_tick();
	float mx = 0;
	float my = 0;
	SDL_GetMouseState(&mx, &my);
	struct Case {
		float dx;
		float dy;
		bool still_active;
	};
	for (const Case c : {Case{2, 0, true}, Case{0, -2, true}, Case{2, 2, true}, Case{3, 0, false}, Case{0, 3, false}}) {
		set_controller_active(true);
		// A tick with the mouse at its starting place, so the next one measures just this case's
		// shift.
		controller_tick();
		SDL_WarpMouseInWindow(window(), mx + c.dx, my + c.dy);
		// SDL has to work off the warp before the tick can read the new mouse position.
		SDL_PumpEvents();
		controller_tick();
		EXPECT_EQ(controller_state().active, c.still_active) << c.dx << " " << c.dy;
		SDL_WarpMouseInWindow(window(), mx, my);
		SDL_PumpEvents();
		controller_tick();
	}
	// The pointer wakes where the mouse went.
	set_controller_active(true);
	SDL_WarpMouseInWindow(window(), 30, 20);
	SDL_PumpEvents();
	controller_tick();
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 6000);
	pad->pad.axis(SDL_GAMEPAD_AXIS_RIGHTY, 6000);
	// The stick is past the dead zone, so this tick wakes the pointer, but the clock has not moved
	// and so neither has the pointer. It sits exactly at the mouse's place and not in the window's
	// centre.
	controller_tick();
	float x = 0;
	float y = 0;
	ASSERT_TRUE(controller_pointer_position(x, y));
	EXPECT_FLOAT_EQ(x, 30);
	EXPECT_FLOAT_EQ(y, 20);
}

// Each press and release is rewritten into a key event, depending on the mode and, for the left
// shoulder in mode 0, on the pointer's shape.
TEST_F(Game_controller, ModalKeysInBothModes) {
	make_window();
	play();
	const std::unique_ptr<Pointer_cursor> pointer = make_pointer();
	struct Case {
		int button;
		int mode;
		bool target_pointer;
		SDL_Keycode key;
		SDL_Keymod mod;
	};
	// The left shoulder steps backwards with Shift+E in mode 0, turns into Q while the target
	// pointer shows, and is Page Up in mode 1 whatever the pointer. A key of 0 stands for a button
	// that stays a pad event.
	const Case cases[] = {
	        {SDL_GAMEPAD_BUTTON_SOUTH, 0, false, SDLK_SPACE, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_SOUTH, 1, false, SDLK_RETURN, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_EAST, 0, false, SDLK_ESCAPE, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_START, 1, false, SDLK_ESCAPE, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 0, false, SDLK_E, SDL_KMOD_LSHIFT},
	        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 0, true, SDLK_Q, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 1, true, SDLK_PAGEUP, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 0, false, SDLK_E, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 1, false, SDLK_PAGEDOWN, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_DPAD_UP, 0, false, SDLK_UP, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_DPAD_LEFT, 1, false, SDLK_LEFT, SDL_KMOD_NONE},
	        {SDL_GAMEPAD_BUTTON_WEST, 1, false, 0, SDL_KMOD_NONE},
	};
	for (const Case& c : cases) {
		pointer->set_shape(c.target_pointer ? Pointer_cursor::target_shape : Pointer_cursor::plain_shape);
		// Starts inactive, so the later check proves that the press itself activates the
		// controller, even for west, which has no key.
		set_controller_active(false);
		press(c.button);
		release(c.button);
		const std::vector<SDL_Event> events = feed_modal(c.mode);
		ASSERT_EQ(events.size(), 2u);
		EXPECT_TRUE(controller_state().active) << c.button;
		if (c.key == 0) {
			EXPECT_EQ(events[0].type, SDL_EVENT_GAMEPAD_BUTTON_DOWN) << "left as it is";
			continue;
		}
		for (size_t i = 0; i < 2; ++i) {
			const SDL_KeyboardEvent& k = events[i].key;
			EXPECT_EQ(k.type, i == 0 ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP) << c.button << " " << c.mode;
			EXPECT_EQ(k.key, c.key) << c.button << " " << c.mode;
			EXPECT_EQ(k.mod, c.mod) << c.button << " " << c.mode;
			EXPECT_EQ(k.scancode, SDL_GetScancodeFromKey(c.key, nullptr));
			// controller_handle_event swallows keys marked with controller_event_which. The
			// rewritten key has 0 here, like a key typed by hand.
			EXPECT_EQ(k.which, 0u) << "the rewritten key is no pushed one";
			EXPECT_EQ(k.windowID, SDL_GetWindowID(window()));
			EXPECT_EQ(k.down, i == 0);
			EXPECT_FALSE(k.repeat);
		}
	}
	// A real key in a modal loop hands over to the keyboard.
	SDL_Event key{};
	key.type = SDL_EVENT_KEY_DOWN;
	handle_controller_event_modal(key, 1);
	EXPECT_FALSE(controller_state().active);
	EXPECT_EQ(key.type, SDL_EVENT_KEY_DOWN);
}

TEST_F(Game_controller, ModalRepeatsFromTheDpadAndTheStick) {
	make_window();
	play();
	// Collects only what the tick pushes. Keys rewritten by feed_modal are in its returned list
	// and not in the queue, so the first press is not counted as a repeat.
	const auto repeats = [] {
		std::vector<SDL_Keycode> keys;
		for (const SDL_Event& e : take_sdl_events(SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN)) {
			EXPECT_EQ(e.key.which, controller_event_which);
			keys.push_back(e.key.key);
		}
		return keys;
	};
	using Keys = std::vector<SDL_Keycode>;
	press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
	// The repeat starts when the press goes through the modal hook; its 400 ms count from here.
	ASSERT_EQ(feed_modal(1).size(), 1u);
	clock->advance(399);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{});
	clock->advance(1);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{SDLK_DOWN}) << "after 400 ms";
	clock->advance(119);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{});
	clock->advance(1);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{SDLK_DOWN}) << "then every 120 ms";
	release(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
	feed_modal(1);
	clock->advance(500);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{});

	// The left stick is a d-pad with a band between press and release.
	const auto lean = [this](int axis, int value) {
		// Feeds in mode 0, while the d-pad above used mode 1, so the repeats are seen to work in
		// both.
		pad->pad.axis(axis, value);
		std::vector<SDL_Keycode> keys;
		for (const SDL_Event& e : feed_modal(0)) {
			if (e.type == SDL_EVENT_KEY_DOWN) {
				keys.push_back(e.key.key);
			} else {
				EXPECT_EQ(e.type, SDL_EVENT_GAMEPAD_AXIS_MOTION) << "other moves are left as they are";
			}
		}
		return keys;
	};
	// The limits are about 0.6 and 0.3 of the range. A direction begins beyond 19660 and ends at
	// 9830 or less; between the two it keeps its state, so 9831 still repeats and 9830 does not.
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTY, 19660), Keys{}) << "not beyond 19660";
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTY, 19661), Keys{SDLK_DOWN});
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTY, 32767), Keys{}) << "the same direction";
	clock->advance(400);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{SDLK_DOWN});
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTY, 9831), Keys{}) << "still down, between the edges";
	clock->advance(120);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{SDLK_DOWN});
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTY, 9830), Keys{});
	clock->advance(120);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{}) << "no longer more than 9830 down";
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTY, 0), Keys{});
	// A new direction sends its key at once; back in the centre nothing repeats, even after the
	// full 400 ms.
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTX, -20000), Keys{SDLK_LEFT});
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTX, 0), Keys{});
	clock->advance(400);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{}) << "back in the centre";
	EXPECT_EQ(lean(SDL_GAMEPAD_AXIS_LEFTX, 20000), Keys{SDLK_RIGHT});

	// The main loop's pass forgets the repeat.
	poll_controller();
	// The stick still leans right, and without the pass above this wait would bring a repeat.
	clock->advance(400);
	controller_tick();
	EXPECT_EQ(repeats(), Keys{});
}

} // namespace
