# Shared build helpers: compiler settings of our own targets, the subfolders of
# the build, and test registration.

function(quorvel_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    if(MSVC)
        return()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wold-style-cast -Wcast-align -Woverloaded-virtual)
    if(QUORVEL_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Adds each listed subfolder. A listed folder without a CMakeLists.txt stops the
# configuration: skipping it would leave its targets out without a word.
function(quorvel_add_subdirectories)
    foreach(dir ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed for the build "
                                "but has no CMakeLists.txt")
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()

# quorvel_add_test(NAME n SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s])
# One GoogleTest executable, registered as one ctest test. Labels select suites:
# unit, ui, channels, native, e2e, windows. Cross builds run it through Wine.
function(quorvel_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    quorvel_target_defaults(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
    if(T_ENVIRONMENT)
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    # The sanitizer build runs only these suites, so it builds only their tests.
    if(TARGET quorvel_sanitizer_suite AND T_LABELS MATCHES "unit|channels|native")
        add_dependencies(quorvel_sanitizer_suite ${T_NAME})
    endif()
endfunction()

# quorvel_add_benchmark(NAME n SOURCES ... [LIBS ...]): run by scripts/bench.sh, never by ctest.
function(quorvel_add_benchmark)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(NOT QUORVEL_BENCHMARKS)
        return()
    endif()
    add_executable(${B_NAME} ${B_SOURCES})
    quorvel_target_defaults(${B_NAME})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark_main)
    set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# quorvel_add_dll_check(TARGET t EXPORTS name...): a windows test that the built
# DLL has every listed export under its plain C name and imports system DLLs only.
function(quorvel_add_dll_check)
    cmake_parse_arguments(D "" "TARGET" "EXPORTS" ${ARGN})
    find_program(QUORVEL_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
    add_test(NAME ${D_TARGET}_dll_exports
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QUORVEL_MINGW_OBJDUMP}
                     -DDLL=$<TARGET_FILE:${D_TARGET}> "-DEXPORTS=${D_EXPORTS}"
                     -P ${PROJECT_SOURCE_DIR}/tests/windows/check_dll.cmake)
    set_tests_properties(${D_TARGET}_dll_exports PROPERTIES LABELS windows)
endfunction()
