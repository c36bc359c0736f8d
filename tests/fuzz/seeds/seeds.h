#ifndef LNTF_TESTS_FUZZ_SEEDS_SEEDS_H
#define LNTF_TESTS_FUZZ_SEEDS_SEEDS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The starting corpus of each fuzz target, made at build time by the fixture
// writers, so that no binary corpus is kept in the tree and the seeds follow
// the formats as the writers do. A file of this folder registers the seeds of
// a fuzz target by the target's name; the seed program writes them all.
namespace fuzz_seeds {
using Seed = std::vector<uint8_t>;
using Maker = std::vector<Seed> (*)();

struct Registration {
	Registration(const char* target, Maker make);
};

Seed of_text(const std::string& text);
// The leading bytes that steer a target, then the bytes it reads.
Seed with_head(std::initializer_list<uint8_t> head, const std::vector<uint8_t>& rest);
Seed with_head(std::initializer_list<uint8_t> head, const std::string& rest);
} // namespace fuzz_seeds

#define LNTF_FUZZ_SEEDS(target, maker) static const ::fuzz_seeds::Registration target##_seeds(#target, maker)

#endif
