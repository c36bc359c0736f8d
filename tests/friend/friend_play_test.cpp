// The play state's answers: player colours (the palette's first 224
// entries), companions and their players, identities between machines, the
// actor that speaks for an object, a use on an actor's behalf, the live
// modal decision, the guest's hold request, when play stands still, and the
// Black Gate object tests in another game.
#include "friend/friend_play.h"

#include "actors/monster_actor.h"
#include "app/friend_duties.h"
#include "app/main_loop.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/container_game_object.h"
#include "shapes/palette.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "support/friend_wire.h"
#include "usecode/conversation.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;

namespace {
// The eight player colours stand at palette entries 10 to 17, the rest is
// black but for an exact white past the first 224 entries.
constexpr int first_player_entry = 10;
// A channel runs from 0 to 63, as in a VGA palette. Row 0 belongs to player 1, and the last row is
// the white that the host's own companion also gets.
constexpr std::array<std::array<uint8_t, 3>, 8> player_rgb{
    {{63, 12, 12}, {15, 30, 63}, {63, 58, 10}, {15, 58, 15}, {58, 15, 58}, {10, 58, 58}, {63, 35, 5}, {63, 63, 63}}};

// The play state is shared by the whole process, so each test starts and ends here. The game
// window's own settings, such as the controlled actor and the holds, are not covered and must be
// put back separately.
void reset_play_state() {
	friend_session().reset();
	friend_session().set_role(0);
	friend_play_state() = Friend_play_state{};
	friend_player_records().clear();
	players_roster().clear();
	coop_flags() = Coop_flags{};
	friend_guest_state() = Friend_guest_state{};
	main_loop_state().in_modal_pass = false;
	swap_acting_actor(nullptr);
}

class FriendPlay : public testing::Test {
protected:
	// The game is a parameter so that a derived fixture can build the same world under another
	// game's rules.
	explicit FriendPlay(int game = BLACK_GATE) : rules(game) {
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		// The NPC numbers matter: 1 for Iolo and 2 for Shamino are what the tests write into
		// player records, holding lists and schedule tables.
		iolo = rules.make_npc(1, "Iolo");
		iolo->move(102, 100, 0);
		shamino = rules.make_npc(2, "Shamino");
		shamino->move(103, 100, 0);
		std::vector<uint8_t> rgb(768, 0);
		for (size_t i = 0; i < player_rgb.size(); ++i) {
			for (size_t c = 0; c < 3; ++c) {
				// Three bytes make an entry, so player 1's colour starts at byte 30, which is (10
				// + 0) * 3, and player 8's at byte 51.
				rgb[(first_player_entry + i) * 3 + c] = player_rgb[i][c];
			}
		}
		// Entry 230 is a decoy equal to player 8's white. A search that went past entry 223 and
		// kept the last match would answer 230 instead of 17.
		for (size_t c = 0; c < 3; ++c) {
			rgb[230 * 3 + c] = 63;
		}
		gwin().get_pal()->set_from_bytes(rgb.data());
		reset_play_state();
	}
	~FriendPlay() override {
		// The window holds a plain pointer to one of the fixture's actors, so it is cleared while
		// they still exist.
		gwin().set_controlled_actor(nullptr);
		gwin().set_companion_override(false);
		gwin().set_usecode_hold(false);
		Monster_actor::clear_monster_list();
		reset_play_state();
	}
	Game_window& gwin() { return rules.window(); }

	// Members are built in this order and destroyed in reverse, so the manual clock is in place
	// before the world is made and until it is gone.
	Ticks::Manual_clock clock{1000};
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> iolo;
	std::shared_ptr<Actor> shamino;
};
} // namespace

