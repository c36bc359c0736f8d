#ifndef LNTF_TESTS_SUPPORT_SAVE_COUNTER_H
#define LNTF_TESTS_SUPPORT_SAVE_COUNTER_H

#include <string>

namespace test_support {
// Counts, while alive, the times a file of a folder is saved, as the system
// tells of it: the configuration writes a new text beside the file and
// renames it into place (opening the old file for writing only to test that
// it may).
class Save_counter {
public:
	Save_counter(const std::string& folder, std::string file);
	~Save_counter();
	Save_counter(const Save_counter&) = delete;
	Save_counter& operator=(const Save_counter&) = delete;
	// Whether the folder is watched.
	bool ok() const { return fd >= 0; }
	// The saves so far.
	int count();

private:
	std::string name;
	int fd = -1;
	int saves = 0;
};
} // namespace test_support

#endif
