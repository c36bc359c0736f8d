/*
 * Generates the 2 x 2 kernels, neighbourhood loaders, pixel writers and weighted mixers for the
 * target kinds from shared macros.
 */
#include "imagewin/hq2x_scaler.h"

#include "imagewin/hq2x_table.h"
#include "imagewin/hq_named.h"

LNTF_HQ_INSTANCES(2, true, hq2x_rules, hq2x_distinct, hq2x_scale_565, hq2x_scale_555, hq2x_scale_16, hq2x_scale_32)
LNTF_HQ_LOADERS_AND_PUTS(hq2x)
LNTF_HQ_INTERP3(hq2x, 5_2_1, 5, 2, 1, 8)
LNTF_HQ_INTERP3(hq2x, 6_1_1, 6, 1, 1, 8)
LNTF_HQ_INTERP3(hq2x, 2_3_3, 2, 3, 3, 8)
LNTF_HQ_INTERP3(hq2x, 14_1_1, 14, 1, 1, 16)
