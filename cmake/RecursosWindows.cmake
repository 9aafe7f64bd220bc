# morvena_recursos_windows(<target>): the launcher's Windows resources
# (resources/MorvenaLauncher.rc: manifest and version information) in <target>, with the
# project's version. The launcher and the test that reads the resources back use this one
# definition.
function(morvena_recursos_windows alvo)
    target_sources(${alvo} PRIVATE ${PROJECT_SOURCE_DIR}/resources/MorvenaLauncher.rc)
    # The resource compiler finds the manifest the .rc names here.
    target_include_directories(${alvo} PRIVATE ${PROJECT_SOURCE_DIR}/resources)
    target_compile_definitions(${alvo} PRIVATE MORVENA_VERSAO_MAIOR=${PROJECT_VERSION_MAJOR}
                                               MORVENA_VERSAO_MENOR=${PROJECT_VERSION_MINOR}
                                               MORVENA_VERSAO_REVISAO=${PROJECT_VERSION_PATCH})
    # The manifest is the .rc's: MSVC's linker would otherwise make and embed one of its own.
    target_link_options(${alvo} PRIVATE $<$<CXX_COMPILER_ID:MSVC>:/MANIFEST:NO>)
endfunction()
