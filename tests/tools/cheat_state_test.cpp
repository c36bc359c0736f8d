// The cheat switches, settings, egg displays, the Avatar's looks and the
// one-shot cheat actions on a small world with a party: every command with
// cheats off does nothing, with cheats on it flips, says and acts.
#include "actors/dead_body.h"
#include "actors/npc_actor.h"
#include "app/input_state.h"
#include "conf/config_store.h"
#include "friend/friend_session.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "shapes/message_table.h"
#include "support/party_world.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "tools/cheat_map.h"
#include "tools/cheat_screen.h"
#include "tools/shape_browser.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace ws = test_support::world_shape;

namespace {
// The digits stand for the party members that the tests fetch as follower(1) and follower(2).
const std::vector<std::string> cheat_state_picture = {
    "............",
    "..@..1..2...",
    "............",
    "............",
};

// Tests a Cheat_state of its own rather than the global one. Cheats are off at the start, so a
// test that needs them sets enabled itself.
class Cheats : public testing::Test {
protected:
	void SetUp() override {
		// Each message reads as its own number, "t768" for 768, so a check on the shown text tells
		// exactly which message was used.
		for (int n = 768; n <= 811; n++) {
			Message_table::set_message(static_cast<uint32_t>(n), "t" + std::to_string(n));
		}
		// A global that some tests switch to Serpent Isle; TearDown puts it back even when a check
		// has failed.
		saved_type = game_type;
		game_type = BLACK_GATE;
		state.init();
	}
	void TearDown() override {
		Message_table::clear();
		game_type = saved_type;
	}
	Game_window& gwin() { return party.window(); }
	// The newest centred text, "" when none.
	std::string said() {
		// New texts are added at the back. An old text stays the newest until another comes, so a
		// test for silence compares texts() instead.
		const auto& texts = gwin().get_effects()->get_texts();
		return texts.empty() ? "" : texts.back()->get_text();
	}
	size_t texts() { return gwin().get_effects()->get_texts().size(); }

