/*
 * Reads and writes bytes and integers at a moving position, over memory ranges and over standard
 * streams, behind one pair of interfaces. Readers assemble integers from single bytes with the le
 * and be helpers, and writers split them with put, so the machine's own byte order plays no part.
 * Memory sources check the range themselves and keep a failed flag, while stream sources leave
 * that to the stream's state bits. File sources open a stream, own it and hand the base class a
 * plain pointer to it, so the base does the reading and writing.
 */
#include "files/data_source.h"

#include "files/utils.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace {
constexpr uint32_t all_bits = 0xFFFFFFFFu;

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
// Widening before the shift matters: p[3] << 24 on a promoted int could run into the sign bit. The
// bytes 78 56 34 12 give 0x12345678 here and 0x78563412 in be32.
uint32_t le32(const uint8_t* p) {
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t be32(const uint8_t* p) {
	return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
// The low `width` bytes of v, in either byte order, in one write.
void put(ODataSource& out, uint32_t v, int width, bool big_endian) {
	uint8_t b[4];
	for (int i = 0; i < width; ++i) {
		// For v = 0x1234 and width 2, i = 0 takes 0x34 and puts it at b[1] for big-endian or b[0]
		// for little-endian, so the bytes go out as 12 34 or 34 12.
		b[big_endian ? width - 1 - i : i] = uint8_t(v >> (8 * i));
	}
	out.write_bytes(b, size_t(width));
}
}  // namespace

void IDataSource::copy_to(ODataSource& out) {
	const uint64_t n = get_size();
	// Zeroed first, so bytes that a short read leaves untouched go out as zeros.
	std::vector<uint8_t> buf(n, 0);
	read_bytes(buf.data(), buf.size());
	out.write_bytes(buf.data(), buf.size());
}

// ---- memory sources

IBufferDataView::IBufferDataView(const void* data, size_t len)
	: data_(static_cast<const uint8_t*>(data)), size_(len) {
	assert(data != nullptr || len == 0);
}

// Tests pos_ first, because size_ - pos_ is unsigned and would wrap to a huge number past the end.
// With size 5 and position 3, a width of 4 finds 2 bytes left and fails. A peek goes through here
// too, so peeking at the end sets the failed flag.
bool IBufferDataView::fits(unsigned width) {
	if (pos_ > size_ || size_ - pos_ < width) {
		failed_ = true;
		return false;
	}
	return true;
}

uint32_t IBufferDataView::peek_u8() { return fits(1) ? data_[pos_] : all_bits; }

// The assembler runs only once fits has said yes, so it needs no bounds check of its own. For a
// 32-bit read the failure value can also be a stored value; has_failed tells the two apart.
uint32_t IBufferDataView::read_int(unsigned width, uint32_t (*assemble)(const uint8_t*)) {
	const uint32_t v = fits(width) ? assemble(data_ + pos_) : all_bits;
	pos_ += width;
	return v;
}

uint32_t IBufferDataView::read_u8() {
	return read_int(1, [](const uint8_t* p) { return uint32_t(*p); });
}
uint32_t IBufferDataView::read_u16() { return read_int(2, le16); }
uint32_t IBufferDataView::read_u16_be() { return read_int(2, be16); }
uint32_t IBufferDataView::read_u32() { return read_int(4, le32); }
uint32_t IBufferDataView::read_u32_be() { return read_int(4, be32); }

void IBufferDataView::read_bytes(void* dst, size_t len) {
	if (pos_ < size_) {
		const uint64_t avail = size_ - pos_;
		// A short read fills the front of dst and leaves the rest as it was, yet moves on by the
		// full len: at position 8 of 10, asking for 4 copies 2 bytes and ends at 12.
		if (avail < len) {
			failed_ = true;
		}
		const size_t n = static_cast<size_t>(std::min<uint64_t>(len, avail));
		if (n != 0) {
			std::memcpy(dst, data_ + pos_, n);
		}
	}
	pos_ += len;
}

void IBufferDataView::read_string(std::string& out, size_t len) {
	if (pos_ < size_) {
		const uint64_t avail = size_ - pos_;
		if (avail < len) {
			failed_ = true;
		}
		const size_t n = static_cast<size_t>(std::min<uint64_t>(len, avail));
		// The string gets just the bytes there are, where the stream version keeps the asked
		// length and pads with zeros.
		out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
	}
	pos_ += len;
}

// The child is cut to what is left, and the position moves by that cut length, unlike the reads:
// at position 90 of 100, asking for 20 lends 10 bytes and ends at 100. An empty child has a null
// range and so counts as bad.
std::unique_ptr<IDataSource> IBufferDataView::make_sub_source(size_t len) {
	if (pos_ > size_) {
		return std::make_unique<IBufferDataView>(nullptr, 0);
	}
	const size_t n = static_cast<size_t>(std::min<uint64_t>(len, size_ - pos_));
	auto child = std::make_unique<IBufferDataView>(n != 0 ? data_ + pos_ : nullptr, n);
	pos_ += n;
	return child;
}

// Writes from the position to the end and leaves the position there. Past the end remaining() is
// 0, so no pointer is formed and the position stays put.
void IBufferDataView::copy_to(ODataSource& out) {
	const uint64_t n = remaining();
	out.write_bytes(n != 0 ? data_ + pos_ : nullptr, static_cast<size_t>(n));
	pos_ += n;
}

// The base is built before owned_ takes the array, so data.get() still has it there. The move
// hands over ownership without moving the bytes, so data_ stays right. A null array counts as
// length 0, whatever len says.
IBufferDataSource::IBufferDataSource(std::unique_ptr<uint8_t[]> data, size_t len)
	: IBufferDataView(data.get(), data ? len : 0), owned_(std::move(data)) {}

// ---- stream sources

bool IStreamDataSource::read_exact(uint8_t* buf, size_t len) {
	if (stream_ == nullptr) {
		return false;
	}
	stream_->read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(len));
	// A short read has still used up the bytes it got, and the stream then carries eofbit and
	// failbit.
	return static_cast<size_t>(stream_->gcount()) == len;
}

