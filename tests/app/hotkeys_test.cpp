// The keys ahead of the key bindings on the synthetic development game:
// which key, with which modifiers, role and state, is consumed and what it
// calls; the lone-Ctrl taps; the Friend Mode keys of a guest.
#include "actors/actor.h"
#include "app/event_handler.h"
#include "app/hotkeys.h"
#include "app/input_state.h"
#include "app/keybinder.h"
#include "app/main_loop.h"
#include "app/program_init.h"
#include "app/pointer_cursor.h"
#include "app/targeting_settings.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_orders.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/spellbook_gump.h"
#include "input/action_menus.h"
#include "input/keyboard_target.h"
#include "input/targeting_actions.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"
#include "friend/coop_interface.h"
#include "files/path_aliases.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keyboard.h>
#include "support/friend_wire.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ts = test_support;

namespace {
// Feeds hand-built SDL key events to handle_hotkeys, note_lone_ctrl and, in one case, the full
// event handler, then checks whether the key was consumed and what changed. Each test builds a
// Hotkey_game, which starts a synthetic game and puts the global switches back to a known state.
// Effects are read from the recorded call lists, from the targets, notices and pointer flashes, or
// from a wire link standing in for the host. Session role 0 is off, 1 is a host and 2 is a guest;
// it decides what many of the keys do.
constexpr uint64_t hotkeys_clock_start = 100000;

// The key code is looked up without modifiers, so even an event with Shift carries the plain key.
// A test that needs the shifted code has to overwrite it.
SDL_Event hotkeys_key_event(SDL_Scancode code, uint16_t mod = SDL_KMOD_NONE, bool down = true, bool repeat = false) {
	SDL_Event e{};
	e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	e.key.scancode = code;
	e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
	e.key.mod = mod;
	e.key.down = down;
	e.key.repeat = repeat;
	return e;
}

// The switches it touches are global and outlive it, so both the constructor and the destructor
// reset them. The members are built in order, clock, game, pointer, because the pointer needs the
// window of a started game.
struct Hotkey_game {
	Ticks::Manual_clock clock{hotkeys_clock_start};
	ts::Synthetic_game g{DEV_GAME, 320, 200};
	std::unique_ptr<Pointer_cursor> pointer;

	Hotkey_game() {
		g.start();
		// The synthetic game's engine archive lacks these messages.
		Message_table::set_message(5386, "notices on");
		Message_table::set_message(5387, "notices off");
		Message_table::set_message(5756, "following %1");
		Message_table::set_message(5757, "following %1 (%2)");
		Message_table::set_message(5758, "the Avatar");
		pointer = std::make_unique<Pointer_cursor>(&g.window());
		// handle_hotkeys is not handed a pointer, so this one has to be the active one for its
		// flash count to show a refusal.
		pointer->make_active();
		reset();
	}
	// The pointer was built on the game's window and goes first. The reset after it still uses
	// that window, which lives until the members are destroyed.
	~Hotkey_game() {
		pointer.reset();
		reset();
	}
	// Every switch back to its start: role off, targeting and the movement
	// keys on, no chat line, no notebook, no target, nothing noted.
	void reset() {
		// Assigning a fresh value clears the whole state at once, including a half-finished Ctrl
		// tap, the held overlay and a pending picker request.
		hotkey_state() = Hotkey_state{};
		friend_session().reset();
		friend_session().set_role(0);
		friend_player_records().clear();
		guest_follow_state() = Guest_follow_state{};
		friend_notices().clear();
		keyboard_targeting = true;
		wasd_movement_flag = true;
		sort_key = false;
		set_chat_line_active(false);
		Notebook_gump::set_editing(false);
		clear_keyboard_target();
		g.window().set_player_target(nullptr);
		set_ctrl_space_taken(false);
		targeting_action_calls().clear();
		player_order_calls().clear();
		input_state().clear();
		// The hold is touched only when a usecode machine exists. Without this step a hold set by
		// one case would change what the next one's keys do.
		if (g.window().get_usecode() != nullptr) {
			g.window().set_usecode_hold(false);
		}
	}
	Game_window& gwin() { return g.window(); }
	// What the keys called, in order.
	std::vector<std::string> calls() const {
		// Targeting calls are listed first and player orders after them, so the order holds within
		// each list but not between the two.
		std::vector<std::string> all = targeting_action_calls();
		all.insert(all.end(), player_order_calls().begin(), player_order_calls().end());
		return all;
	}
	int flashes() const { return pointer->get_flash_count(); }
};

// No calls give an empty string, which is how the tables below write "nothing was called".
std::string joined(const std::vector<std::string>& calls) {
	std::string out;
	for (const std::string& c : calls) {
		out += (out.empty() ? "" : ", ") + c;
	}
	return out;
}
} // namespace