	Orvan_Game saved_type = NO_GAME;
	test_support::Party_world party{cheat_state_picture, 100, 100};
	// Declared after party and therefore destroyed before it, while the window and the actors
	// still exist.
	Cheat_state state;
};

TEST_F(Cheats, SwitchesFlipAndSayOnlyWhileCheatsAreOn) {
	// Pointers to members let one loop drive all the switches; on and off are the messages for the
	// state just reached.
	struct Case {
		const char* name;
		void (Cheat_state::*toggle)();
		bool Cheat_state::*flag;
		int on;
		int off;
	};
	const Case cases[] = {
	    {"god", &Cheat_state::toggle_god_mode, &Cheat_state::god_mode, 768, 769},
	    {"wizard", &Cheat_state::toggle_wizard_mode, &Cheat_state::wizard_mode, 770, 771},
	    {"infravision", &Cheat_state::toggle_infravision, &Cheat_state::infravision, 774, 775},
	    {"pick pocket", &Cheat_state::toggle_pick_pocket, &Cheat_state::pick_pocket, 776, 777},
	    {"hack mover", &Cheat_state::toggle_hack_mover, &Cheat_state::hack_mover, 778, 779},
	    {"grab actor", &Cheat_state::toggle_grab_actor, &Cheat_state::grab_actor, 796, 797},
	    {"npc numbers", &Cheat_state::toggle_npc_numbers, &Cheat_state::npc_numbers, 798, 799},
	};
	EXPECT_TRUE(state.grab_actor) << "the one switch that starts on";
	for (const Case& c : cases) {
		state.enabled = false;
		// Checks are made against the value found, not against false, because grab_actor starts
		// on: its first flip says 797 and its second 796.
		const bool before = state.*c.flag;
		const size_t shown = texts();
		(state.*c.toggle)();
		EXPECT_EQ(state.*c.flag, before) << c.name;
		EXPECT_EQ(texts(), shown) << c.name << ": nothing said";
		state.enabled = true;
		(state.*c.toggle)();
		EXPECT_EQ(state.*c.flag, !before) << c.name;
		EXPECT_EQ(said(), "t" + std::to_string(!before ? c.on : c.off)) << c.name;
		(state.*c.toggle)();
		EXPECT_EQ(said(), "t" + std::to_string(before ? c.on : c.off)) << c.name;
	}
}

// What the commands can change, taken before and after one of them.
struct World_look {
	bool eggs = false;
	int egg_areas = 0;
	bool female = false;
	bool petra = false;
	bool naked = false;
	int skin = 0;
	bool tile_grid = false;
	int edit_lift = 0;
	Actor* grabbed = nullptr;
	int health = 0;
	int exp = 0;
	int skip_lift = 0;
	int hour = 0;
	int minute = 0;
	Tile_pos at;
	size_t near_avatar = 0;
	size_t texts = 0;
	// Compares every member, so a field added here is covered at once, but only if look() fills it
	// too. The text count is among them, so a message shown with cheats off counts as a change.
	bool operator==(const World_look&) const = default;
};

// Runs each command twice from the same start, first with cheats off and then on. Off must leave
// the whole World_look equal; on must pass the command's own check and show its text.
TEST_F(Cheats, EveryCommandActsOnlyWhileCheatsAreOn) {
	game_type = SERPENT_ISLE; // the Petra flag too
	Npc_actor& avatar = party.avatar();
	Npc_actor& hurt = party.follower(1);
	const Tile_pos start = avatar.get_tile_pos();
	auto look = [&] {
		World_look l;
		l.eggs = gwin().eggs_shown();
		l.egg_areas = gwin().get_egg_area_mode();
		l.female = avatar.get_type_flag(Actor::tf_sex);
		l.petra = avatar.get_flag(35);
		l.naked = avatar.get_flag(38);
		l.skin = avatar.get_skin_color();
		l.tile_grid = state.tile_grid;
		l.edit_lift = state.edit_lift;
		l.grabbed = state.cheat_screen->get_grabbed_actor();
		l.health = hurt.property_value(Actor::health);
		l.exp = hurt.property_value(Actor::exp);
		l.skip_lift = gwin().get_skip_lift();
		l.hour = gwin().get_clock()->get_hour();
		l.minute = gwin().get_clock()->get_minute();
		l.at = avatar.get_tile_pos();
		// Counts what lies around the Avatar, which is how an item made by a command shows up.
		Game_object_vector found;
		avatar.search_nearby(found, c_any_shapenum, 6, 0);
		l.near_avatar = found.size();
		l.texts = texts();
		return l;
	};
	struct Case {
		const char* name;
		std::function<void()> run;
		// What it changes while cheats are on, and the text it shows ("" none).
		std::function<bool(const World_look& before, const World_look& after)> acted;
		std::string text;
	};
	using L = const World_look&;
	// Values that follow from reset(): the roof goes from 16 to 11, and 7:40 moves on to 9:00,
	// shown as message 786 with the hour joined on, "t7869:00". Where the check just returns true,
	// the run with cheats on tests only that the command returns and shows no text.
	const Case cases[] = {
	    {"eggs", [&] { state.toggle_eggs(); }, [](L b, L a) { return a.eggs != b.eggs; }, "t782"},
	    {"egg areas", [&] { state.cycle_egg_areas(); }, [](L b, L a) { return a.egg_areas != b.egg_areas; }, "t800"},
	    {"gender", [&] { state.change_gender(); }, [](L b, L a) { return a.female != b.female; }, "t781"},
	    {"petra", [&] { state.toggle_petra(); }, [](L b, L a) { return a.petra != b.petra; }, ""},
	    {"naked", [&] { state.toggle_naked(); }, [](L b, L a) { return a.naked != b.naked; }, ""},
	    // This world has no skin table: the skin steps in the shown game's test.
	    {"skin", [&] { state.change_skin(); }, [](L, L) { return true; }, ""},
	    {"tile grid", [&] { state.toggle_tile_grid(); },
	     [](L b, L a) { return a.tile_grid != b.tile_grid; }, ""},
	    {"edit lift", [&] { state.set_edit_lift(5); }, [](L, L a) { return a.edit_lift == 5; }, ""},
	    {"grab", [&] { state.set_grabbed_actor(&hurt); }, [&](L, L a) { return a.grabbed == &hurt; }, ""},
	    {"heal", [&] { state.heal_party(); }, [](L b, L a) { return a.health != b.health; }, "t795"},
	    {"level", [&] { state.party_increase_level(); }, [](L b, L a) { return a.exp > b.exp; }, "t784"},
	    {"roof down", [&] { state.decrement_skip_lift(); }, [](L, L a) { return a.skip_lift == 11; }, ""},
	    {"roof set", [&] { state.set_skip_lift(3); }, [](L, L a) { return a.skip_lift == 3; }, ""},
	    {"next period", [&] { state.next_time_period(); }, [](L, L a) { return a.hour == 9 && a.minute == 0; },
	     "t7869:00"},
	    {"cursor teleport", [&] { state.teleport_to_cursor(); }, [](L b, L a) { return a.at != b.at; }, "t787"},
	    {"create item", [&] { state.create_last_browsed_item(); },
	     [](L b, L a) { return a.near_avatar == b.near_avatar + 1; }, "t791"},
	    {"shape browser", [&] { state.open_shape_browser(); }, [](L, L) { return true; }, ""},
	    {"cheat screen", [&] { state.open_cheat_screen(); }, [](L, L) { return true; }, ""},
	};
	for (const Case& c : cases) {
		// The same start for both runs.
		auto reset = [&] {
			// Each value leaves its command something to do: health 4 under strength 20 can be
			// healed, experience 0 can rise, and the pointer lies off the Avatar's tile. A command
			// added to the table needs its starting value here as well.
			gwin().set_eggs_shown(false);
			gwin().set_egg_area_mode(0);
			avatar.clear_type_flag(Actor::tf_sex);
			avatar.clear_flag(35);
			avatar.clear_flag(38);
			// Takes back the teleport of an earlier case, which would otherwise shift the search
			// around the Avatar.
			avatar.move(start.x, start.y, start.z);
			state.tile_grid = false;
			state.edit_lift = 0;
			state.cheat_screen->set_grabbed_actor(nullptr);
			hurt.set_property_value(Actor::strength, 20);
			hurt.set_property_value(Actor::health, 4);
			hurt.set_property_value(Actor::exp, 0);
			gwin().set_skip_lift(16);
			gwin().get_clock()->set_time(0, 7, 40, 0);
			gwin().set_scroll(95, 95);
			input_state().pointer_x = 40;
			input_state().pointer_y = 24;
			state.browser->show(Shape_browser::main_shapes, ws::stone, 0);
		};
		reset();
		state.enabled = false;
		const World_look off_before = look();
		c.run();
		EXPECT_EQ(look(), off_before) << c.name << ": cheats off change nothing";
		int shape = 0;
		int frame = 0;
		// The browser stands on a valid shape, so the refusal comes from the switch alone.
		EXPECT_FALSE(state.get_browsed_shape(shape, frame)) << c.name;

		reset();
		state.enabled = true;
		// Taken anew because reset() doesn't remove texts: the count goes on growing from case to
		// case.
		const World_look on_before = look();
		c.run();
		const World_look after = look();
		EXPECT_TRUE(c.acted(on_before, after)) << c.name;
		if (c.text.empty()) {
			EXPECT_EQ(after.texts, on_before.texts) << c.name << ": no text";
		} else {
			EXPECT_EQ(said(), c.text) << c.name;
		}
		// Items made by the command go again.
		Game_object_vector made;
		// The browser was set to the stone shape, so an item created is a stone. Left lying, it
		// would add to the next cases' counts.
		avatar.search_nearby(made, ws::stone, 6, 0);
		for (Game_object* obj : made) {
			obj->remove_self();
		}
	}
	// The pointer position is global and would carry over into other tests.
	input_state() = Input_state();
}

TEST_F(Cheats, GodModeTakesThePartysAttackModesBack) {
	// Both modes differ from 0, so a 0 afterwards can only come from the switch.
	party.avatar().set_attack_mode(3, true);
	party.follower(1).set_attack_mode(7, true);
	state.enabled = true;
	state.toggle_god_mode();
	EXPECT_EQ(party.avatar().get_attack_mode(), 0);
	EXPECT_EQ(party.follower(1).get_attack_mode(), 0);
	// Set again while god mode is on, to show that only switching on resets the modes.
	party.follower(1).set_attack_mode(7, true);
	state.toggle_god_mode();
	EXPECT_EQ(party.follower(1).get_attack_mode(), 7) << "switching off leaves them";
}

TEST_F(Cheats, SettingsWordsAndCase) {
	test_support::Temp_dir dir;
	// The settings are read and written through this global pointer, which each round turns to a
	// store of its own.
	Config_store* saved = config;
	struct Case {
		const char* cheat;
		const char* feeding;
		bool enabled;
		int feeding_mode;
	};
	// Only the exact word "yes" turns cheats on; "YES", "Yes" and "1" leave them off. The feeding
	// words are matched whatever their case: "DISABLED" gives 2 just as "disabled" does. An
	// unknown word or a missing entry gives 0.
	const Case cases[] = {
	    {"yes", "Automatic", true, 1}, {"YES", "disabled", false, 2}, {"Yes", "DISABLED", false, 2},
	    {"1", "manual", false, 0},     {"no", "often", false, 0},     {nullptr, nullptr, false, 0},
	};
	for (const Case& c : cases) {
		std::string text = "<config><gameplay>";
		if (c.cheat != nullptr) {
			text += std::string("<cheat>") + c.cheat + "</cheat><feeding>" + c.feeding + "</feeding>";
		}
		text += "</gameplay></config>\n";
		dir.write("orvan.cfg", text);
		Config_store store("config");
		store.read_file(dir.str() + "/orvan.cfg");
		config = &store;
		Cheat_state fresh;
		// A value no setting can give, so a 0 afterwards was written by load_settings and isn't
		// merely left over.
		fresh.feeding_mode = 9;
		fresh.load_settings();
		EXPECT_EQ(fresh.enabled, c.enabled) << (c.cheat ? c.cheat : "none");
		EXPECT_EQ(fresh.feeding_mode, c.feeding_mode) << (c.feeding ? c.feeding : "none");
		// The capture encloses init alone, which prints its line only when the settings had turned
		// cheats on.
		testing::internal::CaptureStdout();
		fresh.init();
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.enabled ? "Cheats enabled.\n" : "");

		// Saved at once; a mode outside 0-2 stays in memory only.
		fresh.set_enabled(!c.enabled);
		std::string stored;
		store.get_string("config/gameplay/cheat", stored, "");
		EXPECT_EQ(stored, c.enabled ? "no" : "yes");
		fresh.set_feeding_mode(2, false);
		store.get_string("config/gameplay/feeding", stored, "");
		EXPECT_EQ(stored, "disabled");
		// 5 has no word to store, so the entry keeps the "disabled" of the call before.
		fresh.set_feeding_mode(5, false);
		EXPECT_EQ(fresh.feeding_mode, 5);
		store.get_string("config/gameplay/feeding", stored, "");
		EXPECT_EQ(stored, "disabled");
		// Must come before the round ends, as store is destroyed there and the pointer would be
		// left dangling.
		config = saved;
	}
}

