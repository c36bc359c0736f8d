#ifndef LNTF_TESTS_SUPPORT_NPC_FILE_FIXTURES_H
#define LNTF_TESTS_SUPPORT_NPC_FILE_FIXTURES_H

#include "support/world_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The NPC files written byte by byte from their tables, apart from the
// engine's writers: one NPC record (fixed part, usecode name, skin byte,
// name, contents with their spot entries and closing byte, attribute and
// script entries), npc.dat, monsnpcs.dat, and schedule.dat in its three
// header forms.
namespace test_support {

// One record's fields as the record stores them. The position is a world
// tile (-1: in no chunk, written as the engine writes an actor outside the
// world); everything else is the byte or word of its offset.
struct Npc_fixture {
	int x = -1;
	int y = -1;
	int shape = 40;
	int frame = 0;
	int map = 0;
	int usecode = 0;          // 12 bits
	int lift = 0;             // 4 bits
	int health = 10;          // signed byte
	bool in_use = true;
	unsigned status = 0;      // the status word
	unsigned strength = 10;   // the strength byte
	unsigned dexterity = 10;
	unsigned intelligence = 10; // the intelligence byte with its flag bits
	unsigned combat = 10;       // the combat byte with its flag bit
	unsigned schedule_type = 11;
	unsigned attack = 0;        // attack mode, halo, attack mode set
	unsigned alignment = 0;     // byte 24
	unsigned magic = 0x80;      // byte 25
	unsigned mana = 0;
	unsigned temperature = 0;
	unsigned byte28 = 0;
	int alt_npc = 0;
	uint32_t experience = 0;
	unsigned training = 0;
	int oppressor = 0;
	int schedule_x = 0;
	int schedule_y = 0;
	int schedule_z = 0;
	unsigned type_flags = 0;
	unsigned next_schedule = 255;
	int shape64 = 40;
	int shape66 = 0;
	uint32_t flags0 = 0;
	uint32_t flags1 = 0;
	bool usecode_assigned = false;  // record flag 2
	std::string usecode_name;       // stored with record flag 3 when not empty
	bool skin_valid = true;         // record flag 4
	unsigned skin = 255;
	unsigned food = 18;
	std::string name;
	// IREG entries of the contents, spot entries included; the closing
	// byte and record flag 0 come with them when there are any.
	Bytes contents;
	// Special entries (attributes, scripts) after the contents.
	Bytes special;
	bool special_follow = true;     // record flag 1
	bool end_mark = true;           // 255, 2 after the special entries
	// Replaces the computed record flags.
	std::optional<unsigned> record_flags;
};

// A numbered NPC of the person shape at the tile, with the usecode
// function and alternative number its number gives it.
Npc_fixture npc_fixture(int num, int x, int y);
Bytes npc_record(const Npc_fixture& f);
// The spot entry and the object's record, as a readied or carried content.
Bytes npc_content(int spot, const Bytes& ireg);
// A special entry of named values.
Bytes attribute_entry(const std::vector<std::pair<std::string, int>>& values);

Bytes npc_dat(int first_group, int further, const std::vector<Bytes>& records);
Bytes monsnpcs_dat(int count, const std::vector<Bytes>& records);

struct Schedule_fixture_entry {
	int time = 0;
	int type = 0;
	int x = 0;
	int y = 0;
	int z = 0;
	int file_byte = 127;
};
enum class Schedule_form { packed, full, with_names };
// Lists of NPCs 1, 2, ...: n is their count plus one (the Avatar has none).
// Packed entries keep only the x and y of their form.
Bytes schedule_dat(Schedule_form form, const std::vector<std::vector<Schedule_fixture_entry>>& lists,
                   const std::vector<std::string>& names = {});

} // namespace test_support

#endif