// Table of single key presses, all on one game that is reset before each row. The last field lists
// the recorded calls; where it is empty on a consumed key, as for Q and E, the effect is not a
// recorded call, and those two have a test of their own below.
TEST(Hotkeys, EachRuleConsumesWhatItActsOnAndPassesTheRestOn) {
	enum Setup { none, chat, no_targeting, host, guest, guest_connected, target, no_wasd, sort_on, notebook };
	struct Case {
		const char* why;
		Setup setup;
		SDL_Scancode code;
		uint16_t mod;
		bool consumed;
		const char* calls;
	};
	const Case cases[] = {
	    {"R toggles running", none, SDL_SCANCODE_R, 0, true, "toggle_running"},
	    {"R types into the chat line", chat, SDL_SCANCODE_R, 0, false, ""},
	    {"Shift+R is no hotkey", none, SDL_SCANCODE_R, SDL_KMOD_LSHIFT, false, ""},
	    {"Q steps through the persons", none, SDL_SCANCODE_Q, 0, true, ""},
	    {"Shift+Q steps backwards", none, SDL_SCANCODE_Q, SDL_KMOD_RSHIFT, true, ""},
	    {"Q without targeting", no_targeting, SDL_SCANCODE_Q, 0, false, ""},
	    {"E cycles the target", none, SDL_SCANCODE_E, 0, true, ""},
	    {"Shift+E cycles back", none, SDL_SCANCODE_E, SDL_KMOD_LSHIFT, true, ""},
	    {"E without targeting", no_targeting, SDL_SCANCODE_E, 0, false, ""},
	    {"u opens the target's menu", none, SDL_SCANCODE_U, 0, true, "target_action_menu"},
	    {"u without targeting", no_targeting, SDL_SCANCODE_U, 0, false, ""},
	    {"Alt+Space with nothing targeted goes on", none, SDL_SCANCODE_SPACE, SDL_KMOD_LALT, false, ""},
	    {"Space without targeting", no_targeting, SDL_SCANCODE_SPACE, 0, false, ""},
	    {"Ctrl+Space: the key is free, then the target's menu", none, SDL_SCANCODE_SPACE, SDL_KMOD_LCTRL, true,
	     "target_action_menu, take_ctrl_space 0"},
	    {"Escape without a target goes on", none, SDL_SCANCODE_ESCAPE, 0, false, ""},
	    {"Escape forgets the target", target, SDL_SCANCODE_ESCAPE, 0, true, ""},
	    {"Ctrl+1 without a skill bar", none, SDL_SCANCODE_1, SDL_KMOD_LCTRL, true, ""},
	    {"Shift+I: the Avatar's inventory", none, SDL_SCANCODE_I, SDL_KMOD_LSHIFT, true, "open_party_inventory -1"},
	    {"Shift+3: the third member's", none, SDL_SCANCODE_3, SDL_KMOD_LSHIFT, true, "open_party_inventory 2"},
	    {"Shift+I while the notebook types", notebook, SDL_SCANCODE_I, SDL_KMOD_LSHIFT, false, ""},
	    {"Shift+C sorts with the sort key", sort_on, SDL_SCANCODE_C, SDL_KMOD_LSHIFT, true,
	     "sort_top_container_gump"},
	    {"Shift+C without it", none, SDL_SCANCODE_C, SDL_KMOD_LSHIFT, false, ""},
	    {"plain W walks", none, SDL_SCANCODE_W, 0, true, ""},
	    {"plain W without the movement keys", no_wasd, SDL_SCANCODE_W, 0, false, ""},
	    {"Shift+S is taken", none, SDL_SCANCODE_S, SDL_KMOD_LSHIFT, true, ""},
	    {"Ctrl+S goes on", none, SDL_SCANCODE_S, SDL_KMOD_LCTRL, false, ""},
	    {"W while the notebook types", notebook, SDL_SCANCODE_W, 0, false, ""},
	    {"y holds the party", none, SDL_SCANCODE_Y, 0, true, "toggle_party_hold"},
	    {"y on a guest without a link", guest, SDL_SCANCODE_Y, 0, false, ""},
	    {"y on a connected guest", guest_connected, SDL_SCANCODE_Y, 0, true, "toggle_party_hold"},
	    {"Tab with the role off", none, SDL_SCANCODE_TAB, 0, false, ""},
	    {"Tab on a host", host, SDL_SCANCODE_TAB, 0, true, ""},
	    {"Tab on a guest without a link", guest, SDL_SCANCODE_TAB, 0, true, ""},
	    {"Shift+Tab on a guest asks for the picker", guest_connected, SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT, true,
	     "send_guest_request_12"},
	    {"l with the role off", none, SDL_SCANCODE_L, 0, false, ""},
	    {"Ctrl+l on a host", host, SDL_SCANCODE_L, SDL_KMOD_LCTRL, false, ""},
	    {"x on a guest not following", guest_connected, SDL_SCANCODE_X, 0, false, ""},
	};
	Hotkey_game h;
	for (const Case& c : cases) {
		h.reset();
		switch (c.setup) {
		case chat:
			set_chat_line_active(true);
			break;
		case no_targeting:
			keyboard_targeting = false;
			break;
		case host:
			friend_session().set_role(1);
			break;
		case guest:
			friend_session().set_role(2);
			break;
		case guest_connected:
			friend_session().set_role(2);
			friend_session().set_connected(true);
			break;
		case target:
			// The Avatar serves as the target because he is there in any started game; which
			// object it is does not matter to Escape.
			set_keyboard_target(h.gwin().get_main_actor(), false);
			break;
		case no_wasd:
			wasd_movement_flag = false;
			break;
		case sort_on:
			sort_key = true;
			break;
		case notebook:
			Notebook_gump::set_editing(true);
			break;
		case none:
			break;
		}
		SDL_Event e = hotkeys_key_event(c.code, c.mod);
		// The handler takes the event by reference and may rewrite it, so a copy is kept to
		// compare with. The rewriting of Shift with W, A or D is tested separately and has no row
		// here.
		const SDL_Event before = e;
		EXPECT_EQ(handle_hotkeys(e), c.consumed) << c.why;
		EXPECT_EQ(joined(h.calls()), c.calls) << c.why;
		if (!c.consumed) {
			EXPECT_EQ(e.key.key, before.key.key) << c.why << ": passed on unchanged";
			EXPECT_EQ(e.key.mod, before.key.mod) << c.why;
		}
		if (c.setup == target) {
			EXPECT_EQ(keyboard_target(), nullptr) << c.why;
		}
	}
	// A repeated key acts only where the rule takes repeats (the movement keys).
	h.reset();
	SDL_Event r = hotkeys_key_event(SDL_SCANCODE_R, 0, true, true);
	EXPECT_FALSE(handle_hotkeys(r)) << "a repeated R";
	SDL_Event w = hotkeys_key_event(SDL_SCANCODE_W, 0, true, true);
	EXPECT_TRUE(handle_hotkeys(w)) << "a repeated W still walks";
	SDL_Event up = hotkeys_key_event(SDL_SCANCODE_W, 0, false);
	EXPECT_TRUE(handle_hotkeys(up)) << "and so does its release";
}

