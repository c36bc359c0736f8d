#ifndef LNTF_GUMPS_PAINTABLE_H
#define LNTF_GUMPS_PAINTABLE_H

// Things that paint themselves when their screen is repainted.
class Paintable {
public:
	virtual void paint() = 0;
	virtual ~Paintable() = default;
};

// What a full-screen display paints behind itself.
class BackgroundPaintable : public Paintable {};

#endif
