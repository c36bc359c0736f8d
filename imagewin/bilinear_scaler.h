#ifndef LNTF_IMAGEWIN_BILINEAR_SCALER_H
#define LNTF_IMAGEWIN_BILINEAR_SCALER_H

#include "imagewin/arb_scaler.h"

namespace Corvath::BilinearScaler {
// The filtering scaler's registry object: one dispatch function per pair of
// source and target formats (imagewin/bilinear_internal.h); an 8-bit target
// is not served.
class Scaler : public ArbScaler {
public:
	Scaler();
	const char* scaler_name() const override { return "bilinear"; }
	const char* description() const override { return "Bilinear Filtering Scaler"; }
	const char* credits() const override { return "Lanterfel developers"; }
	uint32_t scale_bits() const override { return 0xFFFFFFFFu; }
};
} // namespace Corvath::BilinearScaler

#endif
