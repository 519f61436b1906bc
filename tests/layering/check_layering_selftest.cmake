# Runs check_layering.cmake on small trees written here: one that keeps every rule, and one per
# way an include can cross a layer. Each bad tree must fail and name the offending include, so
# the check is known to catch what it is there for.
#   cmake -DCHECKER=<check_layering.cmake> -DWORK_DIR=<scratch dir> -P check_layering_selftest.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable CHECKER WORK_DIR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "check_layering_selftest: pass -D${variable}=...")
    endif()
endforeach()

set(failures)

# A tree where every folder includes only what it may, in every form the checker reads, and where
# net/ and devsim/ include the system header <net/if.h>, which is not net/.
function(write_good_tree dir)
    file(REMOVE_RECURSE "${dir}")
    file(WRITE "${dir}/util/text.h" "#pragma once\n#include <string>\n")
    file(WRITE "${dir}/util/text.cpp" "#include \"util/text.h\"\n#include \"text.h\"\n")
    file(WRITE "${dir}/config/scramble.h" "#pragma once\n#include \"util/text.h\"\n")
    file(WRITE "${dir}/config/scramble.cpp" "#include <config/scramble.h>\n")
    file(WRITE "${dir}/devices/web_server.h" "#pragma once\n#include \"../util/text.h\"\n")
    file(WRITE "${dir}/devices/web_server.cpp"
         "#include \"devices/web_server.h\"\n#include \"util/text.h\"\n")
    file(WRITE "${dir}/net/protocol.h" "#pragma once\n#include \"util/text.h\"\n")
    file(WRITE "${dir}/net/protocol.cpp"
         "#include \"net/protocol.h\"\n#include <net/if.h>\n#include <QObject>\n")
    file(WRITE "${dir}/devsim/device.h" "#pragma once\n#include \"util/text.h\"\n")
    file(WRITE "${dir}/devsim/udp.cpp"
         "#include \"devsim/device.h\"\n#include <net/if.h>\n#include <QCoreApplication>\n")
    file(WRITE "${dir}/net/socket_layer.h" "#pragma once\n#include \"net/protocol.h\"\n")
    file(WRITE "${dir}/net/endpoint.h" "#pragma once\n#include \"net/socket_layer.h\"\n")
    file(WRITE "${dir}/session/session.h"
         "#pragma once\n#include \"net/endpoint.h\"\n#include <QObject>\n#include <QTimer>\n")
    file(WRITE "${dir}/session/session.cpp"
         "#include \"session/session.h\"\n#include \"devices/web_server.h\"\n")
    file(WRITE "${dir}/session/CMakeLists.txt"
         "# never Qt6::Widgets\ntarget_link_libraries(s PUBLIC nimbrel_net Qt6::Core)\n")
    file(WRITE "${dir}/app/window.h"
         "#pragma once\n#include \"session/session.h\"\n#include \"config/scramble.h\"\n"
         "#include <QWidget>\n")
    file(WRITE "${dir}/app/window.cpp"
         "#include \"app/window.h\"\n#include \"devices/web_server.h\"\n")
    file(WRITE "${dir}/cli/command.h" "#pragma once\n#include \"session/session.h\"\n")
    file(WRITE "${dir}/cli/command.cpp"
         "#include \"cli/command.h\"\n#include \"devices/web_server.h\"\n"
         "#include <QCoreApplication>\n")
    file(WRITE "${dir}/cli/CMakeLists.txt"
         "# no Qt6::Widgets, no nimbrel_app\ntarget_link_libraries(c PUBLIC nimbrel_session)\n")
    # Qt's include folder as QT_INCLUDE_ROOT names it: one widgets class header, one core.
    file(WRITE "${dir}/qt/QtWidgets/QWidget" "")
    file(WRITE "${dir}/qt/QtGui/QPainter" "")
    file(WRITE "${dir}/qt/QtCore/QTimer" "")
    # Tests may include anything; they are not a layer.
    file(WRITE "${dir}/tests/tst_window.cpp" "#include \"app/window.h\"\n")
endfunction()

function(run_checker dir result_var output_var)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${dir} -DQT_INCLUDE_ROOT=${dir}/qt
                            -P "${CHECKER}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${result_var} "${result}" PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# expect_pass(<case>): the good tree passes.
function(expect_pass case)
    set(dir "${WORK_DIR}/${case}")
    write_good_tree("${dir}")
    run_checker("${dir}" result output)
    if(NOT result EQUAL 0 OR NOT output MATCHES "none crosses a layer")
        set(failures "${failures};${case}: expected a pass, got exit ${result}:\n${output}"
            PARENT_SCOPE)
    endif()
endfunction()

