#ifndef LNTF_SHAPES_SHAPEINF_DATA_READERS_H
#define LNTF_SHAPES_SHAPEINF_DATA_READERS_H

#include "shapes/shapeinf/base_info.h"
#include "shapes/shapeinf/frame_records.h"
#include "shapes/shapeinf/text_fields.h"

#include <climits>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <vector>

// The readers of one section of a shape data file, or of one binary shape
// table: each entry names a key (normally a shape number) and fills some
// part of that key's record.

class Base_reader {
public:
	Base_reader() = default;
	Base_reader(const Base_reader&) = delete;
	Base_reader& operator=(const Base_reader&) = delete;
	virtual ~Base_reader() = default;
	// in holds one entry (a text line) or is positioned at one binary record;
	// index is its line or record number.
	virtual void read_entry(std::istream& in, int index, int version, bool patch, int game, bool binary) = 0;
	// Whether the binary table starts with a version byte.
	virtual bool is_versioned() const { return false; }
};

// ---- Key readers: give the key, negative to ignore the entry. ----

struct ID_reader_functor {
	int operator()(std::istream& in, int, int, bool binary) const {
		if (binary) {
			unsigned char bytes[2];
			if (!in.read(reinterpret_cast<char*>(bytes), 2)) {
				return -1;
			}
			return bytes[0] | (bytes[1] << 8);
		}
		return read_text_int(in, 0);
	}
};

// Version-1 bodies files key their body shapes by line number.
struct Body_ID_reader {
	int operator()(std::istream& in, int index, int version, bool binary) const {
		return version == 1 ? index : ID_reader_functor()(in, index, version, binary);
	}
};

// Paperdoll characters may name an imported skin shape by "%name".
struct Paperdoll_npc_ID_reader {
	int operator()(std::istream& in, int index, int version, bool binary) const;
};

// ---- Field readers: fill one part of the record from the entry. ----

template <class T, auto member>
struct Text_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int, bool, int, Info& info) const {
		info.*member = static_cast<T>(read_text_int(in, 0));
	}
};

template <class T, auto member1, auto member2>
struct Text_pair_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int, bool, int, Info& info) const {
		info.*member1 = static_cast<T>(read_text_int(in, -1));
		info.*member2 = static_cast<T>(read_text_int(in, -1));
	}
};

// A boolean section: an entry with no flag sets the bit.
template <class T, auto member, int bit>
struct Bit_text_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int, bool, int, Info& info) const {
		const T mask = static_cast<T>(T{1} << bit);
		if (read_text_int(in, 1) != 0) {
			info.*member = static_cast<T>(info.*member | mask);
		} else {
			info.*member = static_cast<T>(info.*member & ~mask);
		}
	}
};

// Up to eight flags, bit k from field k; the value is rebuilt, never merged.
template <class T, auto member>
struct Bit_field_text_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int, bool, int, Info& info) const {
		T value = 0;
		for (int bit = 0; bit < 8 && !text_entry_ended(in); ++bit) {
			if (read_text_int(in, 0) != 0) {
				value = static_cast<T>(value | (T{1} << bit));
			}
		}
		info.*member = value;
	}
};

// One optional record of type R per key, kept in a unique_ptr member.
// static_bit is the kind's bit of the record's static_records word.
template <class R, auto member, uint32_t static_bit>
struct Class_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int version, bool patch, int game, Info& info) const {
		auto rec = std::make_unique<R>();
		rec->info_flags = patch ? uint32_t{Base_info::From_patch} : 0u;
		if (!rec->read(in, version, game)) {
			return;
		}
		std::unique_ptr<R>& slot = info.*member;
		if (rec->is_removed()) {
			// Withdrawing a record that is not there leaves nothing behind:
			// a placeholder would read as a real record of zeros.
			slot.reset();
			return;
		}
		slot = std::move(rec);
		if (!patch) {
			info.set_static_records(info.get_static_records() | static_bit);
		}
	}
};

// Frame-keyed records, merged into a sorted vector member.
template <class R, auto member>
struct Vector_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int version, bool patch, int game, Info& info) const {
		R rec;
		rec.info_flags = patch ? Base_info::From_patch : Base_info::Have_static;
		rec.read(in, version, game);
		merge_record(info.*member, rec);
	}
};

