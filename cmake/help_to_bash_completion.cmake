# Makes the bash completion of nimbrel-cli from its help text (the file its --help prints), so
# that the commands and options it offers are those the help names. Run at build time; the
# program itself is never run for it.
#   cmake -DHELP=<help text> -DOUTPUT=<completion script> -P help_to_bash_completion.cmake
#
# Read from the help text: each SYNOPSIS entry "nimbrel-cli COMMAND ..." (its continuation lines
# included) gives the command and its options; "[SETTINGS]" stands for the options of the
# SETTINGS section. An option followed by a word with "|" takes one of those words, one followed
# by FILE a file name, any other word a value of the user's own.
cmake_minimum_required(VERSION 3.25)

foreach(variable HELP OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "help_to_bash_completion: pass -D${variable}=...")
    endif()
endforeach()

file(READ "${HELP}" text)
string(REPLACE "\\" "" text "${text}")
string(REPLACE "[" " " text "${text}")
string(REPLACE "]" " " text "${text}")
string(REPLACE ";" " " text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# The SYNOPSIS entries, continuation lines joined, and the SETTINGS section's term lines.
set(section "")
set(entries)
set(entry "")
set(settings_terms "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[A-Z]")
        set(section "${line}")
        continue()
    endif()
    if(section STREQUAL "SYNOPSIS")
        if(line MATCHES "^    nimbrel-cli ")
            if(NOT entry STREQUAL "")
                list(APPEND entries "${entry}")
            endif()
            set(entry "${line}")
        elseif(line MATCHES "^      +[^ ]")
            string(APPEND entry " ${line}")
        endif()
    elseif(section STREQUAL "SETTINGS" AND line MATCHES "^    --")
        string(APPEND settings_terms " ${line}")
    endif()
endforeach()
if(NOT entry STREQUAL "")
    list(APPEND entries "${entry}")
endif()

set(commands)
set(choices_seen)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^ *nimbrel-cli +" "" entry "${entry}")
    string(REPLACE "SETTINGS" "${settings_terms}" entry "${entry}")
    string(REGEX REPLACE " +" ";" words "${entry}")
    list(GET words 0 command)
    if(NOT command MATCHES "^[a-z]+$")
        continue()
    endif()
    list(REMOVE_AT words 0)
    list(APPEND commands ${command})
    list(LENGTH words count)
    set(index 0)
    foreach(word IN LISTS words)
        math(EXPR index "${index} + 1")
        if(word STREQUAL "FILE" AND NOT previous MATCHES "^--")
            set(files_${command} TRUE)
        endif()
        if(word MATCHES "^(--[a-z-]+),?$")
            set(option "${CMAKE_MATCH_1}")
            list(APPEND options_${command} ${option})
            set(value "")
            if(index LESS count)
                list(GET words ${index} value)
            endif()
            if(value MATCHES "^[a-z]+(\\|[a-z]+)+$")
                string(REPLACE "|" " " choices "${value}")
                set(kind "choice:${choices}")
            elseif(value STREQUAL "FILE")
                set(kind "file")
            elseif(value MATCHES "^[A-Z]+,?$")
                set(kind "value")
            else()
                set(kind "")
            endif()
            if(NOT kind STREQUAL "" AND NOT option IN_LIST choices_seen)
                list(APPEND choices_seen ${option})
                set(kind_${option} "${kind}")
            endif()
        endif()
        set(previous "${word}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES commands)

# Options that take a value, grouped by what completes it.
set(file_options)
set(value_options)
set(choice_cases "")
foreach(option IN LISTS choices_seen)
    set(kind "${kind_${option}}")
    if(kind STREQUAL "file")
        list(APPEND file_options ${option})
    elseif(kind STREQUAL "value")
        list(APPEND value_options ${option})
    else()
        string(REPLACE "choice:" "" words "${kind}")
        string(APPEND choice_cases "    ${option}) words=\"${words}\" ;;\n")
    endif()
endforeach()
string(REPLACE ";" "|" file_pattern "${file_options}")
string(REPLACE ";" "|" value_pattern "${value_options}")

set(command_cases "")
foreach(command IN LISTS commands)
    list(REMOVE_DUPLICATES options_${command})
    list(SORT options_${command})
    string(REPLACE ";" " " options "${options_${command}}")
    set(files "")
    if(files_${command})
        set(files " files=1")
    endif()
    string(APPEND command_cases "    ${command}) options=\"${options} --help\"${files} ;;\n")
endforeach()
string(REPLACE ";" " " command_words "${commands}")

file(WRITE "${OUTPUT}" "# bash completion for nimbrel-cli, made from its help text when it was built.
_nimbrel_cli()
{
    local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD - 1]}
    local words=\"\" options=\"\" files=0
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W \"${command_words} --help --version\" -- \"\$cur\")
        return
    fi
    case \$prev in
    ${file_pattern})
        mapfile -t COMPREPLY < <(compgen -f -- \"\$cur\")
        return
        ;;
    ${value_pattern})
        return
        ;;
${choice_cases}    esac
    if [[ -n \$words ]]; then
        mapfile -t COMPREPLY < <(compgen -W \"\$words\" -- \"\$cur\")
        return
    fi
    case \${COMP_WORDS[1]} in
${command_cases}    *) return ;;
    esac
    if [[ \$cur != -* ]] && ((files)); then
        mapfile -t COMPREPLY < <(compgen -f -- \"\$cur\")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -W \"\$options\" -- \"\$cur\")
}
complete -F _nimbrel_cli nimbrel-cli
")
