#ifndef LNTF_BENCH_SUPPORT_MIDI_BENCH_H
#define LNTF_BENCH_SUPPORT_MIDI_BENCH_H

#include <cstdint>
#include <vector>

class MidiDriver;

namespace bench_support {
// Plays the MIDI file on the started driver to the end of its sequence, the
// way the game plays music (read by XMidiFile, sequenced by the driver,
// rendered through renderSamples), in blocks the size of the stereo buffer;
// gives the frames rendered.
int64_t play_song_on_driver(MidiDriver& driver, const std::vector<uint8_t>& song, std::vector<int16_t>& block);
} // namespace bench_support

#endif
