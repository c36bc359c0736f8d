#ifndef LNTF_FILES_TABLE_H
#define LNTF_FILES_TABLE_H

#include "files/u7file.h"

#include <vector>

// A list of (16-bit size, 32-bit offset) records at the start of the file,
// ended by the size 0xFFFF; the offsets count from the file's first byte. An
// entry of size 0 is empty and keeps its number.
class Table : public U7file {
public:
	// Walks the records from the source's first byte, each size and offset
	// within the source's size, up to the end marker; the position is kept.
	static bool is_table(IDataSource& source);
	static bool is_table_file(const File_spec& spec);

	void index_file() override;
	Entry_location get_entry_location(uint32_t n) override {
		return n < object_list.size() ? object_list[n] : Entry_location{};
	}
	size_t entry_count() override { return object_list.size(); }
	const char* archive_type() override { return "TABLE"; }

protected:
	Table(const File_spec& spec, std::unique_ptr<IDataSource> source) : U7file(spec, std::move(source)) {}

	std::vector<Entry_location> object_list;
};

#endif
