#ifndef LNTF_TESTS_SUPPORT_USECODE_FUZZ_H
#define LNTF_TESTS_SUPPORT_USECODE_FUZZ_H

#include <string>
#include <vector>

class Uc_value;

// What the usecode fuzz targets and their seeds share.
namespace test_support {
// The usecode text of the state target's machine: functions with and
// without symbols, for usecode.var records to land in.
extern const char* const usecode_state_fuzz_functions;
// The gamedat file names, in the order of the state target's input parts.
const std::vector<std::string>& usecode_state_fuzz_files();
// Frees the class instances the values hold, nested ones included: values
// read from a file are their only handles.
void delete_class_instances(std::vector<Uc_value>& values);
// A timed script's saved body as the map files hold it: count, position,
// the code values, frame index, no-halt flag and the delay in ms.
std::vector<unsigned char> saved_script_body(const std::vector<Uc_value>& code, int position, int frame_index,
                                             bool no_halt, int delay);
} // namespace test_support

#endif
