// A talker of the synthetic Black Gate game walks up to the Avatar and
// starts its assembled conversation, which recorded clicks and keys answer
// while the game's time runs on the manual clock.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/wait_for_click.h"
#include "schedules/avatar_schedules.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/usecode_assembler.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

using namespace test_support;

namespace {
int waits_seen = 0;

TEST(Talk_conversation, ATalkerWalksUpToTheAvatarAndTheRecordedKeysAnswerItsConversation) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	{
		Synthetic_game g(BLACK_GATE, Synthetic_view::shown);
		g.add_townsperson(10, 4);
		g.world().folders().write_patch("usecode", assemble_usecode(member_1_conversation(BLACK_GATE)));
		start_for_conversation(g);
		Game_window& gwin = g.window();
		Ticks::Manual_clock clock(Ticks::now_ms());
		auto* talker = dynamic_cast<Npc_actor*>(gwin.npc_by_number(synthetic_game_npc::townsperson));
		ASSERT_NE(talker, nullptr);
		Actor* avatar = gwin.get_main_actor();
		ASSERT_GT(talker->distance_to(*avatar), 6) << "it has to walk up";
		// NPC 1's conversation is the talker's.
		talker->set_usecode_function(1025, "");
		// The town's resident stands still until given a way of moving: on
		// foot, as a started game's walkers.
		constexpr int walks = 5;
		talker->set_type_flag(walks);
		talker->change_schedule(3);
		auto* talk = dynamic_cast<Talk_schedule*>(talker->get_schedule());
		ASSERT_NE(talk, nullptr);

		// Clicks end the texts; the keys pick "name", then "bye" of the two
		// answers left.
		for (Replay_step& step : parse_replay("0 button down left 600 380\n"
		                                      "0 button up left 600 380\n"
		                                      "0 button down left 600 380\n"
		                                      "0 button up left 600 380\n"
		                                      "0 key down 1\n"
		                                      "0 button down left 600 380\n"
		                                      "0 button up left 600 380\n"
		                                      "0 key down 2\n"
		                                      "0 button down left 600 380\n"
		                                      "0 button up left 600 380\n")) {
			SDL_PushEvent(&step.event);
		}
		wait_for_click_idle_limit_ms = 500;
		waits_seen = 0;
		wait_for_click_observer = [] { ++waits_seen; };
		testing::internal::CaptureStdout();
		int walked_ms = 0;
		// Until the conversation has come to its sixth wait (and ended).
		for (; walked_ms < 60000 && waits_seen < 6; walked_ms += 25) {
			clock.advance(25);
			gwin.get_tqueue()->activate(clock.now());
		}
		const std::string printed = testing::internal::GetCapturedStdout();
		wait_for_click_observer = nullptr;
		wait_for_click_idle_limit_ms = 0;

		EXPECT_EQ(talk->get_phase(), Talk_schedule::talking) << "after " << walked_ms << " ms";
		EXPECT_LE(talker->distance_to(*avatar), 5);
		EXPECT_NE(printed.find("name\nbye\n"), std::string::npos) << "the picked answers: " << printed;
		EXPECT_EQ(gwin.get_usecode()->get_conversation().get_num_faces_on_screen(), 0) << "the conversation ended";
		int left = 0;
		SDL_Event e;
		while (SDL_PollEvent(&e)) {
			left += e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_MOUSE_BUTTON_DOWN || e.type == SDL_EVENT_MOUSE_BUTTON_UP ? 1 : 0;
		}
		EXPECT_EQ(left, 0) << "every recorded click and key was taken";
		talker->set_schedule(nullptr);
	}
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
} // namespace
