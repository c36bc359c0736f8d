#ifndef LNTF_FILES_FLAT_H
#define LNTF_FILES_FLAT_H

#include "files/u7file.h"

// Any other file, taken as an archive of one entry: the whole content. Every
// entry number gives that one location; callers check against entry_count.
class Flat : public U7file {
public:
	Entry_location get_entry_location(uint32_t n) override {
		(void)n;
		return {0, data ? data->get_size() : 0};
	}
	size_t entry_count() override { return 1; }
	const char* archive_type() override { return "FLAT"; }

protected:
	Flat(const File_spec& spec, std::unique_ptr<IDataSource> source) : U7file(spec, std::move(source)) {}
};

#endif
