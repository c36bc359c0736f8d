#ifndef LNTF_USECODE_UCFRAME_H
#define LNTF_USECODE_UCFRAME_H

#include "objs/game_object.h"
#include "usecode/ucval.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Usecode_function;

// The layout of a function body: where its data, externals and code lie.
// whole is false for a body too short for the header it claims.
struct Usecode_body {
	size_t data = 0;
	size_t data_size = 0;
	size_t externals = 0;
	size_t code = 0;
	size_t end = 0;
	int32_t num_args = 0;
	int32_t num_locals = 0;
	int32_t num_externals = 0;
	bool whole = false;
};
Usecode_body read_body_layout(const Usecode_function& fun);

// One active call: the function, where it stands, its variables (arguments
// then locals), its event and the object it runs for.
class Usecode_frame {
public:
	static constexpr size_t no_catch = SIZE_MAX;

	Usecode_frame(Usecode_function* fun, const Usecode_body& body, int event, Game_object_shared item, int chain,
	              int depth);

	Usecode_function* function;
	const uint8_t* bytes;
	size_t ip = 0;          // start of the instruction being run
	size_t next = 0;        // the next byte to read
	size_t data;
	size_t data_end;
	size_t externals;
	size_t code;
	size_t end;
	int32_t line = -1;
	int32_t chain;
	int32_t depth;
	int32_t num_externals;
	int32_t num_args;
	int32_t num_locals;
	std::vector<Uc_value> locals;
	int32_t event;
	Game_object_shared item;
	size_t saved_sp = 0;
	// The code position of the frame's catch block, no_catch when none.
	size_t catch_pos = no_catch;

	int external(int i) const { return bytes[externals + 2 * i] | bytes[externals + 2 * i + 1] << 8; }
	// The text at a data offset, ending at its 0 byte or the data end; null
	// when the offset is outside the data segment.
	const char* data_text(uint32_t offset, size_t& length) const;
};

#endif
