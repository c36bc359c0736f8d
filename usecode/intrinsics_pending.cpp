// The intrinsics whose subsystems have not come yet: each gives the
// neutral answer, an unset int 0, and changes nothing. An intrinsic that
// is built leaves this list.
#include "usecode/ucinternal.h"

#define LNTF_NEUTRAL_INTRINSIC(name) \
	Uc_value Usecode_internal::name(Uc_value*, int) { return Uc_value(); }

LNTF_NEUTRAL_INTRINSIC(get_slider_value)
LNTF_NEUTRAL_INTRINSIC(set_gump_shape)
LNTF_NEUTRAL_INTRINSIC(set_gump_text)
LNTF_NEUTRAL_INTRINSIC(set_gump_text_font)
LNTF_NEUTRAL_INTRINSIC(set_slider_value)
