# What `cmake --install` puts where, so other projects can depend on the SDK:
# the shared libraries with their versioned names, the public headers, a CMake
# package with the components core (Tallygate::core) and dialogs
# (Tallygate::dialogs, where the dialogs are built), pkg-config files, the
# programs and the docs. Components name the Debian package each file goes to
# (see Packaging.cmake):
#   core, core_dev        the library without user interface, its development files
#   dialogs, dialogs_dev  the library with the Qt dialogs, its development files
#   cli                   the command line and the simulator
#   probe                 the tool with its samples, the updater and its extractor
#   python                the Python binding (python/CMakeLists.txt)
#
# Included at the end of the top-level list file, once every target exists.

# Debian's multiarch folder (lib/x86_64-linux-gnu) for any prefix:
# GNUInstallDirs picks it only when configured for /usr, and the packages are
# made from whatever prefix the tree was configured with.
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TALLYGATE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tallygate)
set(TALLYGATE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The updater, its extractor and the tool's samples live together: each
# finds the others beside its own executable, never through PATH.
set(TALLYGATE_TOOL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tallygate)

# Each package's documents go to its own folder, as Debian's packages do.
function(tallygate_install_doc component package)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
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

# tallygate_install_library(TARGET COMPONENT EXPORT_NAME): the shared library
# in COMPONENT, its link name and CMake targets in COMPONENT_dev.
#
# Each library holds the whole core, so a program links one of them. CMake
# refuses a program that would get both: their TALLYGATE_LIBRARY differs.
function(tallygate_install_library target component export_name)
  tallygate_exportable(${target})
  # The public headers are C++20; consumers compile them as such.
  target_compile_features(${target} INTERFACE cxx_std_20)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name} INTERFACE_TALLYGATE_LIBRARY ${export_name})
  set_property(TARGET ${target} APPEND PROPERTY COMPATIBLE_INTERFACE_STRING TALLYGATE_LIBRARY)
  install(TARGETS ${target} EXPORT Tallygate${export_name}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component} NAMELINK_COMPONENT ${component}_dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT Tallygate${export_name}Targets NAMESPACE Tallygate:: FILE Tallygate-${export_name}-targets.cmake
    DESTINATION ${TALLYGATE_CMAKE_DIR} COMPONENT ${component}_dev)
endfunction()

set(TALLYGATE_WITH_DIALOGS OFF)
tallygate_install_library(tallygate_core core core)
if(TARGET tallygate)
  set(TALLYGATE_WITH_DIALOGS ON)
  tallygate_install_library(tallygate dialogs dialogs)
endif()
# Only the public headers; the library's internal ones stay in the tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tallygate
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT core_dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TallygateConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TallygateConfig.cmake
  INSTALL_DESTINATION ${TALLYGATE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TallygateConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/TallygateConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TallygateConfigVersion.cmake
  DESTINATION ${TALLYGATE_CMAKE_DIR} COMPONENT core_dev)

# pkg-config: written when installing, with the prefix installed to, so the
# paths read plainly (/usr/include, never a path climbing out of pkgconfig)
# for the packages and for a temporary prefix alike.
set(TALLYGATE_PC_FILES "tallygate-core core_dev")
if(TALLYGATE_WITH_DIALOGS)
  list(APPEND TALLYGATE_PC_FILES "tallygate-dialogs dialogs_dev")
endif()
foreach(entry IN LISTS TALLYGATE_PC_FILES)
  separate_arguments(entry)
  list(GET entry 0 pc)
  list(GET entry 1 component)
  set(written ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc}.pc)
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in\" \"${written}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${TALLYGATE_PKGCONFIG_DIR}\" TYPE FILE FILES \"${written}\")"
    COMPONENT ${component})
endforeach()

# Programs: the command line and the simulator on PATH; the tool, the
# updater and the extractor together in the tool folder, the tool also
# reachable from PATH through a link. They link the kit's internals
# statically and need no library of the kit at run time.
foreach(program tallygate_cli tallysim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  endif()
endforeach()
foreach(program Tallyprobe Upgrader Compress.ZQ)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${TALLYGATE_TOOL_DIR} COMPONENT probe)
  endif()
endforeach()
if(TARGET Tallyprobe)
  file(RELATIVE_PATH probe_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TALLYGATE_TOOL_DIR}/Tallyprobe)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/links)
  file(CREATE_LINK ${probe_from_bin} ${CMAKE_CURRENT_BINARY_DIR}/links/Tallyprobe SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/links/Tallyprobe DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT probe)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/probe/eg)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/probe/eg DESTINATION ${TALLYGATE_TOOL_DIR} COMPONENT probe)
  endif()
endif()

# Docs: the library's with its development files, the programs' with them.
tallygate_install_doc(core_dev libtallygate-core-dev ${PROJECT_SOURCE_DIR}/README.md)
tallygate_install_doc(cli tallygate-cli ${PROJECT_SOURCE_DIR}/docs/cli.md)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tallygate-cli
  RENAME tallysim.md COMPONENT cli)

# The programs' man pages and the command line's bash completion, where
# man and bash-completion look for them.
include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
if(TARGET tallygate_cli)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/tallygate
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT cli)
endif()
