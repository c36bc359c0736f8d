#include "support/usecode_fuzz.h"

#include "usecode/ucval.h"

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

void delete_class_instances(std::vector<Uc_value>& values) {
	for (Uc_value& v : values) {
		v.delete_class_instances();
	}
}

} // namespace test_support
