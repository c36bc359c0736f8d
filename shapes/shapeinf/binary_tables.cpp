/*
 * Walks a binary table's header and hands each record to the reader in order.
 */
#include "shapes/shapeinf/binary_tables.h"

#include "shapes/shapeinf/data_readers.h"

#include <istream>

void read_binary_table_data(Base_reader& reader, std::istream& in, bool patch, int game) {
	int version = 0;
	if (reader.is_versioned()) {
		const int byte = in.get();
		if (byte == std::char_traits<char>::eof()) {
			return;
		}
		version = byte;
	}
	int count = in.get();
	if (count == std::char_traits<char>::eof()) {
		return;
	}
	// A count byte of 255 announces a 16-bit count, low byte first: 255, 44, 1 means 300 records.
	if (count == 255) {
		const int low = in.get();
		const int high = in.get();
		if (!in) {
			return;
		}
		count = low | (high << 8);
	}
	for (int i = 0; i < count && in.good(); ++i) {
		reader.read_entry(in, i, version, patch, game, true);
	}
}