TEST_F(Cheats, AGuestCannotEnableAndDisableAllLeavesMapEditing) {
	// Role 2 makes the player a guest. The session is shared, so role 0 is put back before the
	// rest of the test.
	friend_session().set_role(2);
	state.set_enabled(true);
	EXPECT_FALSE(state.enabled) << "a guest plays without cheats";
	friend_session().set_role(0);

	state.set_enabled(true);
	state.launch_map_editor();
	ASSERT_TRUE(state.map_edit_mode);
	state.god_mode = state.wizard_mode = state.infravision = state.pick_pocket = true;
	state.npc_numbers = state.hack_mover = state.tile_grid = true;
	// The opposite of its default: had disable_all reset the switch instead of leaving it, it
	// would be true afterwards.
	state.grab_actor = false;
	// Edit mode is kept as well, even though map editing itself ends.
	state.edit_mode = 3;
	state.disable_all();
	EXPECT_FALSE(state.map_edit_mode) << "left through the editor's switch";
	EXPECT_FALSE(state.enabled);
	// The list copies the flags as they are after disable_all.
	for (bool flag : {state.god_mode, state.wizard_mode, state.infravision, state.pick_pocket, state.npc_numbers,
	                  state.hack_mover}) {
		EXPECT_FALSE(flag);
	}
	EXPECT_FALSE(state.grab_actor) << "kept";
	EXPECT_TRUE(state.tile_grid) << "kept";
	EXPECT_EQ(state.edit_mode, 3u);
}

