// Any bytes as a zip archive unpacked into a fresh folder: whatever the
// archive claims, nothing may land beside that folder, and nothing in it may
// be a link.
#include "app/zip_install.h"
#include "files/data_source.h"
#include "files/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {
fs::path fuzz_root;

void remove_fuzz_root() {
	std::error_code ec;
	fs::remove_all(fuzz_root, ec);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (fuzz_root.empty()) {
		std::string pattern = (fs::temp_directory_path() / "lntf-fuzz-zip-XXXXXX").string();
		if (mkdtemp(pattern.data()) == nullptr) {
			std::abort();
		}
		fuzz_root = pattern;
		std::atexit(remove_fuzz_root);
	}
	const fs::path& root = fuzz_root;
	const fs::path target = root / "target";
	fs::remove_all(target);
	fs::create_directory(target);

	IBufferDataView source(data, size);
	Zip_reader reader(source);
	if (reader.is_open()) {
		std::streambuf* quiet = std::cerr.rdbuf(nullptr);
		ExtractZip(reader.handle(), target.string());
		std::cerr.rdbuf(quiet);
	}
	for (const auto& entry : fs::directory_iterator(root)) {
		if (entry.path() != target) {
			__builtin_trap();
		}
	}
	for (const auto& entry : fs::recursive_directory_iterator(target)) {
		if (entry.is_symlink()) {
			__builtin_trap();
		}
	}
	fs::remove_all(target);
	return 0;
}
