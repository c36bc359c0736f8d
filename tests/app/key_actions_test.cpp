/*
 * Checks the table of key actions row by row, then runs actions by name against a headless game
 * world and reads what they changed. Many tests go through press(), which looks up a handler and
 * calls it with four numbers; the later ones also enter through Keybinder::run_binding and
 * run_key_action_entry, where the checks for the game and for cheats come first. Results are read
 * from open gumps, centred texts, recorded usecode calls, the music relay and the global cheat,
 * pace and session state. Those globals outlive a test, so the fixture resets several of them when
 * it is built and again when it is destroyed.
 */
#include "app/key_actions.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "app/action_callbacks.h"
#include "app/keybinder.h"
#include "friend/player_orders.h"
#include "app/party_queries.h"
#include "app/program_init.h"
#include "conf/config_store.h"
#include "audio/audio.h"
#include "files/path_aliases.h"
#include "friend/friend_session.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/key_events.h"
#include "support/actor_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using test_support::Actor_world;

namespace {

// Runs the named action's press handler with the numbers (-1 for the rest).
void press(const char* name, int32_t a0 = -1, int32_t a1 = -1, int32_t a2 = -1, int32_t a3 = -1) {
	// The ASSERT below leaves this helper alone: after an unknown name the calling test carries
	// on, with the failure recorded and nothing run.
	Key_action_handler handler = find_action_handler(name);
	ASSERT_NE(handler, nullptr) << name;
	// The handler gets a pointer to this local array, good until it returns. A slot left at -1
	// means that no number was given.
	const std::array<int32_t, 4> args{a0, a1, a2, a3};
	handler(args.data());
}

// The rows as the design lists them: name, help text, category, game
// (2 Serpent Isle only), and the four flag bytes.
struct Row {
	const char* name;
	// Kept 1024 below the value in the table; the test adds it back, so 1024 here stands for 2048
	// there. Rows may share a text, as TOGGLE_BBOXES and PERF_METRICS do with 1110.
	int text;
	int category;
	int game;
	// Read by position: allowed when immobile, allowed when unable to act, allowed without
	// control, walking. "0110" sets the middle two, and "0001" marks a walking action.
	const char* flags;
};
// Compared by position, so a row added to the table or moved in it needs the same change here.
const Row expected_rows[] = {
        {"VOLUME_MIXER", 1024, 1, 0, "1110"},
        {"QUIT", 1025, 1, 0, "1110"},
        {"SAVE_RESTORE", 1026, 1, 0, "1110"},
        {"QUICKSAVE", 1027, 1, 0, "0110"},
        {"QUICKRESTORE", 1028, 1, 0, "1110"},
        {"ABOUT", 1029, 1, 0, "0110"},
        {"HELP", 1030, 1, 0, "0110"},
        {"CLOSE_GUMPS", 1031, 0, 0, "0110"},
        {"CLOSE_OR_MENU", 1032, 1, 0, "1110"},
        {"SCREENSHOT", 1033, 1, 0, "1110"},
        {"GAME_MENU", 1034, 1, 0, "1110"},
        {"OLD_FILE_GUMP", 1035, 1, 0, "1110"},
        {"SCALEVAL_INCREASE", 1036, 3, 0, "1110"},
        {"SCALEVAL_DECREASE", 1037, 3, 0, "1110"},
        {"BRIGHTER", 1038, 1, 0, "1110"},
        {"DARKER", 1039, 1, 0, "1110"},
        {"TOGGLE_FULLSCREEN", 1040, 1, 0, "1110"},
        {"USEITEM", 1041, 0, 0, "0000"},
        {"USEFOOD", 1042, 1, 0, "0000"},
        {"CALL_USECODE", 1043, 0, 0, "0000"},
        {"TOGGLE_COMBAT", 1044, 1, 0, "0010"},
        {"PAUSE_COMBAT", 1045, 1, 0, "0010"},
        {"TARGET_MODE", 1046, 1, 0, "0010"},
        {"INVENTORY", 1047, 1, 0, "0010"},
        {"TRY_KEYS", 1048, 1, 0, "0000"},
        {"STATS", 1049, 1, 0, "0110"},
        {"COMBAT_STATS", 1050, 1, 2, "0010"},
        {"FACE_STATS", 1051, 1, 0, "0110"},
        {"USE_HEALING_ITEMS", 1052, 1, 0, "0000"},
        {"SHOW_SI_INTRO", 1053, 2, 2, "0110"},
        {"SHOW_ENDGAME", 1054, 2, 0, "0110"},
        {"SCROLL_LEFT", 1055, 2, 0, "0110"},
        {"SCROLL_RIGHT", 1056, 2, 0, "0110"},
        {"SCROLL_UP", 1057, 2, 0, "0110"},
        {"SCROLL_DOWN", 1058, 2, 0, "0110"},
        {"WALK_WEST", 1059, 1, 0, "0001"},
        {"WALK_EAST", 1060, 1, 0, "0001"},
        {"WALK_NORTH", 1061, 1, 0, "0001"},
        {"WALK_SOUTH", 1062, 1, 0, "0001"},
        {"WALK_NORTH_EAST", 1063, 1, 0, "0001"},
        {"WALK_SOUTH_EAST", 1064, 1, 0, "0001"},
        {"WALK_NORTH_WEST", 1065, 1, 0, "0001"},
        {"WALK_SOUTH_WEST", 1066, 1, 0, "0001"},
        {"CENTER_SCREEN", 1067, 2, 0, "0110"},
        {"TOGGLE_FRIEND_CONTROL", 1024, 0, 0, "0110"},
        {"SHAPE_BROWSER", 1068, 2, 0, "0110"},
        {"SHAPE_BROWSER_HELP", 1069, 2, 0, "0110"},
        {"CREATE_ITEM", 1070, 2, 0, "0110"},
        {"DELETE_OBJECT", 1071, 2, 0, "0110"},
        {"TOGGLE_EGGS", 1072, 2, 0, "0110"},
        {"TOGGLE_EGG_AREAS", 1111, 2, 0, "0110"},
        {"TOGGLE_GOD_MODE", 1073, 2, 0, "0110"},
        {"CHANGE_GENDER", 1074, 2, 0, "0110"},
        {"CHEAT_HELP", 1075, 2, 0, "0110"},
        {"TOGGLE_INFRAVISION", 1076, 2, 0, "0110"},
        {"TOGGLE_HACK_MOVER", 1077, 2, 0, "0110"},
        {"MAP_TELEPORT", 1078, 2, 0, "0110"},
        {"CURSOR_TELEPORT", 1079, 2, 0, "0110"},
        {"TARGET_MODE_TELEPORT", 1080, 2, 0, "0110"},
        {"NEXT_MAP_TELEPORT", 1081, 2, 0, "0110"},
        {"NEXT_TIME_PERIOD", 1082, 2, 0, "0110"},
        {"TOGGLE_WIZARD_MODE", 1083, 2, 0, "0110"},
        {"PARTY_HEAL", 1084, 2, 0, "0110"},
        {"PARTY_INCREASE_LEVEL", 1085, 2, 0, "0110"},
        {"CHEAT_SCREEN", 1086, 2, 0, "1110"},
        {"PICK_POCKET", 1087, 2, 0, "0110"},
        {"NPC_NUMBERS", 1088, 2, 0, "0110"},
        {"GRAB_ACTOR", 1089, 2, 0, "0110"},
        {"PLAY_MUSIC", 1090, 2, 0, "0110"},
        {"TOGGLE_NAKED", 1091, 2, 2, "0110"},
        {"TOGGLE_PETRA", 1092, 2, 2, "0110"},
        {"CHANGE_SKIN", 1093, 2, 0, "0110"},
        {"NOTEBOOK", 1094, 1, 0, "0000"},
        {"PARTY_ORDER", 1024, 0, 0, "0000"},
        {"SOUND_TESTER", 1095, 2, 0, "0110"},
        {"TEST", 1096, 0, 0, "0110"},
        {"MAPEDIT_HELP", 1097, 3, 0, "0110"},
        {"TOGGLE_MAP_EDITOR", 1098, 3, 0, "1110"},
        {"SKIPLIFT_DECREMENT", 1099, 3, 0, "0110"},
        {"CUT", 1100, 3, 0, "1110"},
        {"COPY", 1101, 3, 0, "1110"},
        {"PASTE", 1102, 3, 0, "1110"},
        {"DELETE_SELECTED", 1103, 3, 0, "1110"},
        {"MOVE_SELECTED", 1104, 3, 0, "1110"},
        {"CLEAR_SELECTED", 1112, 3, 0, "1110"},
        {"CYCLE_FRAMES_NEXT", 1105, 3, 0, "1110"},
        {"CYCLE_FRAMES_PREV", 1106, 3, 0, "1110"},
        {"ROTATE_FRAMES", 1107, 3, 0, "1110"},
        {"WRITE_MINIMAP", 1108, 3, 0, "0110"},
        {"REPAINT", 1109, 0, 0, "1110"},
        {"TOGGLE_BBOXES", 1110, 3, 0, "0110"},
        {"PERF_METRICS", 1110, 0, 0, "0110"},
};

TEST(Key_action_table, RowsInOrder) {
	int n = 0;
	// The table ends with a row whose name is empty, and n counts the rows before it.
	for (const Key_action* a = key_action_table; a->name[0] != '\0'; ++a, ++n) {
		// Ends the test should the closing row be absent, before the loop runs on past
		// key_action_count.
		ASSERT_LT(n, key_action_count);
		const Row& row = expected_rows[n];
		SCOPED_TRACE(row.name);
		EXPECT_STREQ(a->name, row.name);
		EXPECT_EQ(a->help_text, row.text + 1024);
		EXPECT_EQ(a->category, row.category);
		EXPECT_EQ(a->game, row.game);
		// Turns the digit character into 0 or 1: '1' - '0' is 1.
		EXPECT_EQ(a->allow_when_immobile, row.flags[0] - '0');
		EXPECT_EQ(a->allow_when_unable_to_act, row.flags[1] - '0');
		EXPECT_EQ(a->allow_without_control, row.flags[2] - '0');
		EXPECT_EQ(a->walking, row.flags[3] - '0');
		EXPECT_NE(a->press, nullptr);
		// Only the walking actions act on the key's release.
		EXPECT_EQ(a->release != nullptr, a->walking == 1);
	}
	// Catches a table that closes early, which the bound inside the loop would let through.
	EXPECT_EQ(n, key_action_count);
	EXPECT_EQ(find_action_handler("CYCLE_FRAMES_NEXT"), find_action_handler("CYCLE_FRAMES_PREV"));
}

// The Avatar and two members, each with a backpack, in a headless world of
// keys and healing items.
class Key_actions : public testing::Test {
protected:
	// Shape numbers that the constructor describes to the world. Whether a key fits a door is
	// decided by their qualities, not by these numbers.
	static constexpr int key_shape = 641;
	static constexpr int door_shape = 522;
	static constexpr int bandage_shape = 340;
	static constexpr int strongbox_shape = 800;

