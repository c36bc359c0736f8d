#ifndef LNTF_GUMPS_MIXER_GUMP_H
#define LNTF_GUMPS_MIXER_GUMP_H

// The volume mixer dialog. Its sliders are still to come: run ends at once,
// counting that it was shown.
class Mixer_gump {
public:
	void run() { ++runs; }
	static int get_runs() { return runs; }

private:
	static inline int runs = 0;
};

#endif
