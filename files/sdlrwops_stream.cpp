/*
 * Puts the C++ stream interface over an SDL_IOStream and offers factories that use it when a
 * standard file stream does not open. A buffer object holds the SDL handle, and both stream
 * classes pass open and close on to theirs and turn a null result into failbit. Reading and
 * writing share one file position, and direction records which is under way. Read-ahead puts SDL's
 * position past the reader's, so sync must bring it back before a write or a seek.
 */
#include "files/sdlrwops_stream.h"

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_properties.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {
using std::ios_base;

// The mode strings standard file streams use for their open modes, which
// SDL_IOFromFile takes as well.
const char* mode_string(ios_base::openmode mode) {
	const bool binary = (mode & ios_base::binary) != 0;
	// ate has no mode string of its own; it is left out of the comparison, and open seeks to the
	// end instead. Combinations not listed below, such as trunc alone, give null.
	const auto base = mode & ~(ios_base::binary | ios_base::ate);
	const auto in = ios_base::in;
	const auto out = ios_base::out;
	const auto app = ios_base::app;
	const auto trunc = ios_base::trunc;
	if (base == out || base == (out | trunc)) {
		return binary ? "wb" : "w";
	}
	if (base == app || base == (out | app)) {
		return binary ? "ab" : "a";
	}
	if (base == in) {
		return binary ? "rb" : "r";
	}
	if (base == (in | out)) {
		return binary ? "r+b" : "r+";
	}
	if (base == (in | out | trunc)) {
		return binary ? "w+b" : "w+";
	}
	if (base == (in | app) || base == (in | out | app)) {
		return binary ? "a+b" : "a+";
	}
	return nullptr;
}
} // namespace

SdlRwopsStreambuf::~SdlRwopsStreambuf() {
	if (io == nullptr) {
		return;
	}
	try {
		// An exception must not leave a destructor, and a failed sync goes unnoticed here; close
		// reports it.
		sync();
	} catch (...) {
	}
	SDL_CloseIO(io);
	io = nullptr;
}

void SdlRwopsStreambuf::clear_areas() {
	setg(nullptr, nullptr, nullptr);
	setp(nullptr, nullptr);
}

SdlRwopsStreambuf* SdlRwopsStreambuf::open(const char* path, ios_base::openmode mode) {
	if (io != nullptr || path == nullptr) {
		return nullptr;
	}
	const char* how = mode_string(mode);
	if (how == nullptr) {
		return nullptr;
	}
	io = SDL_IOFromFile(path, how);
	if (io == nullptr) {
		return nullptr;
	}
	open_mode = mode;
	direction = {};
	clear_areas();
	if ((mode & ios_base::ate) != 0 && SDL_SeekIO(io, 0, SDL_IO_SEEK_END) == -1) {
		SDL_CloseIO(io);
		io = nullptr;
		return nullptr;
	}
	return this;
}

SdlRwopsStreambuf* SdlRwopsStreambuf::close() {
	if (io == nullptr) {
		return nullptr;
	}
	const bool synced = sync() == 0;
	// Runs even when sync failed, so the handle is released and the object can be opened again.
	const bool closed = SDL_CloseIO(io);
	io = nullptr;
	direction = {};
	clear_areas();
	return synced && closed ? this : nullptr;
}

SdlRwopsStreambuf::int_type SdlRwopsStreambuf::underflow() {
	if (io == nullptr) {
		return traits_type::eof();
	}
	if (direction != ios_base::in) {
		setp(nullptr, nullptr);
		setg(read_buffer, read_buffer, read_buffer);
		direction = ios_base::in;
	}
	if (gptr() < egptr()) {
		return traits_type::to_int_type(*gptr());
	}
	// Half of what the buffer held, at most four characters, stays in front
	// so that they can be put back.
	const auto held = static_cast<size_t>(egptr() - eback());
	// The first fill holds nothing and reads up to 8 characters. Once "abcdefgh" is used up,
	// "efgh" moves to the front and up to 4 new characters follow it.
	const size_t keep = std::min<size_t>(held / 2, 4);
	std::memmove(read_buffer, egptr() - keep, keep);
	const size_t got = SDL_ReadIO(io, read_buffer + keep, sizeof read_buffer - keep);
	setg(read_buffer, read_buffer + keep, read_buffer + keep + got);
	if (got == 0) {
		return traits_type::eof();
	}
	return traits_type::to_int_type(*gptr());
}

SdlRwopsStreambuf::int_type SdlRwopsStreambuf::pbackfail(int_type c) {
	if (io == nullptr || gptr() == eback()) {
		return traits_type::eof();
	}
	if (traits_type::eq_int_type(c, traits_type::eof())) {
		gbump(-1);
		return traits_type::not_eof(c);
	}
	const char ch = traits_type::to_char_type(c);
	// A character other than the one read is put back only if the file was opened for writing too,
	// and it changes just the buffer, not the file.
	if (gptr()[-1] != ch && (open_mode & ios_base::out) == 0) {
		return traits_type::eof();
	}
	gbump(-1);
	*gptr() = ch;
	return c;
}

