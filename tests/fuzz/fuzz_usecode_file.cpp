// Any bytes as a usecode stream: read into a function table (a symbol table
// that is not whole is refused), then every function's code scanned for
// intrinsic calls and the symbol lookups asked; every function body also
// goes through the shop keyring rewrite, and a rewritten body must read
// again as a whole body.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "usecode/shop_keyring.h"
#include "usecode/ucframe.h"
#include "usecode/ucinternal.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	Usecode_internal machine{Usecode_internal::Empty_table{}};
	IBufferDataView in(data, size);
	try {
		machine.read_usecode_stream(in, false, "fuzz usecode");
		IBufferDataView patch(data, size);
		machine.read_usecode_stream(patch, true, "fuzz patch");
	} catch (const file_read_exception&) {
	}
	const int slots = machine.function_slot_count();
	for (int id = 0; id < slots; id++) {
		const Usecode_function* fun = machine.find_function(id);
		if (fun == nullptr) {
			continue;
		}
		if (fun->id != id || fun->length < 0 || static_cast<size_t>(fun->length) > size) {
			__builtin_trap();
		}
		for (const int intrinsic : {0, 0x20, 0x38, 0xffff}) {
			machine.calls_intrinsic(id, intrinsic);
		}
		std::vector<unsigned char> rewritten;
		bool refused = false;
		if (rewrite_shop_body(id, fun->body.get(), fun->length, fun->extended, rewritten, refused)) {
			Usecode_function copy;
			copy.id = id;
			copy.length = static_cast<int32_t>(rewritten.size());
			copy.body = std::make_unique<uint8_t[]>(rewritten.size());
			std::copy(rewritten.begin(), rewritten.end(), copy.body.get());
			if (refused || rewritten.size() > 0xffff || !read_body_layout(copy).whole) {
				__builtin_trap();
			}
		}
		if (const char* name = machine.function_name(id)) {
			// Where symbols share a name the last of them answers for it, which
			// need not be the one that named this number.
			int32_t last = -1;
			for (const auto& s : machine.get_symbol_table()->get_symbols()) {
				if (s->get_name() == name) {
					last = s->get_val();
				}
			}
			if (machine.function_id_by_name(name, true) != last) {
				__builtin_trap();
			}
		}
	}
	for (int n = 0; n < 4; n++) {
		if (Usecode_class_symbol* cls = machine.class_symbol(n)) {
			if (machine.class_symbol_by_name(cls->get_name().c_str()) == nullptr) {
				__builtin_trap();
			}
		}
	}
	machine.shape_function_id(1500);
	std::cerr.rdbuf(err);
	return 0;
}
