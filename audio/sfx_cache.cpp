/*
 * Limits and empties the map of loaded effects, telling idle samples from playing ones by their
 * reference count. Trimming drops samples but leaves the entries with their hits; flushing drops
 * both.
 */
#include "audio/sfx_cache.h"

#include "audio/audio_mixer.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {
constexpr size_t kept_idle_samples = 6;

bool is_idle(const Sfx_cache_entry& entry) {
	return entry.sample && entry.sample->get_refcount() == 1;
}
}  // namespace

void sfx_cache_trim(Sfx_cache& cache) {
	std::vector<int> idle_hits;
	for (const auto& [number, entry] : cache) {
		if (is_idle(entry)) {
			idle_hits.push_back(entry.hits);
		}
	}
	if (idle_hits.empty()) {
		return;
	}
	std::sort(idle_hits.begin(), idle_hits.end(), std::greater<>());
	// The hits of the sixth idle sample, or of the last if there are fewer. Idle hits of 9, 8, 7,
	// 5, 5, 5, 5 give 5; seven samples reach it, so one of the fives must go.
	const int threshold = idle_hits[std::min(idle_hits.size(), kept_idle_samples) - 1];
	size_t kept = static_cast<size_t>(
		std::count_if(idle_hits.begin(), idle_hits.end(), [&](int hits) { return hits >= threshold; }));
	if (kept <= kept_idle_samples) {
		return;
	}
	for (auto& [number, entry] : cache) {
		if (!entry.sample) {
			continue;
		}
		if (entry.hits < threshold) {
			entry.sample.reset();
		} else if (entry.hits == threshold && kept > kept_idle_samples) {
			entry.sample.reset();
			--kept;
		}
	}
}

void sfx_cache_flush(Sfx_cache& cache, AudioMixer* mixer) {
	for (auto& [number, entry] : cache) {
		if (mixer != nullptr && entry.sample && entry.sample->get_refcount() > 1) {
			mixer->stop_sample(entry.sample.get());
		}
		entry.sample.reset();
	}
	cache.clear();
}
