// The synthetic development game played with the target keys: E steps the
// thing target nearest first and never onto what a roof hides, Q steps the
// persons (others before the party, the hostile first in combat mode), and
// the Space family acts on what the target line announces. The frames at the
// marks whose names do not start with "seen_" match the pictures kept
// beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew); the targets and
// the target line at every mark are checked here.
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "input/hint_line.h"
#include "input/targeting.h"
#include "objs/game_object.h"
#include "shapes/font_registry.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"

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
		    << m.detail << "\"" << (m.combat ? ", combat" : "") << ", attacking " << m.attacking << ", avatar at " << m.avatar << "\n";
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
		                (*e.attacking == 0 || m->attacking == e.attacking);
		if (!ok) {
			std::cout << "at " << e.mark << " expected thing " << e.thing << ", person " << e.person << ", line \""
			          << e.line << "\", attacking " << e.attacking << std::endl;
			++bad;
		}
	}
	return bad == 0 ? 0 : 3;
}

Replay_options scene_options() {
	Replay_options options;
	options.party_follows = false;
	options.prepare = [](Game_window& gwin) {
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

TEST(Target_keys_replay, TheThingKeyWalksNearestFirstAndThePersonKeyOthersFirstAndTheHostileInCombat) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/target_keys.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	std::vector<Mark_note> notes;
	Replay_options options = scene_options();
	options.grow = [](Synthetic_game& g) {
		g.add_targeting_scene();
		g.add_text_fonts();
	};
	// The synthetic coins are of a shape in none of the loot shapes: they
	// are decor, which the player lets the thing key offer.
	options.settings = {{"config/gameplay/targeting/decor", "yes"}};
	options.at_mark = [&](Game_window& gwin, const std::string& mark) { notes.push_back(note_of(gwin, mark, n)); };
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
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		std::cout << format_notes(notes);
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
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(golden_marks(steps), shots, root + "/tests/input/golden");
}
} // namespace
