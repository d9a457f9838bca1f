# Writes the revision string of every source unit, from git, as a C++ table:
#   cmake -DSOURCE_DIR=<repository> -DOUTPUT=<file.cpp> -P SourceIds.cmake
# A unit's string is "$Id: <file> <revision> <yyyy/mm/dd> <hh:mm:ss> <author> $":
# the revision counts the commits that touched the file, date, time and author
# (without blanks) are those of the last one. A file git does not know, or a
# tree outside git, gets revision 0 and no date. The output is rewritten only
# when it changes, so that an unchanged tree compiles nothing again.
set(folders app basics analysis graphs dbfiles platform reports)

set(log "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -c core.quotepath=off log --no-renames --format=@%ad|%an
            "--date=format:%Y/%m/%d %H:%M:%S" --name-only -- ${folders}
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE log
    RESULT_VARIABLE status
    ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(log "")
  endif()
endif()

# Newest commit first: the first time a file appears gives its date and author.
string(REPLACE ";" "," log "${log}")
string(REPLACE "\n" ";" lines "${log}")
set(stamp "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^@(.*)\\|(.*)$")
    string(REPLACE " " "" author "${CMAKE_MATCH_2}")
    set(stamp "${CMAKE_MATCH_1} ${author}")
    continue()
  endif()
  get_filename_component(name "${line}" NAME)
  string(MAKE_C_IDENTIFIER "${line}" key)
  if(NOT DEFINED count_${key})
    set(count_${key} 0)
    set(stamp_${key} "${stamp}")
  endif()
  math(EXPR count_${key} "${count_${key}} + 1")
endforeach()

set(body "")
foreach(folder IN LISTS folders)
  file(GLOB units RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  list(SORT units)
  foreach(unit IN LISTS units)
    get_filename_component(name "${unit}" NAME)
    string(MAKE_C_IDENTIFIER "${unit}" key)
    if(DEFINED count_${key})
      set(id "$Id: ${name} ${count_${key}} ${stamp_${key}} $")
    else()
      set(id "$Id: ${name} 0 0000/00/00 00:00:00 unknown $")
    endif()
    string(REPLACE "\\" "\\\\" id "${id}")
    string(REPLACE "\"" "\\\"" id "${id}")
    string(APPEND body "    {\"${unit}\", \"${id}\"},\n")
  endforeach()
endforeach()

set(text "// Generated at build time from git by cmake/SourceIds.cmake; do not edit.
#include \"app/SourceVersions.h\"

const SourceUnitId SOURCE_UNIT_IDS[] = {
${body}};
const std::size_t SOURCE_UNIT_ID_COUNT = sizeof SOURCE_UNIT_IDS / sizeof SOURCE_UNIT_IDS[0];
")
file(WRITE ${OUTPUT}.new "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
