# Runs nandjob (under the cross build's emulator, if any) and checks its exit
# status and that its standard output and error together match a pattern.
# -DNANDJOB=path -DEMULATOR=list -DARGS=list -DEXPECT_RC=n -DEXPECT_OUT=regex
execute_process(COMMAND ${EMULATOR} ${NANDJOB} ${ARGS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(NOT "${rc}" STREQUAL "${EXPECT_RC}")
  message(FATAL_ERROR "nandjob ${ARGS}: exit status ${rc}, expected ${EXPECT_RC}\n${all}")
endif()
if(NOT "${EXPECT_OUT}" STREQUAL "" AND NOT "${all}" MATCHES "${EXPECT_OUT}")
  message(FATAL_ERROR "nandjob ${ARGS}: output does not match\n  ${EXPECT_OUT}\n---\n${all}")
endif()
message(STATUS "nandjob ${ARGS}:\n${all}")