TEST_F(FriendPlay, PlayerColoursComeFromTheirRowsAmongTheFirst224Entries) {
	struct Case {
		const char* name;
		int role;
		int player; // the player steering Iolo; -1 nobody
		bool host_steers_iolo;
		int entry;
	};
	// The row is the player's number less one, modulo eight: player 3 gives 2 and so entry 12,
	// while player 9 gives 0 and so entry 10 again. Without a colour the answer is -1.
	const Case cases[] = {
	    {"player 1, host", 1, 1, false, first_player_entry + 0},
	    {"player 8, host", 1, 8, false, first_player_entry + 7},
	    {"player 9 wraps to the first row", 1, 9, false, first_player_entry + 0},
	    {"player 3, guest's roster", 2, 3, false, first_player_entry + 2},
	    {"the host's own companion is white", 1, -1, true, first_player_entry + 7},
	    {"nobody steers it", 1, -1, false, -1},
	    {"outside a session", 0, 1, false, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		reset_play_state();
		friend_session().set_role(c.role);
		gwin().set_controlled_actor(c.host_steers_iolo ? iolo.get() : nullptr);
		if (c.player >= 0) {
			// A guest knows the players from its roster and a host from its records, so the entry
			// goes where that role looks. The row outside a session also has a record, which must
			// not count there.
			if (c.role == 2) {
				players_roster()[c.player] = Roster_entry{"P", 1};
			} else {
				friend_player_records()[c.player] = Friend_player_record{"P", 1, 0};
			}
		}
		EXPECT_EQ(player_colour_of(iolo.get()), c.entry);
	}
	// The last row may have left another role, so it is set to host again. The -1 for a null actor
	// then comes from the actor and not from being outside a session.
	friend_session().set_role(1);
	EXPECT_EQ(player_colour_of(nullptr), -1);
}

TEST_F(FriendPlay, TheCompanionsPlayerSkipsOneWhoseCompanionFollowsTheAvatar) {
	friend_session().set_role(1);
	EXPECT_EQ(player_of_companion(iolo.get()), -1) << "no records";
	EXPECT_FALSE(companion_not_following(iolo.get())) << "no record matches";
	// The second field of a record is the NPC number of the player's companion: 1 is Iolo, and
	// Bo's -1 is no companion at all.
	friend_player_records()[1] = Friend_player_record{"Ann", 1, 0};
	friend_player_records()[1].following = true;
	friend_player_records()[2] = Friend_player_record{"Bo", -1, 0};
	EXPECT_EQ(player_of_companion(iolo.get()), -1) << "Ann's companion follows the Avatar";
	EXPECT_FALSE(companion_not_following(iolo.get()));
	// Two records now name Iolo, and the queries part ways. player_of_companion passes over Ann,
	// whose companion is following, and reaches player 4; companion_not_following stops at Ann's
	// record and answers false.
	friend_player_records()[4] = Friend_player_record{"Cy", 1, 0};
	EXPECT_EQ(player_of_companion(iolo.get()), 4);
	EXPECT_FALSE(companion_not_following(iolo.get())) << "the first record of the companion counts";
	// With Ann's companion on its own again her record comes first for both queries, and Cy's no
	// longer matters.
	friend_player_records()[1].following = false;
	EXPECT_EQ(player_of_companion(iolo.get()), 1);
	EXPECT_TRUE(companion_not_following(iolo.get()));
	EXPECT_EQ(player_of_companion(nullptr), -1);
}

TEST_F(FriendPlay, NetIdentitiesOfNpcsAndMonsters) {
	const std::shared_ptr<Monster_actor> numbered = Monster_actor::make_monster(ws::monster);
	numbered->set_creature_number(77);
	numbered->link_into_list();
	// The unnumbered monster is in the list as well, so a lookup of serial 0 further down has a
	// candidate it must refuse.
	const std::shared_ptr<Monster_actor> unnumbered = Monster_actor::make_monster(ws::monster);
	unnumbered->link_into_list();
	struct Case {
		const char* name;
		const Actor* actor;
		bool known;
		int kind;
		uint32_t id;
	};
	// Kind 0 carries an NPC number and kind 1 a creature number. For a monster without one the
	// call fails yet still writes kind 1 and id 0, so callers have to go by the result and not by
	// the outputs.
	const Case cases[] = {
	    {"the Avatar", avatar.get(), true, 0, 0},
	    {"NPC 2", shamino.get(), true, 0, 2},
	    {"a monster of serial 77", numbered.get(), true, 1, 77},
	    {"a monster not numbered yet", unnumbered.get(), false, 1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The starting values are none that the function would write, so an output left untouched
		// shows up.
		int kind = -5;
		uint32_t id = 99;
		EXPECT_EQ(actor_net_id(c.actor, kind, id), c.known);
		EXPECT_EQ(kind, c.kind);
		EXPECT_EQ(id, c.id);
		if (c.known) {
			// Every identity that could be made must lead back to the same actor, since the
			// machine at the other end does this lookup.
			EXPECT_EQ(actor_from_net_id(kind, id), c.actor);
		}
	}
	int kind = -5;
	uint32_t id = 99;
	EXPECT_FALSE(actor_net_id(nullptr, kind, id));
	EXPECT_EQ(kind, -5) << "nothing written for no actor";
	EXPECT_EQ(id, 99u);
	EXPECT_EQ(actor_from_net_id(1, 0), nullptr) << "serial 0 names no monster";
	EXPECT_EQ(actor_from_net_id(1, 78), nullptr);
	EXPECT_EQ(actor_from_net_id(2, 1), nullptr);
	// The largest unsigned number turns into -1 when taken as signed. Such an id from the wire
	// must give null rather than index the actors.
	EXPECT_EQ(actor_from_net_id(0, 0xFFFFFFFFu), nullptr);
}

TEST_F(FriendPlay, TheActorThatSpeaksForAnObject) {
	const std::shared_ptr<Container_game_object> chest = rules.bag();
	chest->move(105, 105, 0);
	const Game_object_shared in_chest = rules.item(ws::stone);
	chest->add(in_chest.get(), true);
	const Game_object_shared on_map = rules.item(ws::stone);
	on_map->move(106, 106, 0);
	const std::shared_ptr<Container_game_object> pack = rules.bag();
	// The stone lies two levels deep, in a bag that Iolo carries, so the answer depends on the
	// outermost holder and not on the container next to it.
	iolo->add(pack.get(), true);
	const Game_object_shared in_pack = rules.item(ws::stone);
	pack->add(in_pack.get(), true);

	EXPECT_EQ(resolve_acting_actor(in_pack.get()), in_pack.get()) << "outside Friend Mode";
	friend_session().set_role(1);
	struct Case {
		const char* name;
		Game_object* obj;
		Actor* acting;
		Actor* controlled;
		Game_object* expected;
	};
	// For something a companion carries, the acting actor comes first, then the controlled actor,
	// then the Avatar. The first two rows also set an acting actor, to show that objects nobody
	// carries still speak for themselves.
	const Case cases[] = {
	    {"an object on the map", on_map.get(), shamino.get(), nullptr, on_map.get()},
	    {"an item in a chest", in_chest.get(), shamino.get(), nullptr, in_chest.get()},
	    {"a companion's pack: the acting actor", in_pack.get(), shamino.get(), iolo.get(), shamino.get()},
	    {"a companion's pack: the controlled actor", in_pack.get(), nullptr, iolo.get(), iolo.get()},
	    {"a companion's pack: the Avatar", in_pack.get(), nullptr, nullptr, avatar.get()},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		swap_acting_actor(c.acting);
		gwin().set_controlled_actor(c.controlled);
		EXPECT_EQ(resolve_acting_actor(c.obj), c.expected);
	}
	EXPECT_EQ(resolve_acting_actor(nullptr), nullptr);
}

TEST_F(FriendPlay, AUseOnAnActorsBehalfPutsTheActingActorAndTheDoorsQualityBack) {
	const Game_object_shared door = rules.item(ws::door_x);
	door->set_quality(9);
	door->move(108, 100, 0);
	const Game_object_shared stone = rules.item(ws::stone);
	stone->set_quality(4);
	stone->move(109, 100, 0);
	struct Seen {
		Actor* acting;
		int quality;
	};
	std::vector<Seen> seen;
	bool take_door_away = false;
	// The acting actor and the quality are changed just for the length of the call, so they are
	// recorded from inside it; afterwards both are back and there would be nothing to see.
	rules.usecode().on_call = [&](const test_support::Usecode_recorder::Call& call) {
		seen.push_back({get_acting_actor(), call.item->get_quality()});
		if (take_door_away && call.item == door.get()) {
			door->remove_self();
		}
	};

	// A request for the Avatar runs, and inside it a use for Iolo.
	swap_acting_actor(avatar.get());
	// The door's quality goes from 9 to 0 for the call and back to 9. The previous acting actor is
	// restored too, not cleared, so that uses can be nested.
	activate_for_actor(door.get(), iolo.get());
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].acting, iolo.get());
	EXPECT_EQ(seen[0].quality, 0) << "a door is used as unlocked";
	EXPECT_EQ(door->get_quality(), 9);
	EXPECT_EQ(get_acting_actor(), avatar.get()) << "the outer request keeps its actor";

	activate_for_actor(stone.get(), shamino.get());
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[1].acting, shamino.get());
	EXPECT_EQ(seen[1].quality, 4) << "not a door: its quality stays";
	EXPECT_EQ(get_acting_actor(), avatar.get());

	// A door its usecode takes out of the world keeps the quality it has.
	take_door_away = true;
	// The shared pointer keeps the removed door alive for the check. Its quality was 9 before the
	// use and is still the 0 set for it, because nothing is put back on an object that left the
	// world.
	activate_for_actor(door.get(), iolo.get());
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ(door->get_quality(), 0);
	EXPECT_EQ(get_acting_actor(), avatar.get());
}