// E goes first so that a thing target exists when Q is pressed; otherwise the last check would
// pass without Q having dropped anything.
TEST(Hotkeys, EAndQPickTheThingAndThePersonTargets) {
	Hotkey_game h;
	SDL_Event e = hotkeys_key_event(SDL_SCANCODE_E, 0);
	EXPECT_TRUE(handle_hotkeys(e));
	EXPECT_NE(keyboard_target(), nullptr) << "the bag or the door of the start view";
	SDL_Event q = hotkeys_key_event(SDL_SCANCODE_Q, 0);
	EXPECT_TRUE(handle_hotkeys(q));
	EXPECT_EQ(h.gwin().player_target(), h.gwin().get_main_actor()) << "nobody but the party about: the Avatar first";
	EXPECT_EQ(keyboard_target(), nullptr) << "the person key drops the thing target";
}

// These keys are passed on but rewritten on the way, so a later reader of the same event sees a
// plain w, a or d.
TEST(Hotkeys, ShiftWAAndDGoOnAsTheirPlainKeysCtrlWAsItIs) {
	Hotkey_game h;
	for (SDL_Scancode code : {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_D}) {
		// Num Lock is added to show that the handler removes the Shift bit and leaves other
		// modifiers, instead of clearing the whole field.
		SDL_Event e = hotkeys_key_event(code, SDL_KMOD_LSHIFT | SDL_KMOD_NUM);
		// The helper filled in the plain key code. Putting in the shifted one gives the handler
		// something to turn back.
		e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_LSHIFT, false);
		EXPECT_FALSE(handle_hotkeys(e)) << SDL_GetScancodeName(code);
		EXPECT_EQ(e.key.mod, SDL_KMOD_NUM) << "only the Shift is taken out";
		EXPECT_EQ(e.key.key, SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false));
	}
	SDL_Event ctrl_w = hotkeys_key_event(SDL_SCANCODE_W, SDL_KMOD_LCTRL);
	EXPECT_FALSE(handle_hotkeys(ctrl_w));
	EXPECT_EQ(ctrl_w.key.mod, SDL_KMOD_LCTRL);
	EXPECT_EQ(ctrl_w.key.key, SDLK_W);
}

