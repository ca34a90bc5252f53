# The layer check run on a small tree whose files each cross a layer in another spelling:
# it must fail and name every one of them, and no file that keeps to its layer.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -DQT_HEADERS=${QT_HEADERS} -P ${CHECK}
                RESULT_VARIABLE status ERROR_VARIABLE report)
if(status EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree that crosses its layers")
endif()
foreach(bad screen/Relative.h screen/Angled.h screen/Roundabout.h playback/QtInclude.h
            playback/QtModule.h gui/Upward.h navigation/Widget.h navigation/WidgetModule.h
            export/Door.h)
  string(FIND "${report}" "${bad}:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check did not name ${bad}:\n${report}")
  endif()
endforeach()
foreach(good screen/Good.h export/Pictures.h)
  string(FIND "${report}" "${good}:" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the layer check named a file that keeps to its layer:\n${report}")
  endif()
endforeach()
