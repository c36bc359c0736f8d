// The synthetic development game played with the target keys: E steps the
// thing target nearest first and never onto what a roof hides, Q steps the
// persons (others before the party, the hostile first in combat mode), and
// the Space family acts on what the target line announces. The frames at the
// marks whose names do not start with "seen_" match the pictures kept
// beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew); the targets and
// the target line at every mark are checked here.
#include "actors/actor.h"
#include "app/chat_lines.h"
#include "app/party_queries.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "gumps/gump_handler.h"
#include "input/action_choices.h"
#include "input/hint_line.h"
#include "input/targeting.h"
#include "objs/game_object.h"
#include "shapes/font_registry.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_mouse.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
const char* const noted_prefix = "seen_";

// What a mark shows: the thing target as its shape and its tile as an
// offset from base (or "-"), the person target's NPC number (or "-"), and
// the target line's two lines.
struct Mark_note {
	std::string mark;
	std::string thing;
	std::string person;
	std::string line;
	std::string detail;
	bool combat = false;
	std::string avatar; // its tile as an offset from base
	int modal = 0;      // modal windows running
	std::string flags;  // the scene's usecode flags that are set
	std::string choices; // the thing target's menu labels
	std::string attacking; // the Avatar's attack target's NPC number, or "-"
};

std::string thing_text(const Game_object* obj, const Synthetic_game_numbers& n) {
	if (obj == nullptr) {
		return "-";
	}
	if (obj->get_owner() != nullptr) {
		return std::to_string(obj->get_shapenum()) + " inside " + std::to_string(obj->get_owner()->get_shapenum());
	}
	const Tile_pos t = obj->get_tile_pos();
	return std::to_string(obj->get_shapenum()) + " at " + std::to_string(t.x - n.base_x) + "," +
	       std::to_string(t.y - n.base_y);
}

Mark_note note_of(Game_window& gwin, const std::string& mark, const Synthetic_game_numbers& n) {
	Mark_note note;
	note.mark = mark;
	note.thing = thing_text(item_target(), n);
	const Actor* person = gwin.player_target();
	note.person = person != nullptr ? std::to_string(person->get_npc_num()) : "-";
	note.line = hint_line().last_text;
	note.detail = hint_line().detail;
	note.combat = gwin.in_combat();
	note.modal = gwin.get_gump_handler()->get_modal_depth();
	for (const int flag : {synthetic_targeting::door_opened_flag, synthetic_targeting::member_spoke_flag}) {
		if (gwin.get_usecode()->global_flag(static_cast<size_t>(flag))) {
			note.flags += " " + std::to_string(flag);
		}
	}
	if (item_target() != nullptr) {
		for (const std::string& label : target_choice_labels()) {
			note.choices += label + "|";
		}
	}
	const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
	note.avatar = std::to_string(a.x - n.base_x) + "," + std::to_string(a.y - n.base_y);
	const Game_object* aim = gwin.get_main_actor()->get_target();
	note.attacking = aim != nullptr && aim->to_actor_const() != nullptr
	                     ? std::to_string(aim->to_actor_const()->get_npc_num())
	                     : "-";
	return note;
}

std::string format_notes(const std::vector<Mark_note>& notes) {
	std::ostringstream out;
	for (const Mark_note& m : notes) {
		out << m.mark << ": thing " << m.thing << ", person " << m.person << ", line \"" << m.line << "\" / \""
		    << m.detail << "\"" << (m.combat ? ", combat" : "") << ", attacking " << m.attacking << ", avatar at " << m.avatar << ", modal " << m.modal << ", flags" << m.flags << ", choices " << m.choices << "\n";
	}
	return out.str();
}

const Mark_note* find_note(const std::vector<Mark_note>& notes, const std::string& mark) {
	for (const Mark_note& m : notes) {
		if (m.mark == mark) {
			return &m;
		}
	}
	return nullptr;
}

