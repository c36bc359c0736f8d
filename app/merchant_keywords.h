#ifndef LNTF_APP_MERCHANT_KEYWORDS_H
#define LNTF_APP_MERCHANT_KEYWORDS_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The Black Gate merchants and trainers with whom a Friend Mode guest talks
// on its own machine, and the answers each such conversation offers, in order.
extern const std::unordered_set<int32_t> merchant_npc_numbers;
extern const std::unordered_map<int32_t, std::vector<std::string>> merchant_keywords;

#endif
