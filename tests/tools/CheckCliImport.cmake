# skylore-cli import as a script sees it: the output for skipped lines and
# the summary, the skipped-lines file, notes, and the exit codes of refused
# setups, failed checks and files that cannot be used. WORK is an empty
# scratch folder (it also holds the preferences folder), LOCATIONS the
# bundled airport file.
set(home ${WORK}/home)
function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config ${CLI} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
# Exit code and the number of lines on stderr (stdout must be empty then).
function(expect_refused code lines)
  run(${ARGN})
  string(REGEX MATCHALL "\n" found "${err}")
  list(LENGTH found n)
  if(NOT rc EQUAL code OR NOT n EQUAL lines OR NOT out STREQUAL "")
    message(FATAL_ERROR "skylore-cli ${ARGN}: exit ${rc} (expected ${code}), ${n} error lines (expected ${lines})\n"
                        "stdout: ${out}\nstderr: ${err}")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()
function(expect_text text)
  string(CONCAT expected ${ARGN})
  if(NOT text STREQUAL expected)
    message(FATAL_ERROR "expected:\n${expected}\ngot:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${home})
set(log ${WORK}/log.udb)
run(new-log ${log})
run(add-flight ${log} --date 2020-01-01 --off 10:00 --on 11:00 --from EGLL --to EGKK --aircraft G-ABCD --type C172
    --locations ${LOCATIONS})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "add-flight: ${err}")
endif()

# A web-logbook export: day-first dates, block times without a colon,
# hours:minutes durations. Line 4 holds a quoted line break, so line 6 is
# the fifth record.
set(csv ${WORK}/weblogbook.csv)
file(WRITE ${csv}
  "Date,Departure Place,Departure Time,Arrival Place,Arrival Time,Aircraft Model,Aircraft Reg,Time Total,Time Night,"
  "Time IFR,PIC Name,Landings Day,Landings Night,Time PIC,Time Co-Pilot,Time Dual,Time Instructor,Remarks\r\n"
  "05/06/2020,EGLL,0900,EDDF,1030,C172,G-ABCD,1:30,0:10,,Self,1,0,1:30,,,,first\r\n"
  "06/06/2020,EGLL,0900,QQQQ,1030,C172,G-ABCD,1:30,,,Self,1,0,1:30,,,,no airport\r\n"
  "07/06/2020,EGLL,0900,EDDF,1030,C172,G-ABCD,2:00,,,Self,1,0,,,2:00,,\"two\r\nlines\"\r\n"
  "2020-06-08,EGLL,0900,EDDF,1030,C172,G-ABCD,1:00,,,Self,1,0,1:00,,,,\tbad date\r\n"
  "09/06/2020,EGLL,0900,EDDF,1030,C172,G-ABCD,1:00,,,Self,1,0,,,,,no capacity\r\n")
run(import ${log} ${csv} --preset weblogbook --locations ${LOCATIONS} --skipped ${WORK}/skipped.csv)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "import: exit ${rc}\n${out}${err}")
endif()
expect_text("${out}"
  "line 3: The location database contains no record for the destination airport.\n"
  "line 6: Cannot convert the date in the file to a valid date: 2020-06-08\n"
  "line 7: The HOC (Holders Operating Capacity) was not found in the database: \n"
  "imported 2, skipped 3\n")
if(NOT err STREQUAL "")
  message(FATAL_ERROR "import: unexpected notes: ${err}")
endif()
file(WRITE ${WORK}/expected.csv
  "Date,Departure Place,Departure Time,Arrival Place,Arrival Time,Aircraft Model,Aircraft Reg,Time Total,Time Night,"
  "Time IFR,PIC Name,Landings Day,Landings Night,Time PIC,Time Co-Pilot,Time Dual,Time Instructor,Remarks\r\n"
  "06/06/2020,EGLL,0900,QQQQ,1030,C172,G-ABCD,1:30,,,Self,1,0,1:30,,,,no airport\r\n"
  "2020-06-08,EGLL,0900,EDDF,1030,C172,G-ABCD,1:00,,,Self,1,0,1:00,,,,\tbad date\r\n"
  "09/06/2020,EGLL,0900,EDDF,1030,C172,G-ABCD,1:00,,,Self,1,0,,,,,no capacity\r\n")
file(SHA256 ${WORK}/skipped.csv saved)
file(SHA256 ${WORK}/expected.csv expected)
if(NOT saved STREQUAL expected)
  message(FATAL_ERROR "the skipped lines file differs from ${WORK}/expected.csv")
