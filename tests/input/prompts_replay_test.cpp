// Recorded input on the development game, started as the program starts:
// the key help paged with Space and left with Escape; the target prompt's
// e moving the pointer onto the next thing, which Space then uses; a
// choice of the party members answered with a virtual gamepad; and the
// controller options from the game menu, whose OK writes the new pointer
// speed; and a quit from outside in the target prompt, which asks first.
// The frames at the marks of the recorded files match the pictures kept
// beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "app/party_queries.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/game_controller.h"
#include "input/targeting.h"
#include "input/item_commands.h"
#include "input/wait_for_click.h"
#include "app/screen_points.h"
#include "friend/target_play.h"
#include "objs/game_object.h"
#include "usecode/ucmachine.h"
#include "support/world_shapes.h"
#include "support/config_file.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
std::string replay_path(const std::string& name) {
	return std::string(Engine_data::source_root) + "/tests/input/replays/" + name;
}
std::string golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/input/golden";
}

// Plays the recorded input of the file in a child; what the check prints
// there must hold the words, and the frames at the marks the goldens.
void expect_replay_says(const std::string& file, const Replay_options& options, const Replay_check& check,
                        const std::string& words) {
	const std::vector<Replay_step> steps = parse_replay(read_text(replay_path(file)));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Child_result r = play_replay_in_child(steps, shots, options, check);
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find(words), std::string::npos) << r.out << r.err;
	expect_replay_golden(steps, shots, golden_dir());
}

// The waits the replay met, and how many of them showed a text gump.
int waits_seen = 0;
int text_gump_waits = 0;
void count_wait() {
	++waits_seen;
	text_gump_waits += wait_shows_text_gump ? 1 : 0;
}

TEST(Prompts_replay, TheKeyHelpPagesWithSpaceAndEscapeLeavesIt) {
	Replay_options options;
	options.patch_files = {{"patchkeys.txt", two_page_help_patch_keys()}};
	options.prepare = [](Game_window&) {
		wait_for_click_observer = count_wait;
		// A page too many would wait for ever once the steps ran out.
		wait_for_click_idle_limit_ms = 5000;
	};
	const Replay_check check = [](Game_window&) {
		std::cout << "waits " << waits_seen << ", over text " << text_gump_waits << ", "
		          << (wait_for_click_gave_up || wait_for_click_running() ? "not left" : "left") << std::endl;
		return 0;
	};
	expect_replay_says("key_help_pages.txt", options, check, "waits 2, over text 2, left");
}
} // namespace

namespace {
TEST(Prompts_replay, InTheTargetPromptEStepsOntoTheBagAndSpaceUsesIt) {
	Replay_options options;
	options.party_follows = false;
	const Replay_check check = [](Game_window& gwin) {
		const Game_object* target = current_target();
		int cx = -1;
		int cy = -1;
		if (target != nullptr) {
			shape_centre_on_screen(target, cx, cy);
		}
		const Pointer_cursor* pointer = Pointer_cursor::current();
		std::cout << "target " << (target != nullptr ? target->get_shapenum() : -1) << ", pointer "
		          << (pointer != nullptr && pointer->get_x() == cx && pointer->get_y() == cy ? "on it" : "elsewhere")
		          << ", used " << (gwin.get_usecode()->global_flag(100) ? "yes" : "no") << std::endl;
		return 0;
	};
	expect_replay_says("target_mode_e.txt", options, check,
	                   "target " + std::to_string(world_shape::bag) + ", pointer on it, used yes");
}

TEST(Prompts_replay, TheControllerOptionsFromTheMenuWriteTheSpeedOnOk) {
	Replay_options options;
	options.grow = [](Synthetic_game& game) { game.add_text_fonts(); };
	options.settings = {{"config/gameplay/controller/pointer_speed", "100"}};
	const Replay_check check = [](Game_window&) {
		const std::string path = config != nullptr ? Path_aliases::expand_path(config->get_filename()) : "";
		std::cout << "written " << config_file_key(path, "config/gameplay/controller/pointer_speed") << ", in use "
		          << controller_state().pointer_speed << std::endl;
		return 0;
	};
	expect_replay_says("controller_options.txt", options, check, "written 150, in use 150");
}
} // namespace