	// Builds the party in roster order, which fixes the indices used by the tests: 0 is the
	// Avatar, 1 and 2 the two members. The packs are added in the same order, so packs[n] belongs
	// to member(n).
	Key_actions()
	    : world(BLACK_GATE, {{.shape = key_shape, .shape_class = 2, .weight = 1},
	                         {.shape = door_shape, .xtiles = 2, .height = 4, .solid = true, .door = true, .frames = 4},
	                         {.shape = bandage_shape, .weight = 1, .frames = 2},
	                         {.shape = strongbox_shape, .shape_class = 6, .volume = 20}}) {
		// Makes any box of this shape a locked one, which the party key test needs to hide a key
		// from the search.
		world.info(strongbox_shape).set_shape_flag(Shape_info::locked, true);
		front_end = test_support::builtin_front_end(BLACK_GATE);
		// A plain pointer into front_end, which keeps the ownership; the destructor has to clear
		// it before front_end goes.
		current_game = front_end.get();
		avatar = world.make_avatar();
		avatar->move(100, 100, 0);
		for (int n = 1; n <= 2; ++n) {
			members.push_back(world.make_npc(n, n == 1 ? "Iolo" : "Shamino"));
			members.back()->move(100 + n, 100, 0);
			world.window().get_party_roster().add_member(members.back().get());
		}
		for (Actor* actor : {avatar.get(), members[0].get(), members[1].get()}) {
			auto pack = world.bag();
			EXPECT_TRUE(actor->add_readied(pack.get(), backpack_spot, true, true));
			packs.push_back(pack);
		}
		// The cycle indices and the music counter live outside the fixture. Without these resets a
		// cycling test would start wherever the previous test stopped.
		reset_party_cycles();
		reset_play_music_counter();
		// As the start reads it from a file without the key.
		run_pace_flag = true;
		cheat.god_mode = false;
		cheat.map_edit_mode = false;
	}
	// This body runs before the fields are destroyed, so current_game is cleared while front_end
	// still exists. The guest role and the cheat switches are put back for the next test.
	~Key_actions() override {
		current_game = nullptr;
		friend_session().set_role(0);
		cheat.god_mode = false;
		cheat.enabled = false;
		cheat.map_edit_mode = false;
	}

