#pragma once
#include <string>

namespace velk {

// A random version-4 UUID in its hyphenated lower-case form.
std::string uuid_v4();

}  // namespace velk
