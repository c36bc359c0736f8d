#ifndef LNTF_TOOLS_EDITOR_RECORDS_H
#define LNTF_TOOLS_EDITOR_RECORDS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Game_object;

// The records of one object that the map editor and the engine exchange.
// Integers are little-endian; texts are a 32-bit length and the bytes. The
// object handle is the engine object's address: the editor hands it back
// unread, and the engine only compares it with objects it knows.

// The handle the records carry for an object (0 for none).
uint64_t editor_object_handle(const Game_object* obj);

// Object record (message types 1, 22, 23): 36 bytes and the name.
int editor_send_object(int connection, int type, const Game_object* obj, int tx, int ty, int lift, int shape,
                       int frame, int quality, const std::string& name);
// Container record (message 40): the object record, then hit points, the
// invisible flag and object flag 11.
int editor_send_container(int connection, const Game_object* obj, int tx, int ty, int lift, int shape, int frame,
                          int quality, const std::string& name, int hit_points, bool invisible, bool okay_to_take);

struct Editor_object_fields {
	uint64_t handle = 0;
	int tx = 0;
	int ty = 0;
	int lift = 0;
	int shape = 0;
	int frame = 0;
	int quality = 0;
	std::string name;
};

struct Editor_container_fields : Editor_object_fields {
	int hit_points = 0;
	bool invisible = false;
	bool okay_to_take = false;
};

// True when the payload is exactly one record; never reads past length.
bool decode_object_record(const unsigned char* data, int length, Editor_object_fields& out);
bool decode_container_record(const unsigned char* data, int length, Editor_container_fields& out);


// The data of an egg, as sent and as received.
struct Editor_egg_data {
	uint64_t handle = 0;
	int tx = 0;
	int ty = 0;
	int lift = 0;
	int shape = 0;
	int frame = 0;
	int type = 0;
	int criteria = 0;
	int probability = 0;
	int distance = 0;
	bool nocturnal = false;
	bool once = false;
	bool hatched = false;
	bool auto_reset = false;
	int data1 = 0;
	int data2 = 0;
	int data3 = 0;
	std::string usecode_name;
};

// Message 2: 64 bytes and the name; the result of editor_send_message.
int editor_send_egg(int connection, const Game_object* egg, const Editor_egg_data& data);
// False when the length is not the record's own (64 + its name length);
// the fields are filled as far as they could be read.
bool decode_egg_record(const unsigned char* data, int length, Editor_egg_data& out);


// The data of a barge (message 36, always 40 bytes): its corner tile, shape,
// frame, footprint in tiles and facing in quarter turns.
struct Editor_barge_data {
	uint64_t handle = 0;
	int tx = 0;
	int ty = 0;
	int lift = 0;
	int shape = 0;
	int frame = 0;
	int xtiles = 0;
	int ytiles = 0;
	int dir = 0;
};

int editor_send_barge(int connection, const Game_object* barge, const Editor_barge_data& data);
// False unless the payload is exactly one barge record.
bool decode_barge_record(const unsigned char* data, int length, Editor_barge_data& out);


// One entry of an NPC's daily list as the editor has it.
struct Editor_schedule_entry {
	int time = 0;
	int type = 0;
	int tx = 0;
	int ty = 0;
	int lift = 0;
	friend bool operator==(const Editor_schedule_entry&, const Editor_schedule_entry&) = default;
};

// The data of an NPC (message 3): 114 bytes, its name, its usecode
// function's name and 16 bytes per schedule entry (at most 8).
struct Editor_npc_data {
	static constexpr int most_schedules = 8;
	uint64_t handle = 0;
	int tx = 0;
	int ty = 0;
	int lift = 0;
	int shape = 0;
	int frame = 0;
	int face = 0;
	std::string name;
	int npc_num = 0;
	int ident = 0;
	int usecode = 0;
	std::string usecode_name;
	std::array<int, 12> properties{};
	int attack_mode = 0;
	int alignment = 0;
	uint32_t flags_low = 0;
	uint32_t flags_high = 0;
	uint32_t type_flags = 0;
	std::vector<Editor_schedule_entry> schedules;
};

int editor_send_npc(int connection, const Game_object* npc, const Editor_npc_data& data);
// False when the length is not the record's own, or it has more than 8
// schedule entries; never reads past length.
bool decode_npc_record(const unsigned char* data, int length, Editor_npc_data& out);


// The state of map editing (the reply to message 6), 19 bytes: a 0, the
// edit lift, the game window's skip lift, the map-edit, tile-grid and
// modified flags, and the edit mode.
struct Editor_status_fields {
	int zero = 0;
	int edit_lift = 0;
	int skip_lift = 0;
	bool map_edit = false;
	bool tile_grid = false;
	bool modified = false;
	int edit_mode = 0;
};
int editor_send_status(int connection, int zero, int edit_lift, int skip_lift, bool map_edit, bool tile_grid,
                       bool modified, int edit_mode);
// The editor's side reads it; false unless it is exactly 19 bytes.
bool decode_status_record(const unsigned char* data, int length, Editor_status_fields& out);

#endif
