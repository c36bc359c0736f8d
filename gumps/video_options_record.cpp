/*
 * Defines the one shared record, starting at its default values.
 */
#include "gumps/video_options_record.h"

Video_options_record video_options_record;
