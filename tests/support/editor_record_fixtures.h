#ifndef LNTF_TESTS_SUPPORT_EDITOR_RECORD_FIXTURES_H
#define LNTF_TESTS_SUPPORT_EDITOR_RECORD_FIXTURES_H

#include <cstdint>
#include <string>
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

} // namespace test_support

#endif
