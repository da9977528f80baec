# tw_library(NAME DIR <dir> [RECURSE] [LINKS ...])
# A static library of every .cpp in <dir> (and below with RECURSE); an interface library while the
# folder holds headers only.
function(tw_library name)
    cmake_parse_arguments(ARG "RECURSE" "DIR" "LINKS" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
        file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
        file(GLOB headers CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
    endif()
    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        # Only libraries built on Qt need the meta-object compiler.
        if(NOT "${ARG_LINKS}" MATCHES "Qt6::")
            set_target_properties(${name} PROPERTIES AUTOMOC OFF)
        endif()
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
endfunction()

# The agent's bundle; the settings program's bundle sits inside it.
set(TW_APP_BUNDLE "${CMAKE_BINARY_DIR}/Tonwell.app")
set(TW_SETTINGS_BUNDLE "${TW_APP_BUNDLE}/Contents/Helpers/Tonwell Settings.app")

# tw_bundle(TARGET <target> BUNDLE <dir> IDENTIFIER <id> NAME <name>)
# Puts the program at <dir>/Contents/MacOS/<name>, writes Contents/Info.plist and copies Resources/.
function(tw_bundle)
    cmake_parse_arguments(ARG "" "TARGET;BUNDLE;IDENTIFIER;NAME" "" ${ARGN})
    set_target_properties(${ARG_TARGET} PROPERTIES
        OUTPUT_NAME "${ARG_NAME}"
        RUNTIME_OUTPUT_DIRECTORY "${ARG_BUNDLE}/Contents/MacOS")
    set(TW_BUNDLE_IDENTIFIER "${ARG_IDENTIFIER}")
    set(TW_BUNDLE_NAME "${ARG_NAME}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/Info.plist.in "${ARG_BUNDLE}/Contents/Info.plist" @ONLY)
    # Copied afresh whenever a resource changes, is added, moved or removed, not only when the program is
    # linked. The list file changes only when the list does.
    file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Resources/*)
    set(list "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.resources.list")
    file(CONFIGURE OUTPUT "${list}" CONTENT "${resources}")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.resources.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${ARG_BUNDLE}/Contents/Resources"
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/Resources "${ARG_BUNDLE}/Contents/Resources"
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS ${resources} "${list}"
        VERBATIM)
    add_custom_target(${ARG_TARGET}_resources ALL DEPENDS "${stamp}")
    add_dependencies(${ARG_TARGET} ${ARG_TARGET}_resources)
endfunction()
