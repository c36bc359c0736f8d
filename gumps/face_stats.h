#ifndef LNTF_GUMPS_FACE_STATS_H
#define LNTF_GUMPS_FACE_STATS_H

class Actor;

// What a bar of party portraits answers for a game point within its gump:
// the member whose portrait lies there, or none. The portrait bar's gump
// takes this on; the gump handler asks the gump under a point.
class Portrait_bar {
public:
	virtual ~Portrait_bar() = default;
	virtual Actor* portrait_actor_at(int x, int y) const = 0;
};

// The bar of party portraits. Until it is drawn, a rebuild is only counted.
class Face_stats {
public:
	// Makes the portrait buttons again from the current party.
	static void rebuild_portraits() { ++rebuilds; }
	static int get_rebuilds() { return rebuilds; }
	// Whether the bar is open, and opening it again; it is not drawn yet,
	// so it only remembers being asked to.
	static bool is_shown() { return shown; }
	static void show() { shown = true; }
	static void hide() { shown = false; }
	// The bar's modes (off, then its sizes) go round; the bar keeps its mode
	// in the configuration once it is drawn, so saving writes nothing yet.
	static void cycle_mode() { mode = (mode + 1) % 3; }
	static int get_mode() { return mode; }
	static void save_config() {}

private:
	static inline int rebuilds = 0;
	static inline bool shown = false;
	static inline int mode = 0;
};

#endif
