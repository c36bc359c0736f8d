// The development game's quest played through the real program on recorded
// input: the miller asks for help (two of his answers and "bye" picked), the
// book is read, the Avatar walks east into the cellar through the door it
// opens and takes the key, walks back to the pond, unlocks the miller's
// chest with the key and takes its gold, and the game is saved; a second run
// starts on that save and finds the quest's flags, the open door, the gold
// in the pack and the Avatar where the first run left them. The frames at
// the marks match the pictures kept beside this test (LNTF_UPDATE_GOLDEN=1
// writes them anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"
#include "support/dev_game_art.h"
#include "support/dev_quest.h"
#include "support/failing_writes.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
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
	options.before_init = [](const fs::path& game) {
		apply_dev_game_art(game);
		write_dev_quest_bodies(game.string());
	};
	// The development game's own palette rather than the replays' distinct
	// colours: its art is drawn in it.
	options.prepare = [](Game_window& gwin) {
		gwin.get_pal()->select_palette(0, 100, true);
		gwin.set_all_dirty();
	};
	return options;
}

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
Game_object* object_at(Game_window& gwin, int dx, int dy, int shape) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	const int x = n.base_x + dx;
	const int y = n.base_y + dy;
	return find_in_chunk(gwin, x / 16, y / 16, [&](Game_object& o) {
		const Tile_pos t = o.get_tile_pos();
		return t.x == x && t.y == y && o.get_shapenum() == shape;
	});
}

// The wolf's body, searched for in the chunks round the field it roams.
Game_object* wolf_body(Game_window& gwin) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	const int cx = (n.base_x + dq::wolf_dx) / 16;
	const int cy = (n.base_y + dq::wolf_dy) / 16;
	for (int y = cy - 1; y <= cy + 1; ++y) {
		for (int x = cx - 1; x <= cx + 1; ++x) {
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
	if (object_at(gwin, dq::door_dx, dq::cellar_south, world_shape::open_door) == nullptr) {
		fault("the cellar's door is not open");
	}
	Actor* avatar = gwin.get_main_actor();
	if (avatar->count_contents(world_files_shape::key, dq::key_quality, c_any_framenum) != 1 ||
	    object_at(gwin, dq::key_dx, dq::key_dy, world_files_shape::key) != nullptr) {
		fault("the key is not in the pack");
	}
	Game_object* chest = object_at(gwin, dq::chest_dx, dq::chest_dy, world_files_shape::chest);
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
	const fs::path saved = dir.path() / "saved";
	const fs::path places_file = dir.path() / "places";
	const Child_result r = play_replay_in_child(steps, shots, quest_options(), [&](Game_window& gwin) {
		fs::copy(Path_aliases::expand_path("<GAMEDAT>"), saved, fs::copy_options::recursive);
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		const Game_object* body = wolf_body(gwin);
		const Tile_pos b = body != nullptr ? body->get_tile_pos() : Tile_pos();
		std::ofstream(places_file) << a.x << " " << a.y << " " << a.z << " " << b.x << " " << b.y << " " << b.z;
		return expect_quest_saved_state(gwin, nullptr, nullptr) == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	ASSERT_TRUE(fs::is_regular_file(saved / "flaginit")) << "the save holds the flags";
	expect_replay_golden(steps, shots, golden);

	// The program started again on the saved game.
	const std::vector<Replay_step> load_steps = parse_replay(read_text(root + "/tests/app/replays/dev_quest_load.txt"));
	Replay_options again = quest_options();
	again.before_init = [&](const fs::path& game) {
		apply_dev_game_art(game);
		write_dev_quest_bodies(game.string());
		fs::copy(saved, game / "gamedat", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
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

TEST(Dev_quest_replay, ASaveWhoseWritingFailsSaysSoAndKeepsTheEarlierSave) {
	const std::string root = Engine_data::source_root;
	// The game saved at once, the disk refusing the save's first write.
	const std::vector<Replay_step> steps = parse_replay("20 key down S lctrl\n60 key up S lctrl\n600 shot quest_save_failed\n");
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options = quest_options();
	const auto palette = options.prepare;
	// The game as Init wrote it is the earlier save; from then on the disk
	// refuses the first write, as a full or read-only one would.
	std::map<std::string, std::string> before;
	std::unique_ptr<Failing_writes> failing;
	options.prepare = [&](Game_window& gwin) {
		palette(gwin);
		set_engine_messages(762, 763);
		before = folder_bytes(Path_aliases::expand_path("<GAMEDAT>"));
		failing = std::make_unique<Failing_writes>(1);
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		const bool refused = failing != nullptr && failing->refused();
		failing.reset();
		int faults = 0;
		if (!refused) {
			std::cout << "no write was refused" << std::endl;
			++faults;
		}
		if (folder_bytes(Path_aliases::expand_path("<GAMEDAT>")) != before) {
			std::cout << "the earlier save changed" << std::endl;
			++faults;
		}
		bool said = false;
		for (const auto& text : gwin.get_effects()->get_texts()) {
			std::cout << "text \"" << text->get_text() << "\"" << std::endl;
			said = said || text->get_text() == Message_table::message_text(762);
		}
		if (!said) {
			std::cout << "the failure was not shown" << std::endl;
			++faults;
		}
		return faults == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/app/golden");
}
} // namespace
