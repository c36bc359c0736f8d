#ifndef LNTF_FILES_IFF_H
#define LNTF_FILES_IFF_H

#include "files/u7file.h"

#include <vector>

// A "FORM" container of chunks with big-endian lengths, each odd-sized chunk
// followed by a pad byte. The entries are the chunks' data in file order;
// chunk ids and the form type carry no meaning here.
class IFF : public U7file {
public:
	// Looks at the first four bytes of the whole source; the position is kept.
	static bool is_iff(IDataSource& source);
	static bool is_iff_file(const File_spec& spec);

	void index_file() override;
	Entry_location get_entry_location(uint32_t n) override {
		return n < object_list.size() ? object_list[n] : Entry_location{};
	}
	size_t entry_count() override { return object_list.size(); }
	const char* archive_type() override { return "IFF"; }

protected:
	IFF(const File_spec& spec, std::unique_ptr<IDataSource> source) : U7file(spec, std::move(source)) {}

	std::vector<Entry_location> object_list;
};

#endif