// A binary field of sizeof(T) bytes, little-endian, then skip bytes unused.
template <class T, auto member, int skip>
struct Binary_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int, bool, int, Info& info) const {
		unsigned char bytes[sizeof(T) + skip];
		in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
		if (static_cast<size_t>(in.gcount()) != sizeof bytes) {
			return;  // a cut record changes nothing
		}
		std::make_unsigned_t<T> value = 0;
		for (size_t i = sizeof(T); i-- > 0;) {
			value = static_cast<std::make_unsigned_t<T>>((value << 8) | bytes[i]);
		}
		info.*member = static_cast<T>(value);
	}
};

// container.dat: the gump shape, and from version 2 the gump font.
struct Gump_reader_functor {
	template <class Info>
	void operator()(std::istream& in, int version, bool, int, Info& info) const {
		const int count = version >= 2 ? 4 : 2;
		unsigned char bytes[4] = {};
		in.read(reinterpret_cast<char*>(bytes), count);
		if (in.gcount() != count) {
			return;
		}
		const int shape = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
		const int font = version >= 2 ? static_cast<int16_t>(bytes[2] | (bytes[3] << 8)) : -1;
		info.set_gump_data(shape, font);
	}
};

// ---- Post-read steps: run after the field reader, whatever it did. ----

struct Null_functor {
	template <class Info>
	void operator()(std::istream&, int, bool, int, Info&) const {}
};

template <uint32_t bits>
struct Patch_flags_functor {
	template <class Info>
	void operator()(std::istream&, int, bool patch, int, Info& info) const {
		if (patch) {
			info.set_patched_fields(info.get_patched_fields() | bits);
		}
	}
};

struct Actor_flags_functor : Patch_flags_functor<8> {};

// ready.dat holds the game's own spot numbers (and the spell bit); this turns
// them into the engine's.
struct Ready_type_functor {
	template <class Info>
	void operator()(std::istream&, int, bool patch, int game, Info& info) const {
		const int stored = info.get_ready_type();
		info.set_spell_flag((stored & 1) != 0);
		const unsigned char spot = engine_spot(stored, game);
		info.set_ready_type(spot);
		switch (spot) {
		case 4:
			info.set_alt_ready(7, static_cast<unsigned char>(info.get_alt_ready2()));
			break;
		case 18:
			info.set_alt_ready(12, static_cast<unsigned char>(info.get_alt_ready2()));
			break;
		case 3:
			info.set_alt_ready(8, 2);
			break;
		default:
			break;
		}
		if (patch) {
			info.set_patched_fields(info.get_patched_fields() | 1);
		}
	}
	static unsigned char engine_spot(int stored, int game);
};

// Older paperdoll files give the container gump after the character fields.
struct Paperdoll_npc_functor {
	template <class Info>
	void operator()(std::istream& in, int version, bool, int, Info& info) const {
		if (version >= 3) {
			return;
		}
		const int gump = read_text_int(in, -1);
		if (info.get_gump_shape() != gump || info.get_gump_font() != -1) {
			info.set_gump_data(gump, -1);
			info.set_modified_fields(info.get_modified_fields() | 2);
		}
	}
};

// ---- The reader of one section or table. ----

// Keys at or above key_limit (the shape count of the shape file the records
// belong to) name nothing that exists and are read past without a record.
template <class Info, class Reader, class Postread = Null_functor, class ID = ID_reader_functor>
class Functor_multidata_reader : public Base_reader {
public:
	explicit Functor_multidata_reader(std::map<int, Info>& info, int key_limit = INT_MAX, bool versioned = false)
		: versioned_(versioned), info_(info), key_limit_(key_limit) {}

	void read_entry(std::istream& in, int index, int version, bool patch, int game, bool binary) override {
		const int id = ID()(in, index, version, binary);
		if (id < 0) {
			return;
		}
		if (id >= key_limit_) {
			// The record's bytes still have to be passed in a binary table.
			Info scratch;
			Reader()(in, version, patch, game, scratch);
			return;
		}
		Info& rec = info_[id];
		Reader()(in, version, patch, game, rec);
		if (binary && in.fail()) {
			return;  // the table ended inside this record
		}
		Postread()(in, version, patch, game, rec);
	}
	bool is_versioned() const override { return versioned_; }

private:
	bool versioned_;
	std::map<int, Info>& info_;
	int key_limit_;
};

#endif
