# telkview: shows, checks and hands on a fax file. The fax-stream reader is the library's
# (lib/fax), shared with the fuzz targets' checker; the exporters (lib/view) write PBM,
# PNG (libpng), TIFF Class F (libtiff), PDF (libqpdf) and raw G3 pages.

# libpng and libtiff are found with the library (CMakeLists.txt).
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(QPDF IMPORTED_TARGET libqpdf)
endif()
set(missing_packages)
if(NOT PKG_CONFIG_FOUND)
  list(APPEND missing_packages pkg-config)
endif()
if(NOT QPDF_FOUND)
  list(APPEND missing_packages libqpdf-dev)
endif()
if(missing_packages)
  list(JOIN missing_packages " " missing_packages)
  message(FATAL_ERROR "telkview needs libqpdf: install the Debian packages "
    "${missing_packages} (scripts/install-deps.sh build installs all that building needs)")
endif()

file(GLOB TELKVIEW_LIB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/view/*.cpp)
list(FILTER TELKVIEW_LIB_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(telkview_lib STATIC ${TELKVIEW_LIB_SOURCES})
target_link_libraries(telkview_lib PUBLIC telk_library PRIVATE PNG::PNG TIFF::TIFF PkgConfig::QPDF)
target_compile_definitions(telkview_lib PRIVATE TELKVIEW_VERSION="${PROJECT_VERSION}"
  # qpdf without its old PointerHolder: std::shared_ptr throughout.
  POINTERHOLDER_TRANSITION=4)

add_executable(telkview ${PROJECT_SOURCE_DIR}/programs/telkview.cpp)
target_link_libraries(telkview PRIVATE telkview_lib)
target_compile_definitions(telkview PRIVATE TELKVIEW_VERSION="${PROJECT_VERSION}")
# clang 14 with libstdc++ 12 cannot compile qpdf's JSON header as C++20 (a vector of the
# class being defined). The fuzz build, clang's, needs nothing of telkview but the fax
# reader its target has of its own, so its "all" leaves telkview out.
if(TELK_FUZZ)
  set_target_properties(telkview_lib telkview PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

if(TELK_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB TELKVIEW_UNIT_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/view/*_test.cpp)
  add_executable(telkview_unit_tests ${TELKVIEW_UNIT_TESTS})
  target_link_libraries(telkview_unit_tests PRIVATE telkview_lib GTest::gtest_main)
  gtest_discover_tests(telkview_unit_tests DISCOVERY_TIMEOUT 60)
endif()

# The demo also shows the example's first page: build/demo/letter-1.png.
if(TARGET demo)
  add_dependencies(demo telkview)
  add_custom_command(TARGET demo POST_BUILD
    COMMAND $<TARGET_FILE:telkview> png ${CMAKE_BINARY_DIR}/demo/letter.fax ${CMAKE_BINARY_DIR}/demo/letter
    COMMAND ${CMAKE_COMMAND} -E echo "Its pages as PNG: ${CMAKE_BINARY_DIR}/demo/letter-1.png ..."
    VERBATIM)
endif()
