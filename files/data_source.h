#ifndef LNTF_FILES_DATA_SOURCE_H
#define LNTF_FILES_DATA_SOURCE_H

#include "files/file_spec.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class ODataSource;

// Positioned reader of bytes and little- or big-endian integers. Integer reads
// give unsigned values; a read that runs out gives all bits set (0xFFFFFFFF)
// on memory sources. Reads never throw: memory sources keep a sticky failed
// flag, stream sources report their stream's state bits.
class IDataSource {
public:
	IDataSource() = default;
	IDataSource(const IDataSource&) = delete;
	IDataSource& operator=(const IDataSource&) = delete;
	virtual ~IDataSource() = default;

	virtual uint32_t peek_u8() = 0;
	virtual uint32_t read_u8() = 0;
	virtual uint32_t read_u16() = 0;
	virtual uint32_t read_u16_be() = 0;
	virtual uint32_t read_u32() = 0;
	virtual uint32_t read_u32_be() = 0;
	virtual void read_bytes(void* dst, size_t len) = 0;
	virtual void read_string(std::string& out, size_t len) = 0;
	// Memory sources lend their own bytes to the child (which must not outlive
	// them); stream sources copy into a source that owns its bytes.
	virtual std::unique_ptr<IDataSource> make_sub_source(size_t len) = 0;
	virtual void seek(uint64_t pos) = 0;
	virtual void skip(int64_t delta) = 0;
	virtual uint64_t get_size() = 0;
	virtual uint64_t get_pos() = 0;
	virtual bool at_end() = 0;
	virtual bool has_failed() = 0;
	virtual bool is_bad() = 0;
	virtual bool good() { return !is_bad() && !has_failed() && !at_end(); }
	virtual void clear_error() {}
	virtual void copy_to(ODataSource& out);

	// Bytes left behind the position; 0 once the position is past the end.
	uint64_t remaining() {
		const uint64_t size = get_size();
		const uint64_t pos = get_pos();
		return pos < size ? size - pos : 0;
	}
};

// Reads a borrowed byte range. The position may run past the end; every read
// there fails, and seeking back makes reads work again (failed stays set until
// clear_error).
class IBufferDataView : public IDataSource {
public:
	IBufferDataView(const void* data, size_t len);

	uint32_t peek_u8() override;
	uint32_t read_u8() override;
	uint32_t read_u16() override;
	uint32_t read_u16_be() override;
	uint32_t read_u32() override;
	uint32_t read_u32_be() override;
	void read_bytes(void* dst, size_t len) override;
	void read_string(std::string& out, size_t len) override;
	std::unique_ptr<IDataSource> make_sub_source(size_t len) override;
	void seek(uint64_t pos) override { pos_ = pos; }
	void skip(int64_t delta) override { pos_ += static_cast<uint64_t>(delta); }
	uint64_t get_size() override { return size_; }
	uint64_t get_pos() override { return pos_; }
	bool at_end() override { return pos_ >= size_; }
	bool has_failed() override { return failed_ || data_ == nullptr || size_ == 0; }
	bool is_bad() override { return data_ == nullptr || size_ == 0; }
	bool good() override { return !failed_ && data_ != nullptr && size_ != 0 && pos_ < size_; }
	void clear_error() override { failed_ = false; }
	void copy_to(ODataSource& out) override;

protected:
	// The position is kept as an offset, so that standing past the end never
	// forms a pointer outside the range.
	const uint8_t* data_;
	uint64_t pos_ = 0;
	uint64_t size_;
	bool failed_ = false;

private:
	bool fits(unsigned width);
	// Every read of `width` bytes moves on by that many, also when it fails.
	uint32_t read_int(unsigned width, uint32_t (*assemble)(const uint8_t*));
};

// Owns the byte array it reads.
class IBufferDataSource : public IBufferDataView {
public:
	IBufferDataSource(std::unique_ptr<uint8_t[]> data, size_t len);

private:
	std::unique_ptr<uint8_t[]> owned_;
};

// Owns the bytes of one archive entry, looked up through the archive registry;
// empty (not good) when no archive holds the entry.
class IOrvanDataSource : public IBufferDataSource {
public:
	IOrvanDataSource(const File_spec& spec, uint32_t number);
	IOrvanDataSource(const File_spec& spec, const File_spec& patch_spec, uint32_t number);

private:
	struct Bytes {
		std::unique_ptr<uint8_t[]> data;
		size_t size = 0;
	};
	explicit IOrvanDataSource(Bytes bytes);
};

// Reads a borrowed input stream (which may be null).
class IStreamDataSource : public IDataSource {
public:
	explicit IStreamDataSource(std::istream* stream) : stream_(stream) {}

