#ifndef LNTF_FILES_ZIP_WRITER_H
#define LNTF_FILES_ZIP_WRITER_H

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

class ODataSource;

// minizip's zip writer onto one of the engine's output data sources, so that
// a zip goes through the same stream factories as every other file written
// (and a test can make any of its writes fail).
class Zip_writer {
public:
	// Borrows the output, which must outlive the writer. The archive starts at
	// the output's current position: what was written before stays in front of
	// it, as minizip does when it makes a new archive behind a file's contents.
	// The name serves only the messages of file_write_exception.
	Zip_writer(ODataSource& out, std::string name);
	// An archive still open is closed without a comment.
	~Zip_writer();
	Zip_writer(const Zip_writer&) = delete;
	Zip_writer& operator=(const Zip_writer&) = delete;

	bool is_open() const { return handle_ != nullptr; }
	const std::string& name() const { return name_; }

	// Each raises file_write_exception with the archive's name when minizip
	// or the output refuses: nothing is skipped silently.
	// Deflate at the given level; the time is the entry's date.
	void open_entry(const std::string& entry_name, int level, const std::tm& when);
	void write(const void* data, size_t len);
	void close_entry();
	// Writes the central directory with the comment and ends the archive.
	void close(const std::string& comment);

	// How the writer reaches the output, for minizip's callbacks.
	struct Link;

private:
	[[noreturn]] void fail();

	std::unique_ptr<Link> link_;
	void* handle_ = nullptr;
	std::string name_;
	bool entry_open_ = false;
};

#endif
