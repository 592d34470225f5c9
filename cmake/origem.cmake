# The game's base address is compared byte for byte with the origin that the navigation filter
# forms from each address of a game view: "http" or "https", "://", a lower-case host name or a
# bracketed IPv6 literal, and ":" with the port only when it is not the scheme's own. A value in
# any other form (a path, even a lone final "/", an upper-case letter, a default port written
# out) would make the filter refuse every load of the game, and the user would see nothing.

# Sets `saida` to why `valor` is not such an origin, or to nothing when it is one.
function(velk_erro_de_origem valor saida)
  set(erro "")
  if(NOT valor MATCHES "^(https?)://([a-z0-9._-]+|\\[[0-9a-f:.]+\\])(:([0-9]+))?$")
    set(erro "must be an origin (scheme, \"://\", host and an optional port) in lower case, without a path, query or final \"/\"")
  elseif(CMAKE_MATCH_3)
    set(esquema "${CMAKE_MATCH_1}")
    set(porta "${CMAKE_MATCH_4}")
    if(NOT porta MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?$" OR porta GREATER 65535)
      set(erro "has a port that is not a number from 1 to 65535 without leading zeros")
    elseif((esquema STREQUAL "http" AND porta EQUAL 80) OR (esquema STREQUAL "https" AND porta EQUAL 443))
      set(erro "writes out the scheme's own port ${porta}: leave it out")
    endif()
  endif()
  set(${saida} "${erro}" PARENT_SCOPE)
endfunction()

# Stops the configuration, saying why, when the cache value `variavel` is not an origin.
function(velk_exigir_origem variavel)
  velk_erro_de_origem("${${variavel}}" erro)
  if(erro)
    message(FATAL_ERROR "${variavel} ${erro}, such as https://corvane.game or http://127.0.0.1:8080; "
                        "it is \"${${variavel}}\".")
  endif()
endfunction()
