# Runs the asset generator twice into fresh directories and requires every
# output file to exist, be non-empty and be byte-identical between the runs.
if(NOT ASSET_GEN OR NOT WORK_DIR)
  message(FATAL_ERROR "ASSET_GEN and WORK_DIR must be set")
endif()

set(expected
  arena gfx/player.png arena gfx/shoot.png arena gfx/enemy1.png arena gfx/enemy2.png
  arena gfx/enemy3.png
  scroll data/gb.png scroll data/gs.png scroll data/se.wav scroll data/ss.wav
  scroll data/sc.wav scroll data/sbg.ogg)

file(REMOVE_RECURSE ${WORK_DIR})
foreach(run a b)
  foreach(set arena scroll)
    execute_process(COMMAND ${ASSET_GEN} ${set} ${WORK_DIR}/${run}/${set}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "asset_gen ${set} failed (${rc}): ${err}")
    endif()
  endforeach()
endforeach()

list(LENGTH expected n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET expected ${i} set)
  list(GET expected ${j} rel)
  set(first ${WORK_DIR}/a/${set}/${rel})
  set(second ${WORK_DIR}/b/${set}/${rel})
  if(NOT EXISTS ${first})
    message(FATAL_ERROR "missing output ${first}")
  endif()
  file(SIZE ${first} size)
  if(size EQUAL 0)
    message(FATAL_ERROR "empty output ${first}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first} ${second}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${set}/${rel} differs between two runs")
  endif()
endforeach()

# A bad set name must fail with a message, not write anything.
execute_process(COMMAND ${ASSET_GEN} bogus ${WORK_DIR}/bogus
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "unknown asset set")
  message(FATAL_ERROR "asset_gen accepted an unknown set name")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
