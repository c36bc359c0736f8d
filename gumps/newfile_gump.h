#ifndef LNTF_GUMPS_NEWFILE_GUMP_H
#define LNTF_GUMPS_NEWFILE_GUMP_H

// The save and load dialog with its slot list. Still to come: run ends at
// once, saving and loading nothing, and counts that it was shown.
class Newfile_gump {
public:
	void run() { ++runs; }
	static int get_runs() { return runs; }

private:
	static inline int runs = 0;
};

#endif
