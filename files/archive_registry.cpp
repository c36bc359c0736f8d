/*
 * Opens archives on first request, keeps them in one map keyed by spec, and copies entries out of
 * them. A lookup by Entry_buffer or IOrvanDataSource passes through Archive_entry::read to the
 * registry and then to read_location, which moves the archive's shared read position.
 * Archive_source_list keeps the registry's raw pointers and calls read_location directly, so a
 * list must not be used after U7file_registry::clear.
 */
#include "files/archive_registry.h"

#include "files/flat.h"
#include "files/flex.h"
#include "files/iff.h"
#include "files/table.h"
#include "files/utils.h"

#include <algorithm>
#include <map>

namespace {
std::map<File_spec, std::unique_ptr<U7file>>& registry() {
	// Built on first use, so a call during another file's static initialisation still finds a
	// constructed map.
	static std::map<File_spec, std::unique_ptr<U7file>> archives;
	return archives;
}

std::unique_ptr<U7file> open_plain_file(const File_spec& spec) {
	// Most patch archives are not there, and each kind's test would look for
	// the file under every spelling again: one look first.
	if (!file_exists(spec.name)) {
		return nullptr;
	}
	if (IFF::is_iff_file(spec)) {
		return std::make_unique<U7DataFile<IFF>>(spec);
	}
	if (Flex::is_flex_file(spec)) {
		return std::make_unique<U7DataFile<Flex>>(spec);
	}
	if (Table::is_table_file(spec)) {
		return std::make_unique<U7DataFile<Table>>(spec);
	}
	// Flat has no test of its own: it takes whatever the three tests refused, so it must come
	// last.
	return std::make_unique<U7DataFile<Flat>>(spec);
}

std::unique_ptr<U7file> open_nested(const File_spec& spec) {
	// Index -1 names the whole file, so the recursion through get_file is one level deep: {name,
	// 5} reads entry 5 of the archive {name, -1}, which then stays registered too.
	auto source = std::make_unique<IOrvanDataSource>(File_spec(spec.name, -1), static_cast<uint32_t>(spec.index));
	if (!source->good()) {
		return nullptr;
	}
	if (IFF::is_iff(*source)) {
		return std::make_unique<U7DataBuffer<IFF>>(spec, std::move(source));
	}
	if (Flex::is_flex(*source)) {
		return std::make_unique<U7DataBuffer<Flex>>(spec, std::move(source));
	}
	if (Table::is_table(*source)) {
		return std::make_unique<U7DataBuffer<Table>>(spec, std::move(source));
	}
	if (source->good()) {
		return std::make_unique<U7DataBuffer<Flat>>(spec, std::move(source));
	}
	return nullptr;
}

// Entry n of an archive into a new array, or null when the archive has no
// such entry or its bytes are not there.
std::unique_ptr<uint8_t[]> read_location(U7file& archive, uint32_t number, size_t& size, bool add_zero) {
	size = 0;
	IDataSource* src = archive.get_data_source();
	// Entry numbers start at 0, so with a count of 3 number 3 is already refused, before its
	// location is asked for.
	if (src == nullptr || number >= archive.entry_count()) {
		return nullptr;
	}
	const Entry_location loc = archive.get_entry_location(number);
	// The source is shared: an earlier reader that ran into its end must not
	// hide every later entry.
	src->clear_error();
	src->seek(loc.offset);
	if (!src->good()) {
		return nullptr;
	}
	// The archive kept its locations within its data when it was indexed.
	const size_t n = static_cast<size_t>(loc.size);
	// The trailing () zero-fills the array, which supplies the extra 0 byte and leaves 0 wherever
	// a read falls short.
	std::unique_ptr<uint8_t[]> bytes(new uint8_t[n + (add_zero ? 1 : 0)]());
	src->read_bytes(bytes.get(), n);
	size = n;
	return bytes;
}
}  // namespace

U7file* U7file_registry::get_file(const File_spec& spec) {
	auto& archives = registry();
	if (const auto found = archives.find(spec); found != archives.end()) {
		return found->second.get();
	}
	// Opening a nested spec comes back into this function and may insert the outer archive, so
	// this spec is added only afterwards.
	std::unique_ptr<U7file> archive = spec.index < 0 ? open_plain_file(spec) : open_nested(spec);
	if (!archive) {
		return nullptr;
	}
	// Taken before the move empties archive. The map owns the object through a pointer, so later
	// insertions do not move it.
	U7file* result = archive.get();
	archives.emplace(spec, std::move(archive));
	return result;
}

