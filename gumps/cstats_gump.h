#ifndef LNTF_GUMPS_CSTATS_GUMP_H
#define LNTF_GUMPS_CSTATS_GUMP_H

#include "gumps/gump.h"

#include <array>
#include <memory>

class Actor;
class Font;

// The whole party for combat: a column per member (the Avatar first) with
// its face, halo and combat-mode buttons, its combat skill and health; below,
// the Avatar's magic and mana. The members are those of its opening.
class CombatStats_gump : public Gump {
public:
	static constexpr int hidden_message = 753;
	static constexpr int first_column = 97;
	static constexpr int column_step = 29;

	CombatStats_gump(int px, int py);

	bool add(Game_object*, int = -1, int = -1, int = -1, int = -1, bool = false, bool = false) override {
		return false;
	}
	void paint() override;

	int get_member_count() const { return member_count; }
	Actor* get_member(int i) const { return i >= 0 && i < member_count ? members[static_cast<size_t>(i)] : nullptr; }

private:
	std::array<Actor*, 9> members{};
	int member_count = 0;
	std::shared_ptr<Font> number_font;
};

#endif
