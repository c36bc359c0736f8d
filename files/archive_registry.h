#ifndef LNTF_FILES_ARCHIVE_REGISTRY_H
#define LNTF_FILES_ARCHIVE_REGISTRY_H

#include "files/file_spec.h"
#include "files/u7file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The one place where archive files are opened. Each spec is opened once, its
// kind decided by test (IFF, Flex, Table, else flat), and the same archive is
// handed out until clear; its data source, read position included, is shared
// by every user. A spec with an index names an entry of that file read as an
// archive of its own. Names are kept as written, not expanded.
class U7file_registry {
public:
	// Null when the file is missing or its bytes cannot be read; nothing is kept
	// then, so a later call tries again.
	static U7file* get_file(const File_spec& spec);
	// Every archive handed out before (and whatever borrows from one) is gone.
	static void clear();
};

struct Archive_entry {
	File_spec spec;
	uint32_t number = 0;

	// A new array with the entry's bytes (one 0 byte more when add_zero), or
	// null for a missing file or entry; an entry of size 0 gives an empty
	// array. Never more bytes than the archive really holds.
	static std::unique_ptr<uint8_t[]> read(const Archive_entry& entry, size_t& size, bool add_zero = false);
};

// The bytes of one entry looked up in several files, later files first, so
// that a patch file overrides the static file entry by entry. An entry counts
// as present only when it holds at least one byte.
class Entry_buffer {
public:
	static Entry_buffer from_file(const File_spec& spec, uint32_t number);
	static Entry_buffer from_file_and_patch(const File_spec& spec, const File_spec& patch_spec, uint32_t number);
	static Entry_buffer from_file_list(const File_spec& spec0, const File_spec& spec1, const File_spec& spec2,
	                                   uint32_t number);

	// Null when nothing was found; else a zero-filled copy, with a 0 byte
	// behind the bytes when add_zero.
	std::unique_ptr<uint8_t[]> copy_bytes(size_t& size, bool add_zero = false) const;

	const uint8_t* data() const { return data_.get(); }
	size_t size() const { return size_; }
	// The spec that supplied the bytes; the first one given when none did.
	const File_spec& spec() const { return spec_; }
	uint32_t number() const { return number_; }

private:
	friend class IOrvanDataSource;
	static Entry_buffer lookup(const std::vector<File_spec>& specs, uint32_t number);

	std::unique_ptr<uint8_t[]> data_;
	size_t size_ = 0;
	File_spec spec_;
	uint32_t number_ = 0;
};

struct Archive_source {
	U7file* archive = nullptr;  // the registry's; null when the file did not open
	uint64_t count = 0;
};

// Archives of one multi-file lookup, the base file first; an entry comes from
// the last archive that holds it with at least one byte.
class Archive_source_list {
public:
	static Archive_source_list from_two(const File_spec& spec0, const File_spec& spec1);

	// The largest count among the sources, not their sum.
	size_t entry_count() const;
	std::unique_ptr<uint8_t[]> read_entry(uint32_t number, size_t& size) const;

private:
	std::vector<Archive_source> sources;
};

#endif
