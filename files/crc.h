#ifndef LNTF_FILES_CRC_H
#define LNTF_FILES_CRC_H

#include <cstddef>
#include <cstdint>

// The CRC by which the engine tells versions of its data files apart: the
// reflected CRC-32 table (polynomial 0xEDB88320), but with the register
// starting at 0 and no final inversion, so it is not zlib's value (it is the
// complement of zlib's crc32 continued from 0xFFFFFFFF).

// Continues the register over more bytes.
uint32_t crc32_update(uint32_t crc, const void* data, size_t size);
// The same with the byte tables alone, as on processors without carry-less
// multiplication: the measure of the folding path and the check of it.
uint32_t crc32_update_tables(uint32_t crc, const void* data, size_t size);
// The CRC of the whole file; 0 when it cannot be opened (said on standard
// error unless quiet). A read error ends the CRC where it happened.
uint32_t file_crc32(const char* name, bool quiet = false);

#endif