// The marks whose frames are kept as pictures.
std::vector<Replay_step> golden_marks(const std::vector<Replay_step>& steps) {
	std::vector<Replay_step> kept;
	for (const Replay_step& s : steps) {
		if (!s.shot.empty() && s.shot.rfind(noted_prefix, 0) != 0) {
			kept.push_back(s);
		}
	}
	return kept;
}

std::string offset_text(int shape, int dx, int dy) {
	return std::to_string(shape) + " at " + std::to_string(dx) + "," + std::to_string(dy);
}

// What a mark must show; an empty line or attack target is not checked.
struct Mark_expectation {
	const char* mark;
	std::string thing;
	const char* person;
	const char* line;
	const char* attacking;
	const char* detail = "";
};

// 0 when every expectation holds; else each failure is told.
int check_marks(const std::vector<Mark_note>& notes, const std::vector<Mark_expectation>& expected) {
	int bad = 0;
	for (const Mark_expectation& e : expected) {
		const Mark_note* m = find_note(notes, e.mark);
		if (m == nullptr) {
			std::cout << "no mark " << e.mark << std::endl;
			++bad;
			continue;
		}
		const bool ok = m->thing == e.thing && m->person == e.person && (*e.line == 0 || m->line == e.line) &&
		                (*e.attacking == 0 || m->attacking == e.attacking) && (*e.detail == 0 || m->detail == e.detail);
		if (!ok) {
			std::cout << "at " << e.mark << " expected thing " << e.thing << ", person " << e.person << ", line \""
			          << e.line << "\" / \"" << e.detail << "\", attacking " << e.attacking << std::endl;
			++bad;
		}
	}
	return bad == 0 ? 0 : 3;
}

Replay_options scene_options() {
	Replay_options options;
	options.party_follows = false;
	options.prepare = [](Game_window& gwin) {
		// The pointer starts in the corner, and the hint lines and the
		// targets start empty, whatever tests ran before in this process.
		SDL_WarpMouseInWindow(gwin.get_win()->get_window(), 0, 0);
		hint_line() = Hint_line{};
		clear_notices_and_hints();
		clear_item_target();
		forget_pending_container();
		set_engine_messages(3840, 6400);
		// The development game has no menu font of its own: the hint lines
		// are written in the ASCII font of add_text_fonts.
		Font_registry::add_font("MENU_FONT", File_spec("<PATCH>/fonts.vga"), File_spec("<PATCH>/fonts.vga"), 0, 1, 1);
		// The party has met everyone: the target line names them.
		constexpr int name_shown_flag = 28;
		for (int npc = synthetic_game_npc::avatar; npc <= synthetic_game_npc::monster; npc++) {
			if (Actor* a = gwin.npc_by_number(npc)) {
				a->set_flag(name_shown_flag);
			}
		}
	};
	return options;
}

// One recorded run of the scene: its steps, the notes of its marks, and the
// options every run shares. play() runs it in a child process with the
// check, then compares the kept frames.
struct Scene_run {
	std::string root = Engine_data::source_root;
	std::vector<Replay_step> steps;
	Temp_dir dir;
	Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	std::vector<Mark_note> notes;
	Replay_options options = scene_options();

	explicit Scene_run(const std::string& replay)
	    : steps(parse_replay(read_text(root + "/tests/input/replays/" + replay))) {
		options.at_mark = [this](Game_window& gwin, const std::string& mark) { notes.push_back(note_of(gwin, mark, n)); };
	}
	void play(const Replay_check& check) {
		const std::string shots = dir.str() + "/shots";
		const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
			std::cout << format_notes(notes);
			return check(gwin);
		});
		ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
		expect_replay_golden(golden_marks(steps), shots, root + "/tests/input/golden");
	}
};

