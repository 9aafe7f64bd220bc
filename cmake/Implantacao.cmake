# Deployment values: baked into the binary at configure time, never read at run time.
set(MORVENA_DB_HOST "127.0.0.1" CACHE STRING "Database host")
set(MORVENA_DB_PORT "3306" CACHE STRING "Database port")
set(MORVENA_DB_NAME "tarvix1" CACHE STRING "Database name")
set(MORVENA_DB_USER "tarvix1" CACHE STRING "Database user")
set(MORVENA_DB_PASSWORD "senhademo123" CACHE STRING "Database password")
set(MORVENA_DOWNLOAD_URL "http://127.0.0.1/download/" CACHE STRING
    "Download base URL, ending in /download/")

if(NOT MORVENA_DB_PORT MATCHES "^[0-9]+$" OR MORVENA_DB_PORT GREATER 65535)
    message(FATAL_ERROR "MORVENA_DB_PORT must be a port number, got '${MORVENA_DB_PORT}'")
endif()
if(NOT MORVENA_DOWNLOAD_URL MATCHES "^http://.+/download/$")
    message(FATAL_ERROR "MORVENA_DOWNLOAD_URL must be http://host[:port]/.../download/")
endif()

# Escape each text value for a C++ string literal.
foreach(variavel MORVENA_DB_HOST MORVENA_DB_NAME MORVENA_DB_USER MORVENA_DB_PASSWORD
        MORVENA_DOWNLOAD_URL)
    string(REPLACE "\\" "\\\\" valor "${${variavel}}")
    string(REPLACE "\"" "\\\"" valor "${valor}")
    set(${variavel}_C "${valor}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/implantacao_padrao.h.in
               ${CMAKE_BINARY_DIR}/gerado/implantacao_padrao.h @ONLY)
