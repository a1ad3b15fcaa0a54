# What `cmake --install` puts where, so other projects can depend on the SDK:
# the shared libraries with their versioned names, the public headers, a CMake
# package (Tallygate::core, and Tallygate::tallygate where the dialogs are
# built), pkg-config files, the programs and the docs. Components name the
# Debian package each file goes to (see Packaging.cmake).
#
# Included at the end of the top-level list file, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TALLYGATE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tallygate)
set(TALLYGATE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The updater, its extractor and the tool's samples live together: each
# finds the others beside its own executable, never through PATH.
set(TALLYGATE_TOOL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tallygate)
set(TALLYGATE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tallygate)

# The run path from an installed program to the installed libraries, kept
# relative so the whole tree can be moved (a temporary prefix, a package).
function(tallygate_install_rpath target from_dir)
  file(RELATIVE_PATH to_lib /prefix/${from_dir} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
endfunction()

# A target's own include folders point into the source tree; consumers of
# the installed package take them from the install prefix instead.
function(tallygate_exportable target)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "^\\$<")
      list(APPEND wrapped "${dir}")
    else()
      list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
endfunction()

# The libraries: Tallygate::core always, Tallygate::tallygate with the dialogs.
set(TALLYGATE_LIBRARIES tallygate_core)
set_target_properties(tallygate_core PROPERTIES EXPORT_NAME core)
set(TALLYGATE_WITH_DIALOGS OFF)
if(TARGET tallygate)
  list(APPEND TALLYGATE_LIBRARIES tallygate)
  set_target_properties(tallygate PROPERTIES EXPORT_NAME tallygate)
  set(TALLYGATE_WITH_DIALOGS ON)
endif()
foreach(lib IN LISTS TALLYGATE_LIBRARIES)
  tallygate_exportable(${lib})
  # The public headers are C++20; consumers compile them as such.
  target_compile_features(${lib} INTERFACE cxx_std_20)
endforeach()
install(TARGETS ${TALLYGATE_LIBRARIES} EXPORT TallygateTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Only the public headers; the library's internal ones stay in the tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tallygate
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT TallygateTargets NAMESPACE Tallygate:: DESTINATION ${TALLYGATE_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TallygateConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TallygateConfig.cmake
  INSTALL_DESTINATION ${TALLYGATE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TallygateConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/TallygateConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TallygateConfigVersion.cmake
  DESTINATION ${TALLYGATE_CMAKE_DIR} COMPONENT dev)

# pkg-config: the prefix is found from the .pc file's own place, so the
# files stay right wherever the tree is installed or unpacked.
file(RELATIVE_PATH TALLYGATE_PC_TO_PREFIX /prefix/${TALLYGATE_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" TALLYGATE_PC_TO_PREFIX "${TALLYGATE_PC_TO_PREFIX}")
set(TALLYGATE_PC_FILES tallygate-core)
if(TALLYGATE_WITH_DIALOGS)
  list(APPEND TALLYGATE_PC_FILES tallygate)
endif()
foreach(pc IN LISTS TALLYGATE_PC_FILES)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${TALLYGATE_PKGCONFIG_DIR} COMPONENT dev)
endforeach()

# Programs: the command line and the simulator on PATH; the tool, the
# updater and the extractor together in the tool folder, the tool also
# reachable from PATH through a link.
foreach(program tallygate_cli tallysim)
  if(TARGET ${program})
    tallygate_install_rpath(${program} ${CMAKE_INSTALL_BINDIR})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
foreach(program Tallyprobe Upgrader Compress.ZQ)
  if(TARGET ${program})
    tallygate_install_rpath(${program} ${TALLYGATE_TOOL_DIR})
    install(TARGETS ${program} RUNTIME DESTINATION ${TALLYGATE_TOOL_DIR} COMPONENT tools)
  endif()
endforeach()
if(TARGET Tallyprobe)
  file(RELATIVE_PATH probe_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TALLYGATE_TOOL_DIR}/Tallyprobe)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/links)
  file(CREATE_LINK ${probe_from_bin} ${CMAKE_CURRENT_BINARY_DIR}/links/Tallyprobe SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/links/Tallyprobe DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/probe/eg)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/probe/eg DESTINATION ${TALLYGATE_TOOL_DIR} COMPONENT tools)
endif()

# Docs: the library's with the development files, the programs' with them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/python.md
  DESTINATION ${TALLYGATE_DOC_DIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/cli.md DESTINATION ${TALLYGATE_DOC_DIR} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${TALLYGATE_DOC_DIR} RENAME tallysim.md COMPONENT tools)

# The programs' man pages and the command line's bash completion, where
# man and bash-completion look for them.
include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
if(TARGET tallygate_cli)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/tallygate
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tools)
endif()
