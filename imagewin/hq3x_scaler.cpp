/*
 * Generates the 3 x 3 counterparts from the same macros, with 7:1 and 2:7:7 mixers.
 */
#include "imagewin/hq3x_scaler.h"

#include "imagewin/hq3x_table.h"
#include "imagewin/hq_named.h"

LNTF_HQ_INSTANCES(3, false, hq3x_rules, hq3x_distinct, hq3x_scale_565, hq3x_scale_555, hq3x_scale_16, hq3x_scale_32)
LNTF_HQ_LOADERS_AND_PUTS(hq3x)
LNTF_HQ_INTERP2(hq3x, 7_1, 7, 1, 8)
LNTF_HQ_INTERP3(hq3x, 2_7_7, 2, 7, 7, 16)
