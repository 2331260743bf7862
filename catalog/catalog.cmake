# Reads the rows of programs.cmake into EDITIONS_PROGRAMS, each program with
# its source and task (the top CMakeLists.txt makes an executable of each),
# and writes program_rows.inc, the same rows as C++ initialisers, and a task
# file for each task (vak.toml, tavoli.toml) beside the executables, where the
# editions command finds its built-in tasks.
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)

set(EDITIONS_PROGRAMS "")
set(_rows_inc "")
foreach(row IN LISTS EDITIONS_PROGRAM_ROWS)
  string(REGEX REPLACE " +" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 task)
  list(GET fields 2 source)
  list(GET fields 3 largest)
  list(GET fields 4 reader)
  list(GET fields 5 third)
  list(GET fields 6 plus_rot)
  list(GET fields 7 plus_best)
  list(GET fields 8 counting)
  if(largest STREQUAL "-")
    set(largest 0)
  endif()
  set(in_family true)
  if(third STREQUAL "-")
    set(in_family false)
    set(third none)
    set(plus_rot 0)
    set(plus_best 0)
  endif()
  if(counting STREQUAL "-")
    set(counting run)
  endif()
  string(APPEND _rows_inc
    "    {\"${name}\", Task::${task}, ${largest}, Reader::${reader}, ${in_family}, ThirdLine::${third}, ${plus_rot}, ${plus_best}, Counting::${counting}},\n")
  list(APPEND EDITIONS_PROGRAMS ${name})
  string(APPEND _editions_of_${task} "${name} = \"./${name}\"\n")
  list(APPEND _tasks ${task})
  set(EDITIONS_SOURCE_OF_${name} ${source})
  set(EDITIONS_TASK_OF_${name} ${task})
endforeach()

set(EDITIONS_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${EDITIONS_GENERATED_DIR}/program_rows.inc CONTENT "${_rows_inc}" @ONLY)

# The files' names are the ones program_table.hpp gives the programs (TASK.in,
# TASK.out); no generator key: the built-in generators make these tasks' inputs.
list(REMOVE_DUPLICATES _tasks)
set(EDITIONS_TASK_FILES "")
foreach(task IN LISTS _tasks)
  set(_task_file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${task}.toml)
  file(CONFIGURE OUTPUT ${_task_file} CONTENT
    "name = \"${task}\"\ninput = \"${task}.in\"\nanswer = \"${task}.out\"\n\n[editions]\n${_editions_of_${task}}" @ONLY)
  list(APPEND EDITIONS_TASK_FILES ${_task_file})
endforeach()