void U7file_registry::clear() { registry().clear(); }

std::unique_ptr<uint8_t[]> Archive_entry::read(const Archive_entry& entry, size_t& size, bool add_zero) {
	size = 0;
	U7file* archive = U7file_registry::get_file(entry.spec);
	if (archive == nullptr) {
		return nullptr;
	}
	return read_location(*archive, entry.number, size, add_zero);
}

Entry_buffer Entry_buffer::lookup(const std::vector<File_spec>& specs, uint32_t number) {
	Entry_buffer buffer;
	// The list must hold at least one spec, since front() on an empty vector is undefined.
	buffer.spec_ = specs.front();
	buffer.number_ = number;
	for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
		size_t size = 0;
		auto bytes = Archive_entry::read(Archive_entry{*it, number}, size);
		// A patch entry of 0 bytes falls through: if the patch holds 0 bytes for entry 4 and the
		// base file 20, the base's 20 are used.
		if (bytes && size != 0) {
			buffer.data_ = std::move(bytes);
			buffer.size_ = size;
			buffer.spec_ = *it;
			break;
		}
	}
	return buffer;
}

Entry_buffer Entry_buffer::from_file(const File_spec& spec, uint32_t number) { return lookup({spec}, number); }

Entry_buffer Entry_buffer::from_file_and_patch(const File_spec& spec, const File_spec& patch_spec, uint32_t number) {
	return lookup({spec, patch_spec}, number);
}

Entry_buffer Entry_buffer::from_file_list(const File_spec& spec0, const File_spec& spec1, const File_spec& spec2,
                                          uint32_t number) {
	return lookup({spec0, spec1, spec2}, number);
}

std::unique_ptr<uint8_t[]> Entry_buffer::copy_bytes(size_t& size, bool add_zero) const {
	size = size_;
	if (size_ == 0) {
		return nullptr;
	}
	std::unique_ptr<uint8_t[]> copy(new uint8_t[size_ + (add_zero ? 1 : 0)]());
	std::copy(data_.get(), data_.get() + size_, copy.get());
	return copy;
}

Archive_source_list Archive_source_list::from_two(const File_spec& spec0, const File_spec& spec1) {
	Archive_source_list list;
	for (const File_spec* spec : {&spec0, &spec1}) {
		Archive_source source;
		// A file that did not open stays in the list with a null archive and count 0, which
		// read_entry skips.
		source.archive = U7file_registry::get_file(*spec);
		source.count = source.archive ? source.archive->entry_count() : 0;
		list.sources.push_back(source);
	}
	return list;
}

size_t Archive_source_list::entry_count() const {
	uint64_t count = 0;
	for (const Archive_source& source : sources) {
		// The sources number the same entries, so counts of 100 and 120 give 120, not 220.
		count = std::max(count, source.count);
	}
	return static_cast<size_t>(count);
}

std::unique_ptr<uint8_t[]> Archive_source_list::read_entry(uint32_t number, size_t& size) const {
	size = 0;
	for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
		if (it->archive == nullptr || number >= it->count) {
			continue;
		}
		auto bytes = read_location(*it->archive, number, size, false);
		if (bytes && size != 0) {
			return bytes;
		}
	}
	size = 0;
	return nullptr;
}

IOrvanDataSource::IOrvanDataSource(Bytes bytes) : IBufferDataSource(std::move(bytes.data), bytes.size) {}

// The lambda gathers array and size first, because the base class needs both when it is
// constructed.
IOrvanDataSource::IOrvanDataSource(const File_spec& spec, uint32_t number)
	: IOrvanDataSource([&] {
		  Bytes bytes;
		  bytes.data = Archive_entry::read(Archive_entry{spec, number}, bytes.size, false);
		  return bytes;
	  }()) {}

IOrvanDataSource::IOrvanDataSource(const File_spec& spec, const File_spec& patch_spec, uint32_t number)
	: IOrvanDataSource([&] {
		  Entry_buffer found = Entry_buffer::from_file_and_patch(spec, patch_spec, number);
		  Bytes bytes;
		  bytes.size = found.size_;
		  // As a friend this takes the array over without a copy; when nothing was found it passes
		  // on null and size 0.
		  bytes.data = std::move(found.data_);
		  return bytes;
	  }()) {}
