/*
 * Tells which side takes in a blob kind by looking it up in a fixed table of direction and class
 * flag.
 */
#include "friend/blob_kinds.h"

namespace {
constexpr Blob_way hg = Blob_way::host_to_guest;
constexpr Blob_way gh = Blob_way::guest_to_host;
constexpr Blob_way both = Blob_way::both;
} // namespace

const Blob_kind_row blob_kind_table[blob_kind::last] = {
    {1, hg, false},  {2, hg, false},  {3, hg, false},  {4, gh, false},  {5, gh, false},  {6, gh, false},
    {7, gh, false},  {8, hg, false},  {9, hg, false},  {10, hg, false}, {11, hg, false}, {12, gh, false},
    {13, gh, false}, {14, hg, false}, {15, gh, false}, {16, gh, false}, {17, hg, false}, {18, both, false},
    {19, hg, false}, {20, hg, false}, {21, hg, false}, {22, hg, false}, {23, hg, false}, {24, hg, false},
    {25, gh, false}, {26, hg, false}, {27, gh, false}, {28, hg, false}, {29, hg, false}, {30, both, false},
    {31, gh, true},  {32, hg, true},  {33, hg, true},  {34, hg, true},  {35, hg, true},  {36, hg, false},
    {37, hg, false}, {38, hg, false}, {39, gh, false}, {40, both, false}, {41, both, false},
};

bool blob_taken_by(int kind, bool host) {
	// The bounds come first because the kind is used as an index, less one. Class kinds are false
	// for both sides, as they are handled before the general dispatch: kind 4 is true for the host
	// and false for a guest, kind 31 false for both.
	if (kind < 1 || kind > blob_kind::last) {
		return false;
	}
	const Blob_kind_row& row = blob_kind_table[kind - 1];
	if (row.class_kind) {
		return false;
	}
	return row.way == Blob_way::both || row.way == (host ? Blob_way::guest_to_host : Blob_way::host_to_guest);
}
