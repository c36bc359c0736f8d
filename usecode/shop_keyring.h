#ifndef LNTF_USECODE_SHOP_KEYRING_H
#define LNTF_USECODE_SHOP_KEYRING_H

#include <vector>

class Usecode_machine;

// The four Black Gate merchants 0x85A, 0x874, 0x899 and 0x8A1 also sell the
// keyring (shape 1100): each shop group of parallel item lists (names,
// shapes with 627 in them and a closing 0, values and so on) gains one entry
// before its last, copied from the entry of shape 801 (else 595) with the
// keyring's shape, name and a value of 20. Jumps are moved to match. A shop
// that is rewritten writes one line to the standard output; one whose code
// does not look as expected is left alone with a line on the error stream;
// a missing, extended or short function, or a rewrite that would overflow
// 16 bits, is left alone without a word.
void add_keyring_shop_offers(Usecode_machine& machine);

// The same rewrite of one function body; false when it is left as it was.
// refused tells whether the layout was not as expected.
bool rewrite_shop_body(int function, const unsigned char* body, int length, bool extended,
                       std::vector<unsigned char>& out, bool& refused);

#endif
