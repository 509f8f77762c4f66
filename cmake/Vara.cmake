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

# vara_delay_load(target dll...): the target loads these system DLLs at the first
# call of one of their functions instead of before it starts, through libraries
# of the system import libraries' names found first on its link line.
function(vara_delay_load target)
    find_program(VARA_DLLTOOL ${VARA_MINGW_TRIPLE}-dlltool REQUIRED)
    find_program(VARA_AS ${VARA_MINGW_TRIPLE}-as REQUIRED)
    set(dir ${CMAKE_BINARY_DIR}/delayload/${target})
    set(kill OFF)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(kill ON)  # stdcall names are imported without their @n
    endif()
    set(outs "")
    foreach(dll ${ARGN})
        find_library(VARA_IMPLIB_${dll} NAMES ${dll} REQUIRED NO_CACHE)
        set(out ${dir}/lib${dll}.a)
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DAR=${CMAKE_AR} -DAS=${VARA_AS}
                    -DDLLTOOL=${VARA_DLLTOOL}
                    -DIMPLIB=${VARA_IMPLIB_${dll}} -DDLL=${dll} -DOUT=${out} -DKILL_AT=${kill}
                    -P ${CMAKE_SOURCE_DIR}/cmake/DelayImportLib.cmake
            DEPENDS ${VARA_IMPLIB_${dll}} ${CMAKE_SOURCE_DIR}/cmake/DelayImportLib.cmake
            COMMENT "Delay-import library for ${dll}.dll")
        list(APPEND outs ${out})
        target_link_options(${target} PRIVATE -Wl,--undefined=vara_delay_keep_${dll})
    endforeach()
    # A library left from an earlier list would still be found first.
    file(GLOB old ${dir}/*.a)
    foreach(f ${old})
        if(NOT f IN_LIST outs)
            file(REMOVE ${f})
        endif()
    endforeach()
    # Changing the list relinks the target.
    file(CONFIGURE OUTPUT ${dir}/list.txt CONTENT "${ARGN}\n")
    add_custom_target(${target}_delayload DEPENDS ${outs})
    add_dependencies(${target} ${target}_delayload)
    target_link_directories(${target} BEFORE PRIVATE ${dir})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outs} ${dir}/list.txt)
endfunction()

# vara_ship_stripped(target...), called in the targets' folder: the files that
# ship go without their symbols and debug sections, which stay beside them in
# NAME.debug, named by the stripped file (.gnu_debuglink) for debuggers and
# crash reports. Their sections lie on page boundaries in the file, so that
# Wine maps them from it: it copies the sections of a file aligned on 512 bytes
# into private memory (7 MB for the program and the two libraries).
function(vara_ship_stripped)
    foreach(target ${ARGN})
        target_link_options(${target} PRIVATE -Wl,--file-alignment,0x1000)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
                    $<TARGET_FILE_NAME:${target}>.debug
            COMMAND ${CMAKE_OBJCOPY} --strip-all
                    --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
                    $<TARGET_FILE_NAME:${target}>
            WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
            VERBATIM)
    endforeach()
endfunction()
