#ifndef LNTF_GUMPS_JAWBONE_GUMP_H
#define LNTF_GUMPS_JAWBONE_GUMP_H

#include "gumps/gump.h"

class Jawbone_object;

// A jawbone as a jaw picture with each tooth it holds at the place of its
// frame.
class Jawbone_gump : public Gump {
public:
	static constexpr int num_places = 18;

	Jawbone_gump(Jawbone_object* jawbone, int px, int py);

	Game_object* find_object(int sx, int sy) override;
	bool add(Game_object* obj, int mx = -1, int my = -1, int sx = -1, int sy = -1, bool dont_check = false,
	         bool combine = false) override;
	void paint() override;

	// Where tooth frame n is drawn with its hot spot, from the gump's
	// position.
	static void tooth_place(int n, int& px, int& py);

private:
	void paint_tooth(int n) const;
	bool tooth_hit(int n, int px, int py) const;

	Jawbone_object* jawbone;
};

#endif
