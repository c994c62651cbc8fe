# Run by cpack after it has built the packages (CPACK_POST_BUILD_SCRIPTS), and by the tests
# with -DCPACK_PACKAGE_FILES=...: a Debian package whose control file holds no Depends, or
# whose Depends lack a package of CPACK_TELK_LOADED_PACKAGES (the libraries loaded with
# dlopen), is removed and the run fails, whatever let it come out that way.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND dpkg-deb --field ${package} Depends
    RESULT_VARIABLE status OUTPUT_VARIABLE depends ERROR_VARIABLE error
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    file(REMOVE ${package})
    message(FATAL_ERROR "${package}: dpkg-deb cannot read it (${error}); removed")
  endif()
  if(depends STREQUAL "")
    file(REMOVE ${package})
    message(FATAL_ERROR "${package} has no Depends (dpkg-shlibdeps, of dpkg-dev, computes them); removed")
  endif()
  # The libraries the programs load with dlopen, which dpkg-shlibdeps cannot see.
  foreach(loaded IN LISTS CPACK_TELK_LOADED_PACKAGES)
    if(NOT ", ${depends}," MATCHES ", ${loaded}[ ,]")
      file(REMOVE ${package})
      message(FATAL_ERROR "${package}: its Depends lack ${loaded}, whose library the programs load; removed")
    endif()
  endforeach()
  message(STATUS "${package}: Depends: ${depends}")
endforeach()