SdlRwopsStreambuf::int_type SdlRwopsStreambuf::overflow(int_type c) {
	if (io == nullptr) {
		return traits_type::eof();
	}
	const bool is_eof = traits_type::eq_int_type(c, traits_type::eof());
	if (direction != ios_base::out) {
		// Characters read ahead go back first, so that writing continues
		// where the reader stands, not where SDL's read stopped.
		if (direction == ios_base::in && sync() != 0) {
			return traits_type::eof();
		}
		direction = ios_base::out;
		clear_areas();
		if (is_eof) {
			return traits_type::not_eof(c);
		}
	}
	// No put area is ever set up, so pending is 0 and each character arrives here singly to be
	// written below.
	const auto pending = static_cast<size_t>(pptr() - pbase());
	if (pending > 0) {
		if (SDL_WriteIO(io, pbase(), pending) != pending) {
			return traits_type::eof();
		}
		setp(nullptr, nullptr);
	}
	if (!is_eof) {
		const char ch = traits_type::to_char_type(c);
		if (SDL_WriteIO(io, &ch, 1) != 1) {
			return traits_type::eof();
		}
	}
	return traits_type::not_eof(c);
}

int SdlRwopsStreambuf::sync() {
	if (io == nullptr) {
		return 0;
	}
	if (direction == ios_base::out) {
		const auto pending = static_cast<size_t>(pptr() - pbase());
		if (pending > 0) {
			if (SDL_WriteIO(io, pbase(), pending) != pending) {
				return -1;
			}
			setp(nullptr, nullptr);
		}
		// SDL may sit on a C file with a buffer of its own; where it exposes that file, its buffer
		// is flushed as well.
		const SDL_PropertiesID props = SDL_GetIOProperties(io);
		if (props != 0) {
			if (auto* file = static_cast<std::FILE*>(
			        SDL_GetPointerProperty(props, SDL_PROP_IOSTREAM_STDIO_FILE_POINTER, nullptr))) {
				std::fflush(file);
			}
		}
		return 0;
	}
	if (direction == ios_base::in) {
		// With 8 characters read ahead and 3 taken, SDL goes back by 5. Dropping the get area then
		// makes the next read fill it afresh from SDL's position.
		const auto unread = static_cast<Sint64>(egptr() - gptr());
		if (unread > 0 && SDL_SeekIO(io, -unread, SDL_IO_SEEK_CUR) == -1) {
			return -1;
		}
		setg(nullptr, nullptr, nullptr);
		direction = {};
	}
	return 0;
}

SdlRwopsStreambuf::pos_type SdlRwopsStreambuf::seekoff(off_type offset, ios_base::seekdir way, ios_base::openmode) {
	const pos_type invalid(off_type(-1));
	// sync comes first because an offset from cur counts from SDL's position, which read-ahead has
	// moved on. Even a mere position query thus drops the read-ahead.
	if (io == nullptr || sync() != 0) {
		return invalid;
	}
	SDL_IOWhence whence;
	switch (way) {
	case ios_base::beg:
		whence = SDL_IO_SEEK_SET;
		break;
	case ios_base::cur:
		whence = SDL_IO_SEEK_CUR;
		break;
	case ios_base::end:
		whence = SDL_IO_SEEK_END;
		break;
	default:
		return invalid;
	}
	if (SDL_SeekIO(io, offset, whence) == -1) {
		return invalid;
	}
	return pos_type(off_type(SDL_TellIO(io)));
}

SdlRwopsStreambuf::pos_type SdlRwopsStreambuf::seekpos(pos_type position, ios_base::openmode) {
	const pos_type invalid(off_type(-1));
	if (io == nullptr || sync() != 0) {
		return invalid;
	}
	if (SDL_SeekIO(io, off_type(position), SDL_IO_SEEK_SET) == -1) {
		return invalid;
	}
	return position;
}

SdlRwopsIstream::SdlRwopsIstream(const char* path, ios_base::openmode mode) : std::istream(nullptr) {
	// The base is built before the buffer member exists, so it starts with null; init attaches the
	// buffer and resets the error state that null brought.
	init(&buffer);
	if (buffer.open(path, mode | ios_base::in) == nullptr) {
		setstate(ios_base::failbit);
	}
}

void SdlRwopsIstream::open(const char* path, ios_base::openmode mode) {
	// Fails when a file is already open, and that file stays open; success also clears earlier
	// error flags.
	if (buffer.open(path, mode | ios_base::in) != nullptr) {
		clear();
	} else {
		setstate(ios_base::failbit);
	}
}

void SdlRwopsIstream::close() {
	if (buffer.close() == nullptr) {
		setstate(ios_base::failbit);
	}
}

SdlRwopsOstream::SdlRwopsOstream(const char* path, ios_base::openmode mode) : std::ostream(nullptr) {
	init(&buffer);
	// out alone gives the mode string "w", which empties an existing file; in and out together
	// give "r+", which needs the file to exist.
	if (buffer.open(path, mode | ios_base::out) == nullptr) {
		setstate(ios_base::failbit);
	}
}

void SdlRwopsOstream::open(const char* path, ios_base::openmode mode) {
	if (buffer.open(path, mode | ios_base::out) != nullptr) {
		clear();
	} else {
		setstate(ios_base::failbit);
	}
}

void SdlRwopsOstream::close() {
	if (buffer.close() == nullptr) {
		setstate(ios_base::failbit);
	}
}

std::unique_ptr<std::istream> entry_istream_factory(const char* path, ios_base::openmode mode) {
	auto file = std::make_unique<std::ifstream>(path, mode | ios_base::in);
	// The returned pointer is never null, even when both attempts fail.
	if (file->good()) {
		return file;
	}
	return std::make_unique<SdlRwopsIstream>(path, mode);
}

std::unique_ptr<std::ostream> entry_ostream_factory(const char* path, ios_base::openmode mode) {
	auto file = std::make_unique<std::ofstream>(path, mode | ios_base::out);
	if (file->good()) {
		return file;
	}
	return std::make_unique<SdlRwopsOstream>(path, mode);
}
