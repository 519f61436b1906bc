# The man pages and the bash completion, made at build time from the help texts the programs
# print for --help (cli/nimbrel-cli.txt, app/nimbrel.txt): one text, three forms that cannot
# disagree. No program is run to make them.
include(GNUInstallDirs)

# nimbrel_man_page(<program> <help text>): <program>.1 beside the build's files, built with
# everything and installed in section 1.
function(nimbrel_man_page program help)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DHELP=${help} -DNAME=${program} -DVERSION=${PROJECT_VERSION}
                -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/help_to_man.cmake
        DEPENDS ${help} ${PROJECT_SOURCE_DIR}/cmake/help_to_man.cmake
        COMMENT "Making the man page of ${program} from its help text")
    # Installed compressed, as Debian keeps man pages; the plain page stays for the tests.
    find_program(NIMBREL_GZIP gzip REQUIRED)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${NIMBREL_GZIP} -9nc ${page} > ${page}.gz
        DEPENDS ${page}
        VERBATIM)
    add_custom_target(${program}_man_page ALL DEPENDS ${page} ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# nimbrel_bash_completion(<program> <help text>): the completion script, installed where
# bash-completion loads it on demand.
function(nimbrel_bash_completion program help)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${program}.bash-completion)
    add_custom_command(OUTPUT ${script}
        COMMAND ${CMAKE_COMMAND} -DHELP=${help} -DOUTPUT=${script}
                -P ${PROJECT_SOURCE_DIR}/cmake/help_to_bash_completion.cmake
        DEPENDS ${help} ${PROJECT_SOURCE_DIR}/cmake/help_to_bash_completion.cmake
        COMMENT "Making the bash completion of ${program} from its help text")
    add_custom_target(${program}_bash_completion ALL DEPENDS ${script})
    install(FILES ${script} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program})
endfunction()
