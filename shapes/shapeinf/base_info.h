#ifndef LNTF_SHAPES_SHAPEINF_BASE_INFO_H
#define LNTF_SHAPES_SHAPEINF_BASE_INFO_H

#include <cstdint>

// The word every shape-data record starts with: where the record came from and
// what happened to it since, so that a data editor can write back only what a
// patch changed.
class Base_info {
public:
	enum Info_bits : uint32_t { Modified = 1, From_patch = 2, Have_static = 4, Removed = 8 };

	uint32_t info_flags = 0;

	bool was_modified() const { return (info_flags & Modified) != 0; }
	bool from_patch() const { return (info_flags & From_patch) != 0; }
	bool have_static() const { return (info_flags & Have_static) != 0; }
	bool is_removed() const { return (info_flags & Removed) != 0; }
	void set_modified(bool on) { set_bit(Modified, on); }
	void set_patch(bool on) { set_bit(From_patch, on); }
	void set_static(bool on) { set_bit(Have_static, on); }
	void set_removed(bool on) { set_bit(Removed, on); }

private:
	void set_bit(uint32_t bit, bool on) { info_flags = on ? (info_flags | bit) : (info_flags & ~bit); }
};

#endif
