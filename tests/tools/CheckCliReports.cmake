# skylore-cli report as a script sees it: the PDF read back with pdftotext,
# exit codes with one error line on stderr, and an existing file left as it
# was when a report fails. WORK is an empty scratch folder (it also holds the
# preferences folder), LOCATIONS the bundled airport file, PDFTOTEXT the
# reader (empty: the read-back is skipped).
set(home ${WORK}/home)
function(expect_exit code)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          HOME=${home} XDG_CONFIG_HOME=${home}/.config ${CLI} ${ARGN}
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
  elseif(NOT err STREQUAL "")
    message(FATAL_ERROR "skylore-cli ${ARGN}: nothing expected on stderr, got '${err}'")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${home})
set(log ${WORK}/log.udb)
set(empty ${WORK}/empty.udb)
expect_exit(0 new-log ${log})
expect_exit(0 new-log ${empty})
foreach(day 01 02 03 05 07 08 09 10 11 12 13 14)
  expect_exit(0 add-flight ${log} --date 2024-06-${day} --off 08:00 --on 09:30 --from EGLL --to LFPG
              --aircraft G-ABCD --type C172 --locations ${LOCATIONS})
endforeach()

# The whole log: 12 flights on 10 lines a page.
set(pdf ${WORK}/logbook.pdf)
expect_exit(0 report ${log} logbook --out ${pdf} --lines 10 --time decimal --paper a4 --layout jar)
if(NOT last_out STREQUAL "2 pages written to ${pdf}\n")
  message(FATAL_ERROR "report: ${last_out}")
endif()
if(PDFTOTEXT)
  execute_process(COMMAND ${PDFTOTEXT} -layout ${pdf} - OUTPUT_VARIABLE text)
  foreach(pattern "2024-06-05 +EGLL +08:00 +LFPG +09:30 +C172 +G-ABCD"
                  "This page: +3.0 +2 +0 +0.0" "Brought forward: +15.0 +10 +0 +0.0" "Totals: +18.0 +12 +0 +0.0"
                  "Page 2 +All Records")
    if(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "logbook PDF: no line matching '${pattern}' in\n${text}")
    endif()
  endforeach()
endif()

# From a date: page 1 brings the earlier flights forward; hours:minutes.
expect_exit(0 report ${log} logbook --out ${pdf} --from 2024-06-05 --to 2024-06-09 --time hm)
if(PDFTOTEXT)
  execute_process(COMMAND ${PDFTOTEXT} -layout ${pdf} - OUTPUT_VARIABLE text)
  foreach(pattern "This page: +06:00 +4" "Brought forward: +04:30 +3" "Totals: +10:30 +7"
                  "Dates 2024-06-05 to 2024-06-09")
    if(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "logbook PDF from a date: no line matching '${pattern}' in\n${text}")
    endif()
  endforeach()
endif()

# Failures leave an existing file as it was and no temporary file beside it.
file(WRITE ${WORK}/kept.pdf "old")
expect_exit(1 report ${empty} logbook --out ${WORK}/kept.pdf)
if(NOT last_err MATCHES "Unable to create report because no flights are present.")
  message(FATAL_ERROR "no flights: ${last_err}")
endif()
expect_exit(1 report ${log} logbook --out ${WORK}/kept.pdf --from 2030-01-01)
expect_exit(1 report ${WORK}/missing.udb logbook --out ${WORK}/kept.pdf)
expect_exit(1 report ${log} logbook --out ${WORK}/no/such/folder/x.pdf)
file(READ ${WORK}/kept.pdf kept)
if(NOT kept STREQUAL "old")
  message(FATAL_ERROR "a failed report changed the existing file")
endif()
file(GLOB left ${WORK}/kept.pdf.* ${WORK}/*.tmp)
if(left)
  message(FATAL_ERROR "temporary files left behind: ${left}")
endif()

# Bad arguments.
expect_exit(2 report ${log} diary --out ${pdf})
expect_exit(2 report ${log} logbook)
expect_exit(2 report ${log} logbook --out ${pdf} --paper a3)
expect_exit(2 report ${log} logbook --out ${pdf} --time minutes)
expect_exit(2 report ${log} logbook --out ${pdf} --layout faa)
expect_exit(2 report ${log} logbook --out ${pdf} --lines 9)
expect_exit(2 report ${log} logbook --out ${pdf} --lines 31)
expect_exit(2 report ${log} logbook --out ${pdf} --from 2024-02-30)
expect_exit(2 report ${log} logbook --out ${pdf} --from 2024-06-10 --to 2024-06-01)
expect_exit(2 report ${log} employment --out ${pdf} --from 2024-06-01)
expect_exit(2 report ${log} --out ${pdf})

# totals: the list lines, the periods and the JSON object.
expect_exit(0 totals ${log} --at 2024-06-14 --window 3 --days 2 --time decimal)
if(NOT last_out MATCHES "^2024-06-10 - 2024-06-12 : 4.50\n2024-06-11 - 2024-06-13 : 4.50\n2024-06-12 - 2024-06-14 : 4.50\nlast_28_days: 2024-05-18 - 2024-06-14 : 18.00\n")
  message(FATAL_ERROR "totals: ${last_out}")
endif()
expect_exit(0 totals ${log} --at 2024-06-14 --window 28 --days 0 --time hm --json)
foreach(part "\"at\":\"2024-06-14\"" "\"time\":\"hm\"" "\"window\":28" "\"days\":0"
        "\"series\":[{\"from\":\"2024-05-18\",\"hours\":18,\"text\":\"18:00\",\"to\":\"2024-06-14\"}]"
        "\"this_year\":{\"from\":\"2024-01-01\",\"hours\":18,\"text\":\"18:00\",\"to\":\"2024-06-14\"}")
  string(FIND "${last_out}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "totals --json: ${part} missing in ${last_out}")
  endif()
endforeach()
expect_exit(0 totals ${empty} --at 2024-06-14 --window 1 --days 1)
if(NOT last_out MATCHES "^2024-06-13 - 2024-06-13 : 0.00\n2024-06-14 - 2024-06-14 : 0.00\n")
  message(FATAL_ERROR "totals of an empty log: ${last_out}")
endif()
expect_exit(1 totals ${WORK}/missing.udb)
expect_exit(2 totals ${log} --window 0)
expect_exit(2 totals ${log} --window 10001)
expect_exit(2 totals ${log} --days -1)
expect_exit(2 totals ${log} --days 36501)
expect_exit(2 totals ${log} --at 2024-13-01)
expect_exit(2 totals ${log} --time hours)
expect_exit(2 totals)
