/*
 * Extracts the short identity text from an archive and cuts it at its first terminator. A named
 * file is opened as a data source and handed to the source reader, which tests for a Flex and
 * treats anything else as a zip. Each format has its own search, and both limit how much text they
 * read.
 */
#include "gamemgr/game_identity.h"

#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <unzip.h>

namespace {
// An identity is a short word; what a hostile archive claims beyond this is
// not read.
constexpr size_t identity_limit = 64 * 1024;

// The length 3 is given because the set itself holds a NUL, which would otherwise end it early.
// "ABC\r\n" becomes "ABC".
std::string cut_at_terminator(std::string text) {
	const size_t end = text.find_first_of(std::string("\x1a\r\0", 3));
	if (end != std::string::npos) {
		text.resize(end);
	}
	return text;
}

std::string identity_of_flex(IDataSource& src, const std::string& fallback) {
	const uint64_t size = src.get_size();
	src.seek(84);
	const uint64_t count = src.read_u32();
	// The entry table starts at byte 128 with eight bytes an entry, so entry 2 fills bytes 144 to
	// 151 and needs a size of at least 152. The size test also ends the loop when the count is
	// larger than the table.
	for (uint64_t i = 0; i < count && 128 + 8 * (i + 1) <= size; ++i) {
		src.seek(128 + 8 * i);
		const uint64_t offset = src.read_u32();
		const uint64_t length = src.read_u32();
		// An entry starts with a 13-byte name, so 13 bytes or fewer leave no text. Testing offset
		// against size first keeps the subtraction from wrapping.
		if (length <= 13 || offset > size || length > size - offset) {
			continue;
		}
		// The fourteenth byte stays zero, so strcmp stops even when the name fills all 13.
		char name[14] = {};
		src.seek(offset);
		src.read_bytes(name, 13);
		if (std::strcmp(name, "identity") != 0) {
			continue;
		}
		std::string text;
		src.read_string(text, static_cast<size_t>(std::min<uint64_t>(length - 13, identity_limit)));
		return cut_at_terminator(std::move(text));
	}
	return fallback;
}

std::string identity_of_zip(const std::string& name, IDataSource& src, const std::string& fallback) {
	src.seek(0);
	Zip_reader reader(src);
	if (!reader.is_open()) {
		return fallback;
	}
	unzFile zip = reader.handle();
	if (unzLocateFile(zip, "identity", 2) != UNZ_OK) {
		return "*";
	}
	if (open_zip_entry(zip) != UNZ_OK) {
		LNTF_THROW(file_read_exception, name);
	}
	std::string text;
	char buf[4096];
	// Reading stops at a terminator, the end of the entry, an error or the limit; text gathered
	// before an error is still used.
	while (text.size() < identity_limit) {
		const int got = unzReadCurrentFile(zip, buf, sizeof buf);
		if (got <= 0) {
			break;
		}
		text.append(buf, static_cast<size_t>(got));
		if (text.find_first_of(std::string("\x1a\r\0", 3)) != std::string::npos) {
			break;
		}
	}
	unzCloseCurrentFile(zip);
	if (text.size() > identity_limit) {
		text.resize(identity_limit);
	}
	return cut_at_terminator(std::move(text));
}
} // namespace

std::string read_identity_from_source(const std::string& name, IDataSource* source, const std::string& fallback) {
	if (source == nullptr || source->get_size() == 0) {
		return fallback;
	}
	source->clear_error();
	if (Flex::is_flex(*source)) {
		return identity_of_flex(*source, fallback);
	}
	return identity_of_zip(name, *source, fallback);
}

std::string read_game_identity(const std::string& name, const std::string& fallback) {
	try {
		IFileDataSource source{File_spec(name)};
		if (source.get_size() == 0 && !source.good()) {
			return fallback;
		}
		return read_identity_from_source(name, &source, fallback);
	} catch (const file_open_exception&) {
		return fallback;
	}
}