	Game_window& gwin() { return world.window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	// Index 0 is the Avatar, who is not in the members vector, hence the shift by one: index 2 is
	// members[1]. Valid for 0 to 2, with no check.
	Actor* member(int index) { return index == 0 ? avatar.get() : members[static_cast<size_t>(index - 1)].get(); }
	bool inventory_open(int index) {
		return gumps().find_gump(member(index), member(index)->inventory_gump_shape()) != nullptr;
	}
	// The last gump in the list is the one in front. At least one must be open, since back() on an
	// empty list is undefined.
	Game_object* front_owner() { return gumps().get_open_gumps().back()->get_owner(); }
	// Quality comes before frame here but after it in world.item(), so give(1, bandage_shape, 0,
	// 1) makes quality 0, frame 1.
	Game_object* give(int who, int shape, int quality = 0, int frame = 0) {
		auto obj = world.item(shape, frame, quality);
		EXPECT_TRUE(packs[static_cast<size_t>(who)]->add(obj.get(), true));
		// A second hold on the item, so that the returned plain pointer stays valid for the rest
		// of the test even if the pack lets the item go.
		held.push_back(obj);
		return obj.get();
	}
	std::string centre_text() {
		const auto& texts = gwin().get_effects()->get_texts();
		// The newest text counts; with none shown the result is an empty string rather than a
		// failure.
		return texts.empty() ? "" : texts.back()->get_text();
	}

	// Declared first and so destroyed last: the actors, packs and items below are released while
	// the world still exists.
	Actor_world world;
	std::unique_ptr<Game> front_end;
	std::shared_ptr<Actor> avatar;
	std::vector<std::shared_ptr<Actor>> members;
	std::vector<std::shared_ptr<Container_game_object>> packs;
	std::vector<Game_object_shared> held;
};

TEST_F(Key_actions, InventoryOfOneMemberToggles) {
	press("INVENTORY", 0);
	EXPECT_TRUE(inventory_open(0));
	EXPECT_EQ(inventory_cycle_index(), 0);
	press("INVENTORY", 0);
	EXPECT_FALSE(inventory_open(0));
	press("INVENTORY", 2);
	EXPECT_TRUE(inventory_open(2));
	// Past the party: nothing.
	press("INVENTORY", 3);
	// -2 is an index outside the party and is ignored, whereas -1 would mean no number and start
	// cycling.
	press("INVENTORY", -2);
	EXPECT_EQ(gumps().get_open_gumps().size(), 1u);
	// The ignored indices leave the cycle where the last successful press put it.
	EXPECT_EQ(inventory_cycle_index(), 2);
}

TEST_F(Key_actions, InventoryCyclingOpensEachThenBringsThemForward) {
	// The reset cycle starts at the Avatar, so the presses open 0, 1 and 2 in turn. Once they are
	// open, the fourth press wraps round to 0 and raises that gump instead of opening or closing
	// one.
	for (int i = 0; i <= 2; ++i) {
		press("INVENTORY");
		EXPECT_TRUE(inventory_open(i)) << i;
		EXPECT_EQ(inventory_cycle_index(), i);
	}
	EXPECT_EQ(gumps().get_open_gumps().size(), 3u);
	press("INVENTORY");
	EXPECT_EQ(inventory_cycle_index(), 0);
	EXPECT_EQ(front_owner(), member(0));
	press("INVENTORY");
	EXPECT_EQ(front_owner(), member(1));
	EXPECT_EQ(gumps().get_open_gumps().size(), 3u);
}

TEST_F(Key_actions, StatsOfAMemberAndOfAnIndexPastTheParty) {
	const int shape = current_game->get_shape("gumps/statsdisplay");
	press("STATS", 2);
	EXPECT_NE(gumps().find_gump(member(2), shape), nullptr);
	EXPECT_EQ(stats_cycle_index(), 2);
	// Unlike INVENTORY, an index past the party falls back to the Avatar, and the cycle index
	// follows to 0.
	press("STATS", 9);
	EXPECT_NE(gumps().find_gump(member(0), shape), nullptr);
	EXPECT_EQ(stats_cycle_index(), 0);
	EXPECT_EQ(front_owner(), member(0));
	// Cycling opens the one still closed.
	press("STATS");
	EXPECT_NE(gumps().find_gump(member(1), shape), nullptr);
	EXPECT_EQ(stats_cycle_index(), 1);
}

// Global because the relay is a plain function pointer and cannot carry a captured vector. Tests
// clear it before they count.
std::vector<int> music_tracks;
bool record_music(bool, int track, bool, int, const std::string&) {
	music_tracks.push_back(track);
	return true;
}

TEST_F(Key_actions, PlayMusicStepsItsCounter) {
	// The capture keeps what audio start-up prints out of the test output; the text itself is
	// dropped.
	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	ASSERT_NE(Audio::get_ptr(), nullptr);
	Audio::get_ptr()->set_music_relay(&record_music);
	music_tracks.clear();
	// -2 steps back and plays. At counter 0 there is nothing earlier, so no track plays and the
	// counter stays.
	press("PLAY_MUSIC", -2);
	EXPECT_TRUE(music_tracks.empty());
	EXPECT_EQ(play_music_counter(), 0);
	// -1 plays the track at the counter and then moves on: tracks 0 and 1, leaving the counter at
	// 2.
	press("PLAY_MUSIC", -1);
	press("PLAY_MUSIC", -1);
	EXPECT_EQ(music_tracks, (std::vector<int>{0, 1}));
	EXPECT_EQ(play_music_counter(), 2);
	// From 2, -2 steps back to 1 and plays it. The explicit 7 plays track 7 and leaves the counter
	// at 7, not 8.
	press("PLAY_MUSIC", -2);
	press("PLAY_MUSIC", 7);
	EXPECT_EQ(music_tracks, (std::vector<int>{0, 1, 1, 7}));
	EXPECT_EQ(play_music_counter(), 7);
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
}

TEST_F(Key_actions, CheatSwitchesToggleOrSetQuietly) {
	cheat.enabled = true;
	press("TOGGLE_GOD_MODE", 1);
	EXPECT_TRUE(cheat.god_mode);
	press("TOGGLE_GOD_MODE", 1);
	EXPECT_TRUE(cheat.god_mode) << "an argument sets, it does not toggle";
	press("TOGGLE_GOD_MODE");
	EXPECT_FALSE(cheat.god_mode);
	press("TOGGLE_GOD_MODE", 0);
	EXPECT_FALSE(cheat.god_mode);
}

TEST_F(Key_actions, MapEditorKeyWithAnArgumentOnlyChangesTheMode) {
	cheat.enabled = true;
	press("TOGGLE_MAP_EDITOR", 1);
	EXPECT_TRUE(cheat.map_edit_mode);
	press("TOGGLE_MAP_EDITOR", 1);
	EXPECT_TRUE(cheat.map_edit_mode);
	// With no number the handler sees -1 and toggles, turning the mode off; the 0 that follows
	// sets it off again without effect.
	press("TOGGLE_MAP_EDITOR");
	EXPECT_FALSE(cheat.map_edit_mode);
	press("TOGGLE_MAP_EDITOR", 0);
	EXPECT_FALSE(cheat.map_edit_mode);
}

TEST_F(Key_actions, WalkingDelaysAndTargets) {
	const int s = gwin().get_std_delay();
	// With a base delay of 0 the paces compared below would be equal and the checks would prove
	// nothing.
	ASSERT_GT(s, 0);
	gwin().set_view_size(320, 200);
	gwin().center_view_on(avatar->get_tile_pos());
	const Tile_pos from = avatar->get_tile_pos();
	// Where the Avatar is headed, and at which step delay.
	auto walk = [&](const char* action, int arg) {
		// Clears any earlier walk and puts the Avatar back at the start, so the destination and
		// delay read below come from this press.
		avatar->stop_action();
		avatar->move(from.x, from.y, from.z);
		press(action, arg);
		Tile_pos dest;
		const bool heading = avatar->get_action() != nullptr && avatar->get_action()->get_destination(dest);
		EXPECT_TRUE(heading) << action;
		return std::pair<Tile_pos, int>(dest, avatar->get_frame_time());
	};
	auto [east, slow] = walk("WALK_EAST", 2);
	EXPECT_GT(east.x, from.x);
	EXPECT_EQ(east.y, from.y);
	EXPECT_EQ(slow, s * 2);
	// The other paces, as the handlers pass them on.
	const int32_t one[4] = {1, -1, -1, -1};
	EXPECT_EQ(walk_key_delay(one), s);
	// A null pointer counts as no numbers. Running takes half the base delay: with s at 100, 100 *
	// 200 / 400 is 50.
	EXPECT_EQ(walk_key_delay(nullptr), s * 200 / 400) << "running is on by default";
	// In combat the pace is the combat pace whatever the argument but 2.
	gwin().set_in_combat(true);
	// Combat is slower than the base pace, and the division drops the fraction: with s at 100,
	// 20000 / 150 is 133.
	EXPECT_EQ(walk_key_delay(nullptr), s * 200 / 150);
	const int32_t two[4] = {2, -1, -1, -1};
	EXPECT_EQ(walk_key_delay(two), s * 2);
	gwin().set_in_combat(false);
}

TEST_F(Key_actions, PartyKeysOpenTheLockOfTheirQuality) {
	auto door = world.world().place(door_shape, 90, 90);
	door->set_quality(7);
	EXPECT_FALSE(door->try_party_keys()) << "no key in the party";
	give(1, key_shape, 3);
	EXPECT_FALSE(door->try_party_keys()) << "a key of another lock";
	// A key in a locked strongbox stays there.
	auto box = Game_object::create<Container_game_object>(strongbox_shape, 0, 0, 0, 0);
	ASSERT_TRUE(packs[0]->add(box.get(), true));
	auto boxed = world.item(key_shape, 0, 7);
	ASSERT_TRUE(box->add(boxed.get(), true));
	EXPECT_FALSE(door->try_party_keys());
	// None of the refusals so far, for want of a key, a wrong quality or a locked box, may have
	// run any usecode.
	EXPECT_TRUE(world.usecode().calls.empty());
	Game_object* key = give(2, key_shape, 7, 2);
	EXPECT_TRUE(door->try_party_keys());
	ASSERT_EQ(world.usecode().calls.size(), 1u);
	// The key is the item whose usecode runs and the door is what it is applied to, as if the
	// player had clicked the door.
	EXPECT_EQ(world.usecode().calls[0].item, key);
	EXPECT_EQ(world.usecode().calls[0].clicked, door.get());
	EXPECT_FALSE(world.usecode().get_click_overrides().has_object) << "the overrides are put back";
}

TEST_F(Key_actions, AGuestsCompanionKeyIsTheHostsToUse) {
	auto door = world.world().place(door_shape, 90, 90);
	door->set_quality(7);
	friend_session().set_role(2);
	// The log of orders is shared between tests, so older entries must go before the exact
	// comparison below.
	player_order_calls().clear();
	give(2, key_shape, 7);
	EXPECT_FALSE(door->try_party_keys()) << "the Avatar steered: the party's keys are the host's";
	// The member holding the key has to be the controlled actor with the override on. Turning off
	// the override alone, further down, is enough to refuse again.
	gwin().set_controlled_actor(member(2));
	gwin().set_companion_override(true);
	EXPECT_TRUE(door->try_party_keys()) << "the companion carries the key";
	EXPECT_EQ(player_order_calls(), std::vector<std::string>{"ask_host_to_use_key"});
	EXPECT_TRUE(world.usecode().calls.empty()) << "nothing is used here";
	gwin().set_companion_override(false);
	EXPECT_FALSE(door->try_party_keys()) << "companion control off";
	gwin().set_controlled_actor(avatar.get());
}

TEST_F(Key_actions, HealingItemsWithoutAWoundedTargetUseNothing) {
	// Neither a potion nor bandages: no wait for a click at all.
	press("USE_HEALING_ITEMS");
	EXPECT_TRUE(world.usecode().calls.empty());
	give(1, bandage_shape, 0, 1);
	// Strength is the ceiling for health here: 10 of 10 is unhurt, and the later 4 of 10 counts as
	// wounded.
	avatar->set_property_value(Actor::strength, 10);
	avatar->set_property_value(Actor::health, 10);
	// The clicks are pushed through the SDL event queue, which needs the events subsystem running.
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
	// Nobody else under the pointer.
	members[0]->move(120, 120, 0);
	members[1]->move(124, 120, 0);
	gwin().set_scroll_tile(90, 90);
	int sx = 0;
	int sy = 0;
	gwin().object_screen_pos(avatar.get(), sx, sy);
	// Confirms that a point two pixels up and left of the Avatar's screen position really hits the
	// Avatar. Otherwise the "nothing used" check below could pass on a missed click.
	ASSERT_EQ(gwin().object_at_screen_point(sx - 2, sy - 2), avatar.get());
	const auto click = [&] { test_support::push_mouse_click(static_cast<float>(sx - 2), static_cast<float>(sy - 2)); };
	// Queued before the press, because the handler waits for a click and would find none in this
	// single thread.
	click();
	press("USE_HEALING_ITEMS");
	EXPECT_TRUE(world.usecode().calls.empty()) << "full health: the bandage stays";
	avatar->set_property_value(Actor::health, 4);
	click();
	press("USE_HEALING_ITEMS");
	ASSERT_EQ(world.usecode().calls.size(), 1u);
	EXPECT_EQ(world.usecode().calls[0].clicked, avatar.get());
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(Key_actions, QuicksaveFailureIsToldAndPlayGoesOn) {
	// Both messages are set so that the text shown tells failure from success.
	Message_table::set_message(762, "Saving failed.");
	Message_table::set_message(763, "Saved.");
	test_support::Temp_dir dir;
	std::ofstream(dir.path() / "plain").put('x');
	// A gamedat folder inside a plain file cannot be written.
	Path_aliases::set_alias("<GAMEDAT>", (dir.path() / "plain" / "gamedat").string());
	testing::internal::CaptureStderr();
	EXPECT_NO_THROW(press("QUICKSAVE"));
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(centre_text(), "Saving failed.");
	Message_table::clear();
}

TEST_F(Key_actions, GuestsMayNotSaveOrLoad) {
	Message_table::set_message(6174, "Only the host saves.");
	friend_session().set_role(2);
	for (const char* name : {"SAVE_RESTORE", "OLD_FILE_GUMP", "QUICKSAVE", "QUICKRESTORE"}) {
		// Removes the text left by the previous name, so each action has to show the refusal
		// itself.
		gwin().get_effects()->remove_texts();
		press(name);
		EXPECT_EQ(centre_text(), "Only the host saves.") << name;
	}
	Message_table::clear();
}

// The numbers of a key file reach the cheat actions as they stand: each is
// cut to what the game holds before anything counts with it. The counts of
// CREATE_ITEM and PARTY_INCREASE_LEVEL run in children with a time (and a
// memory) limit, so that a count of 2^31 shows as a failure rather than a
// run that never ends.
TEST_F(Key_actions, CheatNumbersFromTheKeyFileAreCutToWhatTheGameHolds) {
	// Earlier tests may have left threads running; a child forked beside
	// them could wait on a lock one of them held. It starts afresh instead.
	const std::string style = testing::FLAGS_gtest_death_test_style;
	// This style runs the test binary anew for the child instead of continuing in a bare fork.
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	const auto create_most = [&] {
		// When the time is up the signal ends the child, which is not an exit with code 0, so the
		// EXPECT_EXIT fails.
		alarm(20);
#if !defined(__SANITIZE_ADDRESS__)
		// 4 << 30 bytes is 4 GiB of address space. Left out under the address sanitizer, which
		// reserves far more than that for itself.
		const rlimit memory{size_t{4} << 30, size_t{4} << 30};
		setrlimit(RLIMIT_AS, &memory);
#endif
		testing::internal::CaptureStdout();
		press("CREATE_ITEM", key_shape, 0, INT_MAX);
		Game_object_vector made;
		avatar->collect_contents(made, key_shape, c_any_qual, c_any_framenum);
		// Exits at once without running destructors or exit handlers. Code 1 marks both bad ends:
		// no item made, or more than 10000.
		std::_Exit(made.empty() || made.size() > 10000 ? 1 : 0);
	};
	EXPECT_EXIT(create_most(), testing::ExitedWithCode(0), "");
	// Levels stop at the tenth: more raises than that only repeat the text.
	const auto raise_most = [&] {
		alarm(10);
		// Set in the child process, so the parent's switch is untouched.
		cheat.enabled = true;
		testing::internal::CaptureStdout();
		press("PARTY_INCREASE_LEVEL", INT_MAX);
		std::_Exit(0);
	};
	EXPECT_EXIT(raise_most(), testing::ExitedWithCode(0), "");
	testing::FLAGS_gtest_death_test_style = style;

	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	ASSERT_NE(Audio::get_ptr(), nullptr);
	Audio::get_ptr()->set_music_relay(&record_music);
	struct Case {
		int32_t argument;
		int track;   // what plays
		int counter; // the counter after
	};
	// Track 255 stands for no track: the counter runs 0 to 254.
	const Case cases[] = {
	    {INT_MAX, 254, 254}, {-1, 254, 254}, {-2, 253, 253}, {255, 254, 254},
	    {-3, 0, 0},          {INT_MIN, 0, 0}, {254, 254, 254}, {-1, 254, 254},
	};
	// The cases form one sequence, since the counter carries over. INT_MAX is cut to 254; -1 plays
	// 254 and cannot move past it; -2 then steps back to 253. 255 is cut to 254, and -3 and
	// INT_MIN become 0. Reordering the rows would change the tracks expected after -1 and -2.
	for (const Case& c : cases) {
		music_tracks.clear();
		press("PLAY_MUSIC", c.argument);
		EXPECT_EQ(music_tracks, std::vector<int>{c.track}) << c.argument;
		EXPECT_EQ(play_music_counter(), c.counter) << c.argument;
	}
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
}

// "config/gameplay/running" is a switch as every other: "yes" in any case
// or "1" is on. Start-up reads it into run_pace_flag, the walking keys
// follow that, and the running toggle flips it and writes it back.
TEST_F(Key_actions, RunningIsReadAsASwitchAndTheToggleFlipsIt) {
	test_support::Temp_dir dir;
	dir.write("orvan.cfg", "<config>\n</config>\n");
	Config_store store("config");
	store.read_file(dir.str() + "/orvan.cfg");
	// The global is pointed at a store on this test's stack, so the old pointer has to be put back
	// before the test ends.
	Config_store* const saved = config;
	config = &store;
	const bool saved_flag = run_pace_flag;
	const int s = gwin().get_std_delay();
	// With s at 100, running gives 50 and walking 100, so a wrong switch value shows in the delay.
	const int run = s * 200 / 400;
	const int walk = s * 200 / 200;
	struct Case {
		const char* text;
		bool running;
		const char* toggled;
	};
	const Case cases[] = {
	    {"yes", true, "no"}, {"YES", true, "no"}, {"Yes", true, "no"}, {"1", true, "no"},
	    {"no", false, "yes"}, {"0", false, "yes"}, {"NO", false, "yes"},
	};
	for (const Case& c : cases) {
		store.set_string("config/gameplay/running", c.text, false);
		// Repeats the start-up read by hand; the final true is the value used when the key is
		// absent.
		store.get_bool("config/gameplay/running", run_pace_flag, true);
		EXPECT_EQ(walk_key_delay(nullptr), c.running ? run : walk) << c.text;
		// Writes back the plain word whatever spelling was there: "1" and "YES" both become "no",
		// and "0" becomes "yes".
		toggle_running();
		std::string text;
		store.get_string("config/gameplay/running", text, "");
		EXPECT_EQ(text, c.toggled) << c.text;
		EXPECT_EQ(walk_key_delay(nullptr), c.running ? walk : run) << c.text << " toggled";
	}
	run_pace_flag = saved_flag;
	config = saved;
}

TEST_F(Key_actions, CreateItemGivesTheAvatarItemsAndRunBindingChecksTheGame) {
	Message_table::set_message(766, "Created.");
	press("CREATE_ITEM", key_shape, 1, 5);
	Game_object_vector found;
	// Quality comes before frame in this search, the reverse of the press above: 5 is the quality,
	// 1 the frame.
	avatar->collect_contents(found, key_shape, 5, 1);
	EXPECT_FALSE(found.empty()) << "shape 641, frame 1, quality 5";
	EXPECT_EQ(centre_text(), "Created.");
	// Serpent Isle's rows do not run in Black Gate, even with cheats on.
	cheat.enabled = true;
	Key_binding naked;
	naked.action = Keybinder::action_of("TOGGLE_NAKED");
	// The binding counts as handled although its action does not run, so the proof is in the
	// Avatar's flag.
	EXPECT_TRUE(Keybinder::run_binding(naked, true));
	EXPECT_FALSE(avatar->get_flag(38)) << "the Avatar stays dressed";
	Message_table::clear();
}

} // namespace

// The result tells whether the name is known, not whether the action ran: with cheats off the call
// returns true and changes nothing, and an unknown name gives false.
TEST_F(Key_actions, AControllerEntryRunsItsActionAsItsKeyWould) {
	EXPECT_TRUE(run_key_action_entry("TOGGLE_GOD_MODE"));
	EXPECT_FALSE(cheat.god_mode) << "a cheat key does nothing while cheats are off";
	cheat.enabled = true;
	EXPECT_TRUE(run_key_action_entry("TOGGLE_GOD_MODE"));
	EXPECT_TRUE(cheat.god_mode) << "no number: the switch toggles, as from a key without numbers";
	EXPECT_TRUE(run_key_action_entry("TOGGLE_GOD_MODE"));
	EXPECT_FALSE(cheat.god_mode);
	EXPECT_FALSE(run_key_action_entry("NO_SUCH_ACTION"));
}
