#ifndef LNTF_FILES_SDLRWOPS_STREAM_H
#define LNTF_FILES_SDLRWOPS_STREAM_H

#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

struct SDL_IOStream;

// Streams over SDL's I/O streams, for files a standard file stream cannot
// open. They are a fall-back, not a fast path: reads go through an 8-byte
// buffer and every character written reaches SDL at once.
class SdlRwopsStreambuf : public std::streambuf {
public:
	SdlRwopsStreambuf() = default;
	~SdlRwopsStreambuf() override;
	SdlRwopsStreambuf(const SdlRwopsStreambuf&) = delete;
	SdlRwopsStreambuf& operator=(const SdlRwopsStreambuf&) = delete;

	// Null when already open, for an open mode no file stream takes, or when
	// SDL cannot open the file.
	SdlRwopsStreambuf* open(const char* path, std::ios_base::openmode mode);
	// Flushes and closes; null when nothing was open or either step failed.
	SdlRwopsStreambuf* close();
	bool is_open() const { return io != nullptr; }

protected:
	pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
	pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
	int sync() override;
	int_type underflow() override;
	int_type pbackfail(int_type c) override;
	int_type overflow(int_type c) override;

private:
	void clear_areas();

	char read_buffer[8] = {};
	SDL_IOStream* io = nullptr;
	std::ios_base::openmode open_mode{};
	// 0, or in while reading, or out while writing.
	std::ios_base::openmode direction{};
};

class SdlRwopsIstream : public std::istream {
public:
	SdlRwopsIstream() : std::istream(nullptr) { init(&buffer); }
	explicit SdlRwopsIstream(const char* path, std::ios_base::openmode mode = std::ios_base::in);
	void open(const char* path, std::ios_base::openmode mode = std::ios_base::in);
	void close();
	bool is_open() const { return buffer.is_open(); }
	SdlRwopsStreambuf* rdbuf() const { return const_cast<SdlRwopsStreambuf*>(&buffer); }

private:
	SdlRwopsStreambuf buffer;
};

class SdlRwopsOstream : public std::ostream {
public:
	SdlRwopsOstream() : std::ostream(nullptr) { init(&buffer); }
	explicit SdlRwopsOstream(const char* path, std::ios_base::openmode mode = std::ios_base::out);
	void open(const char* path, std::ios_base::openmode mode = std::ios_base::out);
	void close();
	bool is_open() const { return buffer.is_open(); }
	SdlRwopsStreambuf* rdbuf() const { return const_cast<SdlRwopsStreambuf*>(&buffer); }

private:
	SdlRwopsStreambuf buffer;
};

// The stream factories the program installs before it opens anything: a
// standard file stream, or, when that does not open, the SDL stream on the
// same path and mode. The stream's state tells whether either opened.
std::unique_ptr<std::istream> entry_istream_factory(const char* path, std::ios_base::openmode mode);
std::unique_ptr<std::ostream> entry_ostream_factory(const char* path, std::ios_base::openmode mode);

#endif
