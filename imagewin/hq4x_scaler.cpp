/*
 * Turns the hq4x rule table into the scaler's external functions, purely by macro expansion.
 */
#include "imagewin/hq4x_scaler.h"

#include "imagewin/hq4x_table.h"
#include "imagewin/hq_named.h"

// Targets go 5-6-5, 5-5-5, other 16-bit, 32-bit, hence variants 3, 4, 1, 2.
LNTF_HQ_INSTANCES(4, false, hq4x_rules, hq4x_distinct, hq4x_scale_variant3, hq4x_scale_variant4, hq4x_scale_variant1,
                  hq4x_scale_variant2)
LNTF_HQ_LOADERS_AND_PUTS(hq4x)
LNTF_HQ_INTERP2(hq4x, 7_1, 7, 1, 8)
LNTF_HQ_INTERP2(hq4x, 5_3, 5, 3, 8)
LNTF_HQ_INTERP3(hq4x, 6_1_1, 6, 1, 1, 8)
LNTF_HQ_INTERP3(hq4x, 5_2_1, 5, 2, 1, 8)
