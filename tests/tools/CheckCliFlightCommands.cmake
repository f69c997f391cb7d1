# skylore-cli add-flight, flights and recalc as a script sees them: the worked
# example on the bundled airport file, exit codes with one error line on
# stderr, and a refused flight that leaves the log file as it was. WORK is an
# empty scratch folder (it also holds the preferences folder), LOCATIONS the
# bundled airport file.
set(home ${WORK}/home)
function(expect_exit code)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config ${CLI} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "skylore-cli ${ARGN}: exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  if(NOT code EQUAL 0)
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines n)
    if(NOT n EQUAL 1 OR NOT out STREQUAL "")
      message(FATAL_ERROR "skylore-cli ${ARGN}: expected one error line and no output, got '${out}' / '${err}'")
    endif()
  endif()
  set(last_out "${out}" PARENT_SCOPE)
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${home})
set(log ${WORK}/log.udb)
expect_exit(0 new-log ${log})

expect_exit(0 add-flight ${log} --date 2025-03-02 --off 17:40 --on 18:55 --from LGW --to LFPG --aircraft G-ABCD
            --type PA28 --capacity PIC --locations ${LOCATIONS})
foreach(part "\"Departure\":\"EGKK\"" "\"Departure_IATA\":\"LGW\"" "\"Duration\":1.3" "\"DurationHM\":\"01:15\""
        "\"DuringDay\":0.5" "\"DuringDayHM\":\"00:29\"" "\"DuringNight\":0.8" "\"DuringNightHM\":\"00:46\""
        "\"DayTakeOffs\":1" "\"NightTakeOffs\":0" "\"DayLandings\":0" "\"NightLandings\":1" "\"GC_Dist_NM\":166"
        "\"INS\":0" "\"HOC\":\"PIC\"" "\"P1\":null")
  string(FIND "${last_out}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "add-flight: ${part} missing in ${last_out}")
  endif()
endforeach()
set(added "${last_out}")

# Refusals: the log file is not changed by a single byte.
file(SHA256 ${log} before)
expect_exit(1 add-flight ${log} --date 2025-03-03 --off 08:00 --on 09:00 --from QQQQ --to LFPG --aircraft G-ABCD
            --locations ${LOCATIONS})
if(NOT last_err MATCHES "no airport found for \"QQQQ\"")
  message(FATAL_ERROR "unknown airport: ${last_err}")
endif()
expect_exit(1 add-flight ${log} --date 2025-03-03 --off 08:00 --on 09:00 --from LGW --to LFPG --aircraft G-NEWW
            --p1 "New Pilot" --locations ${LOCATIONS})
expect_exit(1 add-flight ${log} --date 2025-03-03 --off 08:00 --on 09:00 --from LGW --to LFPG --aircraft G-NEWW
            --type C172 --category Airshow --locations ${LOCATIONS})
expect_exit(1 add-flight ${WORK}/missing.udb --date 2025-03-03 --off 08:00 --on 09:00 --from LGW --to LFPG
            --aircraft G-ABCD --locations ${LOCATIONS})
expect_exit(1 add-flight ${log} --date 2025-03-03 --off 08:00 --on 09:00 --from LGW --to LFPG --aircraft G-ABCD
            --locations ${WORK}/missing.udb)
expect_exit(2 add-flight ${log} --date 2025-03-32 --off 08:00 --on 09:00 --from LGW --to LFPG --aircraft G-ABCD)
expect_exit(2 add-flight ${log} --date 2025-03-03 --off 8h --on 09:00 --from LGW --to LFPG --aircraft G-ABCD)
expect_exit(2 add-flight ${log} --date 2025-03-03 --off 08:00 --on 09:00 --from LGW --to LFPG)
expect_exit(2 add-flight ${log} --date 2025-03-03 --off 08:00 --on 09:00 --from LGW --to LFPG --aircraft G-ABCD
            --night-takeoffs -1)
expect_exit(2 add-flight ${log} --password secret)
file(SHA256 ${log} after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "a refused add-flight changed the log")
endif()

# The flight as listed (execute_process hands CRLF over as LF; the in-process
# test checks the CSV line ends), and recalc with nothing to change.
expect_exit(0 flights ${log} --json)
string(STRIP "${added}" added)
if(NOT last_out STREQUAL "[${added}]\n")
  message(FATAL_ERROR "flights --json: '${last_out}'")
endif()
expect_exit(0 flights ${log} --csv --from 2025-03-02 --to 2025-03-02)
string(FIND "${last_out}" ",Flight_Category\n1,1,1,0,0,0,2025-03-02,17:40,18:55,EGKK,LFPG,1.3,0.5,0.8,," at)
if(NOT last_out MATCHES "^Flight_ID,Aircraft_ID," OR at EQUAL -1)
  message(FATAL_ERROR "flights --csv: '${last_out}'")
endif()
expect_exit(0 flights ${log} --from 2025-03-03)
if(NOT last_out MATCHES "0 flights\n$")
  message(FATAL_ERROR "flights --from: '${last_out}'")
endif()
expect_exit(2 flights ${log} --to tomorrow)
expect_exit(1 flights ${WORK}/missing.udb)
expect_exit(0 recalc ${log} --locations ${LOCATIONS})
if(NOT last_out STREQUAL "0 of 1 flights changed\n")
  message(FATAL_ERROR "recalc: '${last_out}'")
endif()
expect_exit(1 recalc ${WORK}/missing.udb --locations ${LOCATIONS})
expect_exit(2 recalc)
