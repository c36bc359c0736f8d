#ifndef LNTF_TESTS_SUPPORT_HUD_BARS_H
#define LNTF_TESTS_SUPPORT_HUD_BARS_H

namespace test_support {

// The portrait bar and the shortcut bar open among the running game
// window's gumps while the object lives, whatever pictures the game has (a
// portrait bar without faces holds no portraits); both are closed again at
// the end, also when hidden.
class Open_bars {
public:
	Open_bars();
	~Open_bars();
	Open_bars(const Open_bars&) = delete;
	Open_bars& operator=(const Open_bars&) = delete;
};

} // namespace test_support

#endif