TEST_F(FriendPlay, OnlyARequestedChoiceDialogInAFreeSessionLetsTheWorldRunOn) {
	struct Case {
		const char* name;
		bool requested;
		int role;
		bool modal_pass;
		bool told_paused;
		bool shared_conversation;
		bool usecode_hold;
		bool live;
	};
	// Each refused row differs from the first one in a single condition, so every condition is
	// shown to be enough on its own.
	const Case cases[] = {
	    {"requested in a session", true, 1, false, false, false, false, true},
	    {"requested on a guest", true, 2, false, false, false, false, true},
	    {"not requested", false, 1, false, false, false, false, false},
	    {"outside a session", true, 0, false, false, false, false, false},
	    {"inside a guarded pass", true, 1, true, false, false, false, false},
	    {"the guests were told the host is paused", true, 1, false, true, false, false, false},
	    {"a shared conversation", true, 1, false, false, true, false, false},
	    {"the usecode hold", true, 1, false, false, false, true, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		reset_play_state();
		friend_session().set_role(c.role);
		main_loop_state().in_modal_pass = c.modal_pass;
		coop_flags().host_told_paused = c.told_paused;
		coop_flags().shared_conversation = c.shared_conversation;
		gwin().set_usecode_hold(c.usecode_hold);
		if (c.requested) {
			request_live_modal();
		}
		EXPECT_EQ(take_live_modal(), c.live);
		// The obstacles are removed before the second question. In a session a leftover request
		// would now be granted, so false proves that the first call used it up.
		main_loop_state().in_modal_pass = false;
		coop_flags() = Coop_flags{};
		gwin().set_usecode_hold(false);
		EXPECT_FALSE(take_live_modal()) << "the request is taken, granted or not";
	}
}

TEST_F(FriendPlay, AGuestAsksItsHostToHoldThePartyOncePerDialog) {
	using Bytes = std::vector<std::vector<uint8_t>>;
	friend_session().set_role(2);
	// The link to the host; what went over it since the last clear_sent.
	test_support::Friend_wire_link host(friend_session(), 0, false);
	Bytes seen;
	// Taking records empties the link, while seen keeps what was found. The expected lists
	// therefore grow: {2} after the opening, then {2}, {3} after the close.
	const auto hold_bytes = [&] {
		for (test_support::Wire_record& r : host.take_type(friend_record::blob_header)) {
			// Word 2 is the blob's kind, and 30 is the one that carries hold requests; blobs of
			// other kinds are dropped here.
			if (r.word2 == 30) {
				seen.push_back(std::move(r.payload));
			}
		}
		return seen;
	};
	const auto clear_sent = [&] {
		// The link is drained first. Clearing the list alone would let bytes still under way show
		// up in the next check.
		hold_bytes();
		seen.clear();
	};
	friend_session().set_connected(true);
	gwin().set_companion_override(true);
	guest_modal_hold(false);
	EXPECT_EQ(hold_bytes(), Bytes{}) << "a close without a hold sends nothing";
	guest_modal_hold(true);
	// The second opening finds the hold already asked for and sends nothing, so a single close is
	// enough to release it.
	guest_modal_hold(true);
	EXPECT_EQ(hold_bytes(), Bytes{{2}}) << "two openings, one request";
	EXPECT_TRUE(guest_modal_hold_held());
	guest_modal_hold(false);
	EXPECT_EQ(hold_bytes(), (Bytes{{2}, {3}}));
	EXPECT_FALSE(guest_modal_hold_held());

	struct Case {
		const char* name;
		bool connected;
		bool override_on;
		bool following;
		bool avatar_hold;
	};
	// Each row breaks one of the conditions met above. The dialog then asks for nothing and
	// records no hold, so its close will have nothing to release.
	const Case quiet[] = {
	    {"not connected", false, true, false, false},
	    {"no companion control", true, false, false, false},
	    {"the companion follows the Avatar", true, true, true, false},
	    {"the Avatar is held", true, true, false, true},
	};
	for (const Case& c : quiet) {
		SCOPED_TRACE(c.name);
		clear_sent();
		friend_session().set_connected(c.connected);
		gwin().set_companion_override(c.override_on);
		coop_flags().party_hold = c.following;
		gwin().set_avatar_hold(c.avatar_hold);
		guest_modal_hold(true);
		EXPECT_EQ(hold_bytes(), Bytes{});
		EXPECT_FALSE(guest_modal_hold_held());
		// These two flags are put back by hand, since the rows share one session and nothing else
		// resets them in between.
		coop_flags().party_hold = false;
		gwin().set_avatar_hold(false);
	}
	// A hold asked before the link went is forgotten, not released later.
	friend_session().set_connected(true);
	gwin().set_companion_override(true);
	guest_modal_hold(true);
	// Closing without a link cannot send the release, but it must still forget the hold. Otherwise
	// the close after the reconnection would send a 3 to a host that holds nothing for this guest.
	friend_session().set_connected(false);
	guest_modal_hold(false);
	EXPECT_FALSE(guest_modal_hold_held());
	clear_sent();
	friend_session().set_connected(true);
	guest_modal_hold(false);
	EXPECT_EQ(hold_bytes(), Bytes{});
}

TEST_F(FriendPlay, WhenPlayStandsStill) {
	constexpr size_t bg_opening_flag = 59;
	struct Case {
		const char* name;
		int role;
		bool connected;
		bool host_in_modal;
		bool answers;
		bool usecode_hold;
		bool begun;
		bool paused;
	};
	// Which facts count depends on the role: the opening flag is ignored on a guest, and the
	// host's dialog is ignored everywhere but on a connected guest. Answers on screen and the
	// usecode hold stop play by themselves.
	const Case cases[] = {
	    {"a begun game", 0, false, false, false, false, true, false},
	    {"the game not begun", 0, false, false, false, false, false, true},
	    {"answers shown", 0, false, false, true, false, true, true},
	    {"the usecode hold", 1, true, false, false, true, true, true},
	    {"a guest while its host is in a dialog", 2, true, true, false, false, true, true},
	    {"a guest without a link", 2, false, true, false, false, true, false},
	    {"a guest's own unbegun game does not count", 2, true, false, false, false, false, false},
	    {"a host's dialog flag counts only on a guest", 1, true, true, false, false, true, false},
	};
	Usecode_machine* usecode = gwin().get_usecode();
	ASSERT_NE(usecode, nullptr);
	// This refers to the machine's own flags, so writing an element changes the game. The resize
	// makes sure that index 59 exists.
	std::vector<uint8_t>& flags = usecode->global_flags();
	flags.resize(2048, 0);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		reset_play_state();
		friend_session().set_role(c.role);
		friend_session().set_connected(c.connected);
		coop_flags().host_busy = c.host_in_modal;
		flags[bg_opening_flag] = c.begun ? 1 : 0;
		gwin().set_usecode_hold(c.usecode_hold);
		Conversation& talk = usecode->get_conversation();
		if (c.answers) {
			talk.add_answer("Bye");
			talk.show_answers();
		}
		EXPECT_EQ(play_paused(), c.paused);
		// The conversation belongs to the usecode machine, which reset_play_state() leaves alone,
		// so answers still shown would pause the next row.
		talk.hide_answers();
		talk.drop_answers();
		gwin().set_usecode_hold(false);
	}
}

