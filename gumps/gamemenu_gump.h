#ifndef LNTF_GUMPS_GAMEMENU_GUMP_H
#define LNTF_GUMPS_GAMEMENU_GUMP_H

// The in-game menu (load and save, settings, quit). Its buttons are still to
// come: run ends at once, counting that it was shown.
class Gamemenu_gump {
public:
	void run() { ++runs; }
	static int get_runs() { return runs; }

private:
	static inline int runs = 0;
};

#endif
