# cmake -P, with LISTA (a file naming one executable per line) and CONTROLE (a view test): no unit
# test executable loads GTK or WebKit. The whole closure that the loader maps is read, so a
# library that only reaches them through another one counts too. The control must list them:
# otherwise an empty or unreadable ldd output would pass everything.
set(janela_regex "lib(webkit2gtk|javascriptcoregtk|gtk|gdk)-[0-9][^ \t]*")

function(bibliotecas_carregadas executavel saida)
  execute_process(COMMAND ldd ${executavel} OUTPUT_VARIABLE texto ERROR_VARIABLE erro RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${executavel} failed (${status}): ${erro}")
  endif()
  string(REGEX MATCHALL "${janela_regex}" achadas "${texto}")
  list(REMOVE_DUPLICATES achadas)
  set(${saida} "${achadas}" PARENT_SCOPE)
endfunction()

bibliotecas_carregadas(${CONTROLE} controle)
if(NOT controle)
  message(FATAL_ERROR "ldd lists no GTK or WebKit library for the view test ${CONTROLE}: the check reads nothing")
endif()

file(STRINGS ${LISTA} executaveis)
if(NOT executaveis)
  message(FATAL_ERROR "${LISTA} names no unit test executable")
endif()
foreach(executavel IN LISTS executaveis)
  bibliotecas_carregadas(${executavel} achadas)
  get_filename_component(nome ${executavel} NAME)
  foreach(biblioteca IN LISTS achadas)
    message(SEND_ERROR "${nome} loads ${biblioteca}")
  endforeach()
endforeach()
