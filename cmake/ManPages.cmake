# Man pages of the programs, made at build time by help2man from each
# program's own --help, so a page never says other than the program does.
# Gzipped as Debian installs them; installed with the programs' component.
#
# Included from Install.cmake, once the programs' targets exist.
find_program(TALLYGATE_HELP2MAN help2man)
if(NOT TALLYGATE_HELP2MAN)
  message(FATAL_ERROR "help2man is missing: run scripts/setup.sh")
endif()

set(TALLYGATE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TALLYGATE_MAN_PAGES "")

# tallygate_man_page(TARGET PROGRAM "WHAT IT IS" COMPONENT)
function(tallygate_man_page target program what component)
  if(NOT TARGET ${target})
    return()
  endif()
  set(page ${TALLYGATE_MAN_DIR}/${program}.1)
  # Run by name from its folder, so the page shows the program's name
  # rather than the build's path to it. An instrumented build's programs
  # must not fail on what Qt keeps until exit.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TALLYGATE_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${target}>:$ENV{PATH}" QT_QPA_PLATFORM=offscreen
            ASAN_OPTIONS=detect_leaks=0
            ${TALLYGATE_HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
            --name=${what} --output=${page} ${program}
    COMMAND gzip -9nf ${page}
    DEPENDS ${target}
    VERBATIM)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  set(TALLYGATE_MAN_PAGES ${TALLYGATE_MAN_PAGES} ${page}.gz PARENT_SCOPE)
endfunction()

tallygate_man_page(tallygate_cli tallygate "call the accounting platform's open API from a shell" cli)
tallygate_man_page(tallysim tallysim "local stand-in for the accounting platform, for development and tests" cli)
tallygate_man_page(Tallyprobe Tallyprobe "try every call of the Tallygate library by hand" probe)
tallygate_man_page(Upgrader Upgrader "keep a program installed in its own folder up to date" probe)
add_custom_target(man_pages ALL DEPENDS ${TALLYGATE_MAN_PAGES})
