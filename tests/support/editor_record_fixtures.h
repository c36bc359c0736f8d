#ifndef LNTF_TESTS_SUPPORT_EDITOR_RECORD_FIXTURES_H
#define LNTF_TESTS_SUPPORT_EDITOR_RECORD_FIXTURES_H

#include <cstdint>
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
	// The editor's end goes away: sending fails from now on.
	void break_link();

private:
	int sockets[2] = {-1, -1};
};

} // namespace test_support

#endif
