#ifndef LNTF_SHAPES_SHAPEINF_BINARY_TABLES_H
#define LNTF_SHAPES_SHAPEINF_BINARY_TABLES_H

#include <iosfwd>

class Base_reader;

// Reads a binary shape table (version byte when the reader is versioned,
// record count, records) from a stream with the given reader; stops where the
// data ends, however many records the count promised.
void read_binary_table_data(Base_reader& reader, std::istream& in, bool patch, int game);

#endif
