#include "files/utils.h"

#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "platform/error_text.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {
std::unique_ptr<std::istream> plain_istream(const char* path, std::ios_base::openmode mode) {
	return std::make_unique<std::ifstream>(path, mode | std::ios::in);
}

std::unique_ptr<std::ostream> plain_ostream(const char* path, std::ios_base::openmode mode) {
	return std::make_unique<std::ofstream>(path, mode | std::ios::out);
}

const char* require_name(const char* name) {
	if (name == nullptr) {
		throw std::logic_error("null file name");
	}
	return name;
}

// Tries the name as written, then with ever more of its tail in capitals,
// until the attempt succeeds or no component is left to upper-case.
template <typename Attempt> bool try_case_variants(std::string name, Attempt&& attempt) {
	if (attempt(name)) {
		return true;
	}
	std::string previous = name;
	for (int n = 1; uppercase_path_tail(name, n); ++n) {
		// A tail already in capitals gives the same name again: no new try.
		if (name == previous) {
			continue;
		}
		if (attempt(name)) {
			return true;
		}
		previous = name;
	}
	return false;
}

std::string expanded_name(const char* name) {
	return Path_aliases::expand_path(require_name(name));
}

// Removes a real folder tree. Entries come from the listing with their real
// names, so no case variants are tried, and a symbolic link is removed as a
// link: what it points at is left alone.
int remove_tree(const std::string& folder) {
	// A link in the folder's own place is removed as a link too: listing
	// through it would empty the folder it points at.
	std::string bare = folder;
	const auto is_separator = [](char c) { return c == '/' || c == Path_aliases::directory_separator; };
	// "link/" and "link/." (a trailing separator expands so) name the link too.
	for (;;) {
		if (bare.size() > 1 && is_separator(bare.back())) {
			bare.pop_back();
		} else if (bare.size() > 2 && bare.back() == '.' && is_separator(bare[bare.size() - 2])) {
			bare.resize(bare.size() - 2);
		} else {
			break;
		}
	}
	if (platform::is_symbolic_link(bare)) {
		return platform::delete_file(bare);
	}
	std::vector<std::string> names;
	platform::find_files(folder, "*", names);
	for (const auto& name : names) {
		if (name == "." || name == "..") {
			continue;
		}
		const std::string path = folder + Path_aliases::directory_separator + name;
		if (!platform::is_symbolic_link(path) && platform::Directory::open(path)) {
			if (remove_tree(path) != 0) {
				return -1;
			}
		} else if (platform::delete_file(path) != 0) {
			return -1;
		}
	}
	return platform::remove_empty_directory(folder);
}
} // namespace

Istream_factory istream_factory = plain_istream;
Ostream_factory ostream_factory = plain_ostream;

void reset_istream_factory() {
	istream_factory = plain_istream;
}

void reset_ostream_factory() {
	ostream_factory = plain_ostream;
}

namespace {
// An input stream from the factory, or none where it refuses or throws.
std::unique_ptr<std::istream> factory_istream(const char* path, std::ios::openmode mode) {
	try {
		return istream_factory(path, mode);
	} catch (const std::exception&) {
		return nullptr;
	}
}

// The first case variant for which make gives a good stream goes to out.
template <typename Stream, typename Make>
void open_first_good(std::unique_ptr<Stream>& out, const char* name, Make&& make) {
	const std::string expanded = expanded_name(name);
	std::unique_ptr<Stream> stream;
	// The variants in capitals are mostly not there at all; a file that is
	// there but refused says why, and the exception carries that reason.
	int reason = 0;
	const bool opened = try_case_variants(expanded, [&](const std::string& variant) {
		errno = 0;
		stream = make(variant.c_str());
		if (stream && stream->good()) {
			return true;
		}
		const auto missing = [](int e) { return e == ENOENT || e == ENOTDIR; };
		if (errno != 0 && (reason == 0 || (missing(reason) && !missing(errno)))) {
			reason = errno;
		}
		stream.reset();
		return false;
	});
	if (!opened) {
		errno = reason != 0 ? reason : ENOENT;
		LNTF_THROW(file_open_exception, expanded);
	}
	out = std::move(stream);
}
} // namespace

void open_istream(std::unique_ptr<std::istream>& out, const char* name, bool is_text) {
	const auto mode = is_text ? std::ios::in : std::ios::in | std::ios::binary;
	open_first_good(out, name, [mode](const char* path) { return factory_istream(path, mode); });
}

void open_ostream(std::unique_ptr<std::ostream>& out, const char* name, bool is_text) {
	const auto mode = is_text ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::trunc | std::ios::binary;
	// Unlike input, a factory's exception goes to the caller.
	open_first_good(out, name, [mode](const char* path) { return ostream_factory(path, mode); });
}

void open_patch_or_static(std::unique_ptr<std::istream>& out, const char* name, bool is_text) {
	const std::string relative = require_name(name);
	out.reset();
	try {
		open_istream(out, "<PATCH>/" + relative, is_text);
		if (out) {
			return;
		}
	} catch (const std::exception&) {
	}
	try {
		open_istream(out, "<STATIC>/" + relative, is_text);
	} catch (const std::exception&) {
		out.reset();
	}
}

bool file_exists(const char* name) {
	require_name(name);
	// The same tries as opening it, without the exception a missing file
	// raises there: a world's superchunks ask after patches that mostly are
	// not there.
	try {
		const bool opened = try_case_variants(expanded_name(name), [](const std::string& variant) {
			const std::unique_ptr<std::istream> stream =
			    factory_istream(variant.c_str(), std::ios::in | std::ios::binary);
			return stream && stream->good();
		});
		if (opened) {
			return true;
		}
	} catch (const std::exception&) {
	}
	try {
		if (open_directory(name)) {
			return true;
		}
	} catch (const std::exception&) {
	}
	return false;
}

