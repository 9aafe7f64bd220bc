# Deployment values: baked into the binary at configure time, never read at run time.
set(MORVENA_DB_HOST "127.0.0.1" CACHE STRING "Database host")
set(MORVENA_DB_PORT "3306" CACHE STRING "Database port")
set(MORVENA_DB_NAME "tarvix1" CACHE STRING "Database name")
set(MORVENA_DB_USER "tarvix1" CACHE STRING "Database user")
set(MORVENA_DB_PASSWORD "senhademo123" CACHE STRING "Database password")
set(MORVENA_DOWNLOAD_URL "http://127.0.0.1/download/" CACHE STRING
    "Download base URL (http or https), ending in /download/")
set(MORVENA_CA_ARQUIVO "" CACHE FILEPATH
    "PEM file of authorities trusted besides the system's, for HTTPS and the database's TLS")
option(MORVENA_DB_TLS "Require TLS, with the server's certificate verified, to the database" OFF)
set(MORVENA_CHAVE_PUBLICA "" CACHE STRING
    "The publisher's minisign public keys (the base64 line of each .pub file), separated by \
spaces; empty: unsigned files are installed")

# morvena_gerar_implantacao(<folder> <host> <port> <database> <user> <password> <url>
#                           [CA_ARQUIVO <pem file>] [DB_TLS] [CHAVES <keys>]
#                           [LIMITES <assignment>...]):
# writes <folder>/implantacao_padrao.h with these values. The certificates of CA_ARQUIVO are
# copied into the header, so the program never reads the file; a change of the file configures
# the build again. CHAVES are the publisher's minisign public keys, separated by blanks: the
# launcher then installs only files they signed. Each LIMITES assignment changes one limit of
# update/limites.h for a test deployment, written as C++ on the member of Limites:
# "banco.ler = std::chrono::milliseconds(2000)". The program's own build sets none.
function(morvena_gerar_implantacao pasta host porta banco usuario senha url)
    cmake_parse_arguments(I "DB_TLS" "CA_ARQUIVO;CHAVES" "LIMITES" ${ARGN})
    set(limites "")
    foreach(atribuicao IN LISTS I_LIMITES)
        string(APPEND limites "    limites.${atribuicao};\n")
    endforeach()
    if(NOT porta MATCHES "^[0-9]+$" OR porta GREATER 65535)
        message(FATAL_ERROR "database port must be a port number, got '${porta}'")
    endif()
    if(NOT url MATCHES "^https?://.+/download/$")
        message(FATAL_ERROR
                "download URL must be http[s]://host[:port]/.../download/, got '${url}'")
    endif()
    set(autoridades "")
    if(I_CA_ARQUIVO)
        if(NOT EXISTS "${I_CA_ARQUIVO}")
            message(FATAL_ERROR "CA file '${I_CA_ARQUIVO}' does not exist")
        endif()
        file(READ "${I_CA_ARQUIVO}" autoridades)
        if(NOT autoridades MATCHES "-----BEGIN CERTIFICATE-----")
            message(FATAL_ERROR "CA file '${I_CA_ARQUIVO}' holds no PEM certificate")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${I_CA_ARQUIVO}")
    endif()
    set(tls false)
    if(I_DB_TLS)
        set(tls true)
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
    foreach(valor host banco usuario senha url autoridades)
        string(REPLACE "\\" "\\\\" texto "${${valor}}")
        string(REPLACE "\"" "\\\"" texto "${texto}")
        set(${valor} "${texto}")
    endforeach()
    # One literal per line of the PEM text: compilers limit the length of a single literal.
    string(REPLACE "\r" "" autoridades "${autoridades}")
    string(REPLACE "\n" "\\n\"\n        \"" autoridades "${autoridades}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/implantacao_padrao.h.in
                   ${pasta}/implantacao_padrao.h @ONLY)
endfunction()

if(MORVENA_CHAVE_PUBLICA STREQUAL "")
    message(WARNING "MORVENA_CHAVE_PUBLICA is empty: this build of the launcher installs unsigned "
                    "files, whatever the download server sends")
endif()
set(opcoes_implantacao CHAVES "${MORVENA_CHAVE_PUBLICA}")
if(MORVENA_CA_ARQUIVO)
    list(APPEND opcoes_implantacao CA_ARQUIVO "${MORVENA_CA_ARQUIVO}")
endif()
if(MORVENA_DB_TLS)
    list(APPEND opcoes_implantacao DB_TLS)
endif()
morvena_gerar_implantacao(${CMAKE_BINARY_DIR}/gerado "${MORVENA_DB_HOST}" "${MORVENA_DB_PORT}"
                          "${MORVENA_DB_NAME}" "${MORVENA_DB_USER}" "${MORVENA_DB_PASSWORD}"
                          "${MORVENA_DOWNLOAD_URL}" ${opcoes_implantacao})

# morvena_par_de_chaves(<prefixo> <variavel>): a minisign key pair <prefixo>.key and
# <prefixo>.pub of the build folder, made the first time it is configured with the real minisign
# tool (MORVENA_MINISIGN) and never kept in the repository; sets <variavel> to the public key's
# base64 line, as MORVENA_CHAVE_PUBLICA takes it.
function(morvena_par_de_chaves prefixo variavel)
    if(NOT EXISTS ${prefixo}.key OR NOT EXISTS ${prefixo}.pub)
        execute_process(COMMAND ${MORVENA_MINISIGN} -G -f -W -p ${prefixo}.pub -s ${prefixo}.key
                        RESULT_VARIABLE resultado OUTPUT_QUIET ERROR_VARIABLE erro)
        if(NOT resultado EQUAL 0)
            message(FATAL_ERROR "minisign could not make the key pair ${prefixo}: ${erro}")
        endif()
    endif()
    file(STRINGS ${prefixo}.pub linhas)
    list(GET linhas 1 chave)
    set(${variavel} ${chave} PARENT_SCOPE)
endfunction()