// The flash count tells the two outcomes apart, since the key is consumed in both: it goes to 1 on
// the refusal and stays at 1 for the guest.
TEST(Hotkeys, CtrlCRefusesWithPointerOneUnlessAGuest) {
	Hotkey_game h;
	SDL_Event e = hotkeys_key_event(SDL_SCANCODE_C, SDL_KMOD_LCTRL);
	EXPECT_TRUE(handle_hotkeys(e));
	EXPECT_EQ(h.flashes(), 1);
	EXPECT_EQ(h.pointer->get_last_flashed(), 1);
	friend_session().set_role(2);
	e = hotkeys_key_event(SDL_SCANCODE_C, SDL_KMOD_RCTRL);
	EXPECT_TRUE(handle_hotkeys(e)) << "a guest's is consumed too";
	EXPECT_EQ(h.flashes(), 1) << "without the refusal";
	// The role is switched off again, so the last press fails to match because of its added Shift
	// and not because of the guest role.
	friend_session().set_role(0);
	e = hotkeys_key_event(SDL_SCANCODE_C, SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT);
	EXPECT_FALSE(handle_hotkeys(e)) << "Ctrl+Shift+C is another key";
}

// Both taps last 50 ms, so the gap is the same whether measured between presses or releases. With
// 4000 apart the presses fall at 5000 and 9000 and the pair counts; with 4001 the second falls at
// 9001 and it does not.
TEST(Hotkeys, TwoLoneCtrlTapsWithinFourSecondsTellThatCtrlSpaceIsTaken) {
	struct Case {
		uint32_t apart;
		bool with_target;
		bool other_key_between;
		bool taken;
		const char* why;
	};
	const Case cases[] = {
	    {4000, true, false, true, "4000 ms apart with a target"},
	    {4001, true, false, false, "4001 ms apart"},
	    {100, false, false, false, "no target"},
	    {100, true, true, false, "a key between press and release: no lone tap"},
	};
	Hotkey_game h;
	for (const Case& c : cases) {
		h.reset();
		if (c.with_target) {
			set_keyboard_target(h.gwin().get_main_actor(), false);
		}
		const uint32_t t0 = 5000;
		// One tap is a Ctrl press and its release 50 ms later. The optional K press comes in
		// between, at the time of the Ctrl press.
		auto tap = [&](uint32_t at) {
			note_lone_ctrl(hotkeys_key_event(SDL_SCANCODE_LCTRL, SDL_KMOD_LCTRL), at);
			if (c.other_key_between) {
				note_lone_ctrl(hotkeys_key_event(SDL_SCANCODE_K, SDL_KMOD_LCTRL), at);
			}
			note_lone_ctrl(hotkeys_key_event(SDL_SCANCODE_LCTRL, 0, false), at + 50);
		};
		tap(t0);
		tap(t0 + c.apart);
		EXPECT_EQ(ctrl_space_taken(), c.taken) << c.why;
		// The first tap alone must record nothing: a pair that counts leaves exactly one call,
		// with the argument 1.
		EXPECT_EQ(joined(h.calls()), c.taken ? "take_ctrl_space 1" : "") << c.why;
	}
	// A click between the press and the release spoils the tap.
	h.reset();
	set_keyboard_target(h.gwin().get_main_actor(), false);
	// A press alone marks a tap as begun. This also covers the right Ctrl key, where the table
	// uses the left.
	note_lone_ctrl(hotkeys_key_event(SDL_SCANCODE_RCTRL, SDL_KMOD_RCTRL), 1000);
	EXPECT_TRUE(hotkey_state().ctrl_tap);
	SDL_Event click{};
	click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
	note_lone_ctrl(click, 1010);
	EXPECT_FALSE(hotkey_state().ctrl_tap);
}