void remove_file(const char* name) {
	// Deletes the first case variant that is there and stops: deleting every
	// variant would take other files with it where letter case matters.
	try_case_variants(expanded_name(name), [](const std::string& variant) {
		return platform::delete_file(variant) == 0 || (errno != ENOENT && errno != ENOTDIR);
	});
}

int make_directory(const char* name, int mode, bool create_parents) {
	const std::string expanded = expanded_name(name);
	if (create_parents) {
		const std::string parent(path_directory(expanded));
		if (!parent.empty()) {
			make_directory(parent.c_str(), mode, true);
		}
	}
	return platform::create_directory(expanded, mode);
}

int remove_directory(const char* name, bool recursive) {
	const std::string expanded = expanded_name(name);
	if (recursive) {
		return remove_tree(expanded);
	}
	return platform::remove_empty_directory(expanded);
}

void copy_file(const char* source, const char* destination) {
	require_name(source);
	require_name(destination);
	std::unique_ptr<std::istream> in;
	open_istream(in, source);
	std::unique_ptr<std::ostream> out;
	open_ostream(out, destination);
	std::vector<char> buffer(64 * 1024);
	while (*out) {
		in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
		const auto got = in->gcount();
		if (got <= 0) {
			break;
		}
		out->write(buffer.data(), got);
	}
	out->flush();
	if (in->bad()) {
		LNTF_THROW(file_read_exception, source);
	}
	if (!out->good()) {
		LNTF_THROW(file_write_exception, destination);
	}
}

int list_files(const char* pattern, std::vector<std::string>& list, bool quiet) {
	const std::string expanded = expanded_name(pattern);
	const auto sep = expanded.find_last_of("/\\");
	std::string prefix;
	std::string folder;
	std::string_view name_pattern = expanded;
	if (sep != std::string::npos) {
		prefix = expanded.substr(0, sep + 1);
		folder = sep == 0 ? prefix : expanded.substr(0, sep);
		name_pattern.remove_prefix(sep + 1);
	}
	std::vector<std::string> names;
	const int error = platform::find_files(folder, name_pattern, names);
	for (const auto& name : names) {
		list.push_back(prefix + name);
	}
	if (error != 0 && !quiet) {
		std::cerr << "Error while listing files: " << platform::system_error_text(error) << std::endl;
	}
	return static_cast<int>(names.size());
}

std::unique_ptr<platform::Directory> open_directory(const char* name) {
	std::unique_ptr<platform::Directory> dir;
	try_case_variants(expanded_name(name), [&](const std::string& variant) {
		dir = platform::Directory::open(variant);
		return dir != nullptr;
	});
	return dir;
}

int change_directory(const char* name) {
	return platform::change_directory(expanded_name(name));
}

bool uppercase_path_tail(std::string& path, int n) {
	if (n < 1) {
		return false;
	}
	int separators = 0;
	for (size_t i = path.size(); i-- > 0;) {
		const char c = path[i];
		if (c == '/' || c == '\\' || c == ':') {
			if (++separators == n) {
				return true;
			}
			continue;
		}
		path[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	}
	return separators == n - 1;
}

char* newstrdup(const char* text) {
	if (text == nullptr) {
		throw std::invalid_argument("nullptr pointer passed to newstrdup");
	}
	const size_t size = std::strlen(text) + 1;
	char* copy = new char[size];
	std::memcpy(copy, text, size);
	return copy;
}

void to_upper_string(std::string& text) {
	for (char& c : text) {
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	}
}

std::string to_upper_copy(std::string_view text) {
	std::string copy(text);
	to_upper_string(copy);
	return copy;
}

std::string_view path_file_name(std::string_view path) {
	const auto sep = path.find_last_of("/\\");
	return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view path_directory(std::string_view path) {
	const auto sep = path.find_last_of("/\\");
	if (sep == std::string_view::npos) {
		return {};
	}
	const auto folder = path.substr(0, sep);
	if (folder.size() == 2 && folder[1] == ':') {
		return {};
	}
	return folder;
}

int floor_log2(uint32_t n) {
	return n < 2 ? 0 : std::bit_width(n) - 1;
}

uint32_t floor_power_of_two(uint32_t n) {
	return std::bit_floor(n);
}

uint32_t ceil_power_of_two(uint32_t n) {
	// Above 2^31 no 32-bit power of two is large enough.
	if (n == 0 || n > (uint32_t{1} << 31)) {
		return 0;
	}
	return std::bit_ceil(n);
}

namespace {
int compare_bytes(unsigned char a, unsigned char b) {
	const int ua = std::toupper(a);
	const int ub = std::toupper(b);
	return ua == ub ? 0 : (ua < ub ? -1 : 1);
}
} // namespace

int compare_nocase(const char* a, const char* b) {
	for (size_t i = 0;; ++i) {
		const auto ca = static_cast<unsigned char>(a[i]);
		const auto cb = static_cast<unsigned char>(b[i]);
		if (ca != cb) {
			if (const int order = compare_bytes(ca, cb); order != 0) {
				return order;
			}
		} else if (ca == 0) {
			return 0;
		}
	}
}

int compare_nocase_n(const char* a, const char* b, size_t n) {
	for (size_t i = 0; i < n; ++i) {
		const auto ca = static_cast<unsigned char>(a[i]);
		const auto cb = static_cast<unsigned char>(b[i]);
		if (cb == 0) {
			return 0;
		}
		if (ca != cb) {
			if (const int order = compare_bytes(ca, cb); order != 0) {
				return order;
			}
		}
	}
	return 0;
}

int hex_digit_value(char c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	return -1;
}
