#ifndef LNTF_TESTS_SUPPORT_SAVE_FUZZ_H
#define LNTF_TESTS_SUPPORT_SAVE_FUZZ_H

#include "support/archive_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class Game_window;

// The world a fuzzed saved game is restored into: a temporary folder with
// the gamedat, save and static directories, a game window, and a small game
// in the gamedat directory. Made once per process; the folder goes at exit.
namespace test_support {
class Save_fuzz_world {
public:
	static Save_fuzz_world& get();

	Game_window& gwin() { return *gwin_; }
	// The bytes as the slot file of slot 0; its path.
	std::string put_save(const Bytes& bytes);
	// Restores the file; file errors and fatal errors end it quietly. Traps
	// when anything outside the gamedat directory changed, a link appeared
	// in it, the unpacking folder stayed, or a refused save changed it.
	void restore_and_check(const std::string& path);
	// Traps when anything changed in the whole folder but the save file.
	void check_untouched();
	// Puts the small game back into the gamedat directory.
	void reset_gamedat();

private:
	Save_fuzz_world();
	std::filesystem::path root_;
	std::unique_ptr<Game_window> gwin_;
};

// Bytes taken from the front of a fuzz input, 0 once it runs out.
class Fuzz_reader {
public:
	Fuzz_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
	bool done() const { return pos_ >= size_; }
	uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
	Bytes bytes(size_t n) {
		const size_t take = n < size_ - std::min(pos_, size_) ? n : size_ - std::min(pos_, size_);
		Bytes out(data_ + pos_, data_ + pos_ + take);
		pos_ += take;
		return out;
	}
	// A name from a list that mixes the files of a save with hostile ones.
	std::string name();

private:
	const uint8_t* data_;
	size_t size_;
	size_t pos_ = 0;
};
} // namespace test_support

#endif
