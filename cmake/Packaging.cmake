# Debian packages made with `cpack -G DEB`, one a component of the install
# rules (see Install.cmake):
#   libtallygate-core1        core            the library without user interface
#   libtallygate-core-dev     core_dev        its headers, CMake and pkg-config files
#   libtallygate-dialogs1     dialogs         the library with the Qt dialogs
#   libtallygate-dialogs-dev  dialogs_dev     its link name, CMake and pkg-config files
#   tallygate-cli             cli             the command line and the simulator
#   tallyprobe                probe           the tool, its samples, the updater
#   python3-tallygate         python          the Python binding
# Dependencies on other packages are read from the binaries (dpkg-shlibdeps);
# the packages of this kit depend on each other at the exact same version.
# Neither the core packages nor the command line bring any Qt package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallygate)
set(CPACK_PACKAGE_VENDOR "Tallygate")
set(CPACK_PACKAGE_CONTACT "Tallygate maintainers <maintainers@tallygate.invalid>")
# No summary shared by all packages: each has its own (tallygate_package).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules run with the prefix /usr and the staging folder as
# DESTDIR, so what they write (the pkg-config files) names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Programs built against a later 1.x keep working: the libraries only grow.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(TALLYGATE_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# The text shared by every package's description, after its own first line.
set(TALLYGATE_ABOUT
  "Tallygate is a client kit for the accounting platform's HTTP API: it signs\n"
  "and sends the platform's calls, reads and pushes account data, and keeps\n"
  "the connection settings in a per-user store.\n")

# tallygate_package(COMPONENT NAME SECTION SUMMARY PARAGRAPH): the package of
# COMPONENT, with the policy files every Debian package carries in its
# documentation folder: the copyright and the changelog.
function(tallygate_package component name section summary paragraph)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  string(JOIN "" about ${TALLYGATE_ABOUT})
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${summary}\n${about}.\n${paragraph}" PARENT_SCOPE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/copyright ${TALLYGATE_DEB_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
  # Lintian's overrides: the one every package of the kit needs, then the
  # package's own from packaging/deb/NAME.lintian-overrides.
  set(overrides ${CMAKE_BINARY_DIR}/deb/${name}.lintian-overrides)
  file(WRITE ${overrides}
    "# Not uploaded to Debian's archive: there is no bug asking for the package to close.\n"
    "${name}: initial-upload-closes-no-bugs\n")
  set(own ${PROJECT_SOURCE_DIR}/packaging/deb/${name}.lintian-overrides)
  if(EXISTS ${own})
    file(READ ${own} text)
    file(APPEND ${overrides} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${own})
  endif()
  install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${name}
    COMPONENT ${component})
endfunction()

# The changelog, compressed as Debian wants it: at most, with no time stamp.
find_program(TALLYGATE_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/changelog.in ${CMAKE_BINARY_DIR}/deb/changelog.Debian @ONLY)
execute_process(COMMAND ${TALLYGATE_GZIP} -9nf ${CMAKE_BINARY_DIR}/deb/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
set(TALLYGATE_DEB_CHANGELOG ${CMAKE_BINARY_DIR}/deb/changelog.Debian.gz)

# A library package (after tallygate_package): an ldconfig trigger instead
# of the postinst and postrm calling ldconfig that CPack writes for a library
# in /usr/lib/*; CPack writes none only when the package brings its own.
function(tallygate_library_package component name)
  string(TOUPPER ${component} upper)
  file(APPEND ${CMAKE_BINARY_DIR}/deb/${name}.lintian-overrides
    "# Empty on purpose: the ldconfig trigger does the work CPack's scripts would.\n"
    "${name}: maintainer-script-empty [postinst]\n"
    "${name}: maintainer-script-empty [postrm]\n")
  set(folder ${CMAKE_BINARY_DIR}/deb/library)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/library.triggers ${folder}/triggers COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/library.maintscript ${folder}/postinst COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/library.maintscript ${folder}/postrm COPYONLY)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${folder}/triggers ${folder}/postinst ${folder}/postrm PARENT_SCOPE)
endfunction()

tallygate_package(core libtallygate-core1 libs
  "client kit for an accounting platform's HTTP API - core library"
  "This package holds the shared library without any user interface. It\nneeds no Qt and suits headless services.")
