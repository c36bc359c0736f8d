/*
 * Builds two binary timbre layouts in memory, one led by a directory of offsets and one by a count
 * byte. Both take the same Adlib_timbre and let the caller override a derived field, so that the
 * directory or the count can disagree with the data behind it.
 */
#include "support/adlib_timbre_fixtures.h"

namespace test_support {
Adlib_timbre sine_timbre(uint8_t multiple_reg) {
	return {{0x20, 0x3F, 0x00, 0x00, 0x00}, {uint8_t(0x20 | multiple_reg), 0x00, 0xF0, 0x0F, 0x00}, 0x00};
}

Bytes global_timbre_library(const std::vector<Timbre_library_entry>& entries, bool end_mark) {
	const size_t directory = 6 * (entries.size() + (end_mark ? 1 : 0));
	Bytes out;
	for (size_t i = 0; i < entries.size(); ++i) {
		const Timbre_library_entry& e = entries[i];
		// With two entries and the end mark the directory takes 18 bytes, so the timbres start at
		// 18 and 32.
		const uint32_t offset = e.offset_field.value_or(uint32_t(directory + 14 * i));
		out.insert(out.end(), {e.patch, e.bank, uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16),
		                       uint8_t(offset >> 24)});
	}
	if (end_mark) {
		out.insert(out.end(), {0xFF, 0xFF, 0, 0, 0, 0});
	}
	for (const Timbre_library_entry& e : entries) {
		const Adlib_timbre& t = e.timbre;
		out.insert(out.end(), {14, 0, 0});
		out.insert(out.end(), t.modulator.begin(), t.modulator.end());
		// Feedback goes between the two operators here, but after both in timbre_record_file.
		out.push_back(t.feedback);
		out.insert(out.end(), t.carrier.begin(), t.carrier.end());
	}
	return out;
}

Bytes timbre_record_file(const std::vector<Timbre_record>& records, std::optional<uint8_t> count_field) {
	Bytes out{count_field.value_or(uint8_t(records.size()))};
	for (const Timbre_record& r : records) {
		out.insert(out.end(), r.timbre.modulator.begin(), r.timbre.modulator.end());
		out.insert(out.end(), r.timbre.carrier.begin(), r.timbre.carrier.end());
		out.push_back(r.timbre.feedback);
		out.push_back(r.flags);
		out.insert(out.end(), 35, 0xEE);
		out.push_back(r.program);
	}
	return out;
}
}  // namespace test_support
