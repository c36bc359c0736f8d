/*
 * Reads one function record, header then body, and leaves the stream past whatever it rejects, so
 * a caller can loop until the stream ends.
 */
#include "usecode/ucfunction.h"

#include "files/data_source.h"

#include <iomanip>
#include <iostream>

bool Usecode_function::read(IDataSource& in) {
	if (in.remaining() < 4) {
		in.skip(static_cast<int64_t>(in.remaining()));
		return false;
	}
	const uint32_t first = in.read_u16();
	int64_t number = first;
	uint32_t size = 0;
	// Either marker means a 32-bit body size follows; 0xfffe has a 32-bit number before it, 0xffff
	// a 16-bit one, hence 8 or 6 more bytes.
	if (first == 0xfffe || first == 0xffff) {
		const uint64_t header = first == 0xfffe ? 8 : 6;
		if (in.remaining() < header) {
			in.skip(static_cast<int64_t>(in.remaining()));
			return false;
		}
		number = first == 0xfffe ? static_cast<int32_t>(in.read_u32()) : static_cast<int32_t>(in.read_u16());
		size = in.read_u32();
		extended = true;
	} else {
		size = in.read_u16();
	}
	const uint64_t left = in.remaining();
	uint64_t kept = size;
	if (size > left) {
		std::cerr << "Usecode function " << std::hex << std::setfill('0') << std::setw(4) << number << std::dec
		          << " is cut: " << left << " of its " << size << " bytes are there" << std::endl;
		kept = left;
	}
	if (number < 0 || number >= first_bad_id) {
		std::cerr << "Usecode function number " << number << " is refused: it has no place in the function table"
		          << std::endl;
		// Skipping the body puts the stream at the next record's header.
		in.skip(static_cast<int64_t>(kept));
		return false;
	}
	id = static_cast<int32_t>(number);
	length = static_cast<int32_t>(kept);
	// The extra byte is zero and not counted in length; it also makes an empty body a non-null
	// pointer.
	body = std::make_unique<uint8_t[]>(static_cast<size_t>(kept) + 1);
	if (kept > 0) {
		in.read_bytes(body.get(), static_cast<size_t>(kept));
	}
	return true;
}
