#ifndef LNTF_GUMPS_COUNTDOWN_GUMP_H
#define LNTF_GUMPS_COUNTDOWN_GUMP_H

// A yes-or-no question that answers no by itself once its seconds have run
// out. The dialog is still to come: ask answers as if the time ran out at
// once, and counts that it was asked.
class Countdown_gump {
public:
	static bool ask(const char* text, int seconds, const char* font = "SMALL_BLACK_FONT") {
		static_cast<void>(text);
		static_cast<void>(seconds);
		static_cast<void>(font);
		++asked;
		return false;
	}
	static int get_asked() { return asked; }

private:
	static inline int asked = 0;
};

#endif
