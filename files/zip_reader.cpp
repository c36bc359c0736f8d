#include "files/zip_reader.h"

#include "files/data_source.h"

#include <unzip.h>

struct Zip_reader::Link {
	IDataSource* source;
	bool failed = false;
};

namespace {
using Link = Zip_reader::Link;

Link& link_of(voidpf opaque) {
	return *static_cast<Link*>(opaque);
}

voidpf ZCALLBACK open_link(voidpf opaque, const void*, int mode) {
	// Only reading: nothing writes a zip through this reader.
	if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
		return nullptr;
	}
	return opaque;
}

uLong ZCALLBACK read_link(voidpf opaque, voidpf, void* buf, uLong size) {
	Link& link = link_of(opaque);
	IDataSource& src = *link.source;
	const uint64_t left = src.remaining();
	const uLong count = size < left ? size : static_cast<uLong>(left);
	if (count == 0) {
		return 0;
	}
	src.read_bytes(buf, count);
	if (src.has_failed()) {
		src.clear_error();
		link.failed = true;
		return 0;
	}
	return count;
}

uLong ZCALLBACK write_link(voidpf opaque, voidpf, const void*, uLong) {
	link_of(opaque).failed = true;
	return 0;
}

ZPOS64_T ZCALLBACK tell_link(voidpf opaque, voidpf) {
	return link_of(opaque).source->get_pos();
}

long ZCALLBACK seek_link(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
	IDataSource& src = *link_of(opaque).source;
	const uint64_t size = src.get_size();
	uint64_t base = 0;
	switch (origin) {
	case ZLIB_FILEFUNC_SEEK_SET:
		base = 0;
		break;
	case ZLIB_FILEFUNC_SEEK_CUR:
		base = src.get_pos();
		break;
	case ZLIB_FILEFUNC_SEEK_END:
		base = size;
		break;
	default:
		return -1;
	}
	// Only places inside the source: a header pointing beyond it is refused
	// here rather than read as garbage.
	if (base > size || offset > size - base) {
		return -1;
	}
	src.clear_error();
	src.seek(base + offset);
	return 0;
}

int ZCALLBACK close_link(voidpf, voidpf) {
	return 0;
}

int ZCALLBACK error_link(voidpf opaque, voidpf) {
	return link_of(opaque).failed ? 1 : 0;
}
} // namespace

Zip_reader::Zip_reader(IDataSource& source) : link_(std::make_unique<Link>(Link{&source})) {
	if (source.get_size() == 0) {
		return;
	}
	zlib_filefunc64_def functions{};
	functions.zopen64_file = open_link;
	functions.zread_file = read_link;
	functions.zwrite_file = write_link;
	functions.ztell64_file = tell_link;
	functions.zseek64_file = seek_link;
	functions.zclose_file = close_link;
	functions.zerror_file = error_link;
	functions.opaque = link_.get();
	handle_ = unzOpen2_64("zip", &functions);
}

Zip_reader::~Zip_reader() {
	if (handle_ != nullptr) {
		unzClose(handle_);
	}
}

int open_zip_entry(void* zip) {
	unz_file_info64 info{};
	const int rc = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
	if (rc != UNZ_OK) {
		return rc;
	}
	if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
		return UNZ_BADZIPFILE;
	}
	return unzOpenCurrentFile(zip);
}