TEST_F(FriendPlay, StateSetters) {
	set_friend_join_address("127.0.0.1:7777");
	// The flag is set by hand before each call to show that set_hosting_wanted opens the game to
	// guests again whether it is given true or false. The join address is dropped just for true.
	friend_play_state().guests_closed = true;
	set_hosting_wanted(false);
	EXPECT_EQ(friend_join_address(), "127.0.0.1:7777") << "kept while not hosting";
	EXPECT_TRUE(accepting_guests());
	friend_play_state().guests_closed = true;
	set_hosting_wanted(true);
	EXPECT_TRUE(hosting_wanted());
	EXPECT_EQ(friend_join_address(), "");
	EXPECT_TRUE(accepting_guests());

	// Wanting to host is not hosting: the wish was set above, but the role is still 0. A host that
	// is stopping does not count either, although its role stays 1 until its links are gone.
	EXPECT_FALSE(is_hosting());
	friend_session().set_role(1);
	EXPECT_TRUE(is_hosting());
	friend_play_state().hosting_stopping = true;
	EXPECT_FALSE(is_hosting());

	EXPECT_FALSE(has_friend_password());
	set_friend_password("moongate");
	EXPECT_TRUE(has_friend_password());
	EXPECT_EQ(friend_password(), "moongate");
	EXPECT_EQ(friend_session().get_password(), "moongate");

	friend_play_state().lobby_code = "ABCD";
	EXPECT_EQ(hosted_lobby_code(), "ABCD");
	friend_session().set_role(2);
	EXPECT_EQ(hosted_lobby_code(), "") << "only a host has one";

	friend_session().set_role(0);
	// The session is marked as connected while the role is 0, so the false below can come from the
	// role alone.
	friend_session().set_connected(true);
	EXPECT_FALSE(friend_session_connected()) << "off, the session is not asked";
	friend_session().set_role(2);
	EXPECT_TRUE(friend_session_connected());
}

