#ifndef LNTF_TESTS_SUPPORT_DEV_QUEST_H
#define LNTF_TESTS_SUPPORT_DEV_QUEST_H

#include "support/dev_game_art.h"

#include <string>

// The development game's small quest, grown over its land (dev_game_art.h)
// when asked for (make_dev_game --quest): a miller who asks the party to
// fetch his key from a cellar, the locked chest the key opens, a wolf in
// the field and a book to read. Tiles are offsets from the Avatar's start
// tile (Synthetic_game_numbers::base_x, base_y).
//
//   The miller   NPC 4, "Bram", with a face; works (loiters) by his chest
//                by day and sleeps in his bed in the stone hut at night.
//                His conversation (function 1028) offers "name", "job",
//                "help" and "bye"; "help" sets asked_flag. Once the chest
//                is open he thanks the party instead of greeting it.
//   The cellar   a room of pillars east of the wall, its wooden door in
//                the south wall (the door's function opens any shut
//                door of the game's, the hut's too), the key of the chest
//                on its floor.
//   The chest    locked (frame 2), holding gold and a lamp; a key used on a
//                chest of its own quality unlocks it and sets opened_flag.
//   The wolf     NPC 5, "Wolf", hostile and in combat, far out in the
//                field east of the cellar: more than 50 tiles from the
//                start, it lies dormant until the party comes near enough
//                for it to be in sight, then comes at the party.
//   The book     on the ground north of the start; double-clicked it opens
//                a book of two pages and sets read_flag.
// The chest and the pack open in container gumps (add_container_gumps);
// the texts of books and dialogs show in the development game's fonts.
namespace test_support {

class Synthetic_game;

namespace dev_quest {
constexpr int miller = 4;
constexpr int wolf = 5;
constexpr int miller_dx = -9;
constexpr int miller_dy = 1;
// The bed's south-east tile, in the hut's north-east corner, and where the
// miller lies; his place at night is the floor west of the bed's foot, more
// than 12 tiles from his place by day, so that he walks there (an NPC
// nearer to the place of his next activity starts it where he stands).
constexpr int bed_dx = dev_hut::east - 1;
constexpr int bed_dy = dev_hut::south - 1;
constexpr int sleep_dx = bed_dx - 2;
constexpr int sleep_dy = bed_dy;
constexpr int cellar_west = 14;
constexpr int cellar_east = 19;
constexpr int cellar_north = -4;
constexpr int cellar_south = 0;
// The cellar's door (a dev_game_shape::door, a dev_game_shape::open_door
// once opened): it covers door_dx - 2 to door_dx of the south wall.
constexpr int door_dx = 17;
constexpr int key_dx = 16;
constexpr int key_dy = -3;
constexpr int key_quality = 9;
constexpr int chest_dx = -9;
constexpr int chest_dy = 4;
constexpr int chest_gold = 100;
constexpr int wolf_dx = 60;
constexpr int wolf_dy = 8;
constexpr int book_dx = 3;
constexpr int book_dy = -3;
// The book's shape: a plain small shape of the world's (world_files_shape::plate).
constexpr int book_shape = 403;
constexpr int asked_flag = 110;
constexpr int opened_flag = 111;
constexpr int read_flag = 112;
constexpr const char* miller_name = "Bram";
constexpr const char* wolf_name = "Wolf";
} // namespace dev_quest

// Grows the quest over the development game's land (after its own growing).
void grow_dev_quest(Synthetic_game& game);
// Gives the wolf's shape its body in the game's patch folder (of the game's
// folder given), so the wolf killed leaves its body where it fell.
void write_dev_quest_bodies(const std::string& game_folder);
// The usecode text of the quest's functions (the miller's, the key's, the
// door's and the book's), in the assembler's form.
std::string dev_quest_usecode();

} // namespace test_support

#endif
