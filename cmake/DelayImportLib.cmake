# cmake -DNM= -DAR= -DAS= -DDLLTOOL= -DIMPLIB= -DDLL= -DOUT= [-DKILL_AT=ON] -P DelayImportLib.cmake
# Makes OUT, a library of the same name as the system's import library IMPLIB,
# through which DLL is loaded at the first call of one of its functions instead
# of before the program starts. The import library's static members (ws2_32's
# address helpers) are carried over unchanged.
#
# The linker drops the jump stub of an import that is only called through its
# __imp_ pointer, but a delay import's pointer starts out at its stub: the
# library's member vara_delay_keep_<DLL> refers to every stub, and the program
# links it with --undefined.
cmake_policy(SET CMP0057 NEW)  # IN_LIST
execute_process(COMMAND ${NM} -A --defined-only ${IMPLIB} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "nm failed on ${IMPLIB}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exports "")
set(stubs "")
set(import_members "")
foreach(line IN LISTS lines)
    # "<archive>:<member>:<address> <type> <name>"
    if(line MATCHES "^[^:]+:([^:]+):[0-9a-fA-F]+ I __imp_(.+)$")
        set(member ${CMAKE_MATCH_1})
        set(name ${CMAKE_MATCH_2})
        list(APPEND stubs "${name}")
        # 32-bit C symbols carry a leading underscore after __imp_.
        if(KILL_AT AND name MATCHES "^_")
            string(SUBSTRING "${name}" 1 -1 name)
        endif()
        list(APPEND exports "${name}")
        list(APPEND import_members ${member})
    elseif(line MATCHES "^[^:]+:([^:]+):[0-9a-fA-F]+ . (__head_|_head_|.*_iname$)")
        list(APPEND import_members ${CMAKE_MATCH_1})
    endif()
endforeach()
list(REMOVE_DUPLICATES exports)
list(REMOVE_DUPLICATES stubs)
if(NOT exports)
    message(FATAL_ERROR "no imports found in ${IMPLIB}")
endif()
get_filename_component(work ${OUT} DIRECTORY)
set(work ${work}/${DLL}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
list(JOIN exports "\n" body)
file(WRITE ${work}/${DLL}.def "LIBRARY ${DLL}.dll\nEXPORTS\n${body}\n")
set(kill "")
if(KILL_AT)
    set(kill -k)
endif()
file(REMOVE ${OUT})
# dlltool names the library's own symbols after the file name it is given.
get_filename_component(name ${OUT} NAME)
execute_process(COMMAND ${DLLTOOL} ${kill} --input-def ${DLL}.def --dllname ${DLL}.dll
                        --output-delaylib ${name}
                WORKING_DIRECTORY ${work} RESULT_VARIABLE rc)
file(RENAME ${work}/${name} ${OUT})
if(rc)
    message(FATAL_ERROR "dlltool failed for ${DLL}")
endif()
set(word .quad)
if(KILL_AT)
    set(word .long)
endif()
list(JOIN stubs "\n\t${word} " refs)
file(WRITE ${work}/keep.s
     "\t.section .rdata\n\t.globl vara_delay_keep_${DLL}\nvara_delay_keep_${DLL}:\n\t${word} ${refs}\n")
execute_process(COMMAND ${AS} keep.s -o vara_delay_keep_${DLL}.o WORKING_DIRECTORY ${work}
                RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "as failed for ${DLL}")
endif()
execute_process(COMMAND ${AR} rs ${OUT} vara_delay_keep_${DLL}.o WORKING_DIRECTORY ${work}
                RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "ar failed for ${DLL}")
endif()
execute_process(COMMAND ${AR} t ${IMPLIB} OUTPUT_VARIABLE members)
string(REPLACE "\n" ";" members "${members}")
set(static "")
foreach(m IN LISTS members)
    if(m AND NOT m IN_LIST import_members)
        list(APPEND static ${m})
    endif()
endforeach()
if(static)
    execute_process(COMMAND ${AR} x ${IMPLIB} ${static} WORKING_DIRECTORY ${work})
    execute_process(COMMAND ${AR} rs ${OUT} ${static} WORKING_DIRECTORY ${work} RESULT_VARIABLE rc)
    if(rc)
        message(FATAL_ERROR "ar failed for ${DLL}")
    endif()
endif()
file(REMOVE_RECURSE ${work})
