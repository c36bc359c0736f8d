/*
 * Loads a whole minidump into memory and turns the streams it knows into a Minidump. Cursor does
 * the bounds checking and throws on a bad offset; read_minidump walks the stream directory through
 * it and turns a throw into the error text and an empty result, so callers never get a half-filled
 * dump.
 */
#include "support/minidump_reader.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace test_support {
namespace {
// Keeps a reference to the bytes, so the vector must outlive it. Values are copied in host byte
// order, which suits the little-endian file on a little-endian host.
class Cursor {
public:
	explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
	uint8_t u8(uint64_t at) const { return read<uint8_t>(at); }
	uint16_t u16(uint64_t at) const { return read<uint16_t>(at); }
	uint32_t u32(uint64_t at) const { return read<uint32_t>(at); }
	uint64_t u64(uint64_t at) const { return read<uint64_t>(at); }
	void need(uint64_t at, uint64_t size) const {
		// Compares by subtraction because at + size could wrap. In a file of 100 bytes, offset 90
		// with size 20 fails as 20 > 10; offset 100 with size 0 passes.
		if (at > bytes_.size() || size > bytes_.size() - at) {
			throw std::runtime_error("offset " + std::to_string(at) + " + " + std::to_string(size) +
			                         " lies beyond the file's " + std::to_string(bytes_.size()) + " bytes");
		}
	}
	std::vector<uint8_t> slice(uint64_t at, uint64_t size) const {
		need(at, size);
		return {bytes_.begin() + static_cast<long>(at), bytes_.begin() + static_cast<long>(at + size)};
	}
	// The 32-bit length counts bytes, not characters, and the text starts right after it. Code
	// units outside ASCII become '?', so a surrogate pair gives two.
	std::string utf16(uint64_t at) const {
		const uint32_t length = u32(at);
		if (length % 2 != 0) {
			throw std::runtime_error("odd string length");
		}
		need(at + 4, length);
		std::string text;
		for (uint32_t i = 0; i < length; i += 2) {
			const uint16_t c = u16(at + 4 + i);
			text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
		}
		return text;
	}
	uint64_t size() const { return bytes_.size(); }

private:
	template <typename T>
	T read(uint64_t at) const {
		need(at, sizeof(T));
		T value;
		// memcpy, since a file offset need not be aligned for T.
		std::memcpy(&value, bytes_.data() + at, sizeof(T));
		return value;
	}
	const std::vector<uint8_t>& bytes_;
};

// The registers the tests look at, from an x86-64 context record.
void read_context(const Cursor& in, uint32_t size, uint32_t at, uint64_t& rip, uint64_t& rsp, uint32_t* flags) {
	// The full record size is demanded first, so that the fixed offsets below fall inside the
	// record and not in whatever follows it.
	if (size < 1232) {
		throw std::runtime_error("context of " + std::to_string(size) + " bytes");
	}
	in.need(at, size);
	if (flags != nullptr) {
		*flags = in.u32(at + 48);
	}
	rsp = in.u64(at + 152);
	rip = in.u64(at + 248);
}
} // namespace

