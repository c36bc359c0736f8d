#ifndef LNTF_TESTS_SUPPORT_EDITOR_RECORD_FIXTURES_H
#define LNTF_TESTS_SUPPORT_EDITOR_RECORD_FIXTURES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The object records the map editor sends, written byte by byte apart from
// the engine's record code: integers little-endian, the name as a 32-bit
// length and its bytes.
namespace test_support {

struct Editor_object_fixture {
	uint64_t handle = 0;
	int x = 0, y = 0, lift = 0;
	int shape = 0, frame = 0, quality = 0;
	std::string name;
};

std::vector<unsigned char> editor_object_record(const Editor_object_fixture& obj);
// The object record, then hit points, the invisible flag and object flag 11.
std::vector<unsigned char> editor_container_record(const Editor_object_fixture& obj, int hit_points,
                                                   bool invisible, bool okay_to_take);

// A barge record: handle, then tile x, y, lift, shape, frame, x and y
// extents and direction, 40 bytes.
std::vector<unsigned char> editor_barge_record(uint64_t handle, int x, int y, int lift, int shape, int frame,
                                               int xtiles, int ytiles, int dir);

// An egg record: handle, tile x, y, lift, shape, frame (-1 each: the
// engine's choice), kind, criterion, probability, distance, the four flags
// (nocturnal, once, hatched, auto reset), three data words and the usecode
// name; 64 bytes and the name.
struct Editor_egg_fixture {
	uint64_t handle = 0;
	int x = 0, y = 0, lift = 0;
	int shape = -1, frame = -1;
	int type = 0, criteria = 0, probability = 100, distance = 0;
	bool nocturnal = false, once = false, hatched = false, auto_reset = false;
	int data1 = 0, data2 = 0, data3 = 0;
	std::string name;
};
std::vector<unsigned char> editor_egg_record(const Editor_egg_fixture& egg);

// An NPC record as the editor sends it: handle, tile, shape, frame, face,
// name, NPC number and ident (16 bits), usecode number and name, the 12
// properties, attack mode and alignment (16 bits), the two flag words, the
// type flags, and a 16-bit count of 16-byte schedule entries.
struct Editor_npc_schedule {
	int time = 0, type = 0, x = 0, y = 0, lift = 0;
};
struct Editor_npc_fixture {
	uint64_t handle = 0;
	int x = 0, y = 0, lift = 0;
	int shape = 0, frame = 0, face = 0;
	std::string name;
	int npc_num = 0, ident = 0;
	int usecode = -1;
	std::string usecode_name;
	std::vector<int> properties = std::vector<int>(12, 0);
	int attack_mode = 0, alignment = 0;
	uint32_t flags_low = 0, flags_high = 0, type_flags = 0;
	std::vector<Editor_npc_schedule> schedules;
	// Written as the count when not -1 (a count that lies).
	int count = -1;
};
std::vector<unsigned char> editor_npc_record(const Editor_npc_fixture& npc);

// A frame of the link: the magic 0x81 0xF3, the payload length (or the
// given one, a length that lies), the type and the payload.
std::vector<unsigned char> editor_frame(int type, const std::vector<unsigned char>& payload, int length = -1);

// The status record: 0, edit lift, skip lift, map-edit, tile-grid and
// modified flags, edit mode; 19 bytes.
struct Editor_status_fixture {
	int zero = 0, edit_lift = 0, skip_lift = 0;
	bool map_edit = false, tile_grid = false, modified = false;
	int edit_mode = 0;
};
std::vector<unsigned char> editor_status_record(const Editor_status_fixture& status);

// The next frame on the socket, waiting at most timeout_ms: its type and
// payload; type -1 when none came (or the link closed between frames), -2
// when the link closed inside one or its magic was wrong.
std::pair<int, std::vector<unsigned char>> read_editor_frame(int socket, int timeout_ms);

// A map editor on the other end of the link, in map-edit mode. Closing it
// lets go of whatever object, egg or barge was being edited.
class Editor_link {
public:
	Editor_link();
	~Editor_link();
	Editor_link(const Editor_link&) = delete;
	Editor_link& operator=(const Editor_link&) = delete;
	// The next frame: its type and payload ({-1, {}} when none comes).
	std::pair<int, std::vector<uint8_t>> receive();
	// The editor sends a frame of the type with the payload (the length
	// written as given when not -1); the engine reads it when it next
	// dispatches.
	void send(int type, const std::vector<uint8_t>& payload, int length = -1);
	// The editor's end goes away: sending fails from now on.
	void break_link();

private:
	int sockets[2] = {-1, -1};
};

// Runs the stand-in map editor (tests/editor_client) with the steps against
// the server of this process, polling it until the client has ended (at
// most a minute) and a little after, for its last frames and its leaving.
// The client's output; its exit code (-1 when it did not exit) and what the
// engine printed meanwhile go to the references.
std::string run_editor_client(const std::string& port_file, const std::string& output_file,
                              const std::vector<std::string>& steps, int& exit_code, std::string& engine_said);

class Temp_dir;

// The stand-in orvan_studio, a shell script of the test's own in the
// folder's bin/, found first on PATH while this lives; ORVAN_OUT names the
// folder and EDITOR_CLIENT the stand-in editor for the script.
class Stand_in_studio {
public:
	Stand_in_studio(const Temp_dir& folder, const std::string& script);
	~Stand_in_studio();
	Stand_in_studio(const Stand_in_studio&) = delete;
	Stand_in_studio& operator=(const Stand_in_studio&) = delete;

private:
	std::string saved_path_;
};

// The fields of the payloads the tests write (little-endian) and the hex
// digits the stand-in editor's steps and replies have.
namespace editor_bytes {
std::vector<uint8_t> le16(int v);
std::vector<uint8_t> le32(int64_t v);
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts);
std::string hex(const std::vector<uint8_t>& bytes);
} // namespace editor_bytes

} // namespace test_support

#endif
