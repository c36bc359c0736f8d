#ifndef LNTF_IMAGEWIN_BILINEAR_SCALER_H
#define LNTF_IMAGEWIN_BILINEAR_SCALER_H

#include "imagewin/arb_scaler.h"

namespace Corvath::BilinearScaler {
// The filtering scaler's registry object. Its format functions are not part
// of the engine yet; until they are, every pair is unserved and the window
// falls back to the point scaler.
class Scaler : public ArbScaler {
public:
	const char* scaler_name() const override { return "bilinear"; }
	const char* description() const override { return "Bilinear Filtering Scaler"; }
	const char* credits() const override { return "Lanterfel developers"; }
	uint32_t scale_bits() const override { return 1; }
};
} // namespace Corvath::BilinearScaler

#endif
