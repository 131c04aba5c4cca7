# The pairwise alignments never talk to the user: they report by return value or by an
# exception that carries the message, and the job or program that called them tells the user.
# So their sources call no message routine, notifier or desktop service, and no source of the
# sample library needs the version header (the project's web addresses are the programs'
# business).
#   cmake -DSAMPLE_DIR=lib/sample -P CheckAlignmentsTellNobody.cmake
if(NOT SAMPLE_DIR)
  message(FATAL_ERROR "SAMPLE_DIR is not set")
endif()
set(failures "")
file(GLOB alignment_sources "${SAMPLE_DIR}/Alignments*.h" "${SAMPLE_DIR}/align/*.h" "${SAMPLE_DIR}/align/*.cpp")
list(LENGTH alignment_sources count)
if(count LESS 4)
  message(FATAL_ERROR "The alignment sources were not found in ${SAMPLE_DIR}")
endif()
set(user_calls "(Show(ErrorBox|WarningBox|InfoBox|PlainMessage|BugReport)|Notifier[ \t]*\\(|DesktopServices[ \t]*\\(|VEXIL_[A-Z_]*PAGE|\"VexilVersion\\.h\")")
foreach(source IN LISTS alignment_sources)
  file(STRINGS "${source}" hits REGEX "${user_calls}")
  foreach(hit IN LISTS hits)
    string(APPEND failures "${source}: ${hit}\n")
  endforeach()
endforeach()
file(GLOB library_sources "${SAMPLE_DIR}/*.h" "${SAMPLE_DIR}/*.cpp")
foreach(source IN LISTS library_sources)
  file(STRINGS "${source}" hits REGEX "#[ \t]*include[ \t]*[\"<]VexilVersion\\.h[\">]")
  foreach(hit IN LISTS hits)
    string(APPEND failures "${source}: ${hit}\n")
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "The sample library talks to the user or needs the version header:\n${failures}")
endif()
message(STATUS "${count} alignment sources tell nobody; no source of the sample library needs the version header")
