# The adapter that gives the launcher platform/*.h on Windows, from the Qt-free core in
# platform/windows. Listed once: platform/CMakeLists.txt builds it into the launcher, and the
# core's cross-build (MORVENA_SO_NUCLEO_WINDOWS) compiles it against Qt's headers as a check.
set(MORVENA_ADAPTADOR_WINDOWS)
list(APPEND MORVENA_ADAPTADOR_WINDOWS notificacao_windows.cpp)
list(APPEND MORVENA_ADAPTADOR_WINDOWS arquivos_windows.cpp)
# A new file replacing a product file, the batch of them, and what a later run removes.
list(APPEND MORVENA_ADAPTADOR_WINDOWS arquivo_novo_windows.cpp lote_descarga_windows.cpp
                                      restos_windows.cpp)
