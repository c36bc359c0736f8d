#ifndef LNTF_USECODE_UCFUNCTION_H
#define LNTF_USECODE_UCFUNCTION_H

#include "usecode/ucval.h"

#include <cstdint>
#include <memory>
#include <vector>

class IDataSource;

// One compiled usecode function as its record gave it: the number, the body
// bytes (data segment, counts, externals, code), whether the record was
// extended (32-bit data-segment length), and its own static variables. A
// function that a patch replaced keeps the record it replaced.
class Usecode_function {
public:
	// Numbers from here up, and negative ones, have no place in the table.
	static constexpr int32_t first_bad_id = 0x1000000;

	// Fills the record from the stream. False when there was no whole record
	// header left (nothing more to read) or the record was refused (its
	// number is outside the table; its body is skipped and a line written):
	// the stream's position tells the two apart. A body longer than the
	// stream keeps the bytes there are, with a warning line.
	bool read(IDataSource& in);

	int32_t id = -1;
	std::unique_ptr<Usecode_function> replaced;
	int32_t length = 0;
	bool extended = false;
	std::unique_ptr<uint8_t[]> body;
	std::vector<Uc_value> statics;
};

#endif
