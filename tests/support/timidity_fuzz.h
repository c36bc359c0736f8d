#ifndef LNTF_TESTS_SUPPORT_TIMIDITY_FUZZ_H
#define LNTF_TESTS_SUPPORT_TIMIDITY_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the synthesizer's fuzz entries share: its readers take file names, so
// each input goes through a temporary file.
namespace test_support {
// Writes the bytes to the fuzz run's temporary file; gives its name.
std::string timidity_fuzz_file(const std::vector<uint8_t>& bytes, const char* name = "input");
// Puts the synthesizer back to its start and opens it at 44100 Hz, 16-bit
// stereo, on an empty configuration.
void timidity_fuzz_open();
// Plays a few notes of every program and drum note that loaded, rendering
// after each, and silences them again.
void timidity_fuzz_play();
}  // namespace test_support

#endif
