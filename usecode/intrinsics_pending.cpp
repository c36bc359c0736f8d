// The intrinsics whose subsystems have not come yet: each gives the
// neutral answer, an unset int 0, and changes nothing. An intrinsic that
// is built leaves this list; every one is built now, and the list stays
// for those a table may gain.
#include "usecode/ucinternal.h"

#define LNTF_NEUTRAL_INTRINSICS(X)

#define LNTF_NEUTRAL_INTRINSIC(name) \
	Uc_value Usecode_internal::name(Uc_value*, int) { return Uc_value(); }
LNTF_NEUTRAL_INTRINSICS(LNTF_NEUTRAL_INTRINSIC)
#undef LNTF_NEUTRAL_INTRINSIC

const std::vector<std::string>& neutral_intrinsic_names() {
#define LNTF_NEUTRAL_NAME(name) #name,
	static const std::vector<std::string> names{LNTF_NEUTRAL_INTRINSICS(LNTF_NEUTRAL_NAME)};
#undef LNTF_NEUTRAL_NAME
	return names;
}
