/*
 * Unpacks a zip archive entry by entry below a folder. install_data opens the archive and calls
 * ExtractZip, which checks each name, makes its folders and has the data copied to a temporary
 * file that takes the final name only when complete. read_zip_entry is the copying loop: it counts
 * against the stated size and a budget and hands each piece to a sink. The first failure ends the
 * walk, and entries already in place stay.
 */
#include "app/zip_install.h"

#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "files/zip_reader.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <unzip.h>
#include <vector>
#include <zlib.h>

namespace {
// Entries are copied through this much memory at a time, whatever size their
// headers claim.
constexpr size_t copy_chunk = zip_copy_piece;
constexpr const char* temporary_suffix = ".lntf-unzip";

void report_extract_error(const std::string& name) {
	std::cerr << "ExtractZip: error trying to extract file: " << name << std::endl;
}

// Copies the current entry to out_path by way of a temporary; 0 or the code
// that stops the walk.
int extract_entry(unzFile zip, const std::string& name, const std::string& out_path, uint64_t stated_size,
                  std::vector<char>& buffer) {
	int rc = open_zip_entry(zip);
	if (rc != UNZ_OK) {
		report_extract_error(name);
		return rc;
	}
	// Lies beside the target, so the rename needs no copy across file systems and a broken entry
	// leaves an existing file as it was.
	const std::string temporary = out_path + temporary_suffix;
	std::unique_ptr<std::ostream> out;
	try {
		open_ostream(out, temporary, false);
	} catch (const file_exception&) {
		unzCloseCurrentFile(zip);
		std::cerr << "ExtractZip: exception trying open file \"" << Path_aliases::expand_path(out_path)
		          << "\" for writing" << std::endl;
		return -106;
	}
	// The stream is closed before the temporary is deleted, as some platforms refuse to delete an
	// open file. std::remove and std::rename know nothing of path aliases, hence the expansion.
	const auto give_up = [&](int code) {
		out.reset();
		std::remove(Path_aliases::expand_path(temporary).c_str());
		unzCloseCurrentFile(zip);
		return code;
	};
	int read_code = 0;
	uint64_t budget = UINT64_MAX;
	const Zip_read_end end = read_zip_entry(zip, stated_size, buffer, budget, read_code, [&](const char* data, size_t n) {
		out->write(data, static_cast<std::streamsize>(n));
		return out->good();
	});
	switch (end) {
	case Zip_read_end::whole:
		break;
	case Zip_read_end::sink_refused:
		std::cerr << "ExtractZip: error trying to write file " << Path_aliases::expand_path(out_path) << std::endl;
		return give_up(-106);
	case Zip_read_end::read_error:
		report_extract_error(name);
		return give_up(read_code);
	default:
		// minizip checks the CRC only of an entry read to its stated end, so
		// a shorter one is caught here, a longer one as soon as it is.
		report_extract_error(name);
		return give_up(UNZ_BADZIPFILE);
	}
	// minizip reports a CRC mismatch when the entry is closed, so this is checked before the
	// temporary gets its final name.
	rc = unzCloseCurrentFile(zip);
	if (rc != UNZ_OK) {
		report_extract_error(name);
		out.reset();
		std::remove(Path_aliases::expand_path(temporary).c_str());
		return rc;
	}
	// Flushed before the state is read, since buffered data may still fail to be written; the
	// stream is then closed before the rename.
	out->flush();
	const bool written = out->good();
	out.reset();
	const std::string final_path = Path_aliases::expand_path(out_path);
	if (!written || std::rename(Path_aliases::expand_path(temporary).c_str(), final_path.c_str()) != 0) {
		std::remove(Path_aliases::expand_path(temporary).c_str());
		std::cerr << "ExtractZip: error trying to write file " << final_path << std::endl;
		return -106;
	}
	return 0;
}
} // namespace

// The caller opens and closes the entry and gives a buffer that is not empty. A piece is counted
// before the sink sees it: with 100 stated and two pieces of 60, the first is passed on and the
// second ends in past_stated. budget is reduced in place, so one budget can span several entries.
// code is set only for read_error.
Zip_read_end read_zip_entry(void* zip, uint64_t stated_size, std::vector<char>& buffer, uint64_t& budget, int& code,
                            const std::function<bool(const char*, size_t)>& sink) {
	uint64_t total = 0;
	for (;;) {
		const int count = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
		if (count < 0) {
			code = count;
			return Zip_read_end::read_error;
		}
		if (count == 0) {
			return total == stated_size ? Zip_read_end::whole : Zip_read_end::short_data;
		}
		const auto n = static_cast<uint64_t>(count);
		if (n > budget) {
			return Zip_read_end::over_budget;
		}
		budget -= n;
		total += n;
		if (total > stated_size) {
			return Zip_read_end::past_stated;
		}
		if (!sink(buffer.data(), static_cast<size_t>(count))) {
			return Zip_read_end::sink_refused;
		}
	}
}

