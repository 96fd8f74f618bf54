# cmake -DSCDOC=... -DINPUT=page.1.scd -DOUTPUT=page.1 -P RunScdoc.cmake: one man page from its
# scdoc source (scdoc reads standard input and writes standard output).
execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "scdoc failed on ${INPUT}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
