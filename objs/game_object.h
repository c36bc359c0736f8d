#ifndef LNTF_OBJS_GAME_OBJECT_H
#define LNTF_OBJS_GAME_OBJECT_H

#include <cstdint>

// An object of the world. For now it carries only its object flags, which the
// shape tables ask of the Avatar; the world model fills in the rest.
class Game_object {
public:
	virtual ~Game_object() = default;

	// Flags 0 .. 63; any other number is never set and answers false.
	bool get_flag(int flag) const { return valid(flag) && (flags & bit(flag)) != 0; }
	void set_flag(int flag) {
		if (valid(flag)) {
			flags |= bit(flag);
		}
	}
	void clear_flag(int flag) {
		if (valid(flag)) {
			flags &= ~bit(flag);
		}
	}

	// The height level of the object's base.
	int get_lift() const { return lift; }
	void set_lift(int new_lift) { lift = static_cast<uint8_t>(new_lift); }

private:
	static bool valid(int flag) { return flag >= 0 && flag < 64; }
	static uint64_t bit(int flag) { return uint64_t{1} << flag; }
	uint64_t flags = 0;
	uint8_t lift = 0;
};

#endif