namespace {
namespace sc = synthetic_containers;
namespace wf = world_files_shape;

// The object of that shape lying loose on the ground near the Avatar.
Game_object* on_the_ground(Game_window& gwin, int shape) {
	Game_object_vector found;
	gwin.get_main_actor()->search_nearby(found, shape, 20, 0);
	for (Game_object* obj : found) {
		if (obj->get_owner() == nullptr) {
			return obj;
		}
	}
	return nullptr;
}

// The NPC number of the second entry of the list of members to give to.
int receiver = -1;

// The stone goes into the Avatar's backpack, whose window opens with the
// stone targeted in it; the second member of the give list, beside the
// Avatar, wears the backpack that lay on the ground.
void prepare_gift(Game_window& gwin) {
	Actor* avatar = gwin.get_main_actor();
	Game_object* worn = avatar->object_in_spot(sc::back_spot);
	Game_object* stone = on_the_ground(gwin, world_shape::stone);
	Game_object* pack = on_the_ground(gwin, wf::backpack);
	if (worn == nullptr || stone == nullptr || pack == nullptr) {
		std::cerr << "the scene lacks its pieces" << std::endl;
		return;
	}
	Game_object_shared kept_stone;
	stone->remove_self(&kept_stone);
	worn->add(stone, true);
	const std::vector<Actor*> members = give_recipients(stone);
	if (members.size() < 2) {
		std::cerr << "fewer than two members to give to" << std::endl;
		return;
	}
	Actor* member = members[1];
	receiver = member->get_npc_num();
	Game_object_shared kept_pack;
	pack->remove_self(&kept_pack);
	// Where the give command looks for the receiver's backpack.
	member->add_readied(pack, backpack_spot, true, true);
	const Tile_pos a = avatar->get_tile_pos();
	member->move(a.x + 1, a.y + 1, a.z);
	worn->activate(1);
	set_item_target(stone, true);
	// The labels of the menus are the engine's texts.
	set_engine_messages(400, 6500);
}

TEST(Prompts_replay, ThePadChoosesAPartyMemberToGiveTo) {
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& game) {
		game.add_container_gumps();
		game.add_text_fonts();
	};
	options.prepare = prepare_gift;
	const Replay_check check = [](Game_window& gwin) {
		// The stone the Avatar's backpack held, now in the receiver's.
		Actor* member = receiver >= 0 ? gwin.npc_by_number(receiver) : nullptr;
		Game_object* theirs = member != nullptr ? member->object_in_spot(backpack_spot) : nullptr;
		Game_object* ours = gwin.get_main_actor()->object_in_spot(sc::back_spot);
		const auto stones_in = [](Game_object* pack) {
			return pack != nullptr ? pack->count_contents(world_shape::stone, c_any_qual, c_any_framenum) : -1;
		};
		std::cout << "stones with the Avatar " << stones_in(ours) << ", with the second member " << stones_in(theirs)
		          << std::endl;
		return 0;
	};
	expect_replay_says("pad_give_choice.txt", options, check, "stones with the Avatar 0, with the second member 1");
}
} // namespace

namespace {
// What each mark of a quit replay saw: whether the quit question stood over
// the game (a modal dialog open) and whether the target prompt still waited.
std::string quit_marks_seen;
void note_quit_mark(Game_window& gwin, const std::string& mark) {
	const Gump_handler* gumps = gwin.get_gump_handler();
	quit_marks_seen += mark + (gumps != nullptr && gumps->get_modal_depth() > 0 ? " asked" : " not asked") +
	                   (wait_for_click_running() ? ", waiting; " : ", not waiting; ");
}

// A quit from outside (the system's end signal) while the target prompt
// waits puts the quit question up there and then; a no leaves the prompt
// waiting for its click, a yes ends the program.
TEST(Prompts_replay, AQuitFromOutsideInAPromptAsksFirst) {
	struct Case {
		const char* what;
		const char* after_question;
		const char* says;
	};
	const Case cases[] = {
	    {"no: the prompt goes on and Escape leaves it",
	     "600 key down N\n640 key up N\n800 shot answered\n900 key down Escape\n940 key up Escape\n",
	     "asked asked, waiting; answered not asked, waiting; quit 0, prompt left"},
	    {"yes: the program ends", "600 key down Y\n", "asked asked, waiting; quit 1, prompt left"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string text =
		    std::string("50 motion 236 262\n100 key down T\n140 key up T\n400 quit\n500 shot asked\n") +
		    c.after_question;
		Temp_dir dir;
		Replay_options options;
		options.prepare = [](Game_window&) {
			// The question's own texts.
			set_engine_messages(400, 500);
			wait_for_click_idle_limit_ms = 5000;
		};
		options.at_mark = note_quit_mark;
		const Child_result r =
		    play_replay_in_child(parse_replay(text), dir.str() + "/shots", options, [](Game_window&) {
			    std::cout << quit_marks_seen << "quit " << quit_state << ", prompt "
			              << (wait_for_click_running() ? "waiting" : "left") << std::endl;
			    return 0;
		    });
		ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
		EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out << r.err;
	}
}
} // namespace