TEST_F(Cheats, EggAreasCycleThroughTheKinds) {
	state.enabled = true;
	struct Case {
		int before;
		int after;
		int text;
	};
	// The cycle runs 0, -1, 1 and up to 8, then 10, 11 and back to 0. Mode 9 is skipped, so the
	// message is 801 plus the mode up to 8 but 800 plus the mode after it: 8 gives 809 and 10
	// gives 810. The values outside the cycle, 9 and -2, also go to 0.
	const Case cases[] = {{0, -1, 800}, {-1, 1, 802},  {1, 2, 803}, {4, 5, 806},  {7, 8, 809},
	                      {8, 10, 810}, {10, 11, 811}, {9, 0, 801}, {11, 0, 801}, {-2, 0, 801}};
	for (const Case& c : cases) {
		// Hidden again for each case, so that eggs shown afterwards were shown by this very step.
		gwin().set_eggs_shown(false);
		gwin().set_egg_area_mode(c.before);
		state.cycle_egg_areas();
		EXPECT_EQ(gwin().get_egg_area_mode(), c.after) << c.before;
		EXPECT_EQ(said(), "t" + std::to_string(c.text)) << c.before;
		EXPECT_EQ(gwin().eggs_shown(), c.before == 0) << "only the first step shows the eggs";
	}
	// Areas may be chosen while the eggs are hidden. Showing the eggs keeps the mode, hiding them
	// sets it to 0.
	gwin().set_egg_area_mode(5);
	gwin().set_eggs_shown(false);
	state.toggle_eggs();
	EXPECT_TRUE(gwin().eggs_shown());
	EXPECT_EQ(said(), "t782");
	EXPECT_EQ(gwin().get_egg_area_mode(), 5);
	state.toggle_eggs();
	EXPECT_FALSE(gwin().eggs_shown());
	EXPECT_EQ(gwin().get_egg_area_mode(), 0) << "hiding the eggs hides their areas";
	EXPECT_EQ(said(), "t783");
	// With cheats off both calls must leave the hidden eggs and mode 0 as they are.
	state.enabled = false;
	state.cycle_egg_areas();
	state.toggle_eggs();
	EXPECT_EQ(gwin().get_egg_area_mode(), 0);
	EXPECT_FALSE(gwin().eggs_shown());
}

