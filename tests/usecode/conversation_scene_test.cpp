// NPC 1 of the synthetic Black Gate game talks: its activation runs its
// assembled conversation while recorded clicks and keys answer it. At every
// wait the composed frame is compared with its picture kept beside this
// test (LNTF_UPDATE_GOLDEN=1 writes them anew). A shop of the static usecode
// offers the keyring the engine added to its wares.
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "shapes/palette.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/usecode_assembler.h"
#include "usecode/ucinternal.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {
// The trailing slash matters, as the picture's file name is appended to this string directly.
const std::string golden_dir = std::string(Engine_data::source_root) + "/tests/usecode/golden/";

// Puts the whole recording into SDL's queue at once, without regard to the time in front of a
// step; the waits then take the events one after another. SDL_PushEvent copies the event, so the
// parsed steps may go when the loop ends.
void push_recorded(const std::string& text) {
	for (Replay_step& step : parse_replay(text)) {
		SDL_PushEvent(&step.event);
	}
}

// Static, because the observer set below captures nothing and can reach a test's state only
// through statics. The window must be set before take() runs.
struct Scene_frames {
	static inline Image_window8* win = nullptr;
	static inline std::vector<Picture> frames;
	static void take() { frames.push_back(composed_frame(*win)); }
};

class Conversation_scene : public testing::Test {
protected:
	// Runs after a failed ASSERT too, when the test has left early with its observer still set.
	// That observer points at the test's local variables, so it must not outlive them.
	void TearDown() override {
		wait_for_click_observer = nullptr;
		wait_for_click_idle_limit_ms = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
};

TEST_F(Conversation_scene, NpcOneTalksAndTheRecordedKeysAnswer) {
	Synthetic_game g(BLACK_GATE, Synthetic_view::shown);
	// The patch is written before the game starts, so that it is in place when the usecode is
	// read.
	g.world().folders().write_patch("usecode", assemble_usecode(member_1_conversation(BLACK_GATE)));
	start_for_conversation(g);
	Game_window& gwin = g.window();
	Actor* npc = gwin.npc_by_number(1);
	ASSERT_NE(npc, nullptr);
	Conversation& conv = gwin.get_usecode()->get_conversation();

	// Clicks (window pixels, the game shown at scale 2) end the texts; the
	// keys 1 and 2 pick "name", then "bye" (the second of the two left).
	push_recorded(R"(
0 button down left 600 380
0 button up left 600 380
0 button down left 600 380
0 button up left 600 380
0 key down 1
0 button down left 600 380
0 button up left 600 380
0 key down 2
0 button down left 600 380
0 button up left 600 380
)");
	// A wait that finds no recorded input gives up after this time, so a missing click shows as a
	// failed comparison and not as a hanging test.
	wait_for_click_idle_limit_ms = 500;
	Scene_frames::win = gwin.get_win();
	// The list is static and would still hold the frames of an earlier run in the same process.
	Scene_frames::frames.clear();
	std::vector<std::string> texts;
	std::vector<std::vector<std::string>> answers;
	static std::vector<std::string>* seen_texts = nullptr;
	static std::vector<std::vector<std::string>>* seen_answers = nullptr;
	static Conversation* seen_conv = nullptr;
	// Assigned apart from the declarations: a static's initialiser runs once, while these locals
	// are new in each run of the test.
	seen_texts = &texts;
	seen_answers = &answers;
	seen_conv = &conv;
	// One call adds one entry to the frames, the texts and the answers, so the same index in the
	// three lists means the same wait.
	wait_for_click_observer = [] {
		Scene_frames::take();
		const Face_slot* f = seen_conv->get_face(seen_conv->get_current_slot());
		seen_texts->push_back(f != nullptr ? f->text
		                                   : "(no face; faces " + std::to_string(seen_conv->get_num_faces_on_screen()) +
		                                         " slot " + std::to_string(seen_conv->get_current_slot()) + ")");
		// An empty list stands for a wait without answers; leaving it out would shift the indices
		// checked below.
		seen_answers->push_back(seen_conv->are_answers_shown() ? seen_conv->get_answers()
		                                                       : std::vector<std::string>{});
	};
	testing::internal::CaptureStdout();
	// Returns when the conversation is over, so the input had to be queued before this call.
	npc->activate(1);
	const std::string printed = testing::internal::GetCapturedStdout();
	wait_for_click_observer = nullptr;

	EXPECT_EQ(printed, "name\nbye\n") << "the picked answers";
	// Six waits for the six recorded inputs. The third and fifth repeat the text before them,
	// because there the answers are shown while the face keeps its last text.
	const std::vector<std::string> want_texts = {"Well met.",          "I keep the lamps of the town.", "I keep the lamps of the town.",
	                                             "My name is Member One.", "My name is Member One.",    "Farewell."};
	EXPECT_EQ(texts, want_texts);
	// Stops the test before the indices 2 and 4 are read from a list that is too short.
	ASSERT_EQ(answers.size(), 6u);
	EXPECT_EQ(answers[2], (std::vector<std::string>{"name", "job", "bye"}));
	EXPECT_EQ(answers[4], (std::vector<std::string>{"job", "bye"}));
	EXPECT_EQ(conv.get_num_faces_on_screen(), 0) << "the conversation ends with the call";
	ASSERT_EQ(Scene_frames::frames.size(), 6u);
	for (size_t i = 0; i < Scene_frames::frames.size(); i++) {
		SCOPED_TRACE("step " + std::to_string(i + 1));
		expect_golden(Scene_frames::frames[i], golden_dir + "conversation_" + std::to_string(i + 1) + ".png");
	}
}

// A Black Gate shop of the static usecode: its wares' names become the
// answers, so that the keyring the engine added is among them.
TEST_F(Conversation_scene, TheRewrittenShopListsTheKeyring) {
	for (const int game : {BLACK_GATE, SERPENT_ISLE}) {
		SCOPED_TRACE(game == BLACK_GATE ? "Black Gate" : "Serpent Isle");
		Synthetic_game g(game, Synthetic_view::shown);
		// The intrinsic that adds answers has a different number in the two games, so the script
		// is put together around it.
		const std::string add_answer = game == BLACK_GATE ? "0x05" : "0x0c";
		// arrc takes its elements from the top of the stack, so the names are pushed in reverse:
		// nothing, Bow, sword gives sword, Bow, nothing. The two statics are filled the same way,
		// with one entry for each name in the same order.
		g.world().folders().write_static("usecode", assemble_usecode(R"(function 0x85a
  data sword "sword"
  data bow "Bow"
  data none "nothing"
  code
    pushi 0
    pushi -1
    calli 0x03 2
    pushs @none
    pushs @bow
    pushs @sword
    arrc 3
    calli )" + add_answer + R"( 1
    pushi 0
    pushi 627
    pushi 801
    arrc 3
    pop static 0
    pushi 0
    pushi 90
    pushi 12
    arrc 3
    pop static 1
    startconv done
  done:
    ret
end
)"));
		start_for_conversation(g);
		Usecode_internal& m = static_cast<Usecode_internal&>(*g.window().get_usecode());
		Conversation& conv = m.get_conversation();
		std::vector<std::string> offered;
		static std::vector<std::string>* seen = nullptr;
		static Conversation* seen_conv = nullptr;
		seen = &offered;
		seen_conv = &conv;
		// Waits without answers are passed over; of several lists shown, the last one stays.
		wait_for_click_observer = [] {
			if (seen_conv->are_answers_shown()) {
				*seen = seen_conv->get_answers();
			}
		};
		wait_for_click_idle_limit_ms = 200;
		// Escape picks "bye", which this shop does not offer, so the key 1 is what answers.
		push_recorded("0 key down Escape\n0 key down 1\n");
		m.run_function(0x85a, nullptr, 1);
		wait_for_click_observer = nullptr;
		if (game == BLACK_GATE) {
			EXPECT_EQ(offered, (std::vector<std::string>{"sword", "Bow", "keyring", "nothing"}));
		} else {
			EXPECT_EQ(offered, (std::vector<std::string>{"sword", "Bow", "nothing"})) << "nothing is rewritten";
		}
		// An event left over from this round would otherwise answer a wait of the next game.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
}

} // namespace
