/*
 * Gives a test a folder of its own on disk and reads files back whole. The constructor claims a
 * new directory, write() puts files below it, and the destructor removes the tree. Both write()
 * overloads end in the byte one, and read_file() throws where read_text() returns nothing.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace test_support {
Temp_dir::Temp_dir() {
	std::random_device rd;
	const auto base = std::filesystem::temp_directory_path();
	for (int attempt = 0; attempt < 100; ++attempt) {
		auto candidate = base / ("lntf-test-" + std::to_string(rd()) + std::to_string(attempt));
		// create_directory returns false when the name is already there, so a folder left by
		// another run is never adopted; the next attempt draws a new name.
		if (std::filesystem::create_directory(candidate)) {
			path_ = candidate;
			return;
		}
	}
	throw std::runtime_error("cannot create a temporary folder");
}

Temp_dir::~Temp_dir() {
	std::error_code ec;
	// The error_code overload reports a failed removal without throwing, which a destructor must
	// not do.
	std::filesystem::remove_all(path_, ec);
}

std::string Temp_dir::write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
	const auto full = path_ / relative;
	std::filesystem::create_directories(full.parent_path());
	std::ofstream out(full, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	if (!out) {
		throw std::runtime_error("cannot write " + full.string());
	}
	return full.string();
}

std::string Temp_dir::write(const std::string& relative, const std::string& text) const {
	return write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		throw std::runtime_error("cannot read " + path.string());
	}
	// In one read: a byte-wise copy costs the world's rewrites, which read
	// every file they may leave alone, much of their time.
	in.seekg(0, std::ios::end);
	const std::streamoff size = in.tellg();
	in.seekg(0, std::ios::beg);
	// A failed tellg gives -1, which yields an empty vector here instead of a huge size.
	std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
	if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
		throw std::runtime_error("cannot read " + path.string());
	}
	return bytes;
}

std::string read_text(const std::filesystem::path& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace test_support
