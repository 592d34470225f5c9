# Writes a C++ source holding the bytes of a file: cmake -DENTRADA=... -DSAIDA=... -DNOME=... -P embutir.cmake
file(READ "${ENTRADA}" conteudo HEX)
string(LENGTH "${conteudo}" digitos)
math(EXPR tamanho "${digitos} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${conteudo}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${SAIDA}.tmp"
  "// Generated from ${ENTRADA}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace velk {\n"
  "extern const unsigned char ${NOME}_bytes[];\n"
  "extern const std::size_t ${NOME}_tamanho;\n"
  "const unsigned char ${NOME}_bytes[] = {\n${bytes}0x00};\n"
  "const std::size_t ${NOME}_tamanho = ${tamanho};\n"
  "}  // namespace velk\n")
file(COPY_FILE "${SAIDA}.tmp" "${SAIDA}" ONLY_IF_DIFFERENT)
file(REMOVE "${SAIDA}.tmp")
