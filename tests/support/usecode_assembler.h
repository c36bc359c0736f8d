#ifndef LNTF_TESTS_SUPPORT_USECODE_ASSEMBLER_H
#define LNTF_TESTS_SUPPORT_USECODE_ASSEMBLER_H

#include "support/archive_fixtures.h"

#include <string_view>

// Usecode files written from a small text form, byte by byte, with no help
// from the engine's reader. One item per line; '#' starts a comment; numbers
// are decimal or 0x hexadecimal, negative with '-'; texts are in double
// quotes with \n, \t, \", \\ and \xHH escapes.
//
//   symbols                      the symbol table (FF FF FF FF "YSCU")
//     symbol NAME KIND VAL       one entry: kind 0 plain, 7 object function
//     shape NAME VAL SHAPE       a shape function (kind 6)
//     class NAME NUMBER          a class: its methods' entries follow,
//       symbol ...               then
//     methods ID ...             the method function numbers and
//     vars N                     the member count end the class
//     endclass
//   end
//
//   function ID [ext16|ext32]    one record: plain, or the 0xFFFF (16-bit
//                                number) or 0xFFFE (32-bit number) escape,
//                                both with a 32-bit data-segment length
//     args N / locals N          the counts (0 when not given)
//     extern ID ...              the external table, in order
//     data [NAME] "TEXT"         a text of the data segment; @NAME in an
//                                operand is its offset
//     length N                   the body length the header claims
//     code                       the instructions follow:
//     LABEL:                     a position; a jump operand names it
//     MNEMONIC OPERANDS          e.g. pushi 5, jne done, callis 0x20 1,
//                                push eventid, loop 0 1 2 3 done
//     bytes HH HH ...            raw code bytes
//   end
//
//   raw HH HH ...                raw bytes between records
//
// assemble_usecode throws std::invalid_argument naming the line of a fault.
namespace test_support {

Bytes assemble_usecode(std::string_view text);

// The instruction table the assembler knows: mnemonic (two-word ones with a
// space), opcode and operand layout; for tools that list or pick them.
struct Usecode_opcode {
	const char* mnemonic;
	int opcode;
	// The operand fields in order: 'b' 8-bit, 'w' 16-bit, 'd' 32-bit, 'j'
	// 16-bit jump, 'J' 32-bit jump.
	const char* operands;
};
const std::vector<Usecode_opcode>& usecode_opcodes();

} // namespace test_support

#endif
