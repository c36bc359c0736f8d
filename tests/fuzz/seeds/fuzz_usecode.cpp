// Usecode streams from the assembler, and usecode state files from the
// engine's own writers, each file a part of one input.
#include "files/data_source.h"
#include "files/path_aliases.h"
#include "seeds.h"
#include "support/fuzz_parts.h"
#include "support/temp_dir.h"
#include "support/usecode_assembler.h"
#include "support/usecode_fuzz.h"
#include "usecode/ucinternal.h"

namespace {
using namespace test_support;

std::vector<fuzz_seeds::Seed> usecode_files() {
	return {
	    assemble_usecode(usecode_state_fuzz_functions),
	    assemble_usecode(R"(
function 0x401 ext16
  args 1
  locals 1
  extern 0x402
  data greeting "Hello"
  code
    pushs @greeting
    say
  again:
    pushi 1
    jne again
    callis 0x20 1
    call 0
    ret
end
function 0x10000 ext32
  data "wide"
  code
    pushs32 0
    calli 0x33 1
    jmp32 out
  out:
    retz
end
raw 10 00 ff ff 01
)"),
	    assemble_usecode(R"(
symbols
  shape Torch 0x500 1500
  class Lamp 0
    symbol light 0 0x800
    methods 0x800
    vars 2
  endclass
end
function 0x500
  code
    bytes 38 20 00 01
    ret
end
)"),
	};
}

std::vector<fuzz_seeds::Seed> usecode_state() {
	Path_aliases::save_current();
	const Temp_dir dir;
	Path_aliases::set_alias("<GAMEDAT>", dir.str());
	Usecode_internal m{Usecode_internal::Empty_table{}};
	const Bytes stream = assemble_usecode(usecode_state_fuzz_functions);
	IBufferDataView in(stream.data(), stream.size());
	m.read_usecode_stream(in, false);
	m.global_flags()[7] = 1;
	m.get_timers() = {{1, 5}, {4, 9}};
	m.set_saved_pos(Tile_pos(100, 200, 2), 0);
	m.get_keyring().add(3);
	m.get_keyring().add(40);
	m.get_statics() = {Uc_value(1), Uc_value("text"), Uc_value::make_ints({1, 2})};
	m.find_function(0x401)->statics = {Uc_value(7)};
	m.find_function(0x10)->statics = {Uc_value(m.class_symbol(0))};
	m.write_state();
	std::vector<std::string> parts;
	for (const std::string& name : usecode_state_fuzz_files()) {
		const Bytes b = read_file(dir.path() / name);
		parts.emplace_back(b.begin(), b.end());
	}
	std::vector<fuzz_seeds::Seed> seeds{fuzz_seeds::of_text(join_fuzz_parts(parts))};
	// The older usecode.dat form, with its twenty timers.
	std::string old_dat(18, '\0');
	for (int t = 0; t < 20; t++) {
		old_dat += std::string{static_cast<char>(t + 1), 0, 0, 0};
	}
	old_dat += std::string(8, '\0');
	parts[1] = old_dat;
	seeds.push_back(fuzz_seeds::of_text(join_fuzz_parts(parts)));
	Path_aliases::restore_saved();
	return seeds;
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_usecode_file, usecode_files);
LNTF_FUZZ_SEEDS(fuzz_usecode_state, usecode_state);
