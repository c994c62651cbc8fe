# The CUPS fax file printer: the backend telkfax, which stores each job's fax file in the
# directory of its device URI, the filter rastertotelkfax, which turns CUPS raster pages
# into one fax file, and the PPD that ties them to a queue.
#
# Included before cmake/install.cmake, whose include(CPack) reads the package's settings
# (the postinst below).
#
# CUPS runs filters and backends from its own ServerBin, /usr/lib/cups on Debian, whatever
# the install prefix: they go to lib/cups/ under the prefix (not the multiarch library
# directory), so that the Debian package puts them where CUPS looks, and a --prefix install
# keeps everything under its prefix (README: "Printing to fax" says how to link them in).

# --- the backend -----------------------------------------------------------------------
# Reads the job's fax file with the library's fax-stream reader; libcups is not needed.
add_executable(telkfax_backend ${PROJECT_SOURCE_DIR}/programs/telkfax_backend.cpp)
set_target_properties(telkfax_backend PROPERTIES OUTPUT_NAME telkfax)
target_link_libraries(telkfax_backend PRIVATE telk_library)
# It uses none of the image libraries that telk_library brings along.
target_link_options(telkfax_backend PRIVATE -Wl,--as-needed)
if(TELK_STATIC_CXX_RUNTIME AND NOT TELK_SANITIZE)
  target_link_options(telkfax_backend PRIVATE -static-libstdc++ -static-libgcc)
endif()
# Mode 0755: CUPS runs a world-executable backend as its unprivileged user (lp), and one
# without those permissions as root, which this backend does not need.
install(TARGETS telkfax_backend RUNTIME DESTINATION lib/cups/backend
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- the filter ------------------------------------------------------------------------
# rastertotelkfax (programs/rastertotelkfax.cpp) reads the raster through libcups; without
# libcups2-dev it is not built, and the printing test says so.
find_package(Cups)
if(Cups_FOUND)
  add_executable(rastertotelkfax programs/rastertotelkfax.cpp)
  target_link_libraries(rastertotelkfax PRIVATE telk_library Cups::Cups)
  if(TELK_STATIC_CXX_RUNTIME AND NOT TELK_SANITIZE)
    target_link_options(rastertotelkfax PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  add_dependencies(demo rastertotelkfax)
endif()

if(TARGET rastertotelkfax)
  install(TARGETS rastertotelkfax RUNTIME DESTINATION lib/cups/filter
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# --- the PPD and the man page ----------------------------------------------------------
# Under share/ppd, where CUPS's driver listing (lpinfo -m) finds PPDs as well.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cups/telkfax.ppd DESTINATION ${CMAKE_INSTALL_DATADIR}/ppd/telk2)

# Compressed as the other man pages are (cmake/install.cmake).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(telkfax_page ${CMAKE_BINARY_DIR}/man/telkfax.8)
add_custom_command(
  OUTPUT ${telkfax_page}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/man/telkfax.8 ${telkfax_page}
  COMMAND ${GZIP_PROGRAM} -9nf ${telkfax_page}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/telkfax.8
  COMMENT "Compressing the man page telkfax.8"
  VERBATIM)
add_custom_target(telkfax_man_page ALL DEPENDS ${telkfax_page}.gz)
install(FILES ${telkfax_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

# --- the Debian package ----------------------------------------------------------------
# The postinst makes the spool directory of the README's queue, /var/spool/telkfax, owned
# by lp, which the backend runs as. Scripts get their modes from CPack, not the checkout.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/cups/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# --- tests -----------------------------------------------------------------------------
# The names the backend gives its files (the printing itself: tests/cups_printing_test.sh).
if(TELK_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(telkfax_backend_tests ${PROJECT_SOURCE_DIR}/programs/telkfax_backend_names_test.cpp)
  target_link_libraries(telkfax_backend_tests PRIVATE GTest::gtest_main)
  gtest_discover_tests(telkfax_backend_tests DISCOVERY_TIMEOUT 60)
endif()
