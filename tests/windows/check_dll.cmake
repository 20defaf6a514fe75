# Checks a built DLL: every export under its plain C name, and no DLL dependency
# beyond the system's own. Run with -DOBJDUMP=... -DDLL=... -DEXPORTS=name;name;...
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${DLL}")
endif()

foreach(name ${EXPORTS})
    if(NOT dump MATCHES "\\] ${name}\n")
        message(FATAL_ERROR "export ${name} is missing or decorated")
    endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line ${imports})
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|user32|msvcrt|ntdll|advapi32|ole32|api-ms-win-[a-z0-9-]+)\\.dll$")
        message(FATAL_ERROR "${DLL} depends on ${dll}, which is not a system DLL")
    endif()
endforeach()
message(STATUS "exports and imports of ${DLL} are as expected")
