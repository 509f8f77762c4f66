# Helpers for the project's targets and tests.
find_program(VARA_WINE wine REQUIRED)
find_program(VARA_PYTHON python3 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VARA_WINE})

# vara_add_gtest(name SOURCES ... LIBS ... [FAKESERVER] [SERIAL] [TIMEOUT s] [LABELS ...]
#                [LOCKS ...])
# A GoogleTest program with our main, run under Wine by ctest. FAKESERVER runs it
# beside a fresh set of fake firm servers; SERIAL keeps GUI tests that need the
# desktop to themselves; LOCKS names shared state (such as the registry's system
# proxy) that tests holding the same lock never touch at the same time.
function(vara_add_gtest name)
    cmake_parse_arguments(T "FAKESERVER;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE vara_testmain ${T_LIBS})
    if(T_FAKESERVER)
        add_test(NAME ${name}
                 COMMAND ${VARA_PYTHON} ${CMAKE_SOURCE_DIR}/fakeserver/with_fakeserver.py --
                         ${VARA_WINE} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        ENVIRONMENT "VARA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VARA_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(T_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(T_LOCKS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    endif()
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# vara_add_bench(name SOURCES ... LIBS ...): a timed program, built but not run by ctest.
function(vara_add_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS})
endfunction()

# vara_register_com_server(target): the test and demo commands register the DLL
# with regsvr32 in the Wine prefix before anything runs.
function(vara_register_com_server target)
    set_property(GLOBAL APPEND PROPERTY VARA_COM_SERVER_TARGETS ${target})
endfunction()
