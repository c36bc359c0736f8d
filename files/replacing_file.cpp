/*
 * Writes through a temporary file and renames it over the target on commit; done_ marks the object
 * as finished, after which commit throws and the destructor does nothing.
 */
#include "files/replacing_file.h"

#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"

#include <cstdio>

Replacing_file::Replacing_file(std::string target)
	: target_(std::move(target)), temporary_(target_ + temporary_suffix),
	  out_(std::make_unique<OFileDataSource>(File_spec(temporary_))) {}

Replacing_file::~Replacing_file() {
	if (!done_) {
		discard();
	}
}

void Replacing_file::discard() {
	done_ = true;
	// The file is closed before it is removed, since some platforms refuse to remove an open one.
	out_.reset();
	std::remove(Path_aliases::expand_path(temporary_).c_str());
}

void Replacing_file::commit() {
	if (done_) {
		LNTF_THROW(file_write_exception, target_);
	}
	out_->flush();
	// Read before the reset, which destroys the stream and its state.
	const bool written = out_->good();
	// Closing the stream writes what it still buffers.
	out_.reset();
	if (!written || std::rename(Path_aliases::expand_path(temporary_).c_str(),
	                            Path_aliases::expand_path(target_).c_str()) != 0) {
		discard();
		LNTF_THROW(file_write_exception, target_);
	}
	done_ = true;
}
