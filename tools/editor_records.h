#ifndef LNTF_TOOLS_EDITOR_RECORDS_H
#define LNTF_TOOLS_EDITOR_RECORDS_H

#include <cstdint>
#include <string>

class Game_object;

// The records of one object that the engine and the map editor exchange.
// Integers are little-endian; an object travels as its handle (the engine's
// identity for it, 0 for none), which the engine only ever compares.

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

// The handle of an object (0 for none).
uint64_t editor_object_handle(const Game_object* obj);

// Message 2: 64 bytes and the name; the result of editor_send_message.
int editor_send_egg(int connection, const Game_object* egg, const Editor_egg_data& data);
// False when the length is not the record's own (64 + its name length);
// the fields are filled as far as they could be read.
bool decode_egg_record(const unsigned char* data, int length, Editor_egg_data& out);

#endif
