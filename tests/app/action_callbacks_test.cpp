// The small bodies the controller's rings and Init register: controllers
// that come and go, the skill bar's buttons and the Avatar's bar slots.
#include "app/action_callbacks.h"

#include "friend/companion_classes.h"
#include "friend/friend_session.h"
#include "input/game_controller.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

SDL_Event device_event(SDL_EventType type, SDL_JoystickID id) {
	SDL_Event event{};
	event.type = type;
	event.gdevice.which = id;
	return event;
}

TEST(Action_callbacks, ControllersComeAndGoThroughTheEventWatch) {
	struct Step {
		SDL_EventType type;
		SDL_JoystickID id;
		std::vector<uint32_t> attached;
	};
	const std::vector<Step> steps = {
	        {SDL_EVENT_GAMEPAD_ADDED, 7, {7}},
	        {SDL_EVENT_GAMEPAD_ADDED, 9, {7, 9}},
	        {SDL_EVENT_GAMEPAD_ADDED, 7, {7, 9}},
	        {SDL_EVENT_KEY_DOWN, 9, {7, 9}},
	        {SDL_EVENT_GAMEPAD_REMOVED, 7, {9}},
	        {SDL_EVENT_GAMEPAD_REMOVED, 5, {9}},
	        {SDL_EVENT_GAMEPAD_REMOVED, 9, {}},
	};
	for (const Step& step : steps) {
		SDL_Event event = device_event(step.type, step.id);
		EXPECT_TRUE(controller_device_watch(nullptr, &event)) << "the event is always kept";
		EXPECT_EQ(attached_controller_ids(), step.attached) << step.type << " " << step.id;
	}
	EXPECT_TRUE(controller_device_watch(nullptr, nullptr));
}

class Skill_bar_callbacks : public testing::Test {
protected:
	void TearDown() override {
		skill_bar_entries.reset();
		selected_bar_slot = -1;
		avatar_bar_slots = {-1, -1, -1};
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
	for (const Case& c : std::vector<Case>{{1, true, 1}, {0, true, 0}, {2, false, 0}, {3, false, 0}, {-1, false, 0}}) {
		EXPECT_EQ(choose_skill_entry(c.entry), c.chosen) << c.entry;
		EXPECT_EQ(selected_bar_slot, c.selected) << c.entry;
	}
}

TEST_F(Skill_bar_callbacks, ARowPutsItsSkillIntoTheAvatarsSlotButNotOnAGuest) {
	choose_avatar_bar_row(12, 1);
	choose_avatar_bar_row(14, 3);
	choose_avatar_bar_row(15, -1);
	EXPECT_EQ(avatar_bar_slots, (std::array<int, 3>{-1, 12, -1}));
	friend_session().set_role(1);
	choose_avatar_bar_row(13, 0);
	EXPECT_EQ(avatar_bar_slots, (std::array<int, 3>{13, 12, -1})) << "a host keeps its own bar";
	friend_session().set_role(2);
	choose_avatar_bar_row(16, 2);
	EXPECT_EQ(avatar_bar_slots, (std::array<int, 3>{13, 12, -1})) << "a guest's bar is its host's";
}

TEST(Friend_session_at_exit, ShuttingDownTurnsTheSessionOff) {
	friend_session().set_role(1);
	friend_session().shutdown();
	EXPECT_EQ(friend_session().get_role(), 0);
}

} // namespace
