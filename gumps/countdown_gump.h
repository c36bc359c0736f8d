#ifndef LNTF_GUMPS_COUNTDOWN_GUMP_H
#define LNTF_GUMPS_COUNTDOWN_GUMP_H

#include "gumps/yesno_gump.h"

#include <cstdint>
#include <string>

// A yes-or-no question that answers no by itself once its seconds have run
// out, showing the seconds left after the prompt ("Keep? 9...").
class Countdown_gump : public Yesno_gump {
public:
	Countdown_gump(const std::string& prompt, int seconds, const char* font_name = "SMALL_BLACK_FONT");

	static bool ask(const char* prompt, int seconds, const char* font = "SMALL_BLACK_FONT");

	// Every cycle of the loop: the text anew, and no once the time is up.
	bool run() override;

	uint64_t get_start_ms() const { return start_ms; }

private:
	std::string prompt;
	int32_t seconds;
	// The engine clock at construction, kept whole: 32 bits would wrap
	// after 24.8 days of running.
	uint64_t start_ms;
};

#endif
