#ifndef LNTF_TOOLS_EDITOR_RECORDS_H
#define LNTF_TOOLS_EDITOR_RECORDS_H

#include <cstdint>
#include <string>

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

#endif
