# cmake -P: which values the build accepts as the game's base address.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/origem.cmake)

set(aceitos "https://corvane.game" "http://127.0.0.1:8080" "https://jogo.corvane.game:8443" "http://[::1]:9000"
            "http://localhost" "https://a-b_c.example:65535")
set(recusados "https://corvane.game/" "https://corvane.game/jogo" "https://corvane.game?x=1" "https://corvane.game#a"
              "https://Corvane.game" "HTTPS://corvane.game" "https://corvane.game:443" "http://corvane.game:80"
              "https://corvane.game:0443" "https://corvane.game:65536" "https://corvane.game:" "ftp://corvane.game"
              "corvane.game" "https://" "https://user@corvane.game" "")

set(falhas 0)
foreach(valor IN LISTS aceitos)
  velk_erro_de_origem("${valor}" erro)
  if(erro)
    message(SEND_ERROR "refused \"${valor}\": ${erro}")
  endif()
endforeach()
foreach(valor IN LISTS recusados)
  velk_erro_de_origem("${valor}" erro)
  if(NOT erro)
    message(SEND_ERROR "accepted \"${valor}\"")
  endif()
endforeach()
