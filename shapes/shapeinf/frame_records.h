#ifndef LNTF_SHAPES_SHAPEINF_FRAME_RECORDS_H
#define LNTF_SHAPES_SHAPEINF_FRAME_RECORDS_H

#include "shapes/shapeinf/base_info.h"

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Shape data that depends on the frame (and sometimes the quality) of an
// object, or for container rules on the content's shape. Each kind lives in a
// vector sorted by its key; the key 0xFFFF stands for any frame, quality or
// shape and sorts last, which is what makes the fallback searches below work.

// Every record type R offers key() (an ordered value), data() (a tuple of
// references to its data members, const and non-const) and
// read(stream, version, game).

template <class R>
using Record_key = decltype(std::declval<const R&>().key());

template <class R>
typename std::vector<R>::const_iterator record_lower_bound(const std::vector<R>& records,
                                                           typename std::vector<R>::const_iterator from,
                                                           const Record_key<R>& key) {
	return std::lower_bound(from, records.end(), key, [](const R& rec, const Record_key<R>& k) { return rec.key() < k; });
}

template <class R>
bool record_matches(const std::vector<R>& records, typename std::vector<R>::const_iterator it, const Record_key<R>& key) {
	return it != records.end() && it->key() == key && !it->is_removed();
}

// Key k, else the wildcard key (light, warmth and content rules).
template <class R>
const R* find_single_record(const std::vector<R>& records, uint16_t key) {
	auto it = record_lower_bound(records, records.begin(), key);
	if (record_matches(records, it, key)) {
		return &*it;
	}
	it = record_lower_bound(records, it, uint16_t{0xFFFF});
	return record_matches(records, it, uint16_t{0xFFFF}) ? &*it : nullptr;
}

// (frame, quality), then (frame, any), (any, quality) and (any, any); a
// removed entry counts as absent.
template <class R>
const R* find_record(const std::vector<R>& records, uint16_t frame, uint16_t quality) {
	using Key = std::pair<uint16_t, uint16_t>;
	constexpr uint16_t any = 0xFFFF;
	auto it = record_lower_bound(records, records.begin(), Key{frame, quality});
	if (record_matches(records, it, Key{frame, quality})) {
		return &*it;
	}
	if (quality != any) {
		if (it != records.end() && it->key().first == frame) {
			it = record_lower_bound(records, it, Key{frame, any});
			if (record_matches(records, it, Key{frame, any})) {
				return &*it;
			}
		}
		it = record_lower_bound(records, it, Key{any, quality});
		if (record_matches(records, it, Key{any, quality})) {
			return &*it;
		}
	}
	it = record_lower_bound(records, it, Key{any, any});
	return record_matches(records, it, Key{any, any}) ? &*it : nullptr;
}

// How the readers put a record into its vector: an entry with the same key
// takes the new values (and is marked modified when any differed), the new
// record's patch and removal bits; otherwise the record goes in at its place.
template <class R>
void merge_record(std::vector<R>& records, const R& rec) {
	auto it = std::lower_bound(records.begin(), records.end(), rec.key(),
	                           [](const R& r, const Record_key<R>& k) { return r.key() < k; });
	if (it == records.end() || !(it->key() == rec.key())) {
		records.insert(it, rec);
		return;
	}
	const bool was_static_removal = it->have_static() && it->is_removed();
	constexpr uint32_t carried = Base_info::From_patch | Base_info::Removed;
	it->info_flags = (it->info_flags & ~carried) | (rec.info_flags & carried);
	if (it->data() != rec.data()) {
		it->data() = rec.data();
		it->set_modified(true);
	}
	// A static entry applied again over its own withdrawal is as read.
	constexpr uint32_t touched = Base_info::Modified | Base_info::From_patch | Base_info::Removed;
	if (was_static_removal && (rec.info_flags & touched) == 0) {
		it->set_modified(false);
	}
}

// Drops the removed entries that no static file holds.
template <class R>
void clean_records(std::vector<R>& records) {
	std::erase_if(records, [](const R& r) { return r.is_removed() && !r.have_static(); });
}

template <class R>
void mark_records_removed(std::vector<R>& records, bool keep) {
	for (auto& rec : records) {
		rec.set_removed(true);
	}
	if (!keep) {
		clean_records(records);
	}
}

class Light_info : public Base_info {
public:
	uint16_t frame = 0;
	int8_t light = 0;

	uint16_t key() const { return frame; }
	auto data() { return std::tie(light); }
	auto data() const { return std::tie(light); }
	bool read(std::istream& in, int version, int game);
};

class Warmth_info : public Base_info {
public:
	uint16_t frame = 0;
	int8_t warmth = 0;

	uint16_t key() const { return frame; }
	auto data() { return std::tie(warmth); }
	auto data() const { return std::tie(warmth); }
	bool read(std::istream& in, int version, int game);
};

class Content_rules : public Base_info {
public:
	uint16_t shape = 0;
	unsigned char accept = 0;

	uint16_t key() const { return shape; }
	auto data() { return std::tie(accept); }
	auto data() const { return std::tie(accept); }
	bool read(std::istream& in, int version, int game);
};

class Effective_hp_info : public Base_info {
public:
	uint16_t frame = 0;
	uint16_t quality = 0;
	unsigned char hps = 0;

	std::pair<uint16_t, uint16_t> key() const { return {frame, quality}; }
	auto data() { return std::tie(hps); }
	auto data() const { return std::tie(hps); }
	bool read(std::istream& in, int version, int game);
};

class Frame_name_info : public Base_info {
public:
	uint16_t frame = 0;
	uint16_t quality = 0;
	int16_t name_type = 0;
	int32_t msgid = 0;
	int32_t extra_msgid = -255;

	std::pair<uint16_t, uint16_t> key() const { return {frame, quality}; }
	auto data() { return std::tie(name_type, msgid, extra_msgid); }
	auto data() const { return std::tie(name_type, msgid, extra_msgid); }
	bool read(std::istream& in, int version, int game);
};

class Frame_flags_info : public Base_info {
public:
	uint16_t frame = 0;
	uint16_t quality = 0;
	uint32_t frame_flags = 0;

	std::pair<uint16_t, uint16_t> key() const { return {frame, quality}; }
	auto data() { return std::tie(frame_flags); }
	auto data() const { return std::tie(frame_flags); }
	bool read(std::istream& in, int version, int game);
};

class Frame_usecode_info : public Base_info {
public:
	uint16_t frame = 0;
	uint16_t quality = 0;
	int32_t usecode = -1;
	std::string usecode_name;

	std::pair<uint16_t, uint16_t> key() const { return {frame, quality}; }
	auto data() { return std::tie(usecode, usecode_name); }
	auto data() const { return std::tie(usecode, usecode_name); }
	bool read(std::istream& in, int version, int game);
};

#endif
