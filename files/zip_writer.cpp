#include "files/zip_writer.h"

#include "files/data_source.h"
#include "files/exceptions.h"

#include <algorithm>
#include <zip.h>

// Once the output fails, the callbacks go on answering as if it had not:
// minizip's own ways out of a failed write leak what it holds for the entry.
// The writer tests the flag after every call instead.
struct Zip_writer::Link {
	ODataSource* out;
	// The end of what was written: minizip seeks back to finish headers, so
	// the output's position is not its end.
	uint64_t end = 0;
	bool failed = false;
};

namespace {
using Writer_link = Zip_writer::Link;

Writer_link& zip_writer_link_of(voidpf opaque) {
	return *static_cast<Writer_link*>(opaque);
}

voidpf ZCALLBACK zip_writer_open_link(voidpf opaque, const void*, int mode) {
	return (mode & ZLIB_FILEFUNC_MODE_WRITE) != 0 ? opaque : nullptr;
}

// Making a new archive never reads back what it wrote.
uLong ZCALLBACK zip_writer_read_link(voidpf, voidpf, void*, uLong) {
	return 0;
}

uLong ZCALLBACK zip_writer_write_link(voidpf opaque, voidpf, const void* buf, uLong size) {
	Writer_link& link = zip_writer_link_of(opaque);
	if (link.failed) {
		return size;
	}
	ODataSource& out = *link.out;
	out.write_bytes(buf, size);
	if (!out.good()) {
		link.failed = true;
		return size;
	}
	link.end = std::max(link.end, out.get_pos());
	return size;
}

ZPOS64_T ZCALLBACK zip_writer_tell_link(voidpf opaque, voidpf) {
	Writer_link& link = zip_writer_link_of(opaque);
	return link.failed ? 0 : link.out->get_pos();
}

long ZCALLBACK zip_writer_seek_link(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
	Writer_link& link = zip_writer_link_of(opaque);
	ODataSource& out = *link.out;
	uint64_t base = 0;
	switch (origin) {
	case ZLIB_FILEFUNC_SEEK_SET:
		break;
	case ZLIB_FILEFUNC_SEEK_CUR:
		base = out.get_pos();
		break;
	case ZLIB_FILEFUNC_SEEK_END:
		base = link.end;
		break;
	default:
		return -1;
	}
	if (link.failed) {
		return 0;
	}
	if (offset > link.end - std::min(base, link.end)) {
		return -1;
	}
	out.seek(base + offset);
	if (!out.good()) {
		link.failed = true;
	}
	return 0;
}

int ZCALLBACK zip_writer_close_link(voidpf opaque, voidpf) {
	Writer_link& link = zip_writer_link_of(opaque);
	link.out->flush();
	if (!link.out->good()) {
		link.failed = true;
	}
	return 0;
}

int ZCALLBACK zip_writer_error_link(voidpf, voidpf) {
	return 0;
}
} // namespace

Zip_writer::Zip_writer(ODataSource& out, std::string name)
	: link_(std::make_unique<Writer_link>(Writer_link{&out, out.get_pos()})), name_(std::move(name)) {
	if (!out.good()) {
		fail();
	}
	zlib_filefunc64_def functions{};
	functions.zopen64_file = zip_writer_open_link;
	functions.zread_file = zip_writer_read_link;
	functions.zwrite_file = zip_writer_write_link;
	functions.ztell64_file = zip_writer_tell_link;
	functions.zseek64_file = zip_writer_seek_link;
	functions.zclose_file = zip_writer_close_link;
	functions.zerror_file = zip_writer_error_link;
	functions.opaque = link_.get();
	handle_ = zipOpen2_64("zip", APPEND_STATUS_CREATEAFTER, nullptr, &functions);
	if (handle_ == nullptr) {
		fail();
	}
}

Zip_writer::~Zip_writer() {
	if (handle_ != nullptr) {
		zipClose(handle_, nullptr);
	}
}

void Zip_writer::fail() {
	LNTF_THROW(file_write_exception, name_);
}

void Zip_writer::open_entry(const std::string& entry_name, int level, const std::tm& when) {
	if (handle_ == nullptr || entry_open_) {
		fail();
	}
	zip_fileinfo info{};
	// Zip dates begin in 1980.
	const int year = std::clamp(when.tm_year + 1900, 1980, 2107);
	info.tmz_date.tm_year = static_cast<uInt>(year);
	info.tmz_date.tm_mon = static_cast<uInt>(std::clamp(when.tm_mon, 0, 11));
	info.tmz_date.tm_mday = static_cast<uInt>(std::clamp(when.tm_mday, 1, 31));
	info.tmz_date.tm_hour = static_cast<uInt>(std::clamp(when.tm_hour, 0, 23));
	info.tmz_date.tm_min = static_cast<uInt>(std::clamp(when.tm_min, 0, 59));
	info.tmz_date.tm_sec = static_cast<uInt>(std::clamp(when.tm_sec, 0, 59));
	if (zipOpenNewFileInZip(handle_, entry_name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level) !=
	        ZIP_OK ||
	    link_->failed) {
		fail();
	}
	entry_open_ = true;
}

void Zip_writer::write(const void* data, size_t len) {
	if (handle_ == nullptr || !entry_open_) {
		fail();
	}
	const auto* bytes = static_cast<const char*>(data);
	// minizip takes at most an unsigned int at a time.
	while (len > 0) {
		const unsigned part = static_cast<unsigned>(std::min<size_t>(len, 1u << 30));
		if (zipWriteInFileInZip(handle_, bytes, part) != ZIP_OK || link_->failed) {
			fail();
		}
		bytes += part;
		len -= part;
	}
}

void Zip_writer::close_entry() {
	if (handle_ == nullptr || !entry_open_) {
		fail();
	}
	entry_open_ = false;
	if (zipCloseFileInZip(handle_) != ZIP_OK || link_->failed) {
		fail();
	}
}

void Zip_writer::close(const std::string& comment) {
	if (handle_ == nullptr) {
		fail();
	}
	void* handle = handle_;
	handle_ = nullptr;
	entry_open_ = false;
	if (zipClose(handle, comment.c_str()) != ZIP_OK || link_->failed) {
		fail();
	}
}
