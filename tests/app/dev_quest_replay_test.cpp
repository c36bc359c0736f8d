// The development game's quest played through the real program on recorded
// input: the start menu starts the game, its title menu a new game, and
// character creation names the Avatar and shows the skins; in the village
// the miller asks for help (two of his answers and "bye" picked), the
// book is read, the Avatar walks east into the cellar through the door it
// opens and takes the key, walks back to the pond, unlocks the miller's
// chest with the key and takes its gold, fights the wolf with the companion
// until it dies, night falls (the clock moved on by its cheat) and the
// miller goes to sleep, the next morning he is back at work, and the game
// is saved into a slot through the game menu's save dialog; a second run
// starts a new game, loads that slot through the same dialog and finds the quest's flags, the open door, the gold in the
// pack, the wolf's body and the Avatar where the first run left them. The
// frames at the marks, the miller's replies and the fight's trace match the
// files kept beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew), and
// the remarks people make in the fight have words.
#include "actors/actor.h"
#include "app/run_program.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/newfile_gump.h"
#include "game/savegame.h"
#include "imagewin/image_window8.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"
#include "support/dev_game_art.h"
#include "support/dev_quest.h"
#include "support/engine_data_folder.h"
#include "support/failing_writes.h"
#include "support/golden_picture.h"
#include "support/golden_trace.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "support/usecode_assembler.h"
#include "support/world_shapes.h"

#include <SDL3/SDL_render.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
namespace dq = dev_quest;

Replay_options quest_options() {
	Replay_options options;
	options.game = BLACK_GATE;
	options.grow = [](Synthetic_game& game) { grow_dev_game(game, Dev_game_content::quest); };
	// As make_dev_game's orvan.cfg has them.
	options.settings = dev_game_settings();
	options.before_init = [](const fs::path& game) {
		// The engine's own archives, as make_dev_game names them: its
		// messages, menus and the start menu's art.
		copy_built_engine_archives(game / "data");
		apply_dev_game_art(game);
		write_dev_quest_bodies(game.string());
	};
	// The development game's own palette rather than the replays' distinct
	// colours: its art is drawn in it.
	options.prepare = [](Game_window& gwin) {
		// Palette 0 is already the chosen one, which would make choosing it
		// again keep the distinct colours: another is chosen first.
		gwin.get_pal()->select_palette(1, 100, false);
		gwin.get_pal()->select_palette(0, 100, true);
		gwin.set_all_dirty();
		// Frames are not held back for a display that is not there: every
		// pass presents one, and each would wait a refresh in real time.
		SDL_SetRenderVSync(gwin.get_win()->get_renderer(), 0);
	};
	return options;
}

// What the first run shows beside its frames: the miller's words at the
// marks of the conversation, the trace of the fight from the gold taken to
// the wolf's death, and what was wrong with the miller's day at the night's
// and the morning's marks. Kept in the child, written out at its check.
struct Quest_log {
	std::ostringstream talk;
	std::ostringstream fight;
	// Where the miller's day put him at the night's mark and the morning's.
	std::string days;
	std::streambuf* game_lines = nullptr;

	void at_mark(Game_window& gwin, const std::string& mark) {
		if (mark == "quest_greeting" || mark == "quest_name" || mark == "quest_request") {
			const Conversation& talking = gwin.get_usecode()->get_conversation();
			talk << mark << ": " << talking.get_last_text() << "\n";
			for (const std::string& answer : talking.get_answers()) {
				talk << "  - " << answer << "\n";
			}
		} else if (mark == "quest_night" || mark == "quest_morning") {
			const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
			const Actor* miller = gwin.npc_by_number(dq::miller);
			const bool night = mark == "quest_night";
			const int want = night ? 14 : 11;
			// By night he lies on his bed (2 x 3 tiles by its south-east
			// one), by day he is back at work by his chest.
			const Tile_pos t = miller->get_tile_pos();
			const int x = t.x - n.base_x;
			const int y = t.y - n.base_y;
			const bool in_bed = x >= dq::bed_dx - 1 && x <= dq::bed_dx && y >= dq::bed_dy - 2 && y <= dq::bed_dy &&
			                    (miller->get_framenum() & 15) == 13;
			const bool at_work = std::abs(x - dq::miller_dx) <= 3 && std::abs(y - dq::miller_dy) <= 3;
			if (miller->get_schedule_type() != want || (night ? !in_bed : !at_work)) {
				days += mark + ": the miller is in schedule " + std::to_string(miller->get_schedule_type()) + " at " +
				        std::to_string(x) + "," + std::to_string(y) + " in frame " +
				        std::to_string(miller->get_framenum()) + (miller->get_action() != nullptr ? ", walking" : "") + "\n";
			}
		} else if (mark == "quest_gold_taken") {
			game_lines = std::cout.rdbuf(fight.rdbuf());
			combat_trace_flag = true;
		} else if (mark == "quest_wolf_dead" && game_lines != nullptr) {
			combat_trace_flag = false;
			std::cout.rdbuf(game_lines);
			game_lines = nullptr;
		}
	}
};

