#ifndef LNTF_TESTS_SUPPORT_PALETTE_FIXTURES_H
#define LNTF_TESTS_SUPPORT_PALETTE_FIXTURES_H

#include <cstdint>
#include <vector>

namespace test_support {
using Bytes = std::vector<uint8_t>;
class Temp_dir;

// The game's palette archives below the folder: "static/palettes.flx" with
// the given entries and, when patches are given, "patch/palettes.flx". The
// archive registry keeps archives by name, so it is emptied first.
void write_palette_archives(const Temp_dir& dir, const std::vector<Bytes>& entries,
                            const std::vector<Bytes>& patches = {});
} // namespace test_support

#endif
