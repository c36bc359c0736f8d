#include "files/iff.h"

#include "files/exceptions.h"

#include <cstring>

bool IFF::is_iff(IDataSource& source) {
	const uint64_t pos = source.get_pos();
	source.seek(0);
	char id[4] = {};
	source.read_bytes(id, sizeof id);
	source.seek(pos);
	return std::memcmp(id, "FORM", 4) == 0;
}

bool IFF::is_iff_file(const File_spec& spec) {
	IFileDataSource source(File_spec(spec.name, -1));
	return source.good() && is_iff(source);
}

void IFF::index_file() {
	if (!data) {
		LNTF_THROW(file_read_exception, identifier.name);
	}
	if (!is_iff(*data)) {
		LNTF_THROW(wrong_file_type_exception, identifier.name, "IFF");
	}
	const uint64_t data_size = data->get_size();
	data->skip(4);
	const uint64_t form_length = data->read_u32_be();
	data->skip(4);
	object_list.clear();
	// Every chunk moves on by at least its 8-byte header, and a chunk whose
	// header cannot be read ends the index, so the loop ends with the data.
	while (data->get_pos() < form_length) {
		char id[4];
		data->read_bytes(id, sizeof id);
		const uint64_t size = data->read_u32_be();
		const uint64_t pos = data->get_pos();
		if (data->has_failed() || size == 0) {
			break;
		}
		object_list.push_back(clamp_location(pos, size, data_size));
		data->seek(pos + size + (size & 1));
	}
	// A chunk header cut short ends the index, not the chunks before it.
	data->clear_error();
}
