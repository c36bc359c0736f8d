#ifndef LNTF_USECODE_KEYRING_H
#define LNTF_USECODE_KEYRING_H

#include <cstddef>
#include <cstdint>
#include <set>

// The keys the party carries without key objects: a set of key numbers (the
// qualities of the key objects they stand for), walked in ascending order.
// The usecode machine owns the game's one ring.
class Key_ring {
public:
	using const_iterator = std::set<int32_t>::const_iterator;

	// Nothing when the key is on the ring already.
	void add(int32_t key) { keys.insert(key); }
	// 1 when the key was on the ring, else 0.
	int remove(int32_t key) { return static_cast<int>(keys.erase(key)); }
	bool contains(int32_t key) const { return keys.count(key) != 0; }
	void clear() { keys.clear(); }
	size_t size() const { return keys.size(); }
	const_iterator begin() const { return keys.begin(); }
	const_iterator end() const { return keys.end(); }

	// "<GAMEDAT>/keyring.dat": the keys in ascending order, 16 bits each.
	// Reading empties the ring first; a missing or unreadable file leaves it
	// empty. Writing keeps each key's low 16 bits and goes through a
	// temporary (file_open_exception or file_write_exception, the old file
	// then whole).
	void read();
	void write() const;

private:
	std::set<int32_t> keys;
};

#endif
