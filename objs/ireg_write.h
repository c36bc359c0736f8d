#ifndef LNTF_OBJS_IREG_WRITE_H
#define LNTF_OBJS_IREG_WRITE_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Game_object;
class Ireg_game_object;
class ODataSource;

// The pieces every class's IREG record is made of, and the special entries
// written after records.
namespace Ireg_bytes {
// Lead bytes that are not a record's length.
constexpr int lift_escape = 253;
constexpr int shape_escape = 254;
constexpr int special_entry = 255;
// The shape classes whose quality byte holds more than the quality.
constexpr int quantity_class = 3;
constexpr int quality_flags_class = 5;
// A record's lift: its two nibbles swapped.
uint8_t lift_byte(int lift);
// Object flag 0 in bit 0, flag 11 in bit 3.
uint8_t flag_byte(const Game_object& obj);
// The quality as its shape class stores it: flags for class 5, seven bits
// and flag 11 for quantities (class 3), else the low byte.
uint8_t quality_byte(const Game_object& obj);
// A usecode script is attached to the object, or a window shows it or its
// outermost container: its record must not be written out of memory now.
bool must_stay_in_memory(const Game_object& obj);
// The longest data a special entry's 16-bit length can say.
constexpr int max_special_length = 0xffff;
// How deep the contents list being written or sized lies (0: the chunk's
// own list, 1: the contents of an object there, ...); every writer of a
// contents list holds one of these while it writes or sizes the list.
class Contents_level {
public:
	Contents_level();
	~Contents_level();
	Contents_level(const Contents_level&) = delete;
	Contents_level& operator=(const Contents_level&) = delete;
	static int current();
	// The reader takes no deeper list: a container whose record stands at
	// this level keeps its contents beside it.
	static bool at_deepest();
};
} // namespace Ireg_bytes

// The type 4 entry of an egg's usecode function name, when out is given;
// answers its size (name length + 5), 0 for a name too long for an entry,
// which is reported and left out.
int write_usecode_name_record(ODataSource* out, const std::string& name);
// The type 3 entry of an actor's named values (name, zero byte, 16-bit
// value each); nothing for an empty list, and a list too long for one entry
// is reported and left out.
void write_attribute_record(ODataSource& out, const std::vector<std::pair<std::string, int>>& values);

// The records of the spell book (18 bytes: spells 0-4, lift, spells 5-8,
// bookmark, 255 for none) and of the virtue stone (12 bytes: where it
// leads), each followed by the object's scripts; for the classes that write
// them. Their sizes answer -1 while the object must stay in memory.
void write_spellbook_ireg(ODataSource& out, const Ireg_game_object& book, const uint8_t spells[9], int bookmark);
int spellbook_ireg_size(const Ireg_game_object& book);
void write_virtue_stone_ireg(ODataSource& out, const Ireg_game_object& stone, const Tile_pos& target, int target_map);
int virtue_stone_ireg_size(const Ireg_game_object& stone);

#endif