// The overlay follows the key itself: the press sets the flag, the release clears it, and both
// events are consumed. With the role off the press is passed on and the flag stays clear.
TEST(Hotkeys, TabShowsThePlayersOverlayWhileHeld) {
	Hotkey_game h;
	friend_session().set_role(1);
	SDL_Event press = hotkeys_key_event(SDL_SCANCODE_TAB);
	EXPECT_TRUE(handle_hotkeys(press));
	EXPECT_TRUE(hotkey_state().players_overlay_held);
	SDL_Event release = hotkeys_key_event(SDL_SCANCODE_TAB, 0, false);
	EXPECT_TRUE(handle_hotkeys(release));
	EXPECT_FALSE(hotkey_state().players_overlay_held);
	friend_session().set_role(0);
	press = hotkeys_key_event(SDL_SCANCODE_TAB);
	EXPECT_FALSE(handle_hotkeys(press)) << "with the role off Tab goes to the bindings";
	EXPECT_FALSE(hotkey_state().players_overlay_held);
}

// The request is guarded by a flag in the hotkey state. The first press sends it and the second is
// consumed without sending, until the flag is cleared.
TEST(Hotkeys, AGuestAsksForTheCompanionPickerOnceUntilItShows) {
	Hotkey_game h;
	friend_session().set_role(2);
	friend_session().set_connected(true);
	friend_session().set_companions_offered(true);
	// Takes the host's end of the session, so whatever the guest sends can be collected with
	// take(), which also empties it for the next check.
	test_support::Friend_wire_link host(friend_session(), 0);
	for (int i = 0; i < 2; ++i) {
		SDL_Event j = hotkeys_key_event(SDL_SCANCODE_J);
		EXPECT_TRUE(handle_hotkeys(j)) << "press " << i;
	}
	const auto sent = host.take();
	ASSERT_EQ(sent.size(), 1u) << "one request until the picker has shown";
	EXPECT_EQ(sent[0].type, friend_record::blob_header);
	EXPECT_EQ(sent[0].word2, 12);
	EXPECT_EQ(sent[0].payload, std::vector<uint8_t>{1});
	// Asking uses up the offer as well: it was set before the first press and is gone after it.
	EXPECT_FALSE(friend_session().companions_offered());
	// Shown: the next press asks again; with a hold set it is refused.
	hotkey_state().companion_picker_requested = false;
	// The request flag has just been cleared, so the hold is the one thing left that can stop this
	// press. It is still consumed, sends nothing and flashes the pointer.
	h.gwin().set_usecode_hold(true);
	SDL_Event j = hotkeys_key_event(SDL_SCANCODE_J);
	EXPECT_TRUE(handle_hotkeys(j));
	EXPECT_TRUE(host.take().empty());
	EXPECT_EQ(h.flashes(), 1) << "refused while the host's conversation holds";
}

// A fresh state has the notices off, so the first press turns them on and the second off again.
// Each press adds one notice, the one that switches them off included.
TEST(Hotkeys, TheNoticesKeyFlipsAndSaysSo) {
	Hotkey_game h;
	friend_session().set_role(1);
	for (int i = 0; i < 2; ++i) {
		SDL_Event l = hotkeys_key_event(SDL_SCANCODE_L);
		EXPECT_TRUE(handle_hotkeys(l));
	}
	ASSERT_EQ(friend_notices().size(), 2u);
	EXPECT_EQ(friend_notices()[0], "notices on");
	EXPECT_EQ(friend_notices()[1], "notices off");
	EXPECT_FALSE(hotkey_state().onscreen_notices);
}

