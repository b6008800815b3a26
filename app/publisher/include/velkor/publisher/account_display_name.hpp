#pragma once
// The name a signed-in account goes by on screen: the account name, else the
// e-mail address, else a fixed stand-in. An empty text counts as present.

#include <string>

#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher {

inline std::string accountDisplayName(const OptionalText& name, const OptionalText& email) {
    if (name) return *name;
    if (email) return *email;
    return "Orbanth Commander user";
}

inline std::string accountDisplayName(const PublisherStore& store) {
    return accountDisplayName(store.accountName(), store.accountEmail());
}

}  // namespace velkor::publisher
