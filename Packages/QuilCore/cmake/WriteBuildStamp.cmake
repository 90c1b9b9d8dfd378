# Run at every build (cmake -P): writes the build number and commit of the
# sources into OUTPUT. configure_file leaves an unchanged file untouched, so a
# build without a new commit recompiles nothing.
# Inputs: SOURCE_DIR, OUTPUT, TEMPLATE, QUIL_VERSION, QUIL_COMPILER_CODE.
set(QUIL_BUILD_NUMBER "0")
set(QUIL_COMMIT_HASH "unknown")
find_program(QUIL_GIT git)
if(QUIL_GIT)
    execute_process(COMMAND ${QUIL_GIT} -C ${SOURCE_DIR} rev-parse --verify -q HEAD
        OUTPUT_VARIABLE head RESULT_VARIABLE head_result
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(head_result EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
        string(SUBSTRING "${head}" 0 7 QUIL_COMMIT_HASH)
        execute_process(COMMAND ${QUIL_GIT} -C ${SOURCE_DIR} rev-list --count HEAD
            OUTPUT_VARIABLE count RESULT_VARIABLE count_result
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(count_result EQUAL 0 AND count MATCHES "^[0-9]+$")
            set(QUIL_BUILD_NUMBER "${count}")
        endif()
    endif()
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
