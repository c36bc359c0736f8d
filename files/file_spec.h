#ifndef LNTF_FILES_FILE_SPEC_H
#define LNTF_FILES_FILE_SPEC_H

#include <compare>
#include <cstdint>
#include <string>
#include <utility>

// Names a data file: the file itself (index -1), or entry `index` of that file
// read as an archive of its own. The name may begin with a path alias; it is
// kept as written, so two spellings of one file are two different specs.
struct File_spec {
	std::string name;
	int32_t index = -1;

	File_spec() = default;
	File_spec(std::string n, int32_t i = -1) : name(std::move(n)), index(i) {}
	File_spec(const char* n, int32_t i = -1) : name(n), index(i) {}

	friend bool operator==(const File_spec&, const File_spec&) = default;
	friend std::strong_ordering operator<=>(const File_spec& a, const File_spec& b) {
		if (const int c = a.name.compare(b.name); c != 0) {
			return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
		}
		return a.index <=> b.index;
	}
};

#endif