// The first object of the chunk that matches, if any.
Game_object* find_in_chunk(Game_window& gwin, int cx, int cy, const std::function<bool(Game_object&)>& match) {
	World_chunk* chunk = gwin.get_map()->get_chunk(cx, cy);
	Game_object* first = chunk != nullptr ? chunk->get_first_object() : nullptr;
	for (Game_object* o = first; o != nullptr;) {
		if (match(*o)) {
			return o;
		}
		o = o->get_next();
		if (o == first) {
			break;
		}
	}
	return nullptr;
}

// The object of that shape on the tile (an offset from base), if any.
Game_object* dev_quest_replay_object_at(Game_window& gwin, int dx, int dy, int shape) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	const int x = n.base_x + dx;
	const int y = n.base_y + dy;
	return find_in_chunk(gwin, x / 16, y / 16, [&](Game_object& o) {
		const Tile_pos t = o.get_tile_pos();
		return t.x == x && t.y == y && o.get_shapenum() == shape;
	});
}

// The wolf's body, searched for in the chunks round the field it roams:
// it comes at the party as far as where the party meets it, on the way
// from the village.
Game_object* wolf_body(Game_window& gwin) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	const int cx = (n.base_x + dq::wolf_dx) / 16;
	const int cy = (n.base_y + dq::wolf_dy) / 16;
	for (int y = cy - 3; y <= cy + 3; ++y) {
		for (int x = cx - 3; x <= cx + 3; ++x) {
			Game_object* body = find_in_chunk(gwin, x, y, [](Game_object& o) {
				return o.to_dead_body() != nullptr && o.get_body_npc_num() == dq::wolf;
			});
			if (body != nullptr) {
				return body;
			}
		}
	}
	return nullptr;
}

// What the first run leaves: the quest asked for and the book read, the
// cellar's door open, the chest unlocked by the key fetched from the cellar
// and its gold taken into the Avatar's pack, the wolf killed and its body
// lying in the field; the Avatar and the body on the tiles given when not
// null. Prints each fault; answers their count.
int expect_quest_saved_state(Game_window& gwin, const Tile_pos* avatar_at, const Tile_pos* body_at) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	int faults = 0;
	const auto fault = [&](const std::string& what) {
		std::cout << what << std::endl;
		++faults;
	};
	Usecode_machine* uc = gwin.get_usecode();
	if (!uc->global_flag(dq::asked_flag)) {
		fault("the miller was not asked for help");
	}
	if (!uc->global_flag(dq::read_flag)) {
		fault("the book was not read");
	}
	if (!uc->global_flag(dq::opened_flag)) {
		fault("the chest was not opened");
	}
	if (dev_quest_replay_object_at(gwin, dq::door_dx, dq::cellar_south, dev_game_shape::open_door) == nullptr) {
		fault("the cellar's door is not open");
	}
	Actor* avatar = gwin.get_main_actor();
	if (avatar->count_contents(world_files_shape::key, dq::key_quality, c_any_framenum) != 1 ||
	    dev_quest_replay_object_at(gwin, dq::key_dx, dq::key_dy, world_files_shape::key) != nullptr) {
		fault("the key is not in the pack");
	}
	Game_object* chest = dev_quest_replay_object_at(gwin, dq::chest_dx, dq::chest_dy, world_files_shape::chest);
	if (chest == nullptr || chest->get_framenum() != 0) {
		fault("the chest is not unlocked");
	}
	const int carried = avatar->count_contents(world_shape::coins, c_any_qual, c_any_framenum);
	const int left = chest != nullptr ? chest->count_contents(world_shape::coins, c_any_qual, c_any_framenum) : -1;
	if (carried != dq::chest_gold || left != 0) {
		fault("the pack holds " + std::to_string(carried) + " gold and the chest " + std::to_string(left));
	}
	const Actor* wolf = gwin.npc_by_number(dq::wolf);
	const Game_object* body = wolf_body(gwin);
	if (wolf == nullptr || !wolf->get_flag(Ireg_game_object::dead) || body == nullptr) {
		fault("the wolf lives or left no body");
	} else if (body_at != nullptr && body->get_tile_pos() != *body_at) {
		const Tile_pos b = body->get_tile_pos();
		fault("the wolf's body is at " + std::to_string(b.x - n.base_x) + "," + std::to_string(b.y - n.base_y));
	}
	const Tile_pos a = avatar->get_tile_pos();
	if (avatar_at != nullptr && (a.x != avatar_at->x || a.y != avatar_at->y)) {
		fault("the Avatar is at " + std::to_string(a.x - n.base_x) + "," + std::to_string(a.y - n.base_y));
	}
	return faults;
}

