#ifndef LNTF_FILES_SHA1_H
#define LNTF_FILES_SHA1_H

#include <cstdint>

// SHA-1 of a whole buffer at once, for the data-file verifier and the Friend
// Mode password answer. Inputs of any 32-bit length give the standard digest.
void sha1_digest(uint8_t digest[20], const void* data, uint32_t length);
// Forty lower-case hex digits and a NUL; gives out.
char* sha1_to_hex(char out[41], const uint8_t digest[20]);
// Folds one 64-byte block into the five state words.
void sha1_transform(uint32_t state[5], const uint8_t block[64]);

#endif