// The usecode hold decides who gets the keys. Without it Space is an ordinary key of the guest;
// with it E, the arrows and Space work on the answers the host's conversation shows.
TEST(Hotkeys, AGuestStepsThroughTheHostsAnswersAndSendsTheChosenOne) {
	Hotkey_game h;
	friend_session().set_role(2);
	friend_session().set_player_number(3);
	test_support::Friend_wire_link host(friend_session(), 0, false);
	Conversation& conv = h.gwin().get_usecode()->get_conversation();
	conv.add_answer_text("name");
	conv.add_answer_text("job");
	conv.add_answer_text("bye");
	conv.show_answers();
	SDL_Event space = hotkeys_key_event(SDL_SCANCODE_SPACE);
	EXPECT_FALSE(handle_hotkeys(space)) << "the guest's own Space, with nothing targeted, goes on";
	EXPECT_TRUE(host.take().empty()) << "without the usecode hold the keys are the guest's own";
	// Empties the record after the free Space, so the check at the end covers only the presses
	// made under the hold.
	targeting_action_calls().clear();
	h.gwin().set_usecode_hold(true);
	struct Step {
		SDL_Scancode code;
		uint16_t mod;
		int highlighted;
	};
	// With three answers the index runs from 0 to 2. E lands on 0, Right moves to 1, Shift+E goes
	// back to 0, and Left from there wraps round to 2, which is "bye".
	const Step steps[] = {{SDL_SCANCODE_E, 0, 0},     {SDL_SCANCODE_RIGHT, 0, 1},
	                      {SDL_SCANCODE_E, SDL_KMOD_LSHIFT, 0}, {SDL_SCANCODE_LEFT, 0, 2}};
	for (const Step& s : steps) {
		SDL_Event e = hotkeys_key_event(s.code, s.mod);
		EXPECT_TRUE(handle_hotkeys(e));
		EXPECT_EQ(conv.get_highlighted(), s.highlighted);
	}
	space = hotkeys_key_event(SDL_SCANCODE_SPACE);
	EXPECT_TRUE(handle_hotkeys(space));
	// The answer travels as its text and not as its index, along with the number of the player who
	// chose it.
	const auto chosen = host.take_type(friend_record::text_header);
	ASSERT_EQ(chosen.size(), 1u);
	EXPECT_EQ(chosen[0].flag, 7) << "an answer choice";
	EXPECT_EQ(chosen[0].word3, 3) << "the choosing player";
	EXPECT_EQ(chosen[0].text, "bye");
	EXPECT_TRUE(targeting_action_calls().empty()) << "E and Space went to the conversation, not to targeting";
	conv.close();
}

// Each x moves to the next actor a player steers, with -1 standing for the Avatar. The three
// presses give -1, then 2 for Bram, then -1 again, since the record naming NPC 250 has no actor
// and is skipped.
TEST(Hotkeys, AFollowingGuestSwitchesTheViewThroughThePlayersActors) {
	Hotkey_game h;
	friend_session().set_role(2);
	friend_session().set_connected(true);
	friend_session().set_host_name("Iolanthe");
	friend_player_records()[1] = Friend_player_record{"Bram", 2, 0};
	friend_player_records()[2] = Friend_player_record{"Nobody's", 250, 0}; // no such NPC
	// The hold on the Avatar is what makes this guest a following one; without it x is passed on,
	// as the table above checks.
	h.gwin().set_avatar_hold(true);
	Actor* member = h.gwin().npc_by_number(2);
	ASSERT_NE(member, nullptr);
	SDL_Event x = hotkeys_key_event(SDL_SCANCODE_X);
	EXPECT_TRUE(handle_hotkeys(x));
	EXPECT_EQ(guest_follow_state().followed_npc, -1);
	EXPECT_EQ(h.gwin().get_camera_actor(), h.gwin().get_main_actor());
	x = hotkeys_key_event(SDL_SCANCODE_X);
	EXPECT_TRUE(handle_hotkeys(x));
	EXPECT_EQ(guest_follow_state().followed_npc, 2);
	// A followed actor clears the guest's own view position, so the camera goes by the actor.
	EXPECT_EQ(guest_follow_state().view_x, -1);
	EXPECT_EQ(h.gwin().get_camera_actor(), member);
	x = hotkeys_key_event(SDL_SCANCODE_X);
	EXPECT_TRUE(handle_hotkeys(x));
	EXPECT_EQ(guest_follow_state().followed_npc, -1) << "after the last, the first again";
	ASSERT_GE(friend_notices().size(), 3u);
	EXPECT_EQ(friend_notices()[0], "following the Avatar (Iolanthe)");
	EXPECT_EQ(friend_notices()[1], "following " + member->get_name() + " (Bram)");
	// A host without a name: the message without the player.
	friend_session().set_host_name("");
	// Set by hand to the last actor in the round, so that a single press comes back to the Avatar
	// and writes the message wanted here.
	guest_follow_state().followed_npc = 2; // the last: the Avatar comes next
	x = hotkeys_key_event(SDL_SCANCODE_X);
	EXPECT_TRUE(handle_hotkeys(x));
	EXPECT_EQ(friend_notices().back(), "following the Avatar");
	guest_follow_state().followed_npc = -1;
	// A busy host: the key does nothing.
	friend_player_records()[0] = Friend_player_record{"Iolanthe", -1, 1};
	// The third field of the host's record is now 1, which marks him busy. The key is then passed
	// on, not consumed.
	x = hotkeys_key_event(SDL_SCANCODE_X);
	EXPECT_FALSE(handle_hotkeys(x));
	h.gwin().set_avatar_hold(false);
	// The camera is put back on the Avatar by hand, because the fixture's reset does not touch it.
	h.gwin().set_camera_actor(h.gwin().get_main_actor());
}

