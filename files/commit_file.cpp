/*
 * Sends output to a temporary and makes it the real file only in commit. The base class writes
 * through stream_, which borrows the stream held by owned, so stream_ is cleared before owned is
 * released. The temporary is removed when commit fails or never comes.
 */
#include "files/commit_file.h"

#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

OCommitFileDataSource::OCommitFileDataSource(const std::string& file_name)
    : OStreamDataSource(nullptr), name(file_name), target(Path_aliases::expand_path(file_name)),
      temporary(target + ".lntf-new") {
	try {
		open_ostream(owned, temporary.c_str());
	} catch (const file_exception&) {
		owned.reset();
	}
	if (!owned || !owned->good()) {
		owned.reset();
		LNTF_THROW(file_open_exception, name);
	}
	stream_ = owned.get();
}

OCommitFileDataSource::~OCommitFileDataSource() {
	if (!committed) {
		discard();
	}
}

void OCommitFileDataSource::discard() {
	stream_ = nullptr;
	owned.reset();
	std::error_code ec;
	fs::remove(temporary, ec);
}

void OCommitFileDataSource::commit() {
	if (committed) {
		return;
	}
	// After a failed commit owned is empty, so calling again throws again and renames nothing.
	bool ok = owned != nullptr;
	if (ok) {
		owned->flush();
		ok = owned->good();
		// Data still buffered by the system shows its failure at close.
		if (auto* file = dynamic_cast<std::ofstream*>(owned.get())) {
			file->close();
			ok = ok && !file->fail();
		}
	}
	stream_ = nullptr;
	owned.reset();
	std::error_code ec;
	if (ok) {
		fs::rename(temporary, target, ec);
		ok = !ec;
	}
	if (!ok) {
		fs::remove(temporary, ec);
		LNTF_THROW(file_write_exception, name);
	}
	committed = true;
}
