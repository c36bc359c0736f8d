#ifndef LNTF_AUDIO_SFX_CACHE_H
#define LNTF_AUDIO_SFX_CACHE_H

#include "audio/audio_sample.h"

#include <map>

class AudioMixer;

// Decoded sound effects by number, so that an effect played again costs no
// archive read. An entry keeps its hit count after trimming has taken its
// sample; the cache holds one reference to each sample it keeps.
struct Sfx_cache_entry {
	int hits = 0;
	Corvath::Sample_ref sample;
};
using Sfx_cache = std::map<int, Sfx_cache_entry>;

// Run before every load: keeps the six most used idle samples, and lets a
// tie at the sixth place go from the lowest number up until six remain. Below
// that place samples go whether they play or not (a playing one lives on in
// its channel).
void sfx_cache_trim(Sfx_cache& cache);
// Removes every entry; with a mixer, channels still playing a cached sample
// are stopped first.
void sfx_cache_flush(Sfx_cache& cache, AudioMixer* mixer);

#endif