// Combat serves as the sign that a binding ran, since it can be read from the window and each run
// of the binding flips it.
TEST(Hotkeys, ThroughTheEventHandlerAPlainWNeverReachesTheBindings) {
	// With w bound to a key action, the bound action runs for Shift+W (as
	// plain w) and never for a plain W.
	Hotkey_game h;
	Keybinder binder;
	binder.parse_line("w TOGGLE_COMBAT", 1);
	Keybinder* const kept = keybinder;
	// The event handler reads the global binder, so the test swaps its own in and puts the former
	// one back at the end. The local one must not stay installed once the test returns.
	keybinder = &binder;
	ASSERT_FALSE(h.gwin().in_combat());
	handle_sdl_event(hotkeys_key_event(SDL_SCANCODE_W));
	handle_sdl_event(hotkeys_key_event(SDL_SCANCODE_W, 0, false));
	EXPECT_FALSE(h.gwin().in_combat()) << "plain W: the binding did not run";
	handle_sdl_event(hotkeys_key_event(SDL_SCANCODE_W, SDL_KMOD_LSHIFT));
	handle_sdl_event(hotkeys_key_event(SDL_SCANCODE_W, SDL_KMOD_LSHIFT, false));
	EXPECT_TRUE(h.gwin().in_combat()) << "Shift+W: the binding ran as w";
	// Combat is already on here, so a binding that ran for Ctrl+W would show by turning it off.
	handle_sdl_event(hotkeys_key_event(SDL_SCANCODE_W, SDL_KMOD_LCTRL));
	EXPECT_TRUE(h.gwin().in_combat()) << "Ctrl+W is another key";
	h.gwin().toggle_combat();
	keybinder = kept;
}

// Ctrl+1, 2 and 3: with a spell book open in front and its bookmark set,
// the marked spell goes to that slot of the Avatar's bar; otherwise the key
// chooses the skill bar's slot, refused when the bar has none there.
TEST(Hotkeys, CtrlOneToThreePutTheBookmarkOnTheBarOrChooseASlot) {
	// The bar, the chosen slot and the skill bar's entries are globals that the fixture's reset
	// leaves alone, so this test sets them at the start. An unset skill bar means there is none,
	// which is not the same as one with too few buttons.
	Hotkey_game h;
	avatar_bar = {-1, -1, -1};
	selected_bar_slot = -1;
	skill_bar_entries.reset();
	std::array<unsigned char, 9> spells{};
	// Bit 3 of the first byte puts spell 3 in both books, the same number the first book has as
	// its bookmark. The second book differs only in its last argument, 255, which stands for no
	// bookmark.
	spells[0] = 1u << 3;
	auto marked = Game_object::create<Spellbook_object>(test_support::world_shape::bag, 0, 0, 0, 0, spells.data(), 3);
	auto unmarked = Game_object::create<Spellbook_object>(test_support::world_shape::bag, 0, 0, 0, 0, spells.data(), 255);
	Gump_handler* gumps = h.gwin().get_gump_handler();
	// The book is the first open gump: the bars (kept in the list) go.
	if (Face_stats::is_shown()) {
		Face_stats::hide();
	}
	if (ShortcutBar_gump::is_shown()) {
		ShortcutBar_gump::hide();
	}
	// Closing everything first leaves the new book as the one in front, where the key looks for
	// it.
	auto open_book = [&](Game_object* book) {
		gumps->close_all_gumps(true);
		gumps->add_gump(std::make_unique<Spellbook_gump>(book));
	};
	// Cleans up in a destructor, so it also happens when a failed ASSERT leaves the test early. It
	// is declared after the game and the books and so runs before they go, closing the gumps while
	// their book objects still exist.
	struct Undo {
		Gump_handler* gumps;
		~Undo() {
			gumps->close_all_gumps(true);
			skill_bar_entries.reset();
			avatar_bar = {-1, -1, -1};
			selected_bar_slot = -1;
		}
	} undo{gumps};

	open_book(marked.get());
	Message_table::set_message(5035, "%1 in slot %2");
	Message_table::set_message(5123, "spell three");
	notice_queue().entries.clear();
	// Keys count from 1 and slots from 0: Ctrl+2 fills index 1, giving {-1, 3, -1}. The saved file
	// holds the same three values, one to a line.
	SDL_Event e = hotkeys_key_event(SDL_SCANCODE_2, SDL_KMOD_LCTRL);
	EXPECT_TRUE(handle_hotkeys(e));
	EXPECT_EQ(avatar_bar, (std::array<int, 3>{-1, 3, -1})) << "the bookmark in slot 2";
	EXPECT_EQ(h.flashes(), 0);
	ASSERT_FALSE(notice_queue().entries.empty());
	EXPECT_EQ(notice_queue().entries.back().text, "spell three in slot 2");
	EXPECT_EQ(test_support::read_text(Path_aliases::expand_path("<GAMEDAT>/friendbar.dat")), "-1\n3\n-1\n")
	    << "the bar is saved with the game";
	Message_table::set_message(5035, "");
	Message_table::set_message(5123, "");

	// On a guest the host keeps the bar: the key chooses a slot instead.
	friend_session().set_role(2);
	// The marked book is still open, so the guest role alone sends the key the other way. Slot
	// index 2 keeps its -1, and with no skill bar the press ends in the first flash.
	e = hotkeys_key_event(SDL_SCANCODE_3, SDL_KMOD_RCTRL);
	EXPECT_TRUE(handle_hotkeys(e));
	EXPECT_EQ(avatar_bar[2], -1);
	EXPECT_EQ(h.flashes(), 1) << "no skill bar: refused";
	friend_session().set_role(0);

	// A book without a bookmark: the skill bar's slot.
	open_book(unmarked.get());
	// Three entries make index 2 the last valid slot, the one Ctrl+3 asks for.
	skill_bar_entries = std::vector<Skill_bar_entry>(3);
	e = hotkeys_key_event(SDL_SCANCODE_3, SDL_KMOD_LCTRL);
	EXPECT_TRUE(handle_hotkeys(e));
	EXPECT_EQ(selected_bar_slot, 2);
	EXPECT_EQ(avatar_bar, (std::array<int, 3>{-1, 3, -1}));
	// With one entry only index 0 is valid. Ctrl+2 asks for index 1, so it is refused with the
	// second flash and the earlier choice of 2 stays.
	skill_bar_entries = std::vector<Skill_bar_entry>(1);
	e = hotkeys_key_event(SDL_SCANCODE_2, SDL_KMOD_LCTRL);
	EXPECT_TRUE(handle_hotkeys(e));
	EXPECT_EQ(selected_bar_slot, 2) << "a bar of one button has no second";
	EXPECT_EQ(h.flashes(), 2);

	// Ctrl+Shift+1 and a plain 1 are other keys.
	e = hotkeys_key_event(SDL_SCANCODE_1, SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT);
	EXPECT_FALSE(handle_hotkeys(e));
	e = hotkeys_key_event(SDL_SCANCODE_1);
	EXPECT_FALSE(handle_hotkeys(e));
	EXPECT_EQ(selected_bar_slot, 2);
}

