/*
 * Walks a table that pairs each archive's name with a function giving its path and with the
 * checksum built into the program. The short check passes that table to the span overload, which
 * does the work for whatever table it is given.
 */
#include "app/engine_archives.h"

#include "engine_data_crcs.h"
#include "files/crc.h"
#include "shapes/engine_archive.h"
#include "shapes/shapeinf/data_files.h"

#include <array>
#include <iostream>

std::span<const Engine_archive_checksum> engine_archive_checksums() {
	// The returned span only points at this array, so it has to be static: a local array would be
	// gone before the caller read it.
	static const std::array<Engine_archive_checksum, 3> archives = {{
	    {"orvan.flx", engine_archive_path, Engine_data::orvan_flx_crc},
	    {"orvan_bg.flx", [] { return game_engine_archive_path(1); }, Engine_data::orvan_bg_flx_crc},
	    {"orvan_si.flx", [] { return game_engine_archive_path(2); }, Engine_data::orvan_si_flx_crc},
	}};
	return archives;
}

bool check_engine_archives(bool nocrc) {
	return check_engine_archives(engine_archive_checksums(), nocrc);
}

bool check_engine_archives(std::span<const Engine_archive_checksum> archives, bool nocrc) {
	bool failed = false;
	for (const auto& archive : archives) {
		if (file_crc32(archive.path().c_str()) != archive.expected) {
			std::cerr << archive.name << " has a wrong checksum!" << std::endl;
			failed = true;
		}
	}
	// With nocrc on, bad archives are still named above, but the result is true.
	if (failed && !nocrc) {
		std::cerr << "This usually means the file(s) mentioned above are from a different version" << std::endl
		          << "of Orvan than this one. Please re-install Orvan" << std::endl
		          << std::endl
		          << "(Note: if you modified the .flx files yourself, you can skip this check" << std::endl
		          << "by passing the --nocrc parameter.)" << std::endl;
		return false;
	}
	return true;
}
