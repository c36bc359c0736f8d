#ifndef LNTF_FILES_U7FILE_H
#define LNTF_FILES_U7FILE_H

#include "files/data_source.h"
#include "files/file_spec.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Where one entry's bytes lie, counted from the first byte of the archive's
// data source.
struct Entry_location {
	uint64_t offset = 0;
	uint64_t size = 0;
};

// A numbered list of entries held in one data source. The kinds (Flex, IFF,
// Table, flat) are indexed once on construction and then only read. Entry
// locations are kept within the bytes that are really there, so a damaged
// index can never send a reader past the end of the data.
class U7file {
public:
	U7file(const U7file&) = delete;
	U7file& operator=(const U7file&) = delete;

	virtual void index_file() {}
	// Callers check n against entry_count first; an unknown n gives an empty location.
	virtual Entry_location get_entry_location(uint32_t n) {
		(void)n;
		return {};
	}
	virtual ~U7file() = default;
	virtual size_t entry_count() = 0;
	virtual const char* archive_type() = 0;

	const File_spec& get_identifier() const { return identifier; }
	IDataSource* get_data_source() const { return data.get(); }

protected:
	U7file(File_spec spec, std::unique_ptr<IDataSource> source)
		: identifier(std::move(spec)), data(std::move(source)) {}

	// Cuts a location read from the archive's own index to the data there.
	static Entry_location clamp_location(uint64_t offset, uint64_t size, uint64_t data_size) {
		if (offset >= data_size) {
			return {offset, 0};
		}
		return {offset, size < data_size - offset ? size : data_size - offset};
	}

	File_spec identifier;
	std::unique_ptr<IDataSource> data;
};

// An archive of kind T over a file; a missing file gives an archive with no
// entries, a file of another kind raises wrong_file_type_exception.
template <class T>
class U7DataFile : public T {
public:
	explicit U7DataFile(const File_spec& spec)
		: T(spec, std::make_unique<IFileDataSource>(File_spec(spec.name, -1))) {
		if (this->data->good()) {
			T::index_file();
		}
	}
};

// An archive of kind T over bytes already in a data source, which it takes over.
template <class T>
class U7DataBuffer : public T {
public:
	U7DataBuffer(const File_spec& spec, std::unique_ptr<IDataSource> source) : T(spec, std::move(source)) {
		T::index_file();
	}
};

#endif