# expect_fail(<case> <file> <line> <folder>): the good tree with <file> (re)written to hold <line>
# fails, and the checker names <file>, <line> and the folder it must not include from.
function(expect_fail case file line folder)
    string(REGEX REPLACE "/.*" "" from "${file}")
    expect_refusal(${case} ${file} "${line}" "${from}/ must not include from ${folder}/")
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# expect_refusal(<case> <file> <line> <reason>): as expect_fail, for a refusal given in words.
function(expect_refusal case file line reason)
    set(dir "${WORK_DIR}/${case}")
    write_good_tree("${dir}")
    file(WRITE "${dir}/${file}" "#pragma once\n${line}\n")
    string(STRIP "${line}" shown)
    set(expected "${file}: ${shown} (${reason})")
    run_checker("${dir}" result output)
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        string(CONCAT failure "${case}: expected a failure naming '${expected}', got exit "
                      "${result}:\n${output}")
        set(failures "${failures};${failure}" PARENT_SCOPE)
    endif()
endfunction()

expect_pass(good_tree)

expect_fail(util_includes_app util/text.cpp "#include \"app/window.h\"" app)
expect_fail(util_includes_net_angle util/text.h "#include <net/protocol.h>" net)
expect_fail(config_includes_net config/scramble.cpp "#include \"net/protocol.h\"" net)
expect_fail(devices_includes_app_relative devices/web_server.cpp "#include \"../app/window.h\""
            app)
expect_fail(devices_includes_net_spaced devices/web_server.h "  #  include   \"net/protocol.h\""
            net)
expect_fail(devices_subfolder_includes_app devices/rules/panel.cpp "#include \"app/window.h\"" app)
expect_fail(net_includes_app net/protocol.cpp "#include <app/window.h>" app)
expect_fail(devsim_includes_config devsim/udp.cpp "#include \"config/scramble.h\"" config)
expect_fail(devsim_includes_net devsim/device.h "#include \"net/protocol.h\"" net)
expect_fail(devsim_includes_app devsim/udp.cpp "#include \"app/window.h\" // for the captions" app)
expect_fail(session_includes_app session/session.cpp "#include \"app/window.h\"" app)
expect_fail(net_includes_session net/endpoint.h "#include \"session/session.h\"" session)
expect_refusal(app_includes_socket_layer app/window.cpp "#include \"net/socket_layer.h\""
               "app/ must not include net/socket_layer.h")
expect_refusal(session_includes_a_widget session/session.cpp "#include <QWidget>"
               "session/ must not include widgets or GUI")
expect_refusal(session_includes_gui_module session/session.h "#include <QtGui/QPainter>"
               "session/ must not include widgets or GUI")
expect_refusal(devices_includes_gui devices/web_server.cpp "#include <QPainter>"
               "devices/ must not include widgets or GUI")
expect_fail(cli_includes_app cli/command.cpp "#include \"app/window.h\"" app)
expect_refusal(cli_includes_a_widget cli/command.cpp "#include <QWidget>"
               "cli/ must not include widgets or GUI")
expect_refusal(cli_includes_gui_module cli/command.cpp "#include <QtGui/QPainter>"
               "cli/ must not include widgets or GUI")
expect_fail(devsim_includes_cli devsim/udp.cpp "#include \"cli/command.h\"" cli)

# The session's or the command line's library linking widgets, or the window's library, fails
# too, naming what it links.
foreach(case "session|Qt6::Widgets" "cli|Qt6::Widgets" "cli|nimbrel_app" "cli|Qt6::Gui")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 folder)
    list(GET parts 1 library)
    string(MAKE_C_IDENTIFIER "${folder}_links_${library}" name)
    set(dir "${WORK_DIR}/${name}")
    write_good_tree("${dir}")
    file(WRITE "${dir}/${folder}/CMakeLists.txt" "target_link_libraries(s PUBLIC ${library})\n")
    run_checker("${dir}" result output)
    if(result EQUAL 0 OR NOT output MATCHES "${folder}/CMakeLists.txt: links ${library}")
        list(APPEND failures "${name}: expected a failure, got exit ${result}:\n${output}")
    endif()
endforeach()

# A folder that has gone (renamed, say) must not pass unchecked.
set(dir "${WORK_DIR}/folder_missing")
write_good_tree("${dir}")
file(REMOVE_RECURSE "${dir}/devices")
run_checker("${dir}" result output)
if(result EQUAL 0 OR NOT output MATCHES "devices/ is missing")
    string(CONCAT failure "folder_missing: expected a failure for the missing devices/, got exit "
                  "${result}:\n${output}")
    list(APPEND failures "${failure}")
endif()

list(FILTER failures EXCLUDE REGEX "^$")
if(failures)
    foreach(failure IN LISTS failures)
        message("check_layering_selftest: ${failure}")
    endforeach()
    message(FATAL_ERROR "check_layering_selftest: the checker missed or mistook a case")
endif()
message("check_layering_selftest: every crossing caught, the good tree passes")