TEST_F(Cheats, TheAvatarsLooks) {
	Npc_actor& avatar = party.avatar();
	state.change_gender();
	EXPECT_FALSE(avatar.get_type_flag(Actor::tf_sex)) << "cheats off";
	state.enabled = true;
	state.change_gender();
	// The flag set means female and goes with message 781; clearing it brings 780.
	EXPECT_TRUE(avatar.get_type_flag(Actor::tf_sex));
	EXPECT_EQ(said(), "t781");
	state.change_gender();
	EXPECT_FALSE(avatar.get_type_flag(Actor::tf_sex));
	EXPECT_EQ(said(), "t780");

	state.toggle_naked();
	EXPECT_TRUE(avatar.get_flag(38));
	state.toggle_naked();
	EXPECT_FALSE(avatar.get_flag(38));
	state.toggle_petra();
	EXPECT_FALSE(avatar.get_flag(35)) << "Black Gate has no Petra";
	// The same call now takes effect, so it was the game that held it back and not the cheat
	// switch.
	game_type = SERPENT_ISLE;
	state.toggle_petra();
	EXPECT_TRUE(avatar.get_flag(35));
}

TEST_F(Cheats, HealingRaisesTheDeadWhoseBodyLies) {
	Npc_actor& avatar = party.avatar();
	Npc_actor& dead = party.follower(1);
	Npc_actor& hurt = party.follower(2);
	// The first follower's body lies far off.
	auto body = Game_object::create<Dead_body>(ws::stone, 0, 0, 0, 0, dead.get_npc_num());
	// Far from the party, so that the raised follower standing within 2 tiles of the Avatar proves
	// that the body was moved.
	body->move(140, 130, 0);
	// Healing finds the body by the follower's number, so it has to be entered for that number as
	// well as lie in the world.
	gwin().set_body(dead.get_npc_num(), body.get());
	{
		// Holds the actor through its removal, which could otherwise drop the last reference
		// before the dead flag, 4, is set on it.
		Game_object_shared keep;
		dead.remove_self(&keep);
		dead.set_flag(4);
	}
	// From here on the body belongs to the world alone, as a real one would.
	body.reset();
	hurt.set_property_value(Actor::strength, 18);
	// Health, food and flags 7 and 8 are all put out of order so that one call has to mend them.
	// Health must come back to the strength of 18, and food to 30.
	hurt.set_property_value(Actor::health, 3);
	hurt.set_property_value(Actor::food_level, 2);
	hurt.set_flag(8);
	hurt.set_flag(7);
	state.heal_party();
	EXPECT_EQ(hurt.property_value(Actor::health), 3) << "cheats off";

	state.enabled = true;
	state.heal_party();
	EXPECT_EQ(said(), "t795");
	EXPECT_FALSE(dead.get_flag(4)) << "risen from the body";
	EXPECT_NE(dead.get_chunk(), nullptr);
	// The link to the body goes with it; a stale one would let the same follower be raised twice.
	EXPECT_EQ(gwin().body_of(dead.get_npc_num()), nullptr);
	EXPECT_LE(dead.distance_to(avatar), 2) << "the body was brought to the Avatar first";
	EXPECT_EQ(hurt.property_value(Actor::health), 18);
	EXPECT_EQ(hurt.property_value(Actor::food_level), 30);
	EXPECT_FALSE(hurt.get_flag(8));
	EXPECT_FALSE(hurt.get_flag(7));

	// A dead member whose body is gone stays dead.
	hurt.set_flag(4);
	// No body was ever entered for this follower. The dead must be passed over by the healing too,
	// or health would rise while flag 4 stays set.
	hurt.set_property_value(Actor::health, 0);
	state.heal_party();
	EXPECT_TRUE(hurt.get_flag(4));
	EXPECT_EQ(hurt.property_value(Actor::health), 0);
}

