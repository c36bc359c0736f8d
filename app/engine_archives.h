#ifndef LNTF_APP_ENGINE_ARCHIVES_H
#define LNTF_APP_ENGINE_ARCHIVES_H

#include <cstdint>
#include <span>
#include <string>

// The engine's own data archives must be the ones built with this program:
// their texts, fonts and tables are read by number, so data of another version
// would show wrong texts or worse. Each archive's checksum is compared with
// the one the data build wrote into the program.
struct Engine_archive_checksum {
	const char* name;      // its file name
	std::string (*path)(); // where it is read: under <BUNDLE> when there, else <DATA>
	uint32_t expected;     // its checksum as built
};

// orvan.flx, orvan_bg.flx and orvan_si.flx, in the order they are checked.
std::span<const Engine_archive_checksum> engine_archive_checksums();

// Checks every archive (all of them, also after a failure), writing
// "NAME has a wrong checksum!" for each that differs; a missing archive counts
// as checksum 0. When one failed and nocrc is off, explains what to do and
// gives false: the start-up then ends with exit code 1.
bool check_engine_archives(bool nocrc);
bool check_engine_archives(std::span<const Engine_archive_checksum> archives, bool nocrc);

#endif