TEST_F(FriendPlay, CompanionQueriesByRole) {
	gwin().set_controlled_actor(iolo.get());
	// The two queries differ in when they answer: controlled_companion gives null under the
	// override, on a guest and for the Avatar, while steered_companion still names Iolo in the
	// first two cases.
	EXPECT_EQ(controlled_companion(), iolo.get());
	gwin().set_companion_override(true);
	EXPECT_EQ(controlled_companion(), nullptr) << "under the override";
	EXPECT_EQ(steered_companion(), iolo.get());
	gwin().set_companion_override(false);
	friend_session().set_role(2);
	EXPECT_EQ(controlled_companion(), nullptr) << "not on a guest";
	EXPECT_EQ(steered_companion(), iolo.get());
	gwin().set_controlled_actor(avatar.get());
	friend_session().set_role(1);
	EXPECT_EQ(controlled_companion(), nullptr) << "the Avatar is no companion";

	friend_play_state().party_holds_position = true;
	// The list holds NPC numbers, so 2 is Shamino. It counts while the party's own flag is set;
	// clearing that flag below frees him although he is still listed.
	friend_play_state().holding_members = {2};
	EXPECT_TRUE(party_holds_position());
	EXPECT_TRUE(is_holding_position(shamino.get()));
	EXPECT_FALSE(is_holding_position(iolo.get()));
	EXPECT_FALSE(is_holding_position(nullptr));
	friend_play_state().party_holds_position = false;
	EXPECT_FALSE(is_holding_position(shamino.get()));

	// The NPC number is the index: 0 gives the Avatar -1, 1 gives Iolo 15 and 2 gives Shamino 7.
	// The table is filled before the role changes, so the first -1 is due to the role.
	friend_guest_state().npc_schedule_table = {-1, 15, 7};
	EXPECT_EQ(guest_schedule_type(shamino.get()), -1) << "not a guest";
	friend_session().set_role(2);
	EXPECT_EQ(guest_schedule_type(shamino.get()), 7);
	EXPECT_EQ(guest_schedule_type(iolo.get()), 15);
	EXPECT_EQ(guest_schedule_type(avatar.get()), -1);
	EXPECT_EQ(guest_schedule_type(nullptr), -1);

	// Two things must hold: this machine is the host, and the acting actor is among the guests'
	// actors. Iolo is added and Shamino is not, so swapping the acting actor turns the answer.
	gwin().add_guest_actor(iolo.get());
	swap_acting_actor(iolo.get());
	EXPECT_FALSE(acting_for_guest_actor()) << "only on a host";
	friend_session().set_role(1);
	EXPECT_TRUE(acting_for_guest_actor());
	swap_acting_actor(shamino.get());
	EXPECT_FALSE(acting_for_guest_actor());
}