TEST_F(Cheats, LevelsStopAtTen) {
	state.enabled = true;
	struct Case {
		int exp;
		int after;
	};
	// Experience goes up to exactly the start of the next level: 99 and 0 both give 100, 150 gives
	// 200. The thresholds double from 100, so the tenth level starts at 25600. From there on
	// nothing changes, and 40000 is not cut back either.
	const Case cases[] = {{0, 100}, {99, 100}, {100, 200}, {150, 200}, {12800, 25600}, {25600, 25600}, {40000, 40000}};
	for (const Case& c : cases) {
		party.avatar().set_property_value(Actor::exp, c.exp);
		// The followers already stand at the top level, so the Avatar alone decides between 784,
		// someone rose, and 785, nobody did.
		party.follower(1).set_property_value(Actor::exp, 25600);
		party.follower(2).set_property_value(Actor::exp, 25600);
		state.party_increase_level();
		EXPECT_EQ(party.avatar().property_value(Actor::exp), c.after) << c.exp;
		EXPECT_EQ(said(), c.after != c.exp ? "t784" : "t785") << c.exp;
	}
}

TEST_F(Cheats, RoofLiftSteps) {
	state.enabled = true;
	struct Case {
		bool set;
		int value;
		int before;
		int after;
	};
	// Stepping down goes from 16 straight to 11, then by one to 0, and from 0 back to 16. Setting
	// is stricter: 12 and 0 are refused and the old value stays, while 1 and 16 are taken. So 0
	// can be reached by stepping but not by setting.
	const Case cases[] = {{false, 0, 16, 11}, {false, 0, 0, 16}, {false, 0, 5, 4}, {false, 0, 1, 0},
	                      {true, 12, 5, 5},   {true, 16, 5, 16}, {true, 1, 16, 1}, {true, 0, 16, 16}};
	for (const Case& c : cases) {
		gwin().set_skip_lift(c.before);
		if (c.set) {
			state.set_skip_lift(c.value);
		} else {
			state.decrement_skip_lift();
		}
		EXPECT_EQ(gwin().get_skip_lift(), c.after) << c.before << " " << c.value;
	}
}

TEST_F(Cheats, TheNextPeriodShowsItsHourAndTwoDigitMinutes) {
	Game_clock& clock = *gwin().get_clock();
	clock.set_time(0, 7, 40, 0);
	state.next_time_period();
	EXPECT_EQ(clock.get_hour(), 7) << "cheats off";
	state.enabled = true;
	// Cheats are on at this point, so the clock standing still is due to map editing.
	state.map_edit_mode = true;
	state.next_time_period();
	EXPECT_EQ(clock.get_hour(), 7) << "not in map-edit mode";
	state.map_edit_mode = false;
	state.next_time_period();
	EXPECT_EQ(clock.get_hour(), 9);
	// Message 786 comes first, then the hour without a leading zero and the minutes with one.
	EXPECT_EQ(said(), "t7869:00");
}