tallygate_package(core_dev libtallygate-core-dev libdevel
  "client kit for an accounting platform's HTTP API - core development files"
  "This package holds the public headers, the link name of the core library,\nits CMake package (Tallygate::core) and its pkg-config file\n(tallygate-core), none of which needs Qt.")
tallygate_library_package(core libtallygate-core1)
set(CPACK_DEBIAN_CORE_DEV_PACKAGE_DEPENDS "nlohmann-json3-dev (>= 3.10)")
set(tallygate_components core core_dev)

if(TALLYGATE_WITH_DIALOGS)
  tallygate_package(dialogs libtallygate-dialogs1 libs
    "client kit for an accounting platform's HTTP API - library with Qt dialogs"
    "This package holds the shared library with the kit's Qt dialogs, for\nprograms that let their user set the connection on screen. It holds the\nwhole core as well: a program links either this library or the core one.")
  tallygate_package(dialogs_dev libtallygate-dialogs-dev libdevel
    "client kit for an accounting platform's HTTP API - Qt dialogs development files"
    "This package holds the link name of the library with the Qt dialogs, its\nCMake component (Tallygate::dialogs) and its pkg-config file\n(tallygate-dialogs).")
  tallygate_library_package(dialogs libtallygate-dialogs1)
  set(CPACK_DEBIAN_DIALOGS_DEV_PACKAGE_DEPENDS "qt6-base-dev")
  list(APPEND tallygate_components dialogs dialogs_dev)
endif()
if(TARGET tallygate_cli)
  tallygate_package(cli tallygate-cli utils
    "command line and platform simulator for the Tallygate client kit"
    "This package holds the command line tallygate, which makes the kit's\ncalls and changes its settings from a shell, and tallysim, a local\nstand-in for the platform for offline development and tests. Neither\nneeds a display or Qt.")
  list(APPEND tallygate_components cli)
endif()
if(TARGET Tallyprobe)
  tallygate_package(probe tallyprobe devel
    "Qt workbench to try and debug the accounting platform's HTTP calls"
    "This package holds Tallyprobe, a desktop tool that builds, signs, sends\nand times the platform's calls and shows their answers, with its samples,\nthe updater Upgrader and its extractor.")
  list(APPEND tallygate_components probe)
endif()
if(TALLYGATE_BUILD_PYTHON)
  tallygate_package(python python3-tallygate python
    "Python 3 binding of the Tallygate client kit"
    "This package holds the module tallygate for Debian's Python 3, with the\nkit's calls, custdata request bodies and settings.")
  # The extension module is built for one Python version.
  string(REPLACE "." ";" python_version ${TALLYGATE_PYTHON_VERSION})
  list(GET python_version 0 python_major)
  list(GET python_version 1 python_minor)
  math(EXPR python_next "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${TALLYGATE_PYTHON_VERSION}~), python3 (<< ${python_major}.${python_next})")
  # Byte-compiled on install and cleaned away on removal, as Debian does.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/python3-tallygate.postinst ${CMAKE_BINARY_DIR}/deb/python/postinst COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/python3-tallygate.prerm ${CMAKE_BINARY_DIR}/deb/python/prerm COPYONLY)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/deb/python/postinst ${CMAKE_BINARY_DIR}/deb/python/prerm)
  list(APPEND tallygate_components python)
endif()

include(CPack)
foreach(component IN LISTS tallygate_components)
  cpack_add_component(${component})
endforeach()
cpack_add_component(core_dev DEPENDS core)
if(TALLYGATE_WITH_DIALOGS)
  # The headers and the CMake package come with the core's development files.
  cpack_add_component(dialogs_dev DEPENDS dialogs core_dev)
endif()

# The installed kit and the packages as another project sees them (see the
# two scripts). Not under the sanitizers: outside programs cannot load an
# instrumented library.
if(TALLYGATE_BUILD_TESTS AND TALLYGATE_BUILD_PYTHON AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_test(NAME install_check COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-install.sh ${CMAKE_BINARY_DIR})
  add_test(NAME package_check COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-packages.sh ${CMAKE_BINARY_DIR})
endif()