TEST_F(FriendPlay, TwoClickToolsAndTheirTargets) {
	// Each pair is a tool's shape and the shape its second click needs, so 653 goes with 651. The
	// last two are shapes without such a use and give -1.
	const std::array<std::array<int, 2>, 8> tools{
	    {{653, 651}, {654, 261}, {658, 831}, {698, 851}, {771, 914}, {863, 1003}, {700, -1}, {652, -1}}};
	for (const auto& [tool, target] : tools) {
		EXPECT_EQ(two_click_target_shape(tool), target) << tool;
	}
}

TEST_F(FriendPlay, PartyItemsAreThoseOfTheAvatarOrALivingMember) {
	rules.info(377);
	rules.info(616);
	const Game_object_shared avatars = rules.item(377);
	avatar->add(avatars.get(), true);
	const Game_object_shared members = rules.item(616);
	const std::shared_ptr<Container_game_object> pack = rules.bag();
	iolo->add(pack.get(), true);
	pack->add(members.get(), true);
	// The same shape as the Avatar's item, but carried by someone without the party flag, so shape
	// alone is not enough.
	const Game_object_shared strangers = rules.item(377);
	shamino->add(strangers.get(), true);
	const Game_object_shared other_shape = rules.item(ws::stone);
	avatar->add(other_shape.get(), true);
	const Game_object_shared loose = rules.item(616);
	loose->move(110, 110, 0);

	iolo->set_flag(Ireg_game_object::in_party);
	EXPECT_TRUE(held_by_party(avatars.get()));
	EXPECT_TRUE(held_by_party(members.get())) << "at any depth";
	EXPECT_FALSE(held_by_party(strangers.get())) << "not in the party";
	EXPECT_FALSE(held_by_party(other_shape.get()));
	EXPECT_FALSE(held_by_party(loose.get()));
	// The party flag stays set, so the changed answer comes from the death alone.
	iolo->set_flag(Ireg_game_object::dead);
	EXPECT_FALSE(held_by_party(members.get())) << "a dead member";
}

