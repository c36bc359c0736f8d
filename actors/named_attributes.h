#ifndef LNTF_ACTORS_NAMED_ATTRIBUTES_H
#define LNTF_ACTORS_NAMED_ATTRIBUTES_H

#include <set>
#include <string>

// The one pool of attribute names of the process: made on first use, never
// emptied. Every actor's named values are keyed by the pooled copy of
// their name, so two actors share one copy of each name.
const std::set<std::string>& attribute_name_pool();
// The pooled copy of the name, entered when it is new.
const std::string* pool_attribute_name(const std::string& name);

#endif