// Opens the entry raw and inflates it here, so that the length is counted from the data itself and
// not taken from the header. The output is overwritten piece by piece, which keeps memory small
// whatever the entry grows to. An entry that cannot be opened gives false.
bool zip_entry_runs_past_stated(void* zip, uint64_t stated_size) {
	int method = 0;
	int level = 0;
	if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) {
		return false;
	}
	const bool deflated = method == Z_DEFLATED;
	z_stream stream{};
	// Negative window bits tell zlib to expect bare deflate data, which is how a zip holds it,
	// without header or checksum.
	if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
		unzCloseCurrentFile(zip);
		return false;
	}
	std::vector<char> raw(copy_chunk);
	std::vector<Bytef> inflated(copy_chunk);
	uint64_t total = 0;
	bool past = false;
	bool ended = false;
	while (!past && !ended) {
		const int count = unzReadCurrentFile(zip, raw.data(), static_cast<unsigned>(raw.size()));
		if (count <= 0) {
			break;
		}
		if (!deflated) {
			total += static_cast<uint64_t>(count);
			past = total > stated_size;
			continue;
		}
		stream.next_in = reinterpret_cast<Bytef*>(raw.data());
		stream.avail_in = static_cast<uInt>(count);
		do {
			stream.next_out = inflated.data();
			stream.avail_out = static_cast<uInt>(inflated.size());
			const int rc = inflate(&stream, Z_NO_FLUSH);
			total += inflated.size() - stream.avail_out;
			past = total > stated_size;
			ended = rc != Z_OK;
		} while (!past && !ended && stream.avail_out == 0);
	}
	if (deflated) {
		inflateEnd(&stream);
	}
	unzCloseCurrentFile(zip);
	return past;
}

// Zips made with Unix modes keep them in the upper 16 bits. Mode 0120777 masks to 0120000 and is a
// link; 0100644 masks to 0100000 and is not.
bool zip_entry_is_link(unsigned long external_attributes) {
	constexpr unsigned long type_bits = 0170000;
	constexpr unsigned long link_type = 0120000;
	return ((external_attributes >> 16) & type_bits) == link_type;
}

// Both kinds of slash divide the name, and a colon is refused wherever it stands. Only a part that
// is exactly ".." counts: "a/../b" is refused, "a..b" passes.
bool zip_entry_name_is_safe(std::string_view name) {
	if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos) {
		return false;
	}
	size_t start = 0;
	while (start <= name.size()) {
		const size_t end = name.find_first_of("/\\", start);
		const std::string_view part =
		    name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
		if (part == "..") {
			return false;
		}
		if (end == std::string_view::npos) {
			break;
		}
		start = end + 1;
	}
	return true;
}

int ExtractZip(void* zip, const std::string& destination) {
	if (zip == nullptr) {
		return UNZ_PARAMERROR;
	}
	int rc = unzGoToFirstFile(zip);
	if (rc != UNZ_OK) {
		return rc;
	}
	std::string folder = destination;
	if (folder.empty() || folder.back() != '/') {
		folder += '/';
	}
	std::vector<char> buffer(copy_chunk);
	// A stored name is at most 65535 bytes.
	std::vector<char> name_buffer(65536 + 1);
	for (;;) {
		unz_file_info64 info{};
		rc = unzGetCurrentFileInfo64(zip, &info, name_buffer.data(), static_cast<uLong>(name_buffer.size() - 1),
		                             nullptr, 0, nullptr, 0);
		if (rc != UNZ_OK) {
			return rc;
		}
		const size_t stored = info.size_filename < name_buffer.size() - 1 ? info.size_filename : name_buffer.size() - 1;
		// A name is taken up to a NUL inside it, as the file system would.
		const std::string name(name_buffer.data(), strnlen(name_buffer.data(), stored));
		if (!zip_entry_name_is_safe(name)) {
			std::cerr << "ExtractZip: refusing to extract file outside the destination: " << name << std::endl;
			return -106;
		}
		const std::string out_path = folder + name;
		make_directory(std::string(path_directory(out_path)), 0755, true);
		// A name ending in a slash is a folder and has no data to copy. The name check has ruled
		// out an empty name, so back() has a character to read.
		if (name.back() != '/') {
			rc = extract_entry(zip, name, out_path, info.uncompressed_size, buffer);
			if (rc != 0) {
				return rc;
			}
		}
		// The end of the list is the only way to a result of 0.
		rc = unzGoToNextFile(zip);
		if (rc == UNZ_END_OF_LIST_OF_FILE) {
			return 0;
		}
		if (rc != UNZ_OK) {
			return rc;
		}
	}
}

int install_data(const std::string& zip_name) {
	std::cout << "\nInstallData: want to extract zip \"" << zip_name << "\" to <DATA>" << std::endl;
	std::unique_ptr<IFileDataSource> source;
	try {
		source = std::make_unique<IFileDataSource>(File_spec(zip_name));
	} catch (const file_exception&) {
		source.reset();
	}
	if (!source || source->has_failed()) {
		std::cerr << "InstallData: Failed to open file \"" << zip_name << "\" for reading" << std::endl;
		return -2;
	}
	// The reader works on the source, which is declared first and so outlives it.
	Zip_reader reader(*source);
	if (!reader.is_open()) {
		std::cerr << "InstallData: Failed to open \"" << zip_name << "\" as a zip file" << std::endl;
		return -3;
	}
	const int result = ExtractZip(reader.handle(), "<DATA>");
	if (result < 0) {
		std::cerr << "InstallData: Failed to extract zip file \"" << zip_name << "\" to <DATA>. Error code:" << result
		          << std::endl;
	} else {
		std::cerr << "InstallData: Sucesssfully installed \"" << zip_name << "\" into <DATA>" << std::endl;
	}
	return result;
}
