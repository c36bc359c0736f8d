/*
 * Builds the byte sequences of class messages for tests, field by field. put16 and put32 write the
 * low byte first and drop higher bits; the refusal's id is the exception and goes high byte first.
 * Values are not range-checked, and an explicit count may contradict the records that follow it.
 */
#include "support/class_blob_fixtures.h"

namespace test_support {

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
	out.push_back(static_cast<uint8_t>(v & 0xff));
	out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
// 0x01020304 comes out as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
	put16(out, v & 0xffff);
	put16(out, v >> 16);
}
} // namespace

std::vector<uint8_t> skill_request_blob(int skill, int target_kind, uint32_t number, bool forced) {
	std::vector<uint8_t> out;
	put16(out, static_cast<uint32_t>(skill));
	out.push_back(static_cast<uint8_t>(target_kind));
	put32(out, number);
	out.push_back(forced ? 1 : 0);
	return out;
}

std::vector<uint8_t> class_state_blob(uint8_t flags, int companion, const std::vector<std::pair<int, int>>& waits,
                                      int count) {
	std::vector<uint8_t> out{flags};
	// A companion of -1 is written as FF FF.
	put16(out, static_cast<uint32_t>(companion));
	// A negative count writes the true number of entries; two waits with a count of 5 give a byte
	// of 5 followed by only 6 bytes of entries.
	out.push_back(static_cast<uint8_t>(count < 0 ? waits.size() : static_cast<size_t>(count)));
	for (const auto& [id, seconds] : waits) {
		put16(out, static_cast<uint32_t>(id));
		out.push_back(static_cast<uint8_t>(seconds));
	}
	return out;
}

std::vector<uint8_t> skill_used_blob(int npc, int skill) {
	std::vector<uint8_t> out;
	put16(out, static_cast<uint32_t>(npc));
	put16(out, static_cast<uint32_t>(skill));
	return out;
}

std::vector<uint8_t> refusal_blob(int id, const std::vector<std::string>& arguments) {
	std::vector<uint8_t> out{1, static_cast<uint8_t>((id >> 8) & 0xff), static_cast<uint8_t>(id & 0xff)};
	for (const std::string& a : arguments) {
		out.insert(out.end(), a.begin(), a.end());
		out.push_back(0);
	}
	return out;
}

std::vector<uint8_t> actor_marks_blob(const std::vector<Mark_record>& records, int count) {
	std::vector<uint8_t> out{static_cast<uint8_t>(count < 0 ? records.size() : static_cast<size_t>(count)), 0};
	for (const Mark_record& r : records) {
		out.push_back(static_cast<uint8_t>(r.kind));
		put32(out, r.number);
		out.push_back(static_cast<uint8_t>(r.bits));
	}
	return out;
}

} // namespace test_support
