# Helpers every package uses, so that warnings, moc, precompiled headers and test
# registration are set in one place.

set(CMAKE_AUTOMOC ON)

# The headers most sources include; precompiled per target to keep a clean build short.
set(QUIL_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QDateTime>
    <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <memory> <string> <vector> <functional> <chrono> <mutex> <optional>)

function(quil_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_precompile_headers(${target} PRIVATE ${QUIL_PCH_HEADERS})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/QuilLayers.cmake)

# quil_add_package(Name LAYER layer SOURCES ... [HEADERS ...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Public headers live in include/<Name>/ (or include/QuilPlatform/ for the
# platform targets); a header named after a source is added to the target so
# that moc sees its Q_OBJECT. LAYER is one of QUIL_LAYERS (QuilLayers.cmake);
# targets sharing an include prefix are one package.
function(quil_add_package name)
    cmake_parse_arguments(ARG "" "INCLUDE_PREFIX;LAYER" "SOURCES;HEADERS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    set(prefix ${name})
    if(ARG_INCLUDE_PREFIX)
        set(prefix ${ARG_INCLUDE_PREFIX})
    endif()
    set(headers ${ARG_HEADERS})
    foreach(src IN LISTS ARG_SOURCES)
        get_filename_component(base ${src} NAME_WE)
        set(candidate ${CMAKE_CURRENT_SOURCE_DIR}/include/${prefix}/${base}.h)
        if(EXISTS ${candidate})
            list(APPEND headers ${candidate})
        endif()
    endforeach()
    add_library(${name} STATIC ${ARG_SOURCES} ${headers})
    target_include_directories(${name}
        PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    quil_target_defaults(${name})
    quil_declare_layer(${name} LAYER "${ARG_LAYER}" PACKAGE ${prefix})
endfunction()

# quil_add_tests(Package file.cpp ... [DEPS ...]): one GoogleTest executable per
# package, each test run as its own CTest case.
function(quil_add_tests package)
    if(NOT QUIL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    set(target ${package}Tests)
    add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${target} PRIVATE ${package} QuilTestSupport ${ARG_DEPS}
        GTest::gtest GTest::gmock)
    quil_target_defaults(${target})
    # A package's tests sit in its layer: they may use what the package may.
    get_target_property(layer ${package} QUIL_LAYER)
    get_target_property(owner ${package} QUIL_PACKAGE)
    quil_declare_layer(${target} LAYER ${layer} PACKAGE ${owner} TEST)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 240 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# quil_add_benchmark(Name file.cpp ... [WIDGETS] [DEPS ...]): a Google Benchmark
# executable that bench/run.sh runs; WIDGETS gives it a QApplication.
function(quil_add_benchmark name)
    cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/bench/BenchMain.cpp)
    # The main holds every benchmark to this machine (QuilPlatformNet's policy).
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} QuilPlatformNet benchmark::benchmark Qt6::Core)
    if(ARG_WIDGETS)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
        target_compile_definitions(${name} PRIVATE QUIL_BENCH_WIDGETS)
    endif()
    quil_target_defaults(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/benchmarks)
endfunction()