TEST_F(Cheats, TeleportsToThePointerAndTheMapPictureWrap) {
	state.enabled = true;
	gwin().set_scroll(95, 95);
	input_state().pointer_x = 40;
	input_state().pointer_y = 24;
	state.teleport_to_cursor();
	// The pointer is 40 / 8 = 5 tiles right and 24 / 8 = 3 down from the scroll position: 95 + 5 =
	// 100 and 95 + 3 = 98.
	EXPECT_EQ(party.avatar().get_tile_pos(), Tile_pos(100, 98, 0));
	EXPECT_EQ(said(), "t787");
	// Left of the view's left edge at the world's seam: the tile wraps.
	gwin().set_scroll(0, 0);
	input_state().pointer_x = -16;
	input_state().pointer_y = 8;
	state.teleport_to_cursor();
	// -16 / 8 is tile -2, which on a world of 3072 tiles becomes 3070. It must be wrapped before
	// the move, as a negative tile has no chunk.
	EXPECT_EQ(party.avatar().get_tile_pos(), Tile_pos(3070, 1, 0));

	// A map picture 196 pixels wide: its frame of 2 pixels is left out.
	EXPECT_EQ(Cheat_map::layer_to_tile(2, 196), 8);
	// Without the frame 192 pixels show 3072 tiles, 16 to a pixel, and the result is the middle of
	// the pixel: (193 - 2) * 16 + 8 = 3064. Pixel 0 gives -2 * 16 + 8 = -24, which wraps to 3048.
	EXPECT_EQ(Cheat_map::layer_to_tile(193, 196), 3064);
	EXPECT_EQ(Cheat_map::layer_to_tile(0, 196), 3048) << "the negative tile wraps";
	// 3071 / 16 is 191. The 2 pixels of the frame are not added here, so the result counts from
	// inside the frame and doesn't undo layer_to_tile as it stands.
	EXPECT_EQ(Cheat_map::tile_to_layer(3071, 196), 191);
	input_state() = Input_state();
}

TEST_F(Cheats, NextMapWithOneMapAndMapTexts) {
	// Cheats are off here, and the message comes all the same. With a single map there is nowhere
	// to go, so map 0 stays.
	state.teleport_next_map();
	EXPECT_EQ(said(), "t788") << "one map only";
	EXPECT_EQ(gwin().get_map()->get_num(), 0);
}

TEST_F(Cheats, ItemsComeFromTheMainShapesFileOnly) {
	state.enabled = true;
	// Starts from -1 so that the zeros below must have been written by the call.
	int shape = -1;
	int frame = -1;
	// A browser not yet opened stands at the main file's first shape.
	ASSERT_TRUE(state.get_browsed_shape(shape, frame));
	EXPECT_EQ(shape, 0);
	EXPECT_EQ(frame, 0);
	// Same shape number, other file: only the file keeps it from being made into an item.
	state.browser->show(Shape_browser::faces, ws::stone, 0);
	state.create_last_browsed_item();
	EXPECT_EQ(said(), "t793") << "a face is no item";
	EXPECT_FALSE(state.get_browsed_shape(shape, frame));
	state.browser->show(Shape_browser::main_shapes, ws::bed, 2);
	ASSERT_TRUE(state.get_browsed_shape(shape, frame));
	EXPECT_EQ(shape, ws::bed);
	state.create_last_browsed_item();
	EXPECT_EQ(said(), "t791");
	Game_object_vector found;
	party.avatar().search_nearby(found, ws::bed, 4, 0);
	ASSERT_EQ(found.size(), 1u);
	// The frame chosen in the browser carries over to the item, and flag 11 is set on it.
	EXPECT_EQ(found[0]->get_framenum(), 2);
	EXPECT_TRUE(found[0]->get_flag(11));
	// The browser still stands on the bed, which would be accepted if cheats were on.
	state.enabled = false;
	EXPECT_FALSE(state.get_browsed_shape(shape, frame));
}

} // namespace
