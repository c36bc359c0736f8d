/*
 * Builds a small quest into a synthetic game: it places people, a cellar and objects, and
 * assembles the scripts that tie them together. Placement and scripts read the same dev_quest
 * constants, so the two stay in step. The scripts share state through game flags: the key's script
 * sets opened_flag, and the miller's conversation reads it to choose his opening words. A separate
 * call extends the list of bodies in the patch folder.
 */
#include "support/dev_quest.h"

#include "gamemgr/game.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/usecode_assembler.h"
#include "support/world_files.h"

#include <fstream>
#include <string>

namespace test_support {

// The jne here jumps when the test before it failed: for the miller, any event but 1 ends at once,
// and a clear opened_flag leads to greet. "name" and "help" are removed once used, "job" stays,
// and "bye" leaves the loop. The key's function takes element 1 of the click's result as its
// target and compares shape, then quality: a key of 9 on a chest of 9 sets frame 0 and
// opened_flag, while a mismatch jumps to done and changes nothing.
std::string dev_quest_usecode() {
	namespace dq = dev_quest;
	// Black Gate's intrinsics: show_npc_face 0x03, add_answer 0x05,
	// remove_answer 0x06, set_item_shape 0x0d, get_item_shape 0x11,
	// set_item_frame 0x13, get_item_quality 0x14, click_on_item 0x33,
	// error_message 0x34, book_mode 0x55.
	return R"(function 1028
  args 1
  data hello "Good day, traveller. I am Bram, the miller of this village."
  data thanks "You opened my chest! What lies in it is yours, friend, as I promised."
  data name "name"
  data job "job"
  data help "help"
  data bye "bye"
  data myname "Bram, son of Brand, as my father was miller before me."
  data myjob "I grind the grain. But I lost the key of my chest in the cellar east of the wall."
  data request "Fetch my key from the cellar and open my chest by the pond: the gold in it is yours."
  data farewell "Farewell, and mind the wolf in the field."
  code
    push eventid
    pushi 1
    cmpeq
    jne done
    pushi 0
    pushi -)" + std::to_string(dq::miller) + R"(
    calli 0x03 2
    pushf )" + std::to_string(dq::opened_flag) + R"(
    jne greet
    addsi @thanks
    say
    jmp answers
  greet:
    addsi @hello
    say
  answers:
    pushs @bye
    pushs @help
    pushs @job
    pushs @name
    arrc 4
    calli 0x05 1
  talk:
    startconv done
    push choice
    calli 0x34 1
    pushs @name
    cmps 1 notname
    addsi @myname
    say
    pushs @name
    calli 0x06 1
  notname:
    pushs @job
    cmps 1 notjob
    addsi @myjob
    say
  notjob:
    pushs @help
    cmps 1 nothelp
    addsi @request
    say
    pushi 1
    popf )" + std::to_string(dq::asked_flag) + R"(
    pushs @help
    calli 0x06 1
  nothelp:
    pushs @bye
    cmps 1 notbye
    addsi @farewell
    say
    jmp done
  notbye:
    jmp talk
  done:
    ret
end
function )" + std::to_string(world_files_shape::key) + R"(
  args 1
  locals 2
  code
    callis 0x33 0
    pop 1
    push 1
    pushi 1
    aidx 1
    pop 2
    push 2
    callis 0x11 1
    pushi )" + std::to_string(world_files_shape::chest) + R"(
    cmpeq
    jne done
    push 2
    callis 0x14 1
    push itemref
    callis 0x14 1
    cmpeq
    jne done
    pushi 0
    push 2
    calli 0x13 2
    pushi 1
    popf )" + std::to_string(dq::opened_flag) + R"(
  done:
    ret
end
function )" + std::to_string(dev_game_shape::door) + R"(
  args 1
  code
    pushi )" + std::to_string(dev_game_shape::open_door) + R"(
    push itemref
    calli 0x0d 2
    ret
end
function )" + std::to_string(dq::book_shape) + R"(
  args 1
  data first "The miller's book.~~Wolves come down from the hills at dusk; keep a friend at your side."
  data second "The key of the chest lies in the cellar. Whoever opens the chest may keep its gold."
  code
    push itemref
    calli 0x55 1
    addsi @first
    say
    addsi @second
    say
    pushi 1
    popf )" + std::to_string(dq::read_flag) + R"(
    ret
end
)";
}

