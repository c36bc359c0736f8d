// Any bytes as the four usecode state files (flaginit, usecode.dat,
// usecode.var, keyring.dat, as parts of one input): read into a machine,
// written back and read again, the second writing giving the same files.
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/data_source.h"
#include "support/fuzz_parts.h"
#include "support/temp_dir.h"
#include "support/usecode_assembler.h"
#include "support/usecode_fuzz.h"
#include "usecode/ucinternal.h"

#include <iostream>

using namespace test_support;

namespace {
// Each input is split into at most as many parts as there are state files, written under <GAMEDAT>
// and loaded by a fresh machine that knows only the assembled fuzz functions. A load that throws
// file_exception ends the check. One that succeeds must leave a whole number of flag blocks within
// the limits, and a second machine must write back the files it was given unchanged. The folder
// and the assembled stream are static and serve every input, while the machines are built anew and
// have their class instances deleted explicitly.
std::unique_ptr<Usecode_internal> machine() {
	auto m = std::make_unique<Usecode_internal>(Usecode_internal::Empty_table{});
	static const Bytes stream = assemble_usecode(usecode_state_fuzz_functions);
	IBufferDataView in(stream.data(), stream.size());
	m->read_usecode_stream(in, false);
	return m;
}

// Covers the machine's own statics and those of functions 0x10 and 0x401. The lookup result is
// used unchecked, so usecode_state_fuzz_functions has to define both ids.
void free_instances(Usecode_internal& m) {
	delete_class_instances(m.get_statics());
	for (const int id : {0x10, 0x401}) {
		delete_class_instances(m.find_function(id)->statics);
	}
}

std::vector<Bytes> files(const Temp_dir& dir) {
	std::vector<Bytes> out;
	for (const std::string& name : usecode_state_fuzz_files()) {
		out.push_back(read_file(dir.path() / name));
	}
	return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static const Temp_dir dir;
	Path_aliases::set_alias("<GAMEDAT>", dir.str());
	const std::vector<std::string>& names = usecode_state_fuzz_files();
	const std::vector<std::string_view> parts = split_fuzz_parts(data, size, names.size());
	for (size_t i = 0; i < names.size(); i++) {
		// The folder outlives each input, so a file of the previous one would otherwise be read
		// again when this input has fewer parts.
		std::filesystem::remove(dir.path() / names[i]);
		if (i < parts.size()) {
			dir.write(names[i], std::string(parts[i]));
		}
	}
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	auto m = machine();
	bool read = false;
	try {
		m->read_state();
		read = true;
	} catch (const file_exception&) {
	}
	if (read) {
		const size_t flags = m->global_flags().size();
		if (flags < Usecode_machine::flag_block || flags > Usecode_machine::most_flags ||
		    flags % Usecode_machine::flag_block != 0) {
			__builtin_trap();
		}
		m->write_state();
		// Taken after the first write, since the raw input need not match the form the machine
		// writes.
		const std::vector<Bytes> first = files(dir);
		auto again = machine();
		// Outside the try block on purpose: a file_exception on the machine's own output must end
		// the run as a failure.
		again->read_state();
		again->write_state();
		if (files(dir) != first) {
			__builtin_trap();
		}
		free_instances(*again);
	}
	free_instances(*m);
	std::cerr.rdbuf(err);
	return 0;
}
