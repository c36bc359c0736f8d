#ifndef LNTF_OBJS_EGG_FACTORY_H
#define LNTF_OBJS_EGG_FACTORY_H

#include <cstdint>
#include <memory>

class Egg_object;

// Every egg is made here, of the kind its packed type word names, with the
// data words that kind keeps; it is in no chunk yet. A type outside 1-11 is
// reported and makes a plain egg. The usecode name, when given, is the
// function of a usecode egg.
std::shared_ptr<Egg_object> make_egg(bool animated, int shape, int frame, int tx, int ty, int lift, unsigned itype,
                                     int probability, int data1, int data2, int data3,
                                     const char* usecode_name = nullptr);
// From an egg's IREG record (bytes counted as without the shape escape; at
// least 14 of them readable): type word, probability and data words, data3
// only for entries of 14 bytes or more.
std::shared_ptr<Egg_object> make_egg_from_ireg(const uint8_t* record, int entry_length, bool animated, int shape,
                                               int frame, int tx, int ty, int lift);

#endif