uint32_t IStreamDataSource::peek_u8() {
	if (stream_ == nullptr) {
		return all_bits;
	}
	const auto c = stream_->peek();
	return c == std::istream::traits_type::eof() ? all_bits : static_cast<uint32_t>(c);
}

uint32_t IStreamDataSource::read_u8() {
	if (stream_ == nullptr) {
		return all_bits;
	}
	const auto c = stream_->get();
	return c == std::istream::traits_type::eof() ? all_bits : static_cast<uint32_t>(c);
}

uint32_t IStreamDataSource::read_u16() {
	uint8_t b[2];
	return read_exact(b, 2) ? le16(b) : all_bits;
}

uint32_t IStreamDataSource::read_u16_be() {
	uint8_t b[2];
	return read_exact(b, 2) ? be16(b) : all_bits;
}

uint32_t IStreamDataSource::read_u32() {
	uint8_t b[4];
	return read_exact(b, 4) ? le32(b) : all_bits;
}

uint32_t IStreamDataSource::read_u32_be() {
	uint8_t b[4];
	return read_exact(b, 4) ? be32(b) : all_bits;
}

void IStreamDataSource::read_bytes(void* dst, size_t len) {
	if (stream_ != nullptr) {
		stream_->read(static_cast<char*>(dst), static_cast<std::streamsize>(len));
	}
}

void IStreamDataSource::read_string(std::string& out, size_t len) {
	out.assign(len, '\0');
	read_bytes(out.data(), len);
}

std::unique_ptr<IDataSource> IStreamDataSource::make_sub_source(size_t len) {
	// Zeroed, so a stream that ends early gives a child of the full len with zeros at its tail;
	// the shortfall shows in this stream's state, not in the child's.
	std::unique_ptr<uint8_t[]> buf(new uint8_t[len]());
	read_bytes(buf.get(), len);
	return std::make_unique<IBufferDataSource>(std::move(buf), len);
}

void IStreamDataSource::seek(uint64_t pos) {
	if (stream_ != nullptr) {
		stream_->seekg(static_cast<std::streamoff>(pos), std::ios::beg);
	}
}

void IStreamDataSource::skip(int64_t delta) {
	if (stream_ != nullptr) {
		stream_->seekg(static_cast<std::streamoff>(delta), std::ios::cur);
	}
}

uint64_t IStreamDataSource::measure_size() {
	// A stream that has already failed measures 0; one only at its end is
	// measured from its start like any other.
	if (stream_ == nullptr || stream_->fail()) {
		return 0;
	}
	// tellg fails while eofbit is set, so that bit is dropped first.
	stream_->clear(stream_->rdstate() & ~std::ios::eofbit);
	const auto here = stream_->tellg();
	if (here == std::streampos(-1)) {
		stream_->clear();
		return 0;
	}
	uint64_t size = 0;
	stream_->seekg(0, std::ios::end);
	const auto end = stream_->tellg();
	if (end != std::streampos(-1)) {
		size = static_cast<uint64_t>(static_cast<std::streamoff>(end));
	} else {
		// Streams that cannot seek to their end are counted through.
		stream_->clear();
		stream_->seekg(0, std::ios::beg);
		// The largest count means no limit to ignore, so it runs to the end and gcount holds the
		// bytes passed.
		stream_->ignore(std::numeric_limits<std::streamsize>::max());
		size = static_cast<uint64_t>(stream_->gcount());
	}
	// Measuring may have left eofbit or failbit, and a failed stream does not seek, so the clear
	// must come before the way back.
	stream_->clear();
	stream_->seekg(here);
	return size;
}

