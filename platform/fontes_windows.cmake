# The adapter that gives the launcher platform/*.h on Windows, from the Qt-free core in
# platform/windows. Listed once: platform/CMakeLists.txt builds it into the launcher, and the
# core's cross-build (MORVENA_SO_NUCLEO_WINDOWS) compiles it against Qt's headers as a check.
set(MORVENA_ADAPTADOR_WINDOWS
    plataforma_windows.cpp espera_socket_windows.cpp notificacao_windows.cpp
    arquivos_windows.cpp arquivo_novo_windows.cpp lote_descarga_windows.cpp restos_windows.cpp)