TEST(Dev_quest_replay, TheQuestIsPlayedToItsSaveAndTheSaveComesBack) {
	const std::string root = Engine_data::source_root;
	const std::string golden = root + "/tests/app/golden";
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/dev_quest.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const fs::path saves = dir.path() / "saves";
	const fs::path places_file = dir.path() / "places";
	Replay_options options = quest_options();
	options.menu_steps = read_text(root + "/tests/app/replays/dev_quest_menu.txt");
	options.menu_shots_dir = shots;
	options.title_menu = true;
	// Night falls by the cheat that moves the clock on.
	options.settings.emplace_back("config/gameplay/cheat", "yes");
	// The menus draw on the random numbers: the world starts from the seed.
	const auto look = options.prepare;
	options.prepare = [look, seed = options.seed](Game_window& gwin) {
		look(gwin);
		Random::seed(seed);
	};
	Quest_log log;
	options.at_mark = [&log](Game_window& gwin, const std::string& mark) { log.at_mark(gwin, mark); };
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		std::ofstream(dir.path() / "talk") << log.talk.str();
		// Without the marks' own lines.
		std::istringstream fight(log.fight.str());
		std::ofstream kept(dir.path() / "fight");
		for (std::string line; std::getline(fight, line);) {
			if (line.rfind("Taking screenshot", 0) != 0) {
				kept << line << "\n";
			}
		}
		// The saved games the dialog wrote, for the second run's own save folder.
		if (!fs::is_regular_file(Path_aliases::expand_path(save_slot_file_name(0)))) {
			std::cout << "the dialog saved into no first slot" << std::endl;
			return 3;
		}
		fs::create_directories(saves);
		for (const fs::directory_entry& e : fs::directory_iterator(Path_aliases::expand_path("<SAVEGAME>"))) {
			if (e.path().extension() == ".sav") {
				fs::copy_file(e.path(), saves / e.path().filename());
			}
		}
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		const Game_object* body = wolf_body(gwin);
		const Tile_pos b = body != nullptr ? body->get_tile_pos() : Tile_pos();
		std::ofstream(places_file) << a.x << " " << a.y << " " << a.z << " " << b.x << " " << b.y << " " << b.z;
		std::cout << log.days;
		// The remarks people make in the fight and when hungry have words in
		// the game's messages (they were said as empty texts).
		int silent = 0;
		const std::pair<int, int> remarks[] = {{41, 44}, {48, 55}, {57, 59}, {72, 89}, {119, 127}, {155, 157}, {205, 206}};
		for (const auto& [first, last] : remarks) {
			for (int n = first; n <= last; ++n) {
				if (*Message_table::message_text(static_cast<uint32_t>(n)) == '\0') {
					std::cout << "remark " << n << " has no words" << std::endl;
					++silent;
				}
			}
		}
		return expect_quest_saved_state(gwin, nullptr, nullptr) == 0 && log.days.empty() && silent == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(parse_replay(options.menu_steps), shots, golden);
	expect_replay_golden(steps, shots, golden);
	expect_golden_trace(read_text(dir.path() / "talk"), "tests/app/golden/quest_talk.txt", "the miller's words");
	expect_golden_trace(read_text(dir.path() / "fight"), "tests/app/golden/quest_fight.trace", "the wolf fight");

	// A new game started again, the first run's save loaded through the
	// save dialog.
	const std::vector<Replay_step> load_steps = parse_replay(read_text(root + "/tests/app/replays/dev_quest_load.txt"));
	Replay_options again = quest_options();
	const auto art = again.before_init;
	again.before_init = [&, art](const fs::path& game) {
		art(game);
		fs::create_directories(game / "save");
		for (const fs::directory_entry& e : fs::directory_iterator(saves)) {
			fs::copy_file(e.path(), game / "save" / e.path().filename(), fs::copy_options::overwrite_existing);
		}
	};
	Tile_pos at{};
	Tile_pos body_at{};
	{
		int x = 0;
		int y = 0;
		int z = 0;
		int bx = 0;
		int by = 0;
		int bz = 0;
		std::ifstream(places_file) >> x >> y >> z >> bx >> by >> bz;
		at = Tile_pos(x, y, z);
		body_at = Tile_pos(bx, by, bz);
	}
	const Child_result loaded = play_replay_in_child(load_steps, shots, again, [&](Game_window& gwin) {
		return expect_quest_saved_state(gwin, &at, &body_at) == 0 ? 0 : 3;
	});
	ASSERT_EQ(loaded.exit_code, 0) << loaded.out << loaded.err;
	expect_replay_golden(load_steps, shots, golden);
}