// A size of 0 also stands for not measured, so a borrowed or empty stream is measured anew on each
// call.
uint64_t IStreamDataSource::get_size() { return size_ != 0 ? size_ : measure_size(); }

uint64_t IStreamDataSource::get_pos() {
	if (stream_ == nullptr || stream_->fail()) {
		// Becomes the largest 64-bit value, so remaining() sees a position past the size and gives
		// 0.
		return static_cast<uint64_t>(-1);
	}
	return static_cast<uint64_t>(static_cast<std::streamoff>(stream_->tellg()));
}

bool IStreamDataSource::at_end() {
	if (stream_ == nullptr) {
		return true;
	}
	// The end shows by trying to take a byte. There the try sets eofbit and failbit, so has_failed
	// is true afterwards until clear_error; otherwise unget puts the byte back.
	if (stream_->get() == std::istream::traits_type::eof()) {
		return true;
	}
	stream_->unget();
	return false;
}

void IStreamDataSource::clear_error() {
	if (stream_ != nullptr) {
		stream_->clear();
	}
}

IFileDataSource::IFileDataSource(const File_spec& spec, bool is_text) : IStreamDataSource(nullptr) {
	// A folder is no data file: on this platform it would open as a stream
	// that cannot be read and claims any size.
	if (file_exists(spec.name) && !open_directory(spec.name.c_str())) {
		open_istream(owned_, spec.name, is_text);
	} else {
		// Never opened, and put into the failed state, so the source is not good.
		auto never_opened = std::make_unique<std::ifstream>();
		never_opened->seekg(0);
		never_opened->setstate(std::ios::failbit);
		owned_ = std::move(never_opened);
	}
	// The base was built with null because owned_ did not exist yet; it gets its stream here,
	// before measure_size uses it. The failed stream of a missing file measures 0.
	stream_ = owned_.get();
	size_ = measure_size();
}

// ---- buffer output

void OBufferDataSpan::write_bytes(const void* src, size_t len) {
	// A write that fits in part stores its front and drops the rest: 4 bytes at position 6 of 8
	// store 2. The position still moves by the full len, to 10, and good() stays false even after
	// seeking back.
	if (pos_ <= size_ && size_ - pos_ >= len) {
		if (len != 0) {
			std::memcpy(start_ + pos_, src, len);
		}
	} else {
		if (pos_ < size_) {
			std::memcpy(start_ + pos_, src, static_cast<size_t>(size_ - pos_));
		}
		overflowed_ = true;
	}
	pos_ += len;
}

// The integer writes pass through write_bytes, so its bounds rule holds for them too, and a 32-bit
// value can be cut in the middle.
void OBufferDataSpan::write_u8(uint32_t v) { put(*this, v, 1, false); }
void OBufferDataSpan::write_u16(uint32_t v) { put(*this, v, 2, false); }
void OBufferDataSpan::write_u16_be(uint32_t v) { put(*this, v, 2, true); }
void OBufferDataSpan::write_u32(uint32_t v) { put(*this, v, 4, false); }
void OBufferDataSpan::write_u32_be(uint32_t v) { put(*this, v, 4, true); }

// ---- stream output

void OStreamDataSource::write_bytes(const void* src, size_t len) {
	if (stream_ != nullptr) {
		stream_->write(static_cast<const char*>(src), static_cast<std::streamsize>(len));
	}
}

void OStreamDataSource::write_u8(uint32_t v) { put(*this, v, 1, false); }
void OStreamDataSource::write_u16(uint32_t v) { put(*this, v, 2, false); }
void OStreamDataSource::write_u16_be(uint32_t v) { put(*this, v, 2, true); }
void OStreamDataSource::write_u32(uint32_t v) { put(*this, v, 4, false); }
void OStreamDataSource::write_u32_be(uint32_t v) { put(*this, v, 4, true); }

void OStreamDataSource::seek(uint64_t pos) {
	if (stream_ != nullptr) {
		stream_->seekp(static_cast<std::streamoff>(pos), std::ios::beg);
	}
}

void OStreamDataSource::skip(int64_t delta) {
	if (stream_ != nullptr) {
		stream_->seekp(static_cast<std::streamoff>(delta), std::ios::cur);
	}
}

uint64_t OStreamDataSource::get_pos() {
	if (stream_ == nullptr) {
		return 0;
	}
	// tellp gives -1 on a failed stream, which turns into the largest 64-bit value here.
	return static_cast<uint64_t>(static_cast<std::streamoff>(stream_->tellp()));
}

void OStreamDataSource::flush() {
	if (stream_ != nullptr) {
		stream_->flush();
	}
}

void OStreamDataSource::clear_error() {
	if (stream_ != nullptr) {
		stream_->clear();
	}
}

OFileDataSource::OFileDataSource(const File_spec& spec, bool is_text) : OStreamDataSource(nullptr) {
	open_ostream(owned_, spec.name, is_text);
	stream_ = owned_.get();
}
