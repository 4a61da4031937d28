# Fails when a C++ file of the tree differs from what the repository's clang-format makes of it.
#   cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -P format_check.cmake
set(files)
foreach(dir app plugins host cloud tests bench)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  list(APPEND files ${found})
endforeach()
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${files}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result ERROR_VARIABLE findings)
if(NOT result EQUAL 0)
  message("${findings}")
  message(FATAL_ERROR "clang-format: files above are not formatted (run clang-format -i on them)")
endif()
