/*
 * Supplies usecode text and file names as shared constants, frees class instances held by a list
 * of values, and writes a script's state into an in-memory byte string.
 */
#include "support/usecode_fuzz.h"

#include "files/data_source.h"
#include "usecode/ucval.h"

#include <sstream>

namespace test_support {

const char* const usecode_state_fuzz_functions = R"(
symbols
  symbol Named 0 0x401
  class Lamp 0
    vars 1
  endclass
end
function 0x401
  code
    ret
end
function 0x10
  code
    ret
end
)";

const std::vector<std::string>& usecode_state_fuzz_files() {
	static const std::vector<std::string> names{"flaginit", "usecode.dat", "usecode.var", "keyring.dat"};
	return names;
}

// The vector keeps its size: the loop works on references, so each stored value releases its own
// instances, and an empty vector is fine.
void delete_class_instances(std::vector<Uc_value>& values) {
	for (Uc_value& v : values) {
		v.delete_class_instances();
	}
}

std::vector<unsigned char> saved_script_body(const std::vector<Uc_value>& code, int position, int frame_index,
                                             bool no_halt, int delay) {
	std::ostringstream bytes;
	OStreamDataSource out(&bytes);
	out.write_u16(static_cast<uint32_t>(code.size()));
	out.write_u16(static_cast<uint32_t>(position));
	// Each value writes its own encoding, so the body has no fixed length; the count written first
	// says how many values precede the frame index.
	for (const Uc_value& v : code) {
		v.write(out);
	}
	out.write_u16(static_cast<uint32_t>(frame_index));
	out.write_u16(no_halt ? 1 : 0);
	out.write_u32(static_cast<uint32_t>(delay));
	const std::string text = bytes.str();
	return {text.begin(), text.end()};
}

} // namespace test_support
