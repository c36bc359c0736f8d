#ifndef LNTF_TESTS_SUPPORT_SHAPE_DATA_FIXTURES_H
#define LNTF_TESTS_SUPPORT_SHAPE_DATA_FIXTURES_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Writers of the shape data formats, byte by byte and independently of the
// engine's readers: the sectioned text data files and the fixed-size binary
// shape tables.
namespace test_support {

// A sectioned text data file: "%%section name", numbered ("N:text") or
// running (":text") lines, "%%endsection"; an optional version section.
class Data_file_writer {
public:
	// Starts a section; lines are added to the last section started.
	Data_file_writer& section(const std::string& name);
	// An unnumbered line: it takes the file's next running number, counted over
	// every section.
	Data_file_writer& line(const std::string& text);
	// A line with an explicit number.
	Data_file_writer& numbered(int number, const std::string& text);
	Data_file_writer& comment(const std::string& text);
	// A "version" section holding one line.
	Data_file_writer& version(int number);
	std::string text() const;

private:
	std::string out_;
	bool open_ = false;
};

// One binary table record: the shape number, then the given bytes at their
// record offsets (offset 2 onwards), zero elsewhere, padded to size.
std::vector<uint8_t> binary_record(uint16_t shape, int size, std::initializer_list<std::pair<int, uint8_t>> bytes);

// A binary table: optional version byte, the record count (255 + 16-bit
// count above 254), then the records as given.
std::vector<uint8_t> binary_table(const std::vector<std::vector<uint8_t>>& records, int version = -1,
                                  int count_override = -1);

// Hands one text entry to a fresh reader of type Reader over the map (shape
// count 4096).
template <class Reader, class Map>
void apply_entry(Map& info, const std::string& text, int version = 6, bool patch = false, int index = 0,
                 int game = 2) {
	Reader reader(info, 4096);
	std::istringstream in(text);
	reader.read_entry(in, index, version, patch, game, false);
}

}  // namespace test_support

#endif
