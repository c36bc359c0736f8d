#ifndef LNTF_TESTS_SUPPORT_TEMP_DIR_H
#define LNTF_TESTS_SUPPORT_TEMP_DIR_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class Temp_dir {
public:
	Temp_dir();
	~Temp_dir();
	Temp_dir(const Temp_dir&) = delete;
	Temp_dir& operator=(const Temp_dir&) = delete;

	const std::filesystem::path& path() const { return path_; }
	std::string str() const { return path_.string(); }
	// Writes a file below the folder (creating its parent folders); returns its full path.
	std::string write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
	std::string write(const std::string& relative, const std::string& text) const;

private:
	std::filesystem::path path_;
};

std::vector<uint8_t> read_file(const std::filesystem::path& path);
// The file's bytes as text; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
}  // namespace test_support

#endif
