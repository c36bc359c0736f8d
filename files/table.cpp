#include "files/table.h"

#include "files/exceptions.h"

bool Table::is_table(IDataSource& source) {
	const uint64_t pos = source.get_pos();
	const uint64_t size = source.get_size();
	if (size == 0) {
		return false;
	}
	source.seek(0);
	for (;;) {
		const uint32_t entry_size = source.read_u16();
		// Tested before the end marker: a memory source whose last two bytes
		// are the marker is no longer good here, and is not taken as a Table.
		if (!source.good()) {
			source.seek(pos);
			return false;
		}
		if (entry_size == 0xFFFF) {
			source.seek(pos);
			return true;
		}
		const uint32_t offset = source.read_u32();
		if (entry_size > size || offset > size) {
			source.seek(pos);
			return false;
		}
	}
}

bool Table::is_table_file(const File_spec& spec) {
	IFileDataSource source(File_spec(spec.name, -1));
	return source.good() && is_table(source);
}

void Table::index_file() {
	if (!data) {
		LNTF_THROW(file_read_exception, identifier.name);
	}
	if (!is_table(*data)) {
		LNTF_THROW(wrong_file_type_exception, identifier.name, "TABLE");
	}
	const uint64_t data_size = data->get_size();
	object_list.clear();
	for (;;) {
		const uint32_t size = data->read_u16();
		if (data->has_failed() || size == 0xFFFF) {
			break;
		}
		const uint32_t offset = data->read_u32();
		if (data->has_failed()) {
			break;
		}
		object_list.push_back(clamp_location(offset, size, data_size));
	}
}