void grow_dev_quest(Synthetic_game& game) {
	namespace dq = dev_quest;
	namespace ws = world_shape;
	namespace wf = world_files_shape;
	Synthetic_world& world = game.world();
	const Synthetic_game_numbers& n = game.numbers();
	game.add_container_gumps();
	game.add_townsperson(dq::miller_dx, dq::miller_dy);
	// Schedule periods of three hours: asleep from 6 in the evening to 6 in
	// the morning, at work by his chest in between.
	game.set_townsperson_day(dq::miller_name, {{.period = 0, .type = 14, .dx = dq::sleep_dx, .dy = dq::sleep_dy},
	                                           {.period = 2, .type = 11, .dx = dq::miller_dx, .dy = dq::miller_dy},
	                                           {.period = 6, .type = 14, .dx = dq::sleep_dx, .dy = dq::sleep_dy}});
	// In combat from the start: it comes at the party once it sees it.
	game.add_monster(dq::wolf_dx, dq::wolf_dy, dq::wolf_name, 0);
	world.add_fixed(n.base_x + dq::bed_dx, n.base_y + dq::bed_dy, 0, ws::bed);
	// The cellar: pillars round its floor, the door in the south wall.
	for (int x = dq::cellar_west; x <= dq::cellar_east; x++) {
		for (int y = dq::cellar_north; y <= dq::cellar_south; y++) {
			const bool wall = x == dq::cellar_west || x == dq::cellar_east || y == dq::cellar_north || y == dq::cellar_south;
			// With door_dx 17 and three door tiles this holds for x = 15, 16 and 17. The pillars
			// left at 14 and 18 stand at both ends of the door, which makes it count as shut.
			const bool doorway =
			    y == dq::cellar_south && x > dq::door_dx - dev_game_shape::door_tiles && x <= dq::door_dx;
			if (wall && !doorway) {
				world.add_fixed(n.base_x + x, n.base_y + y, 0, ws::pillar);
			}
		}
	}
	// Records get a tile's place within its block of 256 x 256 tiles, so 300 becomes 44. The sum
	// must not be negative, as % would keep the sign.
	const auto at = [&](int dx, int dy) { return std::pair{(n.base_x + dx) % 256, (n.base_y + dy) % 256}; };
	const auto [dx, dy] = at(dq::door_dx, dq::cellar_south);
	game.add_start_view_record(dq::door_dx, dq::cellar_south, ireg_plain(dx, dy, dev_game_shape::door, 0, 0));
	const auto [kx, ky] = at(dq::key_dx, dq::key_dy);
	game.add_start_view_record(dq::key_dx, dq::key_dy, ireg_plain(kx, ky, wf::key, 0, 0, dq::key_quality));
	const auto [cx, cy] = at(dq::chest_dx, dq::chest_dy);
	// The chest is one run of bytes: its own record, its contents, then the end mark. It shares
	// the key's quality, which the key's function compares.
	Bytes chest = ireg_container(cx, cy, wf::chest, 2, 0, dq::key_quality, 1);
	for (const Bytes& inside : {ireg_plain(cx, cy, ws::coins, 0, 0, dq::chest_gold), ireg_plain(cx, cy, ws::lamp, 0, 0)}) {
		chest.insert(chest.end(), inside.begin(), inside.end());
	}
	const Bytes end = ireg_contents_end();
	chest.insert(chest.end(), end.begin(), end.end());
	game.add_start_view_record(dq::chest_dx, dq::chest_dy, chest);
	const auto [bx, by] = at(dq::book_dx, dq::book_dy);
	game.add_start_view_record(dq::book_dx, dq::book_dy, ireg_plain(bx, by, dq::book_shape, 0, 0));
	// The quest's functions are joined to the synthetic game's before assembly, as the file
	// written here has to hold both.
	world.folders().write_static("usecode", assemble_usecode(synthetic_game_usecode(BLACK_GATE) + dev_quest_usecode()));
	world.write_files();
}

// Opened to append, so a second call on the same folder adds the section again.
void write_dev_quest_bodies(const std::string& game_folder) {
	// The body shapes of the table stay; the list of whose body is which
	// follows them.
	std::ofstream(game_folder + "/patch/bodies.txt", std::ios::binary | std::ios::app)
	    << "%%section bodylist\n:" << world_shape::monster << "/" << world_files_shape::body << "/0\n%%endsection\n";
}

} // namespace test_support
