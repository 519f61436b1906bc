# Checks the layering of the source tree by its #include lines.
#   cmake -DROOT=<source tree> [-DQT_INCLUDE_ROOT=<Qt's include folder>] -P check_layering.cmake
# Fails, naming each file and include, when a folder includes a header from a folder it must not
# see:
#   util/, config/, devices/   nothing from app/, net/ or session/ (plain records and helpers, no
#                              sockets, no window)
#   net/                       nothing from app/ or session/
#   session/                   nothing from app/: the window and the command line are both built
#                              on it
#   cli/                       nothing from app/: the command line is the session's other front
#                              end, beside the window
#   app/                       not the socket layer (net/socket_layer.h): the window reaches the
#                              network through the session only
#   devsim/                    nothing from app/, net/, config/, session/ or cli/: the simulator
#                              is the other side of the wire and must not share the tool's code
#                              for it
# and when net/, devices/, session/, cli/ or devsim/ include a header of Qt's widgets or GUI
# modules (found under QT_INCLUDE_ROOT when given, and any <QtWidgets/...> or <QtGui/...>), or
# when session/CMakeLists.txt or cli/CMakeLists.txt links them or the window's library: the
# session and the command line run without widgets.
# Both include forms count. An include names a project header when the file exists where the
# compiler would find it: beside the including file ("..." only) or under the tree's root, which
# is the libraries' include directory. System headers such as <net/if.h> are therefore not
# mistaken for net/.
# util/ and config/ do not see Qt headers either; the build enforces that (they link no Qt
# target, so no Qt include directory is on their command line), and this check does not repeat it.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT OR NOT IS_DIRECTORY "${ROOT}")
    message(FATAL_ERROR "check_layering: pass the source tree as -DROOT=<dir>")
endif()
file(REAL_PATH "${ROOT}" root)

set(checked_folders util config devices net session app cli devsim)
set(forbidden_util app net session)
set(forbidden_config app net session)
set(forbidden_devices app net session)
set(forbidden_net app session)
set(forbidden_session app)
set(forbidden_app)
set(forbidden_cli app)
set(forbidden_devsim app net config session cli)
set(forbidden_files_app net/socket_layer.h)
set(widget_free_folders net devices session cli devsim)

# Whether an include names a header of Qt's widgets or GUI modules.
function(is_widget_header name form result_var)
    set(found FALSE)
    if(form STREQUAL "<" AND name MATCHES "^Qt(Widgets|Gui)/")
        set(found TRUE)
    elseif(form STREQUAL "<" AND DEFINED QT_INCLUDE_ROOT AND name MATCHES "^Q[A-Za-z0-9]+$")
        if(EXISTS "${QT_INCLUDE_ROOT}/QtWidgets/${name}" OR EXISTS "${QT_INCLUDE_ROOT}/QtGui/${name}")
            set(found TRUE)
        endif()
    endif()
    set(${result_var} ${found} PARENT_SCOPE)
endfunction()

set(source_globs *.h *.hh *.hpp *.inl *.ipp *.c *.cc *.cpp *.cxx)

set(violations)
set(problems)
set(file_count 0)
set(project_include_count 0)

foreach(folder IN LISTS checked_folders)
    if(NOT IS_DIRECTORY "${root}/${folder}")
        list(APPEND problems "${folder}/ is missing: nothing of it can be checked")
        continue()
    endif()
    set(globs)
    foreach(glob IN LISTS source_globs)
        list(APPEND globs "${root}/${folder}/${glob}")
    endforeach()
    file(GLOB_RECURSE sources LIST_DIRECTORIES false ${globs})
    if(NOT sources)
        list(APPEND problems "${folder}/ holds no source files: nothing of it can be checked")
        continue()
    endif()
    list(SORT sources)

    foreach(source IN LISTS sources)
        math(EXPR file_count "${file_count} + 1")
        file(RELATIVE_PATH source_name "${root}" "${source}")
        get_filename_component(source_dir "${source}" DIRECTORY)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
                continue()
            endif()
            set(form "${CMAKE_MATCH_1}")
            set(name "${CMAKE_MATCH_2}")
            if(folder IN_LIST widget_free_folders)
                is_widget_header("${name}" "${form}" widgets)
                if(widgets)
                    string(STRIP "${line}" line)
                    list(APPEND violations
                         "${source_name}: ${line} (${folder}/ must not include widgets or GUI)")
                    continue()
                endif()
            endif()
            set(found "")
            if(form STREQUAL "\"" AND EXISTS "${source_dir}/${name}"
               AND NOT IS_DIRECTORY "${source_dir}/${name}")
                set(found "${source_dir}/${name}")
            elseif(EXISTS "${root}/${name}" AND NOT IS_DIRECTORY "${root}/${name}")
                set(found "${root}/${name}")
            endif()
            if(found STREQUAL "")
                continue()
            endif()
            file(REAL_PATH "${found}" found)
            file(RELATIVE_PATH found_name "${root}" "${found}")
            if(found_name MATCHES "^\\.\\./" OR NOT found_name MATCHES "/")
                continue()
            endif()
            math(EXPR project_include_count "${project_include_count} + 1")
            string(REGEX REPLACE "/.*" "" found_folder "${found_name}")
            if(found_folder IN_LIST forbidden_${folder})
                string(STRIP "${line}" line)
                list(APPEND violations
                     "${source_name}: ${line} (${folder}/ must not include from ${found_folder}/)")
            elseif(found_name IN_LIST forbidden_files_${folder})
                string(STRIP "${line}" line)
                list(APPEND violations
                     "${source_name}: ${line} (${folder}/ must not include ${found_name})")
            endif()
        endforeach()
    endforeach()
endforeach()

# The session's and the command line's libraries link no widgets or GUI, nor the window's
# library.
foreach(folder session cli)
    if(EXISTS "${root}/${folder}/CMakeLists.txt")
        file(READ "${root}/${folder}/CMakeLists.txt" build)
        string(REGEX REPLACE "#[^\n]*" "" build "${build}")
        if(build MATCHES "(Qt6?::(Widgets|Gui)|nimbrel_app)")
            list(APPEND violations "${folder}/CMakeLists.txt: links ${CMAKE_MATCH_1} "
                                   "(${folder}/ must not link widgets or GUI)")
        endif()
    endif()
endforeach()

foreach(problem IN LISTS problems)
    message("check_layering: ${problem}")
endforeach()
foreach(violation IN LISTS violations)
    message("check_layering: ${violation}")
endforeach()
list(LENGTH violations violation_count)
if(problems OR violation_count GREATER 0)
    message(FATAL_ERROR "check_layering: ${violation_count} include(s) cross a layer")
endif()
message("check_layering: ${file_count} files, ${project_include_count} project includes, "
        "none crosses a layer")
