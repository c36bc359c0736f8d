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

// These seeds carry no head byte, unlike those of usecode_runs: the assembled bytes are the whole
// input.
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
	    // A shop whose names, shapes and values gain the keyring.
	    assemble_usecode(R"(
function 0x85a
  data a "Sword"
  data b "bow"
  code
    jmp lists
  back:
    ret
  lists:
    pushs @b
    pushs @a
    pushs @b
    arrc 3
    pushi 0
    pushi 627
    pushi 801
    arrc 3
    pushi 0
    pushi 7
    pushi 9
    arrc 3
    jmp back
end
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
	// The aliases are shared by the whole process, and the seed program runs one maker after
	// another in it. The restore before the return keeps a later maker from finding <GAMEDAT> set
	// to this function's temporary folder.
	Path_aliases::save_current();
	const Temp_dir dir;
	Path_aliases::set_alias("<GAMEDAT>", dir.str());
	Usecode_internal m{Usecode_internal::Empty_table{}};
	const Bytes stream = assemble_usecode(usecode_state_fuzz_functions);
	IBufferDataView in(stream.data(), stream.size());
	m.read_usecode_stream(in, false);
	// Each kind of state gets a value before write_state, so that the files read back below are
	// not those of an empty machine.
	m.global_flags()[7] = 1;
	m.get_timers() = {{1, 5}, {4, 9}};
	m.set_saved_pos(Tile_pos(100, 200, 2), 0);
	m.get_keyring().add(3);
	m.get_keyring().add(40);
	m.get_statics() = {Uc_value(1), Uc_value("text"), Uc_value::make_ints({1, 2})};
	// The functions 0x401 and 0x10 have to be in the stream read above, as the results of
	// find_function are used at once.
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
	// The braces make four characters of each timer, zeros included: 1 0 0 0 for the first, 20 0 0
	// 0 for the last. With the 18 bytes before and the 8 after, the part is 18 + 80 + 8 = 106
	// bytes long.
	for (int t = 0; t < 20; t++) {
		old_dat += std::string{static_cast<char>(t + 1), 0, 0, 0};
	}
	old_dat += std::string(8, '\0');
	// The other parts stay as written above, so index 1 has to be the place of usecode.dat in
	// usecode_state_fuzz_files().
	parts[1] = old_dat;
	seeds.push_back(fuzz_seeds::of_text(join_fuzz_parts(parts)));
	Path_aliases::restore_saved();
	return seeds;
}
} // namespace

// Programs that run: each game's table, loops, calls, a class, a caught
// throw and an endless loop.
std::vector<fuzz_seeds::Seed> usecode_runs() {
	// In 0x800 the call 0 goes to its first extern, 0x801, whose throw lands at the label caught,
	// so the popf after the call is passed over. 0x820 jumps to itself, so whatever runs it has to
	// bound its steps.
	const Bytes program = assemble_usecode(R"(
symbols
  class Lamp 0
    symbol light 0 0x810
    methods 0x810
    vars 2
  endclass
end
function 0x800
  locals 4
  extern 0x801
  data hi "Hi"
  code
    starttry caught
    pushi 1
    pushi 2
    arrc 2
    pop 3
    initloop
  top:
    loop 0 1 2 3 done
    push 2
    pushi 1
    add
    pop static 0
    jmp top
  done:
    pushs @hi
    calli 0x34 1
    pushi 5
    pushi 6
    clscreate 0
    callm 0
    call 0
    pushi 1
    popf 7
  caught:
    ret
end
function 0x801
  code
    pushi 3
    throw
end
function 0x810
  args 1
  code
    push clsvar 0
    pop clsvar 1
    ret
end
function 0x820
  code
  again:
    jmp again
end
)");
	std::vector<fuzz_seeds::Seed> seeds;
	for (const uint8_t game : {0, 1, 2}) {
		seeds.push_back(fuzz_seeds::with_head({game}, program));
	}
	return seeds;
}

LNTF_FUZZ_SEEDS(fuzz_usecode_file, usecode_files);
LNTF_FUZZ_SEEDS(fuzz_usecode_run, usecode_runs);
LNTF_FUZZ_SEEDS(fuzz_usecode_state, usecode_state);
