#ifndef LNTF_AUDIO_MIDI_DRIVERS_XMIDI_RECYCLABLE_H
#define LNTF_AUDIO_MIDI_DRIVERS_XMIDI_RECYCLABLE_H

#include <cstddef>
#include <cstdint>
#include <mutex>

// MIDI events, event lists and sequences are recycled instead of freed: a
// track of music is many small records, and the sequencer runs on the audio
// thread, where an allocation per note would be a stall. The three pools share
// one recursive mutex (giving back a list gives back its events while the
// lock is held). The pooled objects are freed at program exit; objects given
// back after that are freed at once.
namespace XMidiRecyclable {
enum class Pool : uint8_t { events, lists, sequences };

std::recursive_mutex& pool_mutex();

// Raw storage of `size` bytes for one object of the pool: a recycled block,
// or a new one when the pool is empty. Every block of one pool has one size.
void* take(Pool pool, size_t size);
// Puts the storage back on the pool's free chain.
void give(Pool pool, void* block);

// Blocks waiting in a pool.
size_t free_count(Pool pool);
}  // namespace XMidiRecyclable

#endif