	uint32_t peek_u8() override;
	uint32_t read_u8() override;
	uint32_t read_u16() override;
	uint32_t read_u16_be() override;
	uint32_t read_u32() override;
	uint32_t read_u32_be() override;
	void read_bytes(void* dst, size_t len) override;
	void read_string(std::string& out, size_t len) override;
	std::unique_ptr<IDataSource> make_sub_source(size_t len) override;
	void seek(uint64_t pos) override;
	void skip(int64_t delta) override;
	uint64_t get_size() override;
	uint64_t get_pos() override;
	bool at_end() override;
	bool has_failed() override { return stream_ == nullptr || stream_->fail(); }
	bool is_bad() override { return stream_ == nullptr || stream_->bad(); }
	bool good() override { return stream_ != nullptr && stream_->good(); }
	void clear_error() override;

protected:
	uint64_t measure_size();
	bool read_exact(uint8_t* buf, size_t len);

	std::istream* stream_;
	uint64_t size_ = 0;  // 0 while not measured
};

// Owns the input stream of one file. A missing file gives a source that is not
// good and has size 0; a file that exists but cannot be opened raises
// file_open_exception.
class IFileDataSource : public IStreamDataSource {
public:
	explicit IFileDataSource(const File_spec& spec, bool is_text = false);
	~IFileDataSource() override = default;

private:
	std::unique_ptr<std::istream> owned_;
};

// Byte writer with little- and big-endian integer writes; the value arguments
// keep their low 8, 16 or 32 bits.
class ODataSource {
public:
	ODataSource() = default;
	ODataSource(const ODataSource&) = delete;
	ODataSource& operator=(const ODataSource&) = delete;
	virtual ~ODataSource() = default;

	virtual void write_u8(uint32_t v) = 0;
	virtual void write_u16(uint32_t v) = 0;
	virtual void write_u16_be(uint32_t v) = 0;
	virtual void write_u32(uint32_t v) = 0;
	virtual void write_u32_be(uint32_t v) = 0;
	virtual void write_bytes(const void* src, size_t len) = 0;
	virtual void write_string(std::string_view s) = 0;
	virtual void seek(uint64_t pos) = 0;
	virtual void skip(int64_t delta) = 0;
	virtual uint64_t get_size() = 0;
	virtual uint64_t get_pos() = 0;
	virtual void flush() = 0;
	virtual bool good() = 0;
	virtual void clear_error() = 0;
};

// Writes into a caller's array, which the caller sizes to what it writes.
// Bytes that would land past the array's end are dropped, and the span is
// then no longer good.
class OBufferDataSpan : public ODataSource {
public:
	OBufferDataSpan(void* array, size_t len) : start_(static_cast<uint8_t*>(array)), size_(len) {}

	void write_u8(uint32_t v) override;
	void write_u16(uint32_t v) override;
	void write_u16_be(uint32_t v) override;
	void write_u32(uint32_t v) override;
	void write_u32_be(uint32_t v) override;
	void write_bytes(const void* src, size_t len) override;
	void write_string(std::string_view s) override { write_bytes(s.data(), s.size()); }
	void seek(uint64_t pos) override { pos_ = pos; }
	void skip(int64_t delta) override { pos_ += static_cast<uint64_t>(delta); }
	uint64_t get_size() override { return size_; }
	uint64_t get_pos() override { return pos_; }
	void flush() override {}
	bool good() override { return !overflowed_; }
	void clear_error() override {}

private:
	uint8_t* start_;
	uint64_t pos_ = 0;
	uint64_t size_;
	bool overflowed_ = false;
};

// Writes to a borrowed output stream.
class OStreamDataSource : public ODataSource {
public:
	explicit OStreamDataSource(std::ostream* stream) : stream_(stream) {}

	void write_u8(uint32_t v) override;
	void write_u16(uint32_t v) override;
	void write_u16_be(uint32_t v) override;
	void write_u32(uint32_t v) override;
	void write_u32_be(uint32_t v) override;
	void write_bytes(const void* src, size_t len) override;
	void write_string(std::string_view s) override { write_bytes(s.data(), s.size()); }
	void seek(uint64_t pos) override;
	void skip(int64_t delta) override;
	uint64_t get_size() override { return get_pos(); }
	uint64_t get_pos() override;
	void flush() override;
	bool good() override { return stream_ != nullptr && stream_->good(); }
	void clear_error() override;

protected:
	std::ostream* stream_;
};

// Owns the output stream of one file, created or truncated on construction;
// raises file_open_exception when it cannot be.
class OFileDataSource : public OStreamDataSource {
public:
	explicit OFileDataSource(const File_spec& spec, bool is_text = false);
	~OFileDataSource() override = default;

private:
	std::unique_ptr<std::ostream> owned_;
};

#endif
