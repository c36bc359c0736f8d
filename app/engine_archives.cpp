#include "app/engine_archives.h"

#include "files/crc.h"
#include "files/path_aliases.h"
#include "files/utils.h"

#include <array>
#include <iostream>

#include "engine_data_crcs.h"

std::span<const Engine_archive_checksum> engine_archive_checksums() {
	static const std::array<Engine_archive_checksum, 3> archives = {{
			{"orvan.flx", Engine_data::orvan_flx_crc},
			{"orvan_bg.flx", Engine_data::orvan_bg_flx_crc},
			{"orvan_si.flx", Engine_data::orvan_si_flx_crc},
	}};
	return archives;
}

std::string engine_archive_path(const char* name) {
	if (Path_aliases::is_defined("<BUNDLE>")) {
		std::string bundled = std::string("<BUNDLE>/") + name;
		if (file_exists(bundled.c_str()))
			return bundled;
	}
	return std::string("<DATA>/") + name;
}

bool check_engine_archives(bool nocrc) { return check_engine_archives(engine_archive_checksums(), nocrc); }

bool check_engine_archives(std::span<const Engine_archive_checksum> archives, bool nocrc) {
	bool failed = false;
	for (const auto& archive : archives) {
		if (file_crc32(engine_archive_path(archive.name).c_str()) != archive.expected) {
			std::cerr << archive.name << " has a wrong checksum!" << std::endl;
			failed = true;
		}
	}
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
