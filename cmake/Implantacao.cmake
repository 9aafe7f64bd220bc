# Deployment values: baked into the binary at configure time, never read at run time.
set(MORVENA_DB_HOST "127.0.0.1" CACHE STRING "Database host")
set(MORVENA_DB_PORT "3306" CACHE STRING "Database port")
set(MORVENA_DB_NAME "tarvix1" CACHE STRING "Database name")
set(MORVENA_DB_USER "tarvix1" CACHE STRING "Database user")
set(MORVENA_DB_PASSWORD "senhademo123" CACHE STRING "Database password")
set(MORVENA_DOWNLOAD_URL "http://127.0.0.1/download/" CACHE STRING
    "Download base URL, ending in /download/")
set(MORVENA_CHAVE_PUBLICA "" CACHE STRING
    "The publisher's minisign public keys (the base64 line of each .pub file), separated by \
spaces; empty: unsigned files are installed")

# morvena_gerar_implantacao(<folder> <host> <port> <database> <user> <password> <url>
#                           [CHAVES <keys>] [LIMITES <assignment>...]):
# writes <folder>/implantacao_padrao.h with these values. CHAVES are the publisher's minisign
# public keys, separated by blanks: the launcher then installs only files they signed. Each
# LIMITES assignment changes one limit of update/limites.h for a test deployment, written as C++
# on the member of Limites: "banco.ler = std::chrono::milliseconds(2000)". The program's own
# build sets none.
function(morvena_gerar_implantacao pasta host porta banco usuario senha url)
    cmake_parse_arguments(I "" "CHAVES" "LIMITES" ${ARGN})
    set(limites "")
    foreach(atribuicao IN LISTS I_LIMITES)
        string(APPEND limites "    limites.${atribuicao};\n")
    endforeach()
    if(NOT porta MATCHES "^[0-9]+$" OR porta GREATER 65535)
        message(FATAL_ERROR "database port must be a port number, got '${porta}'")
    endif()
    if(NOT url MATCHES "^http://.+/download/$")
        message(FATAL_ERROR "download URL must be http://host[:port]/.../download/, got '${url}'")
    endif()
    # A key is "Ed", its 8-byte id and its 32 bytes, in base64: a typing error in a key would
    # otherwise only show when the launcher refuses every file.
    string(REGEX MATCHALL "[^ \t\r\n]+" lista_chaves "${I_CHAVES}")
    foreach(chave IN LISTS lista_chaves)
        string(LENGTH "${chave}" tamanho)
        if(NOT chave MATCHES "^RW[A-Za-z0-9+/]+$" OR NOT tamanho EQUAL 56)
            message(FATAL_ERROR "MORVENA_CHAVE_PUBLICA: '${chave}' is not a minisign public key "
                                "(the base64 line of a .pub file: 56 characters starting with RW)")
        endif()
    endforeach()
    list(JOIN lista_chaves " " chaves)
    # Each text becomes a C++ string literal.
    foreach(valor host banco usuario senha url)
        string(REPLACE "\\" "\\\\" texto "${${valor}}")
        string(REPLACE "\"" "\\\"" texto "${texto}")
        set(${valor} "${texto}")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/implantacao_padrao.h.in
                   ${pasta}/implantacao_padrao.h @ONLY)
endfunction()

if(MORVENA_CHAVE_PUBLICA STREQUAL "")
    message(WARNING "MORVENA_CHAVE_PUBLICA is empty: this build of the launcher installs unsigned "
                    "files, whatever the download server sends")
endif()
morvena_gerar_implantacao(${CMAKE_BINARY_DIR}/gerado "${MORVENA_DB_HOST}" "${MORVENA_DB_PORT}"
                          "${MORVENA_DB_NAME}" "${MORVENA_DB_USER}" "${MORVENA_DB_PASSWORD}"
                          "${MORVENA_DOWNLOAD_URL}" CHAVES "${MORVENA_CHAVE_PUBLICA}")