// Every file of the folder, by its path there, with its bytes.
std::map<std::string, std::string> folder_bytes(const fs::path& folder) {
	std::map<std::string, std::string> files;
	for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
		if (e.is_regular_file()) {
			files[fs::relative(e.path(), folder).string()] = read_text(e.path().string());
		}
	}
	return files;
}

// The book of the development game, whose function here also removes the
// book once it has opened it: the recorded run double-clicks it, reads its
// two pages with it gone from the world, then walks on east. The book is
// nowhere, its flag is set, no window is left open, and the Avatar walked
// (under the sanitizer build, nothing that held the book used it after).
TEST(Dev_quest_replay, ABookThatUsecodeRemovesWhileOpenIsReadAndPlayGoesOn) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/book_removed.txt"));
	Temp_dir dir;
	Replay_options options = quest_options();
	options.grow = [](Synthetic_game& game) {
		grow_dev_game(game, Dev_game_content::quest);
		std::string code = dev_quest_usecode();
		// remove_item 0x6f on the book, right after book_mode 0x55.
		const std::string opened = "    push itemref\n    calli 0x55 1\n";
		const size_t at = code.find(opened);
		if (at == std::string::npos) {
			throw std::runtime_error("the book's function has no book_mode");
		}
		code.insert(at + opened.size(), "    push itemref\n    calli 0x6f 1\n");
		game.world().folders().write_static("usecode", assemble_usecode(synthetic_game_usecode(BLACK_GATE) + code));
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [](Game_window& gwin) {
		int faults = 0;
		const auto fault = [&](const std::string& what) {
			std::cout << what << std::endl;
			++faults;
		};
		const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
		if (dev_quest_replay_object_at(gwin, dq::book_dx, dq::book_dy, dq::book_shape) != nullptr) {
			fault("the book is still on the ground");
		}
		if (!gwin.get_usecode()->global_flag(dq::read_flag)) {
			fault("the book's function did not run to its end");
		}
		if (gwin.get_gump_handler()->gumps_open(true) || gwin.get_usecode()->get_book() != nullptr) {
			fault("a window is still open");
		}
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		if (a.x - n.base_x < 3) {
			fault("the Avatar did not walk on east (at " + std::to_string(a.x - n.base_x) + "," +
			      std::to_string(a.y - n.base_y) + ")");
		}
		return faults == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(Dev_quest_replay, ASaveWhoseWritingFailsSaysSoAndKeepsTheEarlierSave) {
	const std::string root = Engine_data::source_root;
	// The save dialog opened from the game menu, a new save named and saved,
	// the disk refusing the save's first write; the dialog closed.
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/dev_quest_save_failed.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options = quest_options();
	const auto palette = options.prepare;
	// A game saved into the first slot is the earlier save; from then on the
	// disk refuses the first write, as a full or read-only one would.
	std::map<std::string, std::string> gamedat_before;
	std::map<std::string, std::string> saves_before;
	std::unique_ptr<Failing_writes> failing;
	options.prepare = [&](Game_window& gwin) {
		palette(gwin);
		gwin.write_gamedat(false);
		gwin.save_to_slot(0, "Earlier");
		gamedat_before = folder_bytes(Path_aliases::expand_path("<GAMEDAT>"));
		saves_before = folder_bytes(Path_aliases::expand_path("<SAVEGAME>"));
		failing = std::make_unique<Failing_writes>(1);
	};
	std::string shown;
	options.at_mark = [&shown](Game_window& gwin, const std::string& mark) {
		if (mark != "quest_save_failed") {
			return;
		}
		for (const auto& node : gwin.get_gump_handler()->get_open_gumps()) {
			if (const auto* dialog = dynamic_cast<const Newfile_gump*>(node.get())) {
				shown = dialog->get_popup_message();
			}
		}
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window&) {
		const bool refused = failing != nullptr && failing->refused();
		failing.reset();
		int faults = 0;
		const auto fault = [&](const std::string& what) {
			std::cout << what << std::endl;
			++faults;
		};
		if (!refused) {
			fault("no write was refused");
		}
		if (folder_bytes(Path_aliases::expand_path("<GAMEDAT>")) != gamedat_before) {
			fault("the game's files changed");
		}
		if (folder_bytes(Path_aliases::expand_path("<SAVEGAME>")) != saves_before) {
			fault("the saved games changed");
		}
		if (shown != Newfile_gump::save_failed_text) {
			fault("the dialog showed \"" + shown + "\"");
		}
		return faults == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/app/golden");
}
// The idle village presents a frame only when its picture changed (the
// camp fire's flames, the palette's cycle, the pointer): over two seconds
// with the pointer still, the frames the window presented between two
// looks at the picture that found it the same are at most a few (the
// pointer's arrow was shown again ten times a second).
TEST(Dev_quest_replay, TheIdleVillagePresentsOnlyChangedPictures) {
	std::string text = "100 motion 320 200\n";
	constexpr int looks = 100;
	for (int k = 0; k <= looks; ++k) {
		text += std::to_string(1000 + 20 * k) + " shot idle_" + std::to_string(k) + "\n";
	}
	const std::vector<Replay_step> steps = parse_replay(text);
	Temp_dir dir;
	Replay_options options = quest_options();
	struct Look {
		uint64_t shows;
		uint32_t picture;
	};
	std::vector<Look> seen;
	options.at_mark = [&seen](Game_window& gwin, const std::string&) {
		Image_window8* win = gwin.get_win();
		seen.push_back({win->get_show_count(), picture_checksum(composed_frame(*win))});
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [&](Game_window&) {
		uint64_t same = 0;
		uint64_t changed = 0;
		for (size_t k = 1; k < seen.size(); ++k) {
			const uint64_t shown = seen[k].shows - seen[k - 1].shows;
			(seen[k].picture == seen[k - 1].picture ? same : changed) += shown;
		}
		std::cout << "same=" << same << " changed=" << changed << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	const size_t at = r.out.find("same=");
	ASSERT_NE(at, std::string::npos) << r.out;
	const uint64_t same = std::stoull(r.out.substr(at + 5));
	// A palette cycle of colours the view does not show may still be
	// presented: at most two such frames a second.
	EXPECT_LE(same, 4u) << r.out.substr(at, r.out.find('\n', at) - at);
}
} // namespace

namespace {
// The first right double click of a new game walks by a found path to the
// tile clicked, past the rails in the way, not only as far as the aimed
// walk of the press gets.
TEST(Dev_quest_replay, TheFirstRightDoubleClickOfANewGameWalksToTheSpotByAFoundPath) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/first_path_walk.txt"));
	Temp_dir dir;
	Replay_options options = quest_options();
	options.menu_steps = read_text(root + "/tests/app/replays/dev_quest_menu.txt");
	options.menu_shots_dir = dir.str() + "/menu";
	options.title_menu = true;
	// The tile under the click, in the view the click was made in.
	Tile_pos aimed(-1, -1, -1);
	options.at_mark = [&aimed](Game_window& gwin, const std::string& mark) {
		if (mark == "first_path_aimed") {
			aimed = Tile_pos((452 / 2) / 8 + gwin.get_scrolltx(), (94 / 2) / 8 + gwin.get_scrollty(), 0);

		}
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [&](Game_window& gwin) {
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		std::cout << "avatar " << a.x << "," << a.y << " aimed " << aimed.x << "," << aimed.y << std::endl;
		return a.distance_2d(aimed) <= 1 ? 0 : 3;
	});
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}
} // namespace
