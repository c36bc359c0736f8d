#ifndef LNTF_TESTS_SUPPORT_FRIENDBAR_FIXTURES_H
#define LNTF_TESTS_SUPPORT_FRIENDBAR_FIXTURES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {
// The three lines of the Avatar's bar file: each slot in decimal and a line
// feed alone, built digit by digit.
std::string friendbar_lines(int32_t slot0, int32_t slot1, int32_t slot2);
// Writes those bytes as friendbar.dat into the folder; returns its path.
std::filesystem::path write_friendbar(const std::filesystem::path& gamedat, const std::string& bytes);
// A gamedat folder for the bar's tests: <GAMEDAT> points at it while the
// object lives.
class Friendbar_folder {
public:
	Friendbar_folder();
	~Friendbar_folder();
	Friendbar_folder(const Friendbar_folder&) = delete;
	Friendbar_folder& operator=(const Friendbar_folder&) = delete;
	const std::filesystem::path& path() const { return path_; }
	std::filesystem::path file() const { return path_ / "friendbar.dat"; }
	// The file's bytes, "(none)" without a file.
	std::string contents() const;

private:
	std::filesystem::path path_;
	bool had_alias_ = false;
	std::string saved_alias_;
};
} // namespace test_support

#endif