endif()
run(flights ${log} --json)
foreach(part "\"Date_Of_Flight\":\"2020-06-05\"" "\"Duration\":1.5" "\"DuringNight\":0.2" "\"DuringNightHM\":\"00:10\"" "\"Off_Blocks\":null" "\"HOC\":\"PIC\""
        "\"P1\":\"Self\"" "\"Remarks\":\"two\\nlines\"" "\"HOC\":\"Dual\"" "\"Destination_IATA\":\"FRA\"")
  string(FIND "${out}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "flights --json: ${part} missing in ${out}")
  endif()
endforeach()

# Nothing skipped: --skipped writes nothing.
file(WRITE ${WORK}/one.csv "Date,Reg\n2020-06-10,G-ABCD\n")
file(WRITE ${WORK}/one.json "{\"skyloreImportSetup\": 1, \"dateFormat\": \"yyyy-mm-dd\",
  \"columns\": {\"Date of flight\": 0, \"Aircraft Registration\": \"reg\"}, \"headers\": [\"Date\", \"Reg\"]}")
run(import ${log} ${WORK}/one.csv --setup ${WORK}/one.json --locations ${LOCATIONS} --skipped ${WORK}/none.csv)
expect_text("${rc}:${out}:${err}" "0:imported 1, skipped 0\n:")
if(EXISTS ${WORK}/none.csv)
  message(FATAL_ERROR "--skipped wrote a file without skipped lines")
endif()
# A header text that matches no column is a note.
file(WRITE ${WORK}/note.json "{\"skyloreImportSetup\": 1, \"dateFormat\": \"yyyy-mm-dd\",
  \"columns\": {\"Date of flight\": 0, \"Aircraft Registration\": 1, \"Remarks\": \"Notes\"}}")
run(import ${log} ${WORK}/one.csv --setup ${WORK}/note.json --locations ${LOCATIONS})
set(note "note: ${WORK}/note.json: columns.Remarks: no column is headed \"Notes\"; left unassigned\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL "imported 1, skipped 0\n" OR NOT err STREQUAL note)
  message(FATAL_ERROR "note: exit ${rc}\n${out}${err}")
endif()

# Refused: the log is not changed by a single byte.
file(SHA256 ${log} before)
file(WRITE ${WORK}/bad.json "{\"skyloreImportSetup\": 1, \"dateFormat\": \"dd.mm.yyyy\", \"colour\": 1,
  \"columns\": {\"Remarks\": 40}, \"capacityColumns\": {\"Dual\": [1, 2, 3, 4, 5, 6, 7]}}")
expect_refused(2 3 import ${log} ${csv} --setup ${WORK}/bad.json --locations ${LOCATIONS})
string(FIND "${err}" "bad.json: capacityColumns.Dual: holds 7 references; a sub-tab has six lists" at)
if(at EQUAL -1)
  message(FATAL_ERROR "bad.json: ${err}")
endif()
file(WRITE ${WORK}/past.json "{\"skyloreImportSetup\": 1, \"columns\": {\"Remarks\": 40}}")
expect_refused(2 1 import ${log} ${csv} --setup ${WORK}/past.json --locations ${LOCATIONS})
expect_text("${err}" "${WORK}/past.json: columns.Remarks: column 40 does not exist (the header line has 18 columns)\n")
file(WRITE ${WORK}/v2.json "{\"skyloreImportSetup\": 2}")
expect_refused(2 1 import ${log} ${csv} --setup ${WORK}/v2.json --locations ${LOCATIONS})
file(WRITE ${WORK}/empty.json "{\"skyloreImportSetup\": 1}")
expect_refused(2 3 import ${log} ${csv} --setup ${WORK}/empty.json --locations ${LOCATIONS})
expect_text("${err}" "Skylore cannot import this file because no column has been assigned to the date field.\n"
  "Skylore cannot import this file because you have not selected a date format.\n"
  "Skylore cannot import this file because no column has been assigned to the aircraft registration field.\n")
expect_refused(2 1 import ${log} ${csv} --preset nosuch --locations ${LOCATIONS})
expect_refused(2 1 import ${log} ${csv} --locations ${LOCATIONS})
expect_refused(2 1 import ${log} ${csv} --preset weblogbook --setup ${WORK}/one.json)
expect_refused(2 1 import ${log} --preset weblogbook)
expect_refused(1 1 import ${log} ${WORK}/missing.csv --preset weblogbook --locations ${LOCATIONS})
file(WRITE ${WORK}/header.csv "Date,Reg\n")
expect_refused(1 1 import ${log} ${WORK}/header.csv --setup ${WORK}/one.json --locations ${LOCATIONS})
expect_refused(1 1 import ${log} ${csv} --preset foreflight --locations ${LOCATIONS})
expect_refused(1 1 import ${log} ${csv} --preset weblogbook --locations ${WORK}/missing.udb)
expect_refused(1 1 import ${WORK}/missing.udb ${csv} --preset weblogbook --locations ${LOCATIONS})
file(SHA256 ${log} after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "a refused import changed the log")
endif()
