#ifndef LNTF_TESTS_SUPPORT_CLASS_BLOB_FIXTURES_H
#define LNTF_TESTS_SUPPORT_CLASS_BLOB_FIXTURES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The class blobs as a peer sends them, written byte by byte.
namespace test_support {
// Kind 31: skill id, target kind (0 NPC, 1 monster, 2 none), the number, the
// forced byte.
std::vector<uint8_t> skill_request_blob(int skill, int target_kind, uint32_t number, bool forced);
// Kind 32: the flag byte, the companion (0xFFFF none), then {skill id,
// seconds} entries, the count byte saying count (which may differ from the
// entries given, for a truncated blob).
std::vector<uint8_t> class_state_blob(uint8_t flags, int companion, const std::vector<std::pair<int, int>>& waits,
                                      int count = -1);
// Kind 33: the user's NPC number and the skill id.
std::vector<uint8_t> skill_used_blob(int npc, int skill);
// Kind 34: byte 1, the id high byte first, the arguments each ended by 0.
std::vector<uint8_t> refusal_blob(int id, const std::vector<std::string>& arguments);
// Kind 35: the count byte, 0, and records {target kind, number, bits}.
struct Mark_record {
	int kind;
	uint32_t number;
	int bits;
};
std::vector<uint8_t> actor_marks_blob(const std::vector<Mark_record>& records, int count = -1);
} // namespace test_support

#endif
