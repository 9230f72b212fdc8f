# The configure's checks over the whole source tree, run once every folder is configured.

# vorn_directory_targets(dir var): the targets of dir and of the folders below it.
function(vorn_directory_targets dir var)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vorn_directory_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# The suffixes of the sources that a target compiles, from the list that the file-scope check of
# the test files reads too (testing/test_source_suffixes.txt).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/test_source_suffixes.txt vorn_suffix_lines
     REGEX "^source \\.")
set(VORN_TEST_SOURCE_SUFFIXES)
foreach(line IN LISTS vorn_suffix_lines)
  string(REGEX REPLACE "^source \\.([^ \t]+).*$" "\\1" suffix "${line}")
  list(APPEND VORN_TEST_SOURCE_SUFFIXES ${suffix})
endforeach()
if(NOT VORN_TEST_SOURCE_SUFFIXES)
  message(FATAL_ERROR "testing/test_source_suffixes.txt names no source suffix")
endif()
unset(vorn_suffix_lines)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/test_source_suffixes.txt)

# vorn_check_test_sources(folder ...): every C or C++ source below a folder named "tests" in the
# given folders of the source tree, nested folders included, is compiled by a target or named in
# the global property VORN_TEST_SOURCES_BUILT_BY_TESTS (a source that a test compiles itself).
# Sources are listed by name, so a test file that nothing compiles stops the configure rather than
# being a test that silently never runs. The build globs again before each run (CONFIGURE_DEPENDS),
# so a new file is checked by the next build.
function(vorn_check_test_sources)
  set(present)
  foreach(folder IN LISTS ARGN)
    set(patterns)
    foreach(suffix IN LISTS VORN_TEST_SOURCE_SUFFIXES)
      list(APPEND patterns ${CMAKE_SOURCE_DIR}/${folder}/*.${suffix})
    endforeach()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${patterns})
    foreach(file IN LISTS files)
      cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
      if("/${relative}" MATCHES "/tests/")
        list(APPEND present ${file})
      endif()
    endforeach()
  endforeach()
  get_property(compiled GLOBAL PROPERTY VORN_TEST_SOURCES_BUILT_BY_TESTS)
  vorn_directory_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
        list(APPEND compiled ${source})
      endif()
    endforeach()
  endforeach()
  set(missing)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST compiled)
      string(APPEND missing "\n  ${file}")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "test sources that no target compiles (list each in its folder's "
                        "CMakeLists.txt):${missing}")
  endif()
endfunction()
