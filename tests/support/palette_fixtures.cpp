/*
 * Packs palette entries into flex archives below a test folder. With no patches the patch archive
 * is not written, and an earlier one stays.
 */
#include "support/palette_fixtures.h"

#include "files/archive_registry.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

namespace test_support {
void write_palette_archives(const Temp_dir& dir, const std::vector<Bytes>& entries, const std::vector<Bytes>& patches) {
	U7file_registry::clear();
	dir.write("static/palettes.flx", flex_file(entries));
	if (!patches.empty()) {
		dir.write("patch/palettes.flx", flex_file(patches));
	}
}
} // namespace test_support
