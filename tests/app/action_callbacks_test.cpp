// The small bodies the controller's rings and Init register: controllers
// that come and go, the skill bar's buttons and the Avatar's bar slots.
#include "app/action_callbacks.h"

#include "friend/companion_classes.h"
#include "friend/friend_session.h"
#include "input/game_controller.h"
#include "support/controller_config.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The id goes into the device part of the event whatever the type. A key event built this way
// carries a real pad's id, which tests that the watch goes by the type first.
SDL_Event device_event(SDL_EventType type, SDL_JoystickID id) {
	SDL_Event event{};
	event.type = type;
	event.gdevice.which = id;
	return event;
}

TEST(Action_callbacks, ControllersComeAndGoThroughTheEventWatch) {
	// The open pads are kept in state shared by the whole process, so it is cleared before and
	// after the steps.
	test_support::reset_controller_layer();
	const test_support::Virtual_pad first;
	const test_support::Virtual_pad second;
	const SDL_JoystickID a = first.id();
	const SDL_JoystickID b = second.id();
	// Larger than either real id, so it can match neither.
	const SDL_JoystickID unknown = a + b + 1;
	struct Step {
		SDL_EventType type;
		SDL_JoystickID id;
		std::vector<uint32_t> open;
	};
	// The steps build on each other, and each lists the pads open after it in the order they were
	// added. Adding a pad twice keeps one entry, and removing an unknown one changes nothing.
	const std::vector<Step> steps = {
	        {SDL_EVENT_GAMEPAD_ADDED, a, {a}},
	        {SDL_EVENT_GAMEPAD_ADDED, b, {a, b}},
	        {SDL_EVENT_GAMEPAD_ADDED, a, {a, b}},
	        {SDL_EVENT_KEY_DOWN, b, {a, b}},
	        {SDL_EVENT_GAMEPAD_REMOVED, a, {b}},
	        {SDL_EVENT_GAMEPAD_REMOVED, unknown, {b}},
	        {SDL_EVENT_GAMEPAD_REMOVED, b, {}},
	};
	testing::internal::CaptureStdout();
	for (const Step& step : steps) {
		SDL_Event event = device_event(step.type, step.id);
		EXPECT_TRUE(controller_device_watch(nullptr, &event)) << "the event is always kept";
		EXPECT_EQ(controller_state().open_pads, step.open) << step.type << " " << step.id;
	}
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(controller_device_watch(nullptr, nullptr));
	test_support::reset_controller_layer();
}

class Skill_bar_callbacks : public testing::Test {
protected:
	// The bar, the selection and the session role are globals, so they are put back after each
	// test, even one that failed midway.
	void TearDown() override {
		skill_bar_entries.reset();
		selected_bar_slot = -1;
		avatar_bar = {-1, -1, -1};
		friend_session().set_role(0);
	}
};

TEST_F(Skill_bar_callbacks, ASkillEntrySelectsAButtonThatExists) {
	EXPECT_FALSE(choose_skill_entry(0)) << "no skill bar";
	EXPECT_EQ(selected_bar_slot, -1);
	skill_bar_entries = std::vector<Skill_bar_entry>{{false, 5, false, 1}, {true, 2, false, 1}};
	struct Case {
		int entry;
		bool chosen;
		int selected;
	};
	// Entry 1 comes before 0 so that both successes change the selection. The refused entries, two
	// past the end and one negative, must then leave it at 0.
	for (const Case& c : std::vector<Case>{{1, true, 1}, {0, true, 0}, {2, false, 0}, {3, false, 0}, {-1, false, 0}}) {
		EXPECT_EQ(choose_skill_entry(c.entry), c.chosen) << c.entry;
		EXPECT_EQ(selected_bar_slot, c.selected) << c.entry;
	}
}

// The first argument is the skill and the second the slot. The bar has slots 0 to 2, so 3 and -1
// are the nearest values outside it and must be ignored.
TEST_F(Skill_bar_callbacks, ARowPutsItsSkillIntoTheAvatarsSlotButNotOnAGuest) {
	choose_avatar_bar_row(12, 1);
	choose_avatar_bar_row(14, 3);
	choose_avatar_bar_row(15, -1);
	EXPECT_EQ(avatar_bar, (std::array<int, 3>{-1, 12, -1}));
	friend_session().set_role(1);
	choose_avatar_bar_row(13, 0);
	EXPECT_EQ(avatar_bar, (std::array<int, 3>{13, 12, -1})) << "a host keeps its own bar";
	// Slot 2 is still empty here, so a write by a guest would show.
	friend_session().set_role(2);
	choose_avatar_bar_row(16, 2);
	EXPECT_EQ(avatar_bar, (std::array<int, 3>{13, 12, -1})) << "a guest's bar is its host's";
}

TEST(Friend_session_at_exit, ShuttingDownTurnsTheSessionOff) {
	// Starts from a role other than 0, or the check after shutdown would prove nothing.
	friend_session().set_role(1);
	friend_session().shutdown();
	EXPECT_EQ(friend_session().get_role(), 0);
}

} // namespace
