/*
 * Returns a random version-4 UUID as hyphenated lower-case text, using libuuid.
 */
#include "plataforma/uuid.hpp"

#include <uuid/uuid.h>

namespace velk {

std::string uuid_v4() {
  uuid_t u;
  uuid_generate_random(u);
  char texto[37];
  uuid_unparse_lower(u, texto);
  return texto;
}

}  // namespace velk