TEST(Target_keys_replay, TheThingKeyWalksNearestFirstAndThePersonKeyOthersFirstAndTheHostileInCombat) {
	Scene_run run("target_keys.txt");
	const Synthetic_game_numbers& n = run.n;
	const std::vector<Mark_note>& notes = run.notes;
	run.options.grow = [](Synthetic_game& g) {
		g.add_targeting_scene();
		g.add_text_fonts();
	};
	// The synthetic coins are of a shape in none of the loot shapes: they
	// are decor, which the player lets the thing key offer.
	run.options.settings = {{"config/gameplay/targeting/decor", "yes"}};
	namespace ws = world_shape;
	namespace wf = world_files_shape;
	namespace st = synthetic_targeting;
	// Nearest first from the Avatar's tile, ties in the order found: the
	// chest under the roof (and the keys too high and too far) never comes.
	const std::vector<Mark_expectation> expected = {
	    {"keys_start", "-", "-", "", ""},
	    {"e_coins", offset_text(ws::coins, -2, -2), "-", "Target: 50 shape 20", ""},
	    {"e_bag", offset_text(ws::bag, -4, 4), "-", "Target: shape 22", ""},
	    {"seen_e3", offset_text(wf::key, -6, -4), "-", "", ""},
	    {"seen_e4", offset_text(wf::strongbox, 4, -6), "-", "", ""},
	    {"seen_e5", offset_text(wf::chest, 6, 4), "-", "", ""},
	    {"seen_e6", offset_text(wf::key, -7, -4), "-", "", ""},
	    {"seen_e7", offset_text(wf::big, -8, -4), "-", "", ""},
	    {"e_door", offset_text(ws::door_x, 8, -4), "-", "Target: shape 30", ""},
	    {"seen_e9", offset_text(wf::locked_door, 10, 6), "-", "", ""},
	    {"seen_e10", offset_text(ws::open_door, synthetic_game_wall::dx, synthetic_game_wall::door_dy), "-", "", ""},
	    {"e_past_the_last", "-", "-", "No target.", ""},
	    {"seen_e_first_again", offset_text(ws::coins, -2, -2), "-", "", ""},
	    {"seen_e_second_again", offset_text(ws::bag, -4, 4), "-", "", ""},
	    // Two tiles north: the walk starts again from the nearest.
	    {"e_after_step", offset_text(ws::coins, -2, -2), "-", "Target: 50 shape 20", ""},
	    // Others first, then the Avatar, then the members, nearest first.
	    {"q_townsperson", "-", "4", "Target: Townsperson", "-"},
	    {"seen_q2", "-", "5", "Target: Monster", "-"},
	    {"seen_q3", "-", "0", "Target: Avatar", "-"},
	    {"seen_q4", "-", "1", "Target: Member 1", "-"},
	    {"seen_q5", "-", "3", "Target: Member 3", "-"},
	    {"q_last_member", "-", "2", "Target: Member 2", "-"},
	    // In combat mode the hostile monster comes first and is attacked.
	    {"q_combat_monster", "-", "5", "Attacking: Monster", "5"},
	};
	const std::string hut_chest = offset_text(wf::chest, st::hut_chest_dx, st::hut_chest_dy);
	run.play([&](Game_window& gwin) {
		int bad = check_marks(notes, expected);
		for (const Mark_note& m : notes) {
			if (m.thing == hut_chest) {
				std::cout << "the chest under the roof was offered at " << m.mark << std::endl;
				bad = 3;
			}
		}
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		if (a.x != n.base_x || a.y != n.base_y - 2) {
			std::cout << "the Avatar did not take its two steps north" << std::endl;
			bad = 3;
		}
		return bad;
	});
}

