#ifndef LNTF_IMAGEWIN_POINT_SCALER_H
#define LNTF_IMAGEWIN_POINT_SCALER_H

#include "imagewin/arb_scaler.h"

namespace Corvath {
// Nearest-pixel scaling by any factor; serves every format pair, so it is the
// fallback of every other scaler.
class PointScaler : public ArbScaler {
public:
	PointScaler();
	const char* scaler_name() const override { return "point"; }
	const char* description() const override { return "Fast Simple Point Scaler"; }
	const char* credits() const override { return "Lanterfel developers"; }
	uint32_t scale_bits() const override { return 0xFFFFFFFFu; }
	bool scale_arbitrary() const { return true; }
};
} // namespace Corvath

#endif
