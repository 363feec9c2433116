cmake_minimum_required(VERSION 3.25)
# Runs ${EXE} (through ${EMULATOR} when cross-built) with the arguments in
# ${ARGS}, separated by "|", and fails unless it exits with ${EXPECTED} and
# says why on stderr.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${EXE} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "${EXPECTED}")
  string(JOIN " " shown ${args})
  message(FATAL_ERROR "${EXE} ${shown}: exit status ${rc}, not ${EXPECTED}\n${out}${err}")
endif()
if(err STREQUAL "")
  message(FATAL_ERROR "${EXE} ${ARGS}: nothing on stderr")
endif()
