#ifndef LNTF_FILES_ZIP_READER_H
#define LNTF_FILES_ZIP_READER_H

#include <memory>

class IDataSource;

// minizip's unzip reader over one of the engine's data sources, so that zip
// archives are read through the same path aliases and stream factories as
// every other file (installed data, mods, saved games).
class Zip_reader {
public:
	// Borrows the source, which must outlive the reader. The reader is open
	// when the source holds a zip archive minizip can read.
	explicit Zip_reader(IDataSource& source);
	~Zip_reader();
	Zip_reader(const Zip_reader&) = delete;
	Zip_reader& operator=(const Zip_reader&) = delete;

	bool is_open() const { return handle_ != nullptr; }
	// minizip's unzFile; null when not open.
	void* handle() const { return handle_; }

	// How the reader reaches the source, for minizip's callbacks.
	struct Link;

private:
	std::unique_ptr<Link> link_;
	void* handle_ = nullptr;
};

// Opens the zip's current entry when it is stored or deflated. minizip hands
// out an entry of any other method (bzip2 among them) raw and checks no CRC,
// so its compressed bytes would pass for the file: such an entry is refused
// with UNZ_BADZIPFILE. Otherwise minizip's own result of opening it.
int open_zip_entry(void* zip);

#endif