std::optional<Minidump> read_minidump(const std::string& path, std::string& error) {
	// Full dumps run to hundreds of megabytes: read at once, not by bytes.
	std::ifstream file(path, std::ios::binary | std::ios::ate);
	if (!file) {
		error = "cannot open " + path;
		return std::nullopt;
	}
	// The file was opened at its end, so tellg gives its size. An empty file passes this part and
	// fails at the signature read.
	std::vector<uint8_t> bytes(static_cast<size_t>(file.tellg()));
	file.seekg(0);
	file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	if (!file) {
		error = "cannot read " + path;
		return std::nullopt;
	}
	const Cursor in(bytes);
	Minidump dump;
	try {
		// The first word is "MDMP" in little-endian order. Only the low half of the version word
		// is fixed, hence the mask.
		if (in.u32(0) != 0x504d444d || (in.u32(4) & 0xffff) != 0xa793) {
			throw std::runtime_error("no minidump signature");
		}
		const uint32_t streams = in.u32(8);
		const uint32_t directory = in.u32(12);
		dump.flags = in.u64(24);
		// Widened to 64 bits before multiplying, or a huge stream count could wrap and pass the
		// check. Each entry is type, size and offset.
		in.need(directory, uint64_t{streams} * 12);
		for (uint32_t i = 0; i < streams; ++i) {
			const uint64_t entry = directory + uint64_t{i} * 12;
			const uint32_t type = in.u32(entry);
			const uint32_t size = in.u32(entry + 4);
			const uint32_t at = in.u32(entry + 8);
			in.need(at, size);
			switch (type) {
			case 7: // system information
				dump.architecture = in.u16(at);
				dump.processors = in.u8(at + 6);
				dump.platform = in.u32(at + 20);
				// The text is dropped; the call is made so that a bad string offset or length
				// fails the dump.
				in.utf16(in.u32(at + 24));
				break;
			case 6: { // exception
				dump.exception_thread = in.u32(at);
				dump.exception_code = in.u32(at + 8);
				dump.exception_address = in.u64(at + 24);
				const uint32_t count = in.u32(at + 32);
				// The parameter array has 15 slots: 40 + 15 * 8 = 160, where the context's size
				// and offset begin.
				if (count > 15) {
					throw std::runtime_error("more than 15 exception parameters");
				}
				for (uint32_t p = 0; p < count; ++p) {
					dump.exception_parameters.push_back(in.u64(at + 40 + p * 8));
				}
				read_context(in, in.u32(at + 160), in.u32(at + 164), dump.context_rip, dump.context_rsp,
				             &dump.context_flags);
				break;
			}
			case 3: { // thread list
				const uint32_t count = in.u32(at);
				// Checking the whole table first stops a false count before any thread is stored.
				in.need(at + 4, uint64_t{count} * 48);
				for (uint32_t t = 0; t < count; ++t) {
					const uint64_t th = at + 4 + uint64_t{t} * 48;
					Minidump_thread thread;
					thread.id = in.u32(th);
					thread.stack_start = in.u64(th + 24);
					// The file stores the size before the offset, while slice takes the offset
					// first.
					thread.stack = in.slice(in.u32(th + 36), in.u32(th + 32));
					read_context(in, in.u32(th + 40), in.u32(th + 44), thread.rip, thread.rsp, nullptr);
					dump.threads.push_back(std::move(thread));
				}
				break;
			}
			case 4: { // module list
				const uint32_t count = in.u32(at);
				in.need(at + 4, uint64_t{count} * 108);
				for (uint32_t m = 0; m < count; ++m) {
					const uint64_t mod = at + 4 + uint64_t{m} * 108;
					dump.modules.push_back({in.u64(mod), in.u32(mod + 8), in.utf16(in.u32(mod + 20))});
				}
				break;
			}
			case 9: { // memory64 list
				const uint64_t count = in.u64(at);
				const uint64_t base = in.u64(at + 8);
				// Bounds the count before it is multiplied: 2^60 ranges times 16 would wrap to 0
				// and pass.
				if (count > (in.size() / 16)) {
					throw std::runtime_error("memory range count beyond the file");
				}
				in.need(at + 16, count * 16);
				uint64_t total = 0;
				for (uint64_t r = 0; r < count; ++r) {
					const Minidump_range range{in.u64(at + 16 + r * 16), in.u64(at + 24 + r * 16)};
					total += range.size;
					dump.memory.push_back(range);
				}
				// Ranges have no file offsets of their own; their bytes follow one another from
				// base, so the sum is checked.
				in.need(base, total);
				dump.memory_bytes = total;
				break;
			}
			default:
				break;
			}
		}
	} catch (const std::exception& e) {
		error = e.what();
		return std::nullopt;
	}
	return dump;
}
} // namespace test_support