// Shift+Tab: a host (or a game without Friend Mode) takes a companion under
// control and gives it back; a guest without a link passes it on.
TEST(Hotkeys, ShiftTabSwitchesCompanionControlOnTheHost) {
	Hotkey_game h;
	Actor* avatar = h.gwin().get_main_actor();
	// No controlled actor is the Avatar steered.
	const auto steered = [&] {
		Actor* c = h.gwin().get_controlled_actor();
		return c != nullptr ? c : avatar;
	};
	ASSERT_EQ(steered(), avatar);
	// Captured and dropped, to keep anything the switch prints out of the test's own output.
	testing::internal::CaptureStdout();
	SDL_Event e = hotkeys_key_event(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT);
	EXPECT_TRUE(handle_hotkeys(e));
	testing::internal::GetCapturedStdout();
	EXPECT_NE(steered(), avatar) << "a companion is steered";
	friend_session().set_role(1);
	e = hotkeys_key_event(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT);
	EXPECT_TRUE(handle_hotkeys(e));
	EXPECT_EQ(steered(), avatar) << "the host has the Avatar again";
	friend_session().set_role(2);
	// Stands at the host's end to show that nothing was sent. The press is consumed all the same,
	// so the return value alone would not tell.
	test_support::Friend_wire_link host(friend_session(), 0, false);
	e = hotkeys_key_event(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT);
	EXPECT_TRUE(handle_hotkeys(e)) << "the players' overlay takes it";
	EXPECT_TRUE(host.take().empty()) << "no request without a link";
	EXPECT_EQ(steered(), avatar);
	e = hotkeys_key_event(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT | SDL_KMOD_LCTRL);
	// The role is read when the event is handled, so setting it after building the event is early
	// enough. On a host the extra Ctrl keeps the press from switching control, and the Avatar
	// stays steered.
	friend_session().set_role(1);
	EXPECT_TRUE(handle_hotkeys(e)) << "Ctrl+Shift+Tab: only the overlay";
	EXPECT_EQ(steered(), avatar);
}
