# Debian packages made with `cpack -G DEB`, one a component of the install
# rules:
#   libtallygate1      the shared libraries
#   libtallygate-dev   headers, CMake and pkg-config files, the library's docs
#   tallygate-tools    the command line, the simulator, the tool and the updater
#   python3-tallygate  the Python binding
# Dependencies on other packages are read from the binaries (dpkg-shlibdeps);
# the packages of this kit depend on each other at the exact same version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallygate)
set(CPACK_PACKAGE_VENDOR "Tallygate")
set(CPACK_PACKAGE_CONTACT "Tallygate maintainers <maintainers@tallygate.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client kit for the accounting platform's HTTP API")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs link the kit's own library, which is in no installed package
# while the packages are being made: dpkg-shlibdeps finds it in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtallygate1)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtallygate-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(tallygate_dev_depends "nlohmann-json3-dev (>= 3.10)")
if(TALLYGATE_WITH_DIALOGS)
  string(APPEND tallygate_dev_depends ", qt6-base-dev")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${tallygate_dev_depends}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tallygate-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tallygate)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The extension module is built for one Python version.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python${TALLYGATE_PYTHON_VERSION}")

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Tallygate libraries")
cpack_add_component(dev DISPLAY_NAME "Tallygate development files" DEPENDS runtime)
cpack_add_component(tools DISPLAY_NAME "Tallygate programs" DEPENDS runtime)
if(TALLYGATE_BUILD_PYTHON)
  cpack_add_component(python DISPLAY_NAME "Tallygate for Python" DEPENDS runtime)
endif()

# The installed kit and the packages as another project sees them (see the
# two scripts). Not under the sanitizers: outside programs cannot load an
# instrumented library.
if(TALLYGATE_BUILD_TESTS AND TALLYGATE_BUILD_PYTHON AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_test(NAME install_check COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-install.sh ${CMAKE_BINARY_DIR})
  add_test(NAME package_check COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-packages.sh ${CMAKE_BINARY_DIR})
endif()
