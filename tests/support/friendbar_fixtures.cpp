/*
 * Builds the text of a bar file, writes it, and lends a test a temporary folder behind the
 * <GAMEDAT> alias. The folder object remembers an alias that was set before it and puts it back at
 * the end, so such objects must end in reverse order of creation.
 */
#include "support/friendbar_fixtures.h"

#include "files/path_aliases.h"

#include <fstream>
#include <iterator>
#include <random>

namespace test_support {

namespace {
void append_decimal(std::string& out, int32_t value) {
	// Widened first, since -2147483648 has no positive counterpart in 32 bits.
	int64_t v = value;
	if (v < 0) {
		out.push_back('-');
		v = -v;
	}
	std::string digits;
	// The loop runs at least once, so 0 gives "0" and not an empty line.
	do {
		digits.insert(digits.begin(), static_cast<char>('0' + v % 10));
		v /= 10;
	} while (v != 0);
	out += digits;
}
} // namespace

std::string friendbar_lines(int32_t slot0, int32_t slot1, int32_t slot2) {
	std::string out;
	for (const int32_t slot : {slot0, slot1, slot2}) {
		append_decimal(out, slot);
		out.push_back('\n');
	}
	return out;
}

std::filesystem::path write_friendbar(const std::filesystem::path& gamedat, const std::string& bytes) {
	std::filesystem::create_directories(gamedat);
	const std::filesystem::path file = gamedat / "friendbar.dat";
	std::ofstream out(file, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	return file;
}

Friendbar_folder::Friendbar_folder() {
	std::random_device seed;
	path_ = std::filesystem::temp_directory_path() / ("lntf_friendbar_" + std::to_string(seed()));
	std::filesystem::create_directories(path_);
	had_alias_ = Path_aliases::is_defined("<GAMEDAT>");
	if (had_alias_) {
		saved_alias_ = Path_aliases::expand_path("<GAMEDAT>");
	}
	Path_aliases::set_alias("<GAMEDAT>", path_.string());
}

Friendbar_folder::~Friendbar_folder() {
	if (had_alias_) {
		Path_aliases::set_alias("<GAMEDAT>", saved_alias_);
	} else {
		Path_aliases::remove_alias("<GAMEDAT>");
	}
	// With an error code a failed removal is ignored; a throw from a destructor would end the test
	// program.
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

std::string Friendbar_folder::contents() const {
	std::ifstream in(file(), std::ios::binary);
	if (!in) {
		return "(none)";
	}
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test_support
