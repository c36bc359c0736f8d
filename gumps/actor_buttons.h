#ifndef LNTF_GUMPS_ACTOR_BUTTONS_H
#define LNTF_GUMPS_ACTOR_BUTTONS_H

#include "gumps/gump_button.h"

class Actor;

// The small shape buttons of the actor and paperdoll gumps. Each acts on
// the left button only; the others do nothing and report false.

// Opens (or raises) the statistics gump of the actor shown.
class Heart_button : public Gump_button {
public:
	Heart_button(Gump_Base* parent, int px, int py);
	Gump_widget* clone(Gump_Base* new_parent) override;
	bool activate(int button) override;
};

// Runs the game menu.
class Disk_button : public Gump_button {
public:
	Disk_button(Gump_Base* parent, int px, int py);
	Gump_widget* clone(Gump_Base* new_parent) override;
	bool activate(int button) override;
};

// Switches combat; it looks pushed while the game is in combat, also when
// combat was switched elsewhere (it asks at every paint).
class Combat_button : public Gump_button {
public:
	Combat_button(Gump_Base* parent, int px, int py);
	Gump_widget* clone(Gump_Base* new_parent) override;
	bool activate(int button) override;
	void paint() override;
};

// The actor's halo: at most one party member carries it.
class Halo_button : public Gump_button {
public:
	Halo_button(Gump_Base* parent, int px, int py, Actor* actor);
	Gump_widget* clone(Gump_Base* new_parent) override;
	bool activate(int button) override;
	Actor* get_actor() const { return actor; }

private:
	Actor* actor;
};

// The actor's attack mode, one frame per mode: ten for the Avatar, nine for
// the others.
class Combat_mode_button : public Gump_button {
public:
	Combat_mode_button(Gump_Base* parent, int px, int py, Actor* actor);
	Gump_widget* clone(Gump_Base* new_parent) override;
	bool activate(int button) override;
	Actor* get_actor() const { return actor; }

private:
	Actor* actor;
};

// Opens the party's combat statistics for the party's size.
class Cstats_button : public Gump_button {
public:
	Cstats_button(Gump_Base* parent, int px, int py);
	Gump_widget* clone(Gump_Base* new_parent) override;
	bool activate(int button) override;
	// The statistics gump shape for the party as it is now.
	static int gump_shape();
};

#endif
