# Turns files into a C++ source of byte arrays at build time, so the program carries its
# pages and icons byte for byte without a resource section.
#
#   orvane_embed(<target> NAMESPACE <ns> FILES <name>=<path> ...)
#
# generates <ns>::FindEmbedded(std::string_view name) -> std::span<const unsigned char>.
set(ORVANE_WRITE_EMBEDDED "${CMAKE_CURRENT_LIST_DIR}/WriteEmbedded.cmake")

function(orvane_embed target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp")
    set(deps "")
    set(pairs "")
    foreach(item IN LISTS ARG_FILES)
        string(REPLACE "=" ";" parts "${item}")
        list(GET parts 0 name)
        list(GET parts 1 path)
        get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND deps "${path}")
        string(APPEND pairs "${name}=${path}|")
    endforeach()
    add_custom_command(
        OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DNAMESPACE=${ARG_NAMESPACE}" "-DPAIRS=${pairs}"
                -P "${ORVANE_WRITE_EMBEDDED}"
        DEPENDS ${deps} "${ORVANE_WRITE_EMBEDDED}"
        COMMENT "Embedding resources for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE "${out}")
endfunction()
