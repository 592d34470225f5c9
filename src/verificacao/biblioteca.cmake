# The mock game page is compiled into the library from its HTML source.
set(_velk_pagina_teste ${CMAKE_CURRENT_LIST_DIR}/pagina_teste.html)
set(_velk_pagina_teste_cpp ${CMAKE_BINARY_DIR}/gerado/verificacao/pagina_teste_bytes.cpp)
add_custom_command(
  OUTPUT ${_velk_pagina_teste_cpp}
  COMMAND ${CMAKE_COMMAND} -DENTRADA=${_velk_pagina_teste} -DSAIDA=${_velk_pagina_teste_cpp}
          -DNOME=pagina_teste -P ${CMAKE_CURRENT_LIST_DIR}/embutir.cmake
  DEPENDS ${_velk_pagina_teste} ${CMAKE_CURRENT_LIST_DIR}/embutir.cmake
  COMMENT "Embedding the mock game page"
  VERBATIM)
target_sources(velk_verificacao PRIVATE ${_velk_pagina_teste_cpp})
