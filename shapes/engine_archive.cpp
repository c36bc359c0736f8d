/*
 * Looks for the bundled archive on each call, so no choice is cached.
 */
#include "shapes/engine_archive.h"

#include "files/path_aliases.h"
#include "files/utils.h"

std::string engine_archive_path() {
	if (Path_aliases::is_defined("<BUNDLE>") && file_exists("<BUNDLE>/orvan.flx")) {
		return "<BUNDLE>/orvan.flx";
	}
	return "<DATA>/orvan.flx";
}
