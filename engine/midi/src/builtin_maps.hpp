/*
 * Declares the JSON texts of the controller maps built in.
 */
#pragma once
#include <string_view>

namespace velkor::midi {

extern const std::string_view kSxKc211Text;
extern const std::string_view kGenericControllerText;

}  // namespace velkor::midi
