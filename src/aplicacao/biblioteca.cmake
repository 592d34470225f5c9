# The embedded asset table: every file of interface/ plus the panel fonts and their licence from
# the npm packages, compressed at build time into a generated source of velk_aplicacao.
file(GLOB_RECURSE velk_arquivos_interface CONFIGURE_DEPENDS LIST_DIRECTORIES false
     ${CMAKE_SOURCE_DIR}/interface/*)
set(velk_pacotes_fontes ${CMAKE_SOURCE_DIR}/node_modules/@fontsource-variable)
set(velk_arquivos_fontes
    /fontes/geist-latin-wght-normal.woff2=${velk_pacotes_fontes}/geist/files/geist-latin-wght-normal.woff2
    /fontes/geist-mono-latin-wght-normal.woff2=${velk_pacotes_fontes}/geist-mono/files/geist-mono-latin-wght-normal.woff2
    /fontes/LICENCA-GEIST-OFL.txt=${velk_pacotes_fontes}/geist/LICENSE)
set(velk_origens_fontes)
foreach(par ${velk_arquivos_fontes})
  string(REGEX REPLACE "^[^=]*=" "" origem "${par}")
  if(NOT EXISTS ${origem})
    message(FATAL_ERROR "${origem} is missing: run scripts/setup.sh (npm ci) first")
  endif()
  list(APPEND velk_origens_fontes ${origem})
endforeach()

# Ninja does not notice a removed input; this list changes (and so gets newer) when a file is
# added or removed, which makes the table follow.
set(velk_lista_recursos ${CMAKE_BINARY_DIR}/gerado/recursos_embutidos.lista)
string(REPLACE ";" "\n" velk_lista_texto "${velk_arquivos_interface};${velk_arquivos_fontes}")
file(CONFIGURE OUTPUT ${velk_lista_recursos} CONTENT "${velk_lista_texto}\n" @ONLY)

set(velk_tabela_recursos ${CMAKE_BINARY_DIR}/gerado/recursos_embutidos.cpp)
add_custom_command(
  OUTPUT ${velk_tabela_recursos}
  COMMAND velk_gerar_recursos ${velk_tabela_recursos} ${CMAKE_SOURCE_DIR}/interface
          ${velk_arquivos_fontes}
  DEPENDS velk_gerar_recursos ${velk_lista_recursos} ${velk_arquivos_interface}
          ${velk_origens_fontes}
  COMMENT "Compressing the panel assets"
  VERBATIM)
target_sources(velk_aplicacao PRIVATE ${velk_tabela_recursos})
