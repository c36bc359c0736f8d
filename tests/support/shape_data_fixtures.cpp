/*
 * Produces shape data as text or bytes for tests to feed to readers. The text writer tracks
 * whether a section is open, so callers never close one themselves.
 */
#include "support/shape_data_fixtures.h"

namespace test_support {

Data_file_writer& Data_file_writer::section(const std::string& name) {
	if (open_) {
		out_ += "%%endsection\n";
	}
	out_ += "%%section " + name + "\n";
	open_ = true;
	return *this;
}

Data_file_writer& Data_file_writer::line(const std::string& text) {
	out_ += ":" + text + "\n";
	return *this;
}

Data_file_writer& Data_file_writer::numbered(int number, const std::string& text) {
	out_ += std::to_string(number) + ":" + text + "\n";
	return *this;
}

Data_file_writer& Data_file_writer::comment(const std::string& text) {
	out_ += "#" + text + "\n";
	return *this;
}

Data_file_writer& Data_file_writer::version(int number) {
	section("version");
	numbered(0, std::to_string(number));
	return *this;
}

// Adds the closing line to a copy only, so more lines can follow in the same section after a call.
std::string Data_file_writer::text() const {
	return open_ ? out_ + "%%endsection\n" : out_;
}

std::vector<uint8_t> binary_record(uint16_t shape, int size, std::initializer_list<std::pair<int, uint8_t>> bytes) {
	std::vector<uint8_t> rec(static_cast<size_t>(size), 0);
	// Low byte first: shape 0x0123 gives 0x23, 0x01. The size must be at least 2; an offset beyond
	// it throws from at().
	rec[0] = static_cast<uint8_t>(shape & 0xFF);
	rec[1] = static_cast<uint8_t>(shape >> 8);
	for (const auto& [at, value] : bytes) {
		rec.at(static_cast<size_t>(at)) = value;
	}
	return rec;
}

std::vector<uint8_t> binary_table(const std::vector<std::vector<uint8_t>>& records, int version, int count_override) {
	std::vector<uint8_t> out;
	if (version >= 0) {
		out.push_back(static_cast<uint8_t>(version));
	}
	// An override lets the stated count differ from the records that follow.
	const int count = count_override >= 0 ? count_override : static_cast<int>(records.size());
	if (count < 255) {
		out.push_back(static_cast<uint8_t>(count));
	} else {
		// 255 marks a 16-bit count, low byte first: 300 becomes 255, 44, 1, and 255 itself becomes
		// 255, 255, 0.
		out.push_back(255);
		out.push_back(static_cast<uint8_t>(count & 0xFF));
		out.push_back(static_cast<uint8_t>(count >> 8));
	}
	for (const auto& rec : records) {
		out.insert(out.end(), rec.begin(), rec.end());
	}
	return out;
}

}  // namespace test_support