TEST(Target_keys_replay, SpaceDoesWhatTheTargetLineSaysToTheBagTheStoneTheDoorTheTownspersonAndMember1) {
	Scene_run run("space_keys.txt");
	const std::vector<Mark_note>& notes = run.notes;
	run.options.grow = [](Synthetic_game& g) {
		g.add_targeting_scene();
		g.add_container_gumps();
		g.add_text_fonts();
	};
	namespace ws = world_shape;
	namespace wf = world_files_shape;
	namespace st = synthetic_targeting;
	const std::string stone_in_bag = std::to_string(ws::stone) + " inside " + std::to_string(ws::bag);
	const std::vector<Mark_expectation> expected = {
	    {"e_bag_says_open", offset_text(ws::bag, -4, 4), "-", "Target: shape 22", "-", "Space: Open  Ctrl+Space: Steal"},
	    // The opened window hands the target to the stone in it.
	    {"space_opened_bag", stone_in_bag, "-", "Target: shape 15", "-", "Space: Steal"},
	    {"ctrl_space_menu", stone_in_bag, "-", "", "-"},
	    // The bag is no one's of the party: the take warns first.
	    {"take_warns", stone_in_bag, "-", "That is not thine. Space again to take it.", "-"},
	    // Taken, and the emptied window has nothing left to target.
	    {"stone_taken", "-", "-", "No target.", "-"},
	    {"e_door_says_use", offset_text(ws::door_x, 8, -4), "-", "Target: shape 30", "-", "Space: Use"},
	    {"space_opened_door", offset_text(ws::open_door, 8, -4), "-", "", "-"},
	    {"q_townsperson_says", "-", "4", "Target: Townsperson", "-", "Shift+Space: Attack"},
	    {"shift_space_warns", "-", "4", "Attack Townsperson? Press again to attack.", "-"},
	    {"shift_space_attacks", "-", "4", "Attacking: Townsperson", "4", "Space: Keep attacking"},
	    {"seen_q4", "-", "1", "Target: Member 1", "", "Space: Talk  Shift+Space: Inventory"},
	    {"talk_member_1", "-", "1", "", ""},
	    {"pad_glyphs", offset_text(ws::bag, -4, 4), "-", "Target: shape 22", ""},
	};
	run.play([&](Game_window& gwin) {
		int bad = check_marks(notes, expected);
		const auto flags_at = [&](const char* mark) {
			const Mark_note* m = find_note(notes, mark);
			return m != nullptr ? m->flags : std::string("?");
		};
		const std::string door_flag = " " + std::to_string(st::door_opened_flag);
		const std::string spoke_flag = " " + std::to_string(st::member_spoke_flag);
		// Space ran the door's function, and no earlier key did.
		if (flags_at("e_door_says_use") != "" || flags_at("space_opened_door") != door_flag) {
			std::cout << "Space did not open the door (its function's flag)" << std::endl;
			bad = 3;
		}
		// Space on Member 1 started its conversation (its function).
		if (flags_at("seen_q4") != door_flag || flags_at("talk_member_1") != door_flag + spoke_flag) {
			std::cout << "Space did not start Member 1's conversation" << std::endl;
			bad = 3;
		}
		const Mark_note* menu = find_note(notes, "ctrl_space_menu");
		if (menu == nullptr || menu->modal != 1 || menu->choices != "Steal|") {
			std::cout << "Ctrl+Space did not open the stone's action menu" << std::endl;
			bad = 3;
		}
		const Mark_note* attacked = find_note(notes, "shift_space_attacks");
		if (attacked == nullptr || !attacked->combat) {
			std::cout << "the second Shift+Space did not switch combat mode on" << std::endl;
			bad = 3;
		}
		// The pad's buttons show as glyphs (marked by byte 1), no key names.
		const Mark_note* pad = find_note(notes, "pad_glyphs");
		if (pad == nullptr || pad->detail.find('\x01') == std::string::npos || pad->detail.find("Space") != std::string::npos) {
			std::cout << "the target line names no pad buttons" << std::endl;
			bad = 3;
		}
		// The take puts the stone into the Avatar's pack, the backpack it
		// wears.
		Actor* avatar = gwin.get_main_actor();
		const Game_object* pack = backpack_or_self(avatar);
		Game_object_vector stones;
		avatar->collect_contents(stones, ws::stone, c_any_qual, c_any_framenum);
		if (pack == avatar || stones.size() != 1 || stones.front()->get_owner() != pack) {
			std::cout << "the stone is not in the Avatar's pack" << std::endl;
			bad = 3;
		}
		return bad;
	});
}
} // namespace
