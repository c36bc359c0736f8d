#ifndef LNTF_GUMPS_FILE_GUMP_H
#define LNTF_GUMPS_FILE_GUMP_H

// The classic panel of ten save slots. Still to come: run ends at once,
// saving and loading nothing, and counts that it was shown.
class File_gump {
public:
	void run() { ++runs; }
	static int get_runs() { return runs; }

private:
	static inline int runs = 0;
};

#endif
