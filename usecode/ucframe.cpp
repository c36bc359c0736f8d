/*
 * Turns a function's raw bytes into the offsets a call runs from. read_body_layout checks each
 * length in the body against the bytes left, the constructor copies the offsets into a new frame,
 * and data_text reads strings through them. A layout that fails a check can be partly filled, so
 * test whole before building a frame from it.
 */
#include "usecode/ucframe.h"

#include "usecode/ucfunction.h"

#include <cstring>

Usecode_body read_body_layout(const Usecode_function& fun) {
	Usecode_body b;
	const uint8_t* p = fun.body.get();
	const size_t len = fun.length > 0 ? static_cast<size_t>(fun.length) : 0;
	const size_t field = fun.extended ? 4 : 2;
	if (p == nullptr || len < field) {
		return b;
	}
	const size_t size = fun.extended ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<size_t>(p[3]) << 24)
	                                 : static_cast<size_t>(p[0] | p[1] << 8);
	// Compared by subtraction from what is known to fit, since a sum with a huge size could wrap;
	// 6 covers the three 16-bit counts.
	if (size > len - field || len - field - size < 6) {
		return b;
	}
	b.data = field;
	b.data_size = size;
	size_t pos = field + size;
	b.num_args = p[pos] | p[pos + 1] << 8;
	b.num_locals = p[pos + 2] | p[pos + 3] << 8;
	b.num_externals = p[pos + 4] | p[pos + 5] << 8;
	pos += 6;
	if (static_cast<size_t>(b.num_externals) * 2 > len - pos) {
		return b;
	}
	b.externals = pos;
	// With a 2-byte field, 4 data bytes and 2 externals, the counts start at 6, externals at 12,
	// code at 16.
	b.code = pos + static_cast<size_t>(b.num_externals) * 2;
	b.end = len;
	b.whole = true;
	return b;
}

Usecode_frame::Usecode_frame(Usecode_function* fun, const Usecode_body& body, int event, Game_object_shared item,
                             int chain, int depth)
    : function(fun), bytes(fun->body.get()), ip(body.code), next(body.code), data(body.data),
      data_end(body.data + body.data_size), externals(body.externals), code(body.code), end(body.end),
      chain(chain), depth(depth), num_externals(body.num_externals), num_args(body.num_args),
      num_locals(body.num_locals), locals(static_cast<size_t>(body.num_args + body.num_locals)), event(event),
      item(std::move(item)) {}

const char* Usecode_frame::data_text(uint32_t offset, size_t& length) const {
	// An offset equal to the segment's size is already outside; length is then left untouched.
	if (offset >= data_end - data) {
		return nullptr;
	}
	const auto* start = reinterpret_cast<const char*>(bytes + data + offset);
	const auto* zero = static_cast<const char*>(std::memchr(start, 0, data_end - data - offset));
	length = zero != nullptr ? static_cast<size_t>(zero - start) : data_end - data - offset;
	return start;
}