namespace {
class FriendPlayInSerpentIsle : public FriendPlay {
protected:
	FriendPlayInSerpentIsle() : FriendPlay(SERPENT_ISLE) {}
};
} // namespace

TEST_F(FriendPlayInSerpentIsle, TheBlackGateObjectTestsAnswerNeutrally) {
	const Game_object_shared keyring = rules.item(1100);
	keyring->move(104, 104, 0);
	const Game_object_shared tool = rules.item(377);
	avatar->add(tool.get(), true);
	// These objects and shapes get a positive answer under Black Gate: the keyring is recognised,
	// the Avatar's item of shape 377 is held by the party, and 653 has the target 651. Here the
	// game alone makes the difference.
	EXPECT_FALSE(is_bg_shape_1100(keyring.get()));
	EXPECT_FALSE(bg_shape_1100_try_keys(keyring.get()));
	EXPECT_FALSE(held_by_party(tool.get()));
	EXPECT_FALSE(shows_text_on_use(keyring.get()));
	EXPECT_EQ(two_click_target_shape(653), -1);
	EXPECT_EQ(bg_use_kind(653, 0), 0);
}

TEST_F(FriendPlay, TheKeyringIsBlackGatesShape1100) {
	const Game_object_shared keyring = rules.item(1100);
	const Game_object_shared stone = rules.item(ws::stone);
	EXPECT_TRUE(is_bg_shape_1100(keyring.get()));
	EXPECT_FALSE(is_bg_shape_1100(stone.get()));
	EXPECT_FALSE(is_bg_shape_1100(nullptr));
}
